// Small shared holders of the build: a pair of counted handles, the release
// of a run of handles, and a paged array (pages of elements that never move
// once placed).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

namespace netbuild {

// Two handles, empty until set.
template <class A, class B = A>
struct CHandlePair {
    CMyUnkPtr<A> first;
    CMyUnkPtr<B> second;
};

// Releases n consecutive handles; each is empty afterwards.
template <class T>
void DestroyHandles(CMyUnkPtr<T>* handles, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) handles[i].Reset();
}

// Elements in pages of PageSize; an element's address stays valid while the
// array grows.
template <class T, std::size_t PageSize = 1024>
class CPagedArray {
public:
    // No pages, no elements.
    void Init() {
        m_pages.clear();
        m_count = 0;
    }
    std::size_t GetCount() const noexcept { return m_count; }
    T& Add(T value) {
        if (m_count == m_pages.size() * PageSize) m_pages.push_back(std::make_unique<T[]>(PageSize));
        T& slot = m_pages[m_count / PageSize][m_count % PageSize];
        slot = std::move(value);
        ++m_count;
        return slot;
    }
    T& operator[](std::size_t i) { return m_pages[i / PageSize][i % PageSize]; }
    const T& operator[](std::size_t i) const { return m_pages[i / PageSize][i % PageSize]; }
    std::size_t PageCount() const noexcept { return m_pages.size(); }

private:
    std::vector<std::unique_ptr<T[]>> m_pages;
    std::size_t m_count = 0;
};

}  // namespace netbuild
