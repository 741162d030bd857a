// CTrackedLock: a critical-section lock that knows the scoped guards holding
// it, so that destroying the lock releases every holder instead of leaving
// guards that later unlock a dead section.
//
// The guard list changes only while the critical section is held (a guard
// registers after locking and unregisters before releasing). The section is
// recursive: several guards of one thread may hold the lock at once.
#pragma once

#include "platform/mfc/sync.h"
#include "platform/win32/types.h"

class CTrackedLockGuard;

class CTrackedLock {
public:
    CTrackedLock() = default;
    // Every guard still registered is unregistered and asked to Unlock,
    // which releases the section and makes the guard forget the lock.
    ~CTrackedLock();
    CTrackedLock(const CTrackedLock&) = delete;
    CTrackedLock& operator=(const CTrackedLock&) = delete;

    // Waits for the section (the time-out is ignored); false when the class
    // library reports a failure.
    bool TryLock(DWORD timeout = INFINITE);

    // Guards currently registered (0 when the lock is free).
    int GuardCount() const;

private:
    friend class CTrackedLockGuard;
    void DetachGuards();

    CCriticalSection section_;
    CTrackedLockGuard* guards_ = nullptr;
};

// The abstract face of a guard: what the lock calls when it goes away.
class CTrackedLockGuardBase {
public:
    virtual void Unlock() = 0;

protected:
    ~CTrackedLockGuardBase() = default;
};

class CTrackedLockGuard : public CTrackedLockGuardBase {
public:
    // Remembers the lock; with lockNow, locks it and registers with it.
    explicit CTrackedLockGuard(CTrackedLock& lock, bool lockNow = true);
    ~CTrackedLockGuard();
    CTrackedLockGuard(const CTrackedLockGuard&) = delete;
    CTrackedLockGuard& operator=(const CTrackedLockGuard&) = delete;

    // When locked: unregisters and releases (registering again if the
    // release fails); the guard is unlocked afterwards in any case.
    void Unlock() override;

    bool IsLocked() const { return locked_; }
    // The lock, or null once the lock was destroyed under the guard.
    CTrackedLock* Lock() const { return lock_; }

private:
    friend class CTrackedLock;
    void Register();
    void Unregister();

    CTrackedLockGuard** list_ = nullptr; // head of the list registered in
    CTrackedLockGuard* next_ = nullptr;
    CTrackedLock* lock_;
    bool locked_ = false;
};
