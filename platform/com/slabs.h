// An allocator for small objects made and freed by the thousand together
// (the nodes of a document tree, the records of a form's models). Objects
// are cut from 64 KiB slabs one after the other, so objects made together
// lie together in the order they were made, and a slab goes back to the
// heap whole once every object cut from it is gone: freeing an object costs
// a count instead of the heap's work. A freed object's room is not reused
// until its whole slab is free (an object kept from each of many slabs keeps
// them all); each thread cuts from slabs of its own, and any thread may free.
// Under the address sanitizer a freed object's room is poisoned, so a use
// after free is still caught.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define COM_SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#else
#define COM_SLAB_POISON(p, n) ((void)(p), (void)(n))
#endif

namespace com {

namespace slabs {

inline constexpr std::size_t kSlabBytes = 64 * 1024;
inline constexpr std::size_t kLargest = kSlabBytes / 4;

struct Slab {
    // Records cut and not yet freed, plus one while a thread still cuts from it.
    std::atomic<std::size_t> held{1};
};

// Each record is preceded by its slab's address; records and slabs are
// aligned to 8 bytes.
inline constexpr std::size_t kHeader = sizeof(Slab*);
inline constexpr std::size_t kFirst = (sizeof(Slab) + 7) & ~std::size_t(7);

inline void Release(Slab* slab) {
    if (slab->held.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~Slab();
        ::operator delete(slab);
    }
}

// The slab a thread is cutting records of one kind from.
class Cutter {
public:
    Cutter() = default;
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;
    ~Cutter() {
        if (slab_) Release(slab_);
    }

    void* Cut(std::size_t bytes) {
        const std::size_t room = kHeader + ((bytes + 7) & ~std::size_t(7));
        if (!slab_ || next_ + room > kSlabBytes) {
            Slab* fresh = new (::operator new(kSlabBytes)) Slab;
            if (slab_) Release(slab_);
            slab_ = fresh;
            next_ = kFirst;
        }
        slab_->held.fetch_add(1, std::memory_order_relaxed);
        char* at = reinterpret_cast<char*>(slab_) + next_;
        next_ += room;
        *reinterpret_cast<Slab**>(at) = slab_;
        return at + kHeader;
    }

private:
    Slab* slab_ = nullptr;
    std::size_t next_ = 0;
};

inline Slab* SlabOf(void* record) { return *reinterpret_cast<Slab**>(static_cast<char*>(record) - kHeader); }

}  // namespace slabs

// Room for one object of `bytes`, cut from the slabs of `Kind` (each kind
// cuts from slabs of its own); objects larger than a quarter of a slab come
// from the heap.
template <class Kind>
void* Cut(std::size_t bytes) {
    if (bytes > slabs::kLargest) return ::operator new(bytes);
    thread_local slabs::Cutter cutter;
    return cutter.Cut(bytes);
}

inline void Uncut(void* p, std::size_t bytes) {
    if (bytes > slabs::kLargest) {
        ::operator delete(p);
        return;
    }
    slabs::Slab* slab = slabs::SlabOf(p);
    COM_SLAB_POISON(p, bytes);
    slabs::Release(slab);
}

// A standard allocator over the slabs, for `std::allocate_shared`.
template <class T>
struct SlabAllocator {
    static_assert(alignof(T) <= 8, "records are aligned to 8 bytes");
    using value_type = T;
    SlabAllocator() = default;
    template <class U>
    SlabAllocator(const SlabAllocator<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(Cut<T>(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { Uncut(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const SlabAllocator<U>&) const {
        return true;
    }
};

// A shared record cut from a slab.
template <class T, class... A>
std::shared_ptr<T> MakeRecord(A&&... a) {
    return std::allocate_shared<T>(SlabAllocator<T>(), std::forward<A>(a)...);
}

}  // namespace com
