// The class library's exception family.
//
// Exceptions are thrown BY POINTER and caught as `CException*`. A handler
// ends with `e->Delete()`, which frees the object only when its auto-delete
// flag is positive: objects made by the throw helpers below are heap objects
// with the flag set; the memory, not-supported, plain, resource and user
// exceptions are process-wide static instances with the flag cleared, so
// `Delete` leaves them alone and the same instance can be thrown again.
//
// Allocation failure: `new` in this code base reports it as std::bad_alloc.
// The helpers here turn a failure to allocate an exception object into the
// static CMemoryException; guarded blocks on the engine side catch
// std::bad_alloc as well and treat it exactly as that static instance (no
// object to delete).
//
// Texts inside exceptions are UTF-16. GetErrorMessage of the kinds defined
// here gives no message (FALSE and an empty buffer): this layer carries no
// message catalogue; callers fall back to their own texts.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <string>

#include "platform/mfc/object.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException, CObject)

    // Heap object: auto-delete set.
    CException() noexcept : m_bAutoDelete(TRUE) {}
    // bAutoDelete FALSE for static instances that must never be deleted.
    explicit CException(BOOL bAutoDelete) noexcept : m_bAutoDelete(bAutoDelete) {}

    // Frees the object when m_bAutoDelete > 0; otherwise does nothing.
    void Delete() noexcept;

    // Copies the message (at most nMaxError - 1 units and a terminator) into
    // lpszError and answers TRUE when there is one; FALSE otherwise, with an
    // empty buffer (nothing written when nMaxError is 0 or the buffer null).
    // pnHelpContext, when given, receives 0.
    virtual BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

    BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException, CException)
    CMemoryException() noexcept = default;
    explicit CMemoryException(BOOL bAutoDelete) noexcept : CException(bAutoDelete) {}
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException, CException)
    CNotSupportedException() noexcept = default;
    explicit CNotSupportedException(BOOL bAutoDelete) noexcept : CException(bAutoDelete) {}
};

class CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException, CException)
    CResourceException() noexcept = default;
    explicit CResourceException(BOOL bAutoDelete) noexcept : CException(bAutoDelete) {}
};

class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException, CException)
    CUserException() noexcept = default;
    explicit CUserException(BOOL bAutoDelete) noexcept : CException(bAutoDelete) {}
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException, CException)

    // Causes; the values are part of the contract (callers test 3 and 5).
    enum {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,  // also: malformed stream
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none, LPCWSTR lpszArchiveName = nullptr);

    int m_cause;
    std::u16string m_strFileName;
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException, CException)

    // Causes; the values are part of the contract (callers test 2, 3, 13, 14).
    enum {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCWSTR lpszFileName = nullptr);

    // The cause for a Win32 error code (GetLastError); unknown codes give
    // `generic`, 0 gives `none`.
    static int OsErrorToException(LONG lOsError) noexcept;

    // Throws a heap CFileException for the Win32 error, unless it is 0.
    static void ThrowOsError(LONG lOsError, LPCWSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;  // -1 when there is none
    std::u16string m_strFileName;
};

class CInternetException : public CException {
    DECLARE_DYNAMIC(CInternetException, CException)

    explicit CInternetException(DWORD dwError) noexcept : m_dwContext(0), m_dwError(dwError) {}

    DWORD_PTR m_dwContext;
    DWORD m_dwError;
};

// The static instances (auto-delete cleared). They live for the whole process.
CMemoryException* AfxGetMemoryException() noexcept;
CNotSupportedException* AfxGetNotSupportedException() noexcept;
CException* AfxGetPlainException() noexcept;
CResourceException* AfxGetResourceException() noexcept;
CUserException* AfxGetUserException() noexcept;

// Throw the static instances.
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowPlainException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();

// Throw new heap objects (auto-delete set); when the object cannot be
// allocated the static CMemoryException is thrown instead.
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCWSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCWSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowInternetException(DWORD dwError);

#pragma GCC visibility pop
