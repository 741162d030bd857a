// Tables of handles: a handle is a 32-bit value naming a slot and the slot's
// generation, never an address.
//
//   handle = (slot + 1) << 10 | generation << 2
//
// Removing an object moves its slot to the next generation, so an old handle
// no longer finds anything; a slot whose generations ran out is retired
// rather than reused, so a stale handle can never name a later object. Add
// and Remove take a lock; Find does not (slots never move), and the object's
// lifetime is its owner's: Find answers the pointer the slot holds now.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace win32 {

template <class T>
class HandleTable {
public:
    static constexpr unsigned kGenerations = 256;
    static constexpr std::size_t kChunkSlots = 4096;
    static constexpr std::size_t kChunks = 1024;  // 4 Mi slots: the 22 bits above the generation

    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable() {
        for (auto& c : chunks_) delete[] c.load(std::memory_order_relaxed);
    }

    // 0 when the table is full.
    std::uint32_t Add(T* object) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (next_ == kChunks * kChunkSlots) return 0;
            index = next_++;
            auto& chunk = chunks_[index / kChunkSlots];
            if (!chunk.load(std::memory_order_relaxed)) chunk.store(new Slot[kChunkSlots], std::memory_order_release);
        }
        Slot& s = SlotAt(index);
        s.object.store(object, std::memory_order_relaxed);
        const std::uint32_t gen = s.generation.load(std::memory_order_relaxed);
        s.live.store(Encode(index, gen), std::memory_order_release);
        ++count_;
        return Encode(index, gen);
    }

    T* Find(std::uint32_t handle) const {
        const std::size_t index = IndexOf(handle);
        if (index >= kChunks * kChunkSlots) return nullptr;
        const Slot* chunk = chunks_[index / kChunkSlots].load(std::memory_order_acquire);
        if (!chunk) return nullptr;
        const Slot& s = chunk[index % kChunkSlots];
        if (s.live.load(std::memory_order_acquire) != handle) return nullptr;
        return s.object.load(std::memory_order_relaxed);
    }

    // The object the handle named, or null when it was stale.
    T* Remove(std::uint32_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        T* object = Find(handle);
        if (!object) return nullptr;
        const std::size_t index = IndexOf(handle);
        Slot& s = SlotAt(index);
        s.live.store(0, std::memory_order_release);
        s.object.store(nullptr, std::memory_order_relaxed);
        const std::uint32_t gen = s.generation.load(std::memory_order_relaxed) + 1;
        s.generation.store(gen, std::memory_order_relaxed);
        if (gen < kGenerations) free_.push_back(index);
        --count_;
        return object;
    }

    std::size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

    // Calls f(handle, object) for every live handle, in slot order, under the
    // table's lock: f must not add or remove.
    template <class F>
    void ForEach(F&& f) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < next_; ++i) {
            const Slot& s = SlotAt(i);
            const std::uint32_t h = s.live.load(std::memory_order_relaxed);
            if (h) f(h, s.object.load(std::memory_order_relaxed));
        }
    }

    static std::uint32_t Encode(std::size_t index, std::uint32_t generation) {
        return static_cast<std::uint32_t>(((index + 1) << 10) | (generation << 2));
    }
    static std::size_t IndexOf(std::uint32_t handle) { return (handle >> 10) - 1; }

private:
    struct Slot {
        std::atomic<std::uint32_t> live{0};  // the handle while an object holds the slot
        std::atomic<std::uint32_t> generation{0};
        std::atomic<T*> object{nullptr};
    };

    Slot& SlotAt(std::size_t index) const {
        return chunks_[index / kChunkSlots].load(std::memory_order_acquire)[index % kChunkSlots];
    }

    mutable std::mutex mutex_;
    std::array<std::atomic<Slot*>, kChunks> chunks_{};
    std::vector<std::size_t> free_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// A handle type's pointer from its 32-bit value and back.
template <class H>
H HandleFromValue(std::uint32_t v) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(v));
}
template <class H>
std::uint32_t HandleValue(H h) {
    const auto v = reinterpret_cast<std::uintptr_t>(h);
    return v > 0xffffffffu ? 0 : static_cast<std::uint32_t>(v);
}

}  // namespace win32
