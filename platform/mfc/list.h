// CList: the class library's doubly linked list.
//
// State {head, tail, count, free list, block chain, block size}. Nodes
// {next, previous, element} are carved from blocks of `block size` nodes
// (default 10), each block one allocation whose nodes all go on the free list.
// A new node comes from the free list, a removed node goes back to it; when
// the count drops to 0 every block is freed at once. New elements are
// zero-filled, then default-constructed.
//
// A POSITION is a node; a POSITION of another list or of a removed node is a
// programmer error. Block allocation failures throw the static
// CMemoryException and leave the list unchanged.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cassert>

#include "platform/mfc/detail/collections.h"
#include "platform/mfc/object.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    CList() noexcept : CList(10) {}
    explicit CList(int nBlockSize) noexcept : m_nBlockSize(nBlockSize) { assert(nBlockSize > 0); }
    ~CList() override { RemoveAll(); }

    int GetCount() const noexcept { return m_nCount; }
    int GetSize() const noexcept { return m_nCount; }
    BOOL IsEmpty() const noexcept { return m_nCount == 0 ? TRUE : FALSE; }
    // Node blocks currently allocated.
    int GetBlockCount() const noexcept { return m_nBlocks; }

    TYPE& GetHead() noexcept { return NonEmpty(m_pNodeHead)->data; }
    const TYPE& GetHead() const noexcept { return NonEmpty(m_pNodeHead)->data; }
    TYPE& GetTail() noexcept { return NonEmpty(m_pNodeTail)->data; }
    const TYPE& GetTail() const noexcept { return NonEmpty(m_pNodeTail)->data; }

    // The list must not be empty.
    TYPE RemoveHead();
    TYPE RemoveTail();

    POSITION AddHead(ARG_TYPE newElement);
    POSITION AddTail(ARG_TYPE newElement);
    // Copies the elements of another list (or of this one: its elements as
    // they were before the call) to the front or the back, keeping their order.
    void AddHead(const CList* pNewList);
    void AddTail(const CList* pNewList);

    void RemoveAll() noexcept;

    POSITION GetHeadPosition() const noexcept { return ToPos(m_pNodeHead); }
    POSITION GetTailPosition() const noexcept { return ToPos(m_pNodeTail); }
    // Return the element at rPosition and move rPosition on (null past the end).
    TYPE& GetNext(POSITION& rPosition) noexcept { return Step(rPosition, true)->data; }
    const TYPE& GetNext(POSITION& rPosition) const noexcept { return Step(rPosition, true)->data; }
    TYPE& GetPrev(POSITION& rPosition) noexcept { return Step(rPosition, false)->data; }
    const TYPE& GetPrev(POSITION& rPosition) const noexcept { return Step(rPosition, false)->data; }

    TYPE& GetAt(POSITION position) noexcept { return ToNode(position)->data; }
    const TYPE& GetAt(POSITION position) const noexcept { return ToNode(position)->data; }
    void SetAt(POSITION position, ARG_TYPE newElement) { ToNode(position)->data = newElement; }
    void RemoveAt(POSITION position) noexcept;

    // A null position inserts at the head (InsertBefore) or tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

    // The first element equal to value after startAfter (from the head when
    // null); null when there is none.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
    // The position of the element at a zero-based index; null when outside.
    POSITION FindIndex(int nIndex) const noexcept;

private:
    static POSITION ToPos(const CNode* node) noexcept {
        return reinterpret_cast<POSITION>(const_cast<CNode*>(node));
    }
    static CNode* ToNode(POSITION position) noexcept {
        assert(position != nullptr);
        return reinterpret_cast<CNode*>(position);
    }
    static CNode* NonEmpty(CNode* node) noexcept {
        assert(node != nullptr);
        return node;
    }
    static CNode* Step(POSITION& rPosition, bool forward) noexcept {
        CNode* node = ToNode(rPosition);
        rPosition = ToPos(forward ? node->pNext : node->pPrev);
        return node;
    }

    // A node linked between pPrev and pNext (its element constructed but not
    // yet assigned); the caller links the neighbours.
    CNode* NewNode(CNode* pPrev, CNode* pNext);
    // NewNode with the element assigned; when the assignment throws the node
    // goes back to the free list (nothing was linked yet).
    CNode* NewNodeWith(CNode* pPrev, CNode* pNext, ARG_TYPE newElement) {
        CNode* node = NewNode(pPrev, pNext);
        try {
            node->data = newElement;
        } catch (...) {
            FreeNode(node);
            throw;
        }
        return node;
    }
    void FreeNode(CNode* node) noexcept;

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode* m_pNodeFree = nullptr;
    mfc_detail::CPlex* m_pBlocks = nullptr;
    int m_nBlockSize;
    int m_nBlocks = 0;
};

template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::NewNode(CNode* pPrev, CNode* pNext) {
    if (m_pNodeFree == nullptr) {
        mfc_detail::CPlex* block =
            mfc_detail::CPlex::Create(m_pBlocks, static_cast<std::size_t>(m_nBlockSize), sizeof(CNode));
        ++m_nBlocks;
        // Push in reverse so that nodes are handed out in address order.
        CNode* node = static_cast<CNode*>(block->data()) + (m_nBlockSize - 1);
        for (int i = m_nBlockSize - 1; i >= 0; --i, --node) {
            node->pNext = m_pNodeFree;
            m_pNodeFree = node;
        }
    }
    CNode* node = m_pNodeFree;
    CNode* nextFree = node->pNext;
    mfc_detail::ConstructElements(&node->data, 1);  // may throw: node stays free
    m_pNodeFree = nextFree;
    node->pPrev = pPrev;
    node->pNext = pNext;
    ++m_nCount;
    return node;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::FreeNode(CNode* node) noexcept {
    mfc_detail::DestructElements(&node->data, 1);
    node->pNext = m_pNodeFree;
    m_pNodeFree = node;
    --m_nCount;
    assert(m_nCount >= 0);
    if (m_nCount == 0) RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll() noexcept {
    for (CNode* node = m_pNodeHead; node != nullptr; node = node->pNext)
        mfc_detail::DestructElements(&node->data, 1);
    m_nCount = 0;
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    if (m_pBlocks != nullptr) m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
    m_nBlocks = 0;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE newElement) {
    CNode* node = NewNodeWith(nullptr, m_pNodeHead, newElement);
    if (m_pNodeHead != nullptr)
        m_pNodeHead->pPrev = node;
    else
        m_pNodeTail = node;
    m_pNodeHead = node;
    return ToPos(node);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE newElement) {
    CNode* node = NewNodeWith(m_pNodeTail, nullptr, newElement);
    if (m_pNodeTail != nullptr)
        m_pNodeTail->pNext = node;
    else
        m_pNodeHead = node;
    m_pNodeTail = node;
    return ToPos(node);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddHead(const CList* pNewList) {
    assert(pNewList != nullptr);
    // Walk a fixed count so that adding a list to itself terminates.
    int n = pNewList->m_nCount;
    const CNode* node = pNewList->m_pNodeTail;
    for (int i = 0; i < n; ++i, node = node->pPrev) AddHead(node->data);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddTail(const CList* pNewList) {
    assert(pNewList != nullptr);
    int n = pNewList->m_nCount;
    const CNode* node = pNewList->m_pNodeHead;
    for (int i = 0; i < n; ++i, node = node->pNext) AddTail(node->data);
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead() {
    CNode* node = NonEmpty(m_pNodeHead);
    TYPE result = node->data;
    m_pNodeHead = node->pNext;
    if (m_pNodeHead != nullptr)
        m_pNodeHead->pPrev = nullptr;
    else
        m_pNodeTail = nullptr;
    FreeNode(node);
    return result;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail() {
    CNode* node = NonEmpty(m_pNodeTail);
    TYPE result = node->data;
    m_pNodeTail = node->pPrev;
    if (m_pNodeTail != nullptr)
        m_pNodeTail->pNext = nullptr;
    else
        m_pNodeHead = nullptr;
    FreeNode(node);
    return result;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) noexcept {
    CNode* node = ToNode(position);
    if (node == m_pNodeHead)
        m_pNodeHead = node->pNext;
    else
        node->pPrev->pNext = node->pNext;
    if (node == m_pNodeTail)
        m_pNodeTail = node->pPrev;
    else
        node->pNext->pPrev = node->pPrev;
    FreeNode(node);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement) {
    if (position == nullptr) return AddHead(newElement);
    CNode* old = ToNode(position);
    CNode* node = NewNodeWith(old->pPrev, old, newElement);
    if (old->pPrev != nullptr)
        old->pPrev->pNext = node;
    else
        m_pNodeHead = node;
    old->pPrev = node;
    return ToPos(node);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement) {
    if (position == nullptr) return AddTail(newElement);
    CNode* old = ToNode(position);
    CNode* node = NewNodeWith(old, old->pNext, newElement);
    if (old->pNext != nullptr)
        old->pNext->pPrev = node;
    else
        m_pNodeTail = node;
    old->pNext = node;
    return ToPos(node);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const {
    const CNode* node = startAfter == nullptr ? m_pNodeHead : ToNode(startAfter)->pNext;
    for (; node != nullptr; node = node->pNext)
        if (CompareElements(&node->data, &searchValue)) return ToPos(node);
    return nullptr;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(int nIndex) const noexcept {
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    const CNode* node = m_pNodeHead;
    while (nIndex-- > 0) node = node->pNext;
    return ToPos(node);
}

#pragma GCC visibility pop
