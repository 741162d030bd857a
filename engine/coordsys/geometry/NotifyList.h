// A doubly linked list of listeners whose walk stays valid while nodes are
// added or removed during it. A node belongs to at most one list; the list
// owns nothing.
#pragma once

class CNotifyList;

struct CNotifyNode {
    explicit CNotifyNode(void* object = nullptr) : object(object) {}
    ~CNotifyNode();
    CNotifyNode(const CNotifyNode&) = delete;
    CNotifyNode& operator=(const CNotifyNode&) = delete;

    void* object;
    CNotifyNode* previous = nullptr;
    CNotifyNode* next = nullptr;
    CNotifyList* list = nullptr;
};

class CNotifyList {
public:
    CNotifyList() = default;
    // Takes every node out.
    ~CNotifyList();
    CNotifyList(const CNotifyList&) = delete;
    CNotifyList& operator=(const CNotifyList&) = delete;

    // To the end (out of its old list first); a walk without a next node
    // reaches it.
    void Append(CNotifyNode& node);
    // Nothing for a node in no list; keeps a walk on its way.
    void Remove(CNotifyNode& node);
    // False when a walk is on already.
    bool BeginWalk();
    // The object of the walk's next node; false (and the walk ends) when
    // there is none, or when no walk is on.
    bool Next(void*& object);

    CNotifyNode* Head() const { return m_head; }

private:
    CNotifyNode* m_head = nullptr;
    bool m_walking = false;
    CNotifyNode* m_current = nullptr;
    CNotifyNode* m_walkNext = nullptr;
    CNotifyNode* m_walkPrevious = nullptr;
};
