// CArray: the class library's growable array.
//
// State {data, size, capacity, grow step}, all 32-bit, starting at 0.
// SetSize(n, step = -1), on which every growing operation is built:
//   - a step other than -1 is stored first;
//   - n == 0 destroys every element and frees the storage;
//   - without storage, exactly n elements are allocated;
//   - n <= capacity constructs [size, n) or destroys [n, size);
//   - n > capacity grows to capacity + step, or to n when that is larger; a
//     stored step of 0 means size / 8 clamped to [4, 1024].
// Relocation is a plain byte copy: element types must be relocatable (no
// self-pointers). New elements are zero-filled, then default-constructed.
// Storage comes from malloc; failures throw the static CMemoryException, and
// so does a negative or overflowing size.
//
// Indexes are not checked in release builds: an index outside the array is a
// programmer error (assert).
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cassert>
#include <climits>
#include <cstring>
#include <type_traits>

#include "platform/mfc/detail/collections.h"
#include "platform/mfc/object.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
    static_assert(alignof(TYPE) <= alignof(std::max_align_t), "malloc storage must suit the element type");

public:
    CArray() noexcept = default;
    ~CArray() override { RemoveAll(); }

    int GetSize() const noexcept { return m_nSize; }
    int GetCount() const noexcept { return m_nSize; }
    int GetUpperBound() const noexcept { return m_nSize - 1; }
    BOOL IsEmpty() const noexcept { return m_nSize == 0 ? TRUE : FALSE; }
    // Allocated elements and stored step (what the growth rule works from).
    int GetCapacity() const noexcept { return m_nMaxSize; }
    int GetGrowBy() const noexcept { return m_nGrowBy; }

    void SetSize(int nNewSize, int nGrowBy = -1);

    void FreeExtra();
    void RemoveAll() noexcept;

    const TYPE& GetAt(int nIndex) const noexcept { return m_pData[Checked(nIndex)]; }
    TYPE& GetAt(int nIndex) noexcept { return m_pData[Checked(nIndex)]; }
    void SetAt(int nIndex, ARG_TYPE newElement) { m_pData[Checked(nIndex)] = newElement; }
    TYPE& ElementAt(int nIndex) noexcept { return m_pData[Checked(nIndex)]; }
    const TYPE& ElementAt(int nIndex) const noexcept { return m_pData[Checked(nIndex)]; }
    const TYPE& operator[](int nIndex) const noexcept { return m_pData[Checked(nIndex)]; }
    TYPE& operator[](int nIndex) noexcept { return m_pData[Checked(nIndex)]; }

    const TYPE* GetData() const noexcept { return m_pData; }
    TYPE* GetData() noexcept { return m_pData; }

    // Sets element nIndex, growing the array to nIndex + 1 when needed.
    void SetAtGrow(int nIndex, ARG_TYPE newElement);
    // Appends; returns the new element's index.
    int Add(ARG_TYPE newElement) {
        int nIndex = m_nSize;
        SetAtGrow(nIndex, newElement);
        return nIndex;
    }
    // Appends copies of src's elements (src may be this array); returns the
    // index of the first one.
    int Append(const CArray& src);
    // Makes this array a copy of src.
    void Copy(const CArray& src);

    // Inserts nCount copies of newElement at nIndex (nIndex may lie past the
    // end: the gap is default-constructed).
    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1);
    // Inserts the elements of pNewArray at nStartIndex.
    void InsertAt(int nStartIndex, const CArray* pNewArray);
    // Removes nCount elements from nIndex; the rest move down.
    void RemoveAt(int nIndex, int nCount = 1) noexcept;

private:
    int Checked(int nIndex) const noexcept {
        assert(nIndex >= 0 && nIndex < m_nSize);
        return nIndex;
    }

    // True when ARG_TYPE refers to a TYPE that may live inside this array, in
    // which case growing would leave the reference dangling.
    static constexpr bool kArgMayAlias =
        std::is_reference_v<ARG_TYPE> && std::is_same_v<std::remove_cvref_t<ARG_TYPE>, TYPE>;

    bool IsOwnElement(const void* p) const noexcept {
        const char* b = reinterpret_cast<const char*>(m_pData);
        const char* q = static_cast<const char*>(p);
        return m_pData != nullptr && q >= b && q < b + sizeof(TYPE) * static_cast<std::size_t>(m_nSize);
    }

    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(int nNewSize, int nGrowBy) {
    assert(nGrowBy >= -1);
    if (nNewSize < 0) AfxThrowMemoryException();
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;

    if (nNewSize == 0) {
        RemoveAll();
        return;
    }
    if (m_pData == nullptr) {
        TYPE* p = static_cast<TYPE*>(mfc_detail::AllocElements(static_cast<std::size_t>(nNewSize), sizeof(TYPE)));
        try {
            mfc_detail::ConstructElements(p, static_cast<std::size_t>(nNewSize));
        } catch (...) {
            std::free(p);
            throw;
        }
        m_pData = p;
        m_nSize = m_nMaxSize = nNewSize;
        return;
    }
    if (nNewSize <= m_nMaxSize) {
        if (nNewSize > m_nSize)
            mfc_detail::ConstructElements(m_pData + m_nSize, static_cast<std::size_t>(nNewSize - m_nSize));
        else
            mfc_detail::DestructElements(m_pData + nNewSize, static_cast<std::size_t>(m_nSize - nNewSize));
        m_nSize = nNewSize;
        return;
    }

    int growBy = m_nGrowBy;
    if (growBy == 0) {
        // Grow in proportion to the size, within limits: few reallocations
        // for large arrays without wasting much on small ones.
        growBy = m_nSize / 8;
        growBy = growBy < 4 ? 4 : (growBy > 1024 ? 1024 : growBy);
    }
    int newMax = (m_nMaxSize > INT_MAX - growBy || nNewSize >= m_nMaxSize + growBy) ? nNewSize : m_nMaxSize + growBy;

    TYPE* p = static_cast<TYPE*>(mfc_detail::AllocElements(static_cast<std::size_t>(newMax), sizeof(TYPE)));
    std::memcpy(static_cast<void*>(p), static_cast<const void*>(m_pData), sizeof(TYPE) * static_cast<std::size_t>(m_nSize));
    try {
        mfc_detail::ConstructElements(p + m_nSize, static_cast<std::size_t>(nNewSize - m_nSize));
    } catch (...) {
        std::free(p);  // the old block still owns the elements
        throw;
    }
    std::free(m_pData);
    m_pData = p;
    m_nSize = nNewSize;
    m_nMaxSize = newMax;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAll() noexcept {
    if (m_pData != nullptr) {
        mfc_detail::DestructElements(m_pData, static_cast<std::size_t>(m_nSize));
        std::free(m_pData);
    }
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
    if (m_nSize == m_nMaxSize) return;
    TYPE* p = static_cast<TYPE*>(mfc_detail::AllocElements(static_cast<std::size_t>(m_nSize), sizeof(TYPE)));
    if (p != nullptr)
        std::memcpy(static_cast<void*>(p), static_cast<const void*>(m_pData), sizeof(TYPE) * static_cast<std::size_t>(m_nSize));
    std::free(m_pData);
    m_pData = p;
    m_nMaxSize = m_nSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(int nIndex, ARG_TYPE newElement) {
    assert(nIndex >= 0);
    if (nIndex < m_nSize) {
        m_pData[nIndex] = newElement;
        return;
    }
    if constexpr (kArgMayAlias) {
        if (IsOwnElement(&newElement)) {
            TYPE copy(newElement);
            SetSize(nIndex + 1, -1);
            m_pData[nIndex] = copy;
            return;
        }
    }
    if (nIndex == INT_MAX) AfxThrowMemoryException();
    SetSize(nIndex + 1, -1);
    m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
    int nOldSize = m_nSize;
    int n = src.m_nSize;
    if (n > INT_MAX - nOldSize) AfxThrowMemoryException();
    SetSize(nOldSize + n, -1);
    // Read src only after growing: when src is this array its first n
    // elements have just been relocated.
    for (int i = 0; i < n; ++i) m_pData[nOldSize + i] = src.m_pData[i];
    return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
    if (this == &src) return;
    SetSize(src.m_nSize, -1);
    for (int i = 0; i < m_nSize; ++i) m_pData[i] = src.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nIndex, ARG_TYPE newElement, int nCount) {
    assert(nIndex >= 0 && nCount > 0);
    if constexpr (kArgMayAlias) {
        if (IsOwnElement(&newElement)) {
            TYPE copy(newElement);
            InsertAt(nIndex, copy, nCount);
            return;
        }
    }
    if (nIndex >= m_nSize) {
        if (nCount > INT_MAX - nIndex) AfxThrowMemoryException();
        SetSize(nIndex + nCount, -1);
    } else {
        int nOldSize = m_nSize;
        if (nCount > INT_MAX - nOldSize) AfxThrowMemoryException();
        SetSize(nOldSize + nCount, -1);
        // The slots just constructed at the end are overwritten by the move;
        // the gap is constructed afresh.
        mfc_detail::DestructElements(m_pData + nOldSize, static_cast<std::size_t>(nCount));
        std::memmove(static_cast<void*>(m_pData + nIndex + nCount), static_cast<const void*>(m_pData + nIndex),
                     sizeof(TYPE) * static_cast<std::size_t>(nOldSize - nIndex));
        mfc_detail::ConstructElements(m_pData + nIndex, static_cast<std::size_t>(nCount));
    }
    for (int i = 0; i < nCount; ++i) m_pData[nIndex + i] = newElement;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nStartIndex, const CArray* pNewArray) {
    assert(pNewArray != nullptr && nStartIndex >= 0);
    if (pNewArray == this) {
        CArray copy;
        copy.Copy(*this);
        InsertAt(nStartIndex, &copy);
        return;
    }
    int n = pNewArray->m_nSize;
    if (n == 0) return;
    InsertAt(nStartIndex, pNewArray->m_pData[0], n);
    for (int i = 1; i < n; ++i) m_pData[nStartIndex + i] = pNewArray->m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(int nIndex, int nCount) noexcept {
    assert(nIndex >= 0 && nCount >= 0 && nCount <= m_nSize - nIndex);
    int nMoveCount = m_nSize - (nIndex + nCount);
    mfc_detail::DestructElements(m_pData + nIndex, static_cast<std::size_t>(nCount));
    if (nMoveCount > 0)
        std::memmove(static_cast<void*>(m_pData + nIndex), static_cast<const void*>(m_pData + nIndex + nCount),
                     sizeof(TYPE) * static_cast<std::size_t>(nMoveCount));
    m_nSize -= nCount;
}

#pragma GCC visibility pop
