/*
 * Keeps a walk over the listeners valid by storing its next node in the list itself, where Append
 * and Remove can adjust it. A walk starts with BeginWalk and ends only when Next returns false;
 * until then another BeginWalk is refused.
 */
#include "engine/coordsys/geometry/NotifyList.h"

CNotifyNode::~CNotifyNode() {
    if (list) list->Remove(*this);
}

CNotifyList::~CNotifyList() {
    while (m_head) Remove(*m_head);
}

void CNotifyList::Append(CNotifyNode& node) {
    // Unlinking comes before the tail search, so a node already in this list moves to the end and
    // cannot become its own neighbour.
    if (node.list) node.list->Remove(node);
    CNotifyNode* tail = m_head;
    while (tail && tail->next) tail = tail->next;
    node.previous = tail;
    node.next = nullptr;
    node.list = this;
    if (tail)
        tail->next = &node;
    else
        m_head = &node;
    if (m_walking && !m_walkNext) m_walkNext = &node;
}

void CNotifyList::Remove(CNotifyNode& node) {
    if (node.list != this) {
        if (node.list) node.list->Remove(node);
        return;
    }
    if (m_walking) {
        // Moves the walk past the node before its links are cleared.
        if (m_walkNext == &node) m_walkNext = node.next;
        if (m_walkPrevious == &node) m_walkPrevious = node.previous;
        if (m_current == &node) m_current = nullptr;
    }
    if (node.previous)
        node.previous->next = node.next;
    else
        m_head = node.next;
    if (node.next) node.next->previous = node.previous;
    node.previous = node.next = nullptr;
    node.list = nullptr;
}

bool CNotifyList::BeginWalk() {
    if (m_walking) return false;
    m_walking = true;
    m_current = m_walkPrevious = nullptr;
    m_walkNext = m_head;
    return true;
}

bool CNotifyList::Next(void*& object) {
    if (!m_walking) return false;
    if (!m_walkNext) {
        m_walking = false;
        m_current = m_walkPrevious = nullptr;
        return false;
    }
    CNotifyNode* node = m_walkNext;
    object = node->object;
    m_current = m_walkPrevious = node;
    // The successor is stored before the caller uses the object, so the caller may remove or
    // destroy this node.
    m_walkNext = node->next;
    return true;
}
