// Helpers shared by the collection templates (array.h, list.h, map.h):
// element construction over raw storage, the block chain that lists and maps
// carve their nodes from, and the element comparison that Find and the map
// lookups use.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/mfc/exceptions.h"

// Opaque iteration position of lists and maps; null means "none".
struct CPositionTag;
using POSITION = CPositionTag*;

// Equality used by CList::Find and the map lookups; specialise for key types
// whose == does not fit.
template <class TYPE, class ARG_TYPE>
inline BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
    return (*pElement1 == *pElement2) ? TRUE : FALSE;
}

// Text keys compare by content, as they hash by content.
template <>
inline BOOL CompareElements<LPCWSTR, LPCWSTR>(const LPCWSTR* pElement1, const LPCWSTR* pElement2) {
    const WCHAR* a = *pElement1;
    const WCHAR* b = *pElement2;
    if (a == b) return TRUE;
    if (a == nullptr || b == nullptr) return FALSE;
    while (*a != 0 && *a == *b) ++a, ++b;
    return (*a == *b) ? TRUE : FALSE;
}

namespace mfc_detail {

// Raw storage for n elements of `size` bytes; throws the memory exception when
// the byte count overflows or the allocation fails. n == 0 gives null.
inline void* AllocElements(std::size_t n, std::size_t size) {
    if (n == 0) return nullptr;
    if (n > static_cast<std::size_t>(-1) / size) AfxThrowMemoryException();
    void* p = std::malloc(n * size);
    if (p == nullptr) AfxThrowMemoryException();
    return p;
}

// New elements are zero-filled first, so that types without a constructor
// start at zero; types with one are then constructed over the zeros.
template <class T>
void ConstructElements(T* p, std::size_t n) {
    if (n == 0) return;
    std::memset(static_cast<void*>(p), 0, n * sizeof(T));
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        std::size_t i = 0;
        try {
            for (; i < n; ++i) ::new (static_cast<void*>(p + i)) T;
        } catch (...) {
            while (i > 0) p[--i].~T();
            throw;
        }
    }
}

template <class T>
void DestructElements(T* p, std::size_t n) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>)
        for (std::size_t i = 0; i < n; ++i) p[i].~T();
}

// One block of nodes, chained to the blocks allocated before it; the nodes
// follow the header, aligned for any type.
struct alignas(std::max_align_t) CPlex {
    CPlex* pNext;

    void* data() noexcept { return this + 1; }

    // Allocates a block of nMax elements of cbElement bytes and makes it the
    // new head of the chain.
    static CPlex* Create(CPlex*& pHead, std::size_t nMax, std::size_t cbElement) {
        if (nMax == 0 || nMax > (static_cast<std::size_t>(-1) - sizeof(CPlex)) / cbElement)
            AfxThrowMemoryException();
        void* raw = std::malloc(sizeof(CPlex) + nMax * cbElement);
        if (raw == nullptr) AfxThrowMemoryException();
        CPlex* p = ::new (raw) CPlex{pHead};
        pHead = p;
        return p;
    }

    // Frees this block and every block after it.
    void FreeDataChain() noexcept {
        CPlex* p = this;
        while (p != nullptr) {
            CPlex* next = p->pNext;
            std::free(p);
            p = next;
        }
    }
};

}  // namespace mfc_detail

#pragma GCC visibility pop
