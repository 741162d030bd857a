// Synchronisation objects: the critical section and the scoped lock over
// any of them.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/mfc/object.h"
#include "platform/win32/threads.h"

class CSyncObject : public CObject {
    DECLARE_DYNAMIC(CSyncObject, CObject)

    // Waits for the object; TRUE when it is held.
    virtual BOOL Lock(DWORD dwTimeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;

protected:
    CSyncObject() noexcept = default;
};

// Recursive: the owning thread may lock again and unlocks as often. Lock
// ignores the time-out and waits without limit; Lock and Unlock report
// success. Unlocking a section the thread does not hold is a programmer error.
class CCriticalSection : public CSyncObject {
    DECLARE_DYNAMIC(CCriticalSection, CSyncObject)

    CCriticalSection() noexcept;
    ~CCriticalSection() override;

    operator CRITICAL_SECTION*() noexcept { return &m_sect; }

    BOOL Lock() noexcept;
    BOOL Lock(DWORD dwTimeout) noexcept override;
    BOOL Unlock() noexcept override;

    CRITICAL_SECTION m_sect;
};

// Holds a synchronisation object for a scope: unlocks on destruction when
// still locked. Not recursive itself: Lock on a held CSingleLock is a no-op.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock();

    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD dwTimeout = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const noexcept { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};

#pragma GCC visibility pop
