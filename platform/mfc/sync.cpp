#include "platform/mfc/sync.h"

#include <cassert>

CCriticalSection::CCriticalSection() noexcept { InitializeCriticalSection(&m_sect); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock() noexcept {
    EnterCriticalSection(&m_sect);
    return TRUE;
}

BOOL CCriticalSection::Lock(DWORD) noexcept { return Lock(); }

BOOL CCriticalSection::Unlock() noexcept {
    LeaveCriticalSection(&m_sect);
    return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject) {
    assert(pObject != nullptr);
    if (bInitialLock) Lock();
}

CSingleLock::~CSingleLock() {
    if (m_bAcquired) Unlock();
}

BOOL CSingleLock::Lock(DWORD dwTimeout) {
    if (!m_bAcquired) m_bAcquired = m_pObject->Lock(dwTimeout);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
    if (m_bAcquired) m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}
