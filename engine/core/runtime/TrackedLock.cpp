/*
 * Wraps an MFC critical section so that the lock and its guards can end in either order. The
 * guards form a singly linked list through their own next_ pointers, so registering allocates
 * nothing. Whichever side ends first unlinks the guard, releases one level of the section and
 * clears the flag that would let the other side release it again.
 */
#include "engine/core/runtime/TrackedLock.h"

#include "platform/mfc/exceptions.h"

CTrackedLock::~CTrackedLock() { DetachGuards(); }

void CTrackedLock::DetachGuards() {
    // Each holder releases the section it holds and forgets the lock; a
    // failed release is not retried, as the lock is going away.
    while (CTrackedLockGuard* g = guards_) {
        // Unlinking g moves guards_ on, which is what ends the loop.
        g->Unregister();
        if (g->locked_) section_.Unlock();
        g->locked_ = false;
        g->lock_ = nullptr;
    }
}

bool CTrackedLock::TryLock(DWORD timeout) {
    try {
        return section_.Lock(timeout) != FALSE;
    } catch (CException* e) {
        // MFC exceptions are freed with Delete, which knows whether the object is on the heap.
        e->Delete();
        return false;
    }
}

int CTrackedLock::GuardCount() const {
    int n = 0;
    for (const CTrackedLockGuard* g = guards_; g; g = g->next_) ++n;
    return n;
}

CTrackedLockGuard::CTrackedLockGuard(CTrackedLock& lock, bool lockNow) : lock_(&lock) {
    if (lockNow && lock_->TryLock()) {
        locked_ = true;
        Register();
    }
}

CTrackedLockGuard::~CTrackedLockGuard() {
    if (locked_ && lock_) {
        Unregister();
        lock_->section_.Unlock();
    }
    locked_ = false;
}

void CTrackedLockGuard::Register() {
    list_ = &lock_->guards_;
    next_ = *list_;
    *list_ = this;
}

void CTrackedLockGuard::Unregister() {
    if (!list_) return;
    // Walks the links, not the guards, so the head needs no special case.
    for (CTrackedLockGuard** p = list_; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
    list_ = nullptr;
    next_ = nullptr;
}

void CTrackedLockGuard::Unlock() {
    if (locked_ && lock_) {
        Unregister();
        if (!lock_->section_.Unlock()) Register();
    }
    locked_ = false;
}
