// CMap: the class library's chained hash map.
//
// State {bucket table, bucket count (17 unless InitHashTable says otherwise),
// count, free list, block chain, block size}. Entries {next, hash, key,
// value} are carved from blocks of `block size` entries (default 10) and
// recycled through a free list; when the count drops to 0 every block and the
// bucket table are freed (the bucket count is kept). The bucket table is
// allocated on the first insertion. bucket = HashKey(key) % bucket count; a
// new key goes to the head of its bucket; enumeration runs from bucket 0
// upward, each bucket from its head (newest first).
//
// HashKey<ARG_KEY> is specialised per key type: integers hash to their low
// 32 bits / 16 (64-bit integers fold their halves first), pointers to their
// address / 16, and text (LPCWSTR, std::u16string) to h = h * 33 + unit over
// the UTF-16 units, from 0, wrapping at 32 bits. Keys compare with
// CompareElements (exact; text by content).
//
// Allocation failures throw the static CMemoryException and leave the map
// unchanged.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/mfc/detail/collections.h"
#include "platform/mfc/object.h"

template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
    using K = std::remove_cvref_t<ARG_KEY>;
    if constexpr (std::is_pointer_v<K>) {
        return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(key) >> 4);
    } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        if constexpr (sizeof(K) > 4) {
            auto v = static_cast<std::uint64_t>(key);
            return static_cast<UINT>(v ^ (v >> 32)) >> 4;
        } else {
            return static_cast<UINT>(static_cast<DWORD>(key)) >> 4;
        }
    } else {
        static_assert(sizeof(K) == 0, "HashKey needs a specialisation for this key type");
        return 0;
    }
}

namespace mfc_detail {
inline UINT HashText(const WCHAR* p, std::size_t n) noexcept {
    UINT h = 0;
    for (std::size_t i = 0; i < n; ++i) h = h * 33u + p[i];
    return h;
}
}  // namespace mfc_detail

template <>
inline UINT HashKey<LPCWSTR>(LPCWSTR key) {
    UINT h = 0;
    if (key != nullptr)
        while (*key != 0) h = h * 33u + *key++;
    return h;
}

template <>
inline UINT HashKey<const std::u16string&>(const std::u16string& key) {
    return mfc_detail::HashText(key.data(), key.size());
}

template <>
inline UINT HashKey<std::u16string>(std::u16string key) {
    return mfc_detail::HashText(key.data(), key.size());
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
    struct CAssoc {
        CAssoc* pNext;
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

    // Enumeration start marker (before the first entry).
    static POSITION BeforeStart() noexcept { return reinterpret_cast<POSITION>(static_cast<std::intptr_t>(-1)); }

public:
    CMap() noexcept : CMap(10) {}
    explicit CMap(int nBlockSize) noexcept : m_nBlockSize(nBlockSize) { assert(nBlockSize > 0); }
    ~CMap() override { RemoveAll(); }

    int GetCount() const noexcept { return m_nCount; }
    int GetSize() const noexcept { return m_nCount; }
    BOOL IsEmpty() const noexcept { return m_nCount == 0 ? TRUE : FALSE; }
    UINT GetHashTableSize() const noexcept { return m_nHashTableSize; }
    // Entry blocks currently allocated.
    int GetBlockCount() const noexcept { return m_nBlocks; }

    // Sets the bucket count (> 0); allocates the table now when bAllocNow.
    // Entries already present are redistributed over the new buckets.
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE);

    // TRUE and the value when the key is present.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const;
    // The value slot of the key, created (default value) when absent.
    VALUE& operator[](ARG_KEY key);
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    // TRUE when the key was present.
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll() noexcept;

    // Null for an empty map.
    POSITION GetStartPosition() const noexcept { return m_nCount == 0 ? nullptr : BeforeStart(); }
    // The entry at rNextPosition; rNextPosition moves on (null after the last).
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;

private:
    CAssoc* GetAssocAt(ARG_KEY key, UINT& nBucket, UINT& nHash) const;
    CAssoc* NewAssoc();
    void FreeAssoc(CAssoc* assoc) noexcept;
    static CAssoc** AllocTable(UINT n) {
        void* p = std::calloc(n, sizeof(CAssoc*));
        if (p == nullptr) AfxThrowMemoryException();
        return static_cast<CAssoc**>(p);
    }

    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    int m_nCount = 0;
    CAssoc* m_pFreeList = nullptr;
    mfc_detail::CPlex* m_pBlocks = nullptr;
    int m_nBlockSize;
    int m_nBlocks = 0;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT nHashSize, BOOL bAllocNow) {
    assert(nHashSize > 0);
    if (nHashSize == 0) AfxThrowNotSupportedException();
    CAssoc** table = (bAllocNow || m_nCount > 0) ? AllocTable(nHashSize) : nullptr;
    if (m_pHashTable != nullptr) {
        for (UINT b = 0; b < m_nHashTableSize; ++b) {
            CAssoc* a = m_pHashTable[b];
            while (a != nullptr) {
                CAssoc* next = a->pNext;
                UINT nb = a->nHashValue % nHashSize;
                a->pNext = table[nb];
                table[nb] = a;
                a = next;
            }
        }
        std::free(m_pHashTable);
    }
    m_pHashTable = table;
    m_nHashTableSize = nHashSize;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetAssocAt(
    ARG_KEY key, UINT& nBucket, UINT& nHash) const {
    nHash = HashKey<ARG_KEY>(key);
    nBucket = nHash % m_nHashTableSize;
    if (m_pHashTable == nullptr) return nullptr;
    for (CAssoc* a = m_pHashTable[nBucket]; a != nullptr; a = a->pNext)
        if (a->nHashValue == nHash && CompareElements(&a->key, &key)) return a;
    return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(ARG_KEY key, VALUE& rValue) const {
    UINT nBucket, nHash;
    CAssoc* a = GetAssocAt(key, nBucket, nHash);
    if (a == nullptr) return FALSE;
    rValue = a->value;
    return TRUE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
    UINT nBucket, nHash;
    CAssoc* a = GetAssocAt(key, nBucket, nHash);
    if (a != nullptr) return a->value;
    if (m_pHashTable == nullptr) m_pHashTable = AllocTable(m_nHashTableSize);
    a = NewAssoc();
    try {
        a->key = key;
    } catch (...) {
        FreeAssoc(a);
        throw;
    }
    a->nHashValue = nHash;
    a->pNext = m_pHashTable[nBucket];
    m_pHashTable[nBucket] = a;
    return a->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
    if (m_pHashTable == nullptr) return FALSE;
    UINT nHash = HashKey<ARG_KEY>(key);
    CAssoc** link = &m_pHashTable[nHash % m_nHashTableSize];
    for (CAssoc* a = *link; a != nullptr; link = &a->pNext, a = *link) {
        if (a->nHashValue == nHash && CompareElements(&a->key, &key)) {
            *link = a->pNext;
            FreeAssoc(a);
            return TRUE;
        }
    }
    return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() noexcept {
    if (m_pHashTable != nullptr) {
        for (UINT b = 0; b < m_nHashTableSize; ++b)
            for (CAssoc* a = m_pHashTable[b]; a != nullptr; a = a->pNext) {
                mfc_detail::DestructElements(&a->key, 1);
                mfc_detail::DestructElements(&a->value, 1);
            }
        std::free(m_pHashTable);
        m_pHashTable = nullptr;
    }
    m_nCount = 0;
    m_pFreeList = nullptr;
    if (m_pBlocks != nullptr) m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
    m_nBlocks = 0;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::NewAssoc() {
    if (m_pFreeList == nullptr) {
        mfc_detail::CPlex* block =
            mfc_detail::CPlex::Create(m_pBlocks, static_cast<std::size_t>(m_nBlockSize), sizeof(CAssoc));
        ++m_nBlocks;
        CAssoc* a = static_cast<CAssoc*>(block->data()) + (m_nBlockSize - 1);
        for (int i = m_nBlockSize - 1; i >= 0; --i, --a) {
            a->pNext = m_pFreeList;
            m_pFreeList = a;
        }
    }
    CAssoc* a = m_pFreeList;
    CAssoc* nextFree = a->pNext;
    mfc_detail::ConstructElements(&a->key, 1);
    try {
        mfc_detail::ConstructElements(&a->value, 1);
    } catch (...) {
        mfc_detail::DestructElements(&a->key, 1);
        throw;
    }
    m_pFreeList = nextFree;
    a->pNext = nullptr;
    ++m_nCount;
    return a;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FreeAssoc(CAssoc* a) noexcept {
    mfc_detail::DestructElements(&a->key, 1);
    mfc_detail::DestructElements(&a->value, 1);
    a->pNext = m_pFreeList;
    m_pFreeList = a;
    --m_nCount;
    assert(m_nCount >= 0);
    if (m_nCount == 0) RemoveAll();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
    assert(m_pHashTable != nullptr && rNextPosition != nullptr);
    CAssoc* a = reinterpret_cast<CAssoc*>(rNextPosition);
    if (rNextPosition == BeforeStart()) {
        a = nullptr;
        for (UINT b = 0; b < m_nHashTableSize && a == nullptr; ++b) a = m_pHashTable[b];
        assert(a != nullptr);
    }
    CAssoc* next = a->pNext;
    for (UINT b = a->nHashValue % m_nHashTableSize + 1; next == nullptr && b < m_nHashTableSize; ++b)
        next = m_pHashTable[b];
    rNextPosition = reinterpret_cast<POSITION>(next);
    rKey = a->key;
    rValue = a->value;
}

#pragma GCC visibility pop
