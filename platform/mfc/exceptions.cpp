/*
 * Creates and throws the class library's exceptions, which travel as pointers. The five static
 * kinds come from StaticInstance and need no heap memory when thrown, while file, archive and
 * internet exceptions are built for each throw by ThrowNew. The auto-delete flag given at
 * construction tells Delete later whether the object may be freed. Win32 error codes enter through
 * ThrowOsError, which turns them into a cause but keeps the original code beside it.
 */
#include "platform/mfc/exceptions.h"

#include <new>

#include "platform/win32/error.h"

namespace {

// Constructing a string from a null pointer is undefined, so a missing name becomes an empty
// string here.
std::u16string TextOrEmpty(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// Win32 error codes not named in win32/error.h that still map to a cause.
constexpr LONG kErrorCurrentDirectory = 16;
constexpr LONG kErrorCrc = 23;
constexpr LONG kErrorSeek = 25;
constexpr LONG kErrorSectorNotFound = 27;

template <class E>
[[noreturn]] void ThrowNew(auto&&... args) {
    // bad_alloc can come from the object itself or from copying the file name in its constructor.
    // Either way no half-built object remains, and the static memory exception, which needs no
    // heap, is thrown in its place.
    E* e = nullptr;
    try {
        e = new E(std::forward<decltype(args)>(args)...);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    throw e;
}

// The process-wide instance of a static kind (auto-delete cleared), made on
// first use in static storage and never destroyed: static destructors of any
// library may still throw it at exit.
template <class E>
E* StaticInstance() noexcept {
    alignas(E) static unsigned char storage[sizeof(E)];
    // The static is a plain pointer, so no destructor is registered for the object behind it.
    // Initialisation of a local static runs once, even when several threads throw at the same
    // time.
    static E* const instance = ::new (static_cast<void*>(storage)) E(FALSE);
    return instance;
}

}  // namespace

void CException::Delete() noexcept {
    // The object is gone after this call, so a handler must copy what it needs from it first.
    if (m_bAutoDelete > 0) delete this;
}

BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    // Both outputs are cleared although the answer is FALSE, so callers never read stale data.
    // With nMaxError 0 there is no room even for the terminator.
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError != nullptr && nMaxError > 0) lpszError[0] = u'\0';
    return FALSE;
}

CArchiveException::CArchiveException(int cause, LPCWSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(TextOrEmpty(lpszArchiveName)) {}

CFileException::CFileException(int cause, LONG lOsError, LPCWSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(TextOrEmpty(lpszFileName)) {}

int CFileException::OsErrorToException(LONG lOsError) noexcept {
    // Several codes share one cause: kErrorCrc (23) and ERROR_NOT_READY both give hardIO (10). An
    // unlisted code gives generic, so a nonzero error is never reported as none.
    switch (lOsError) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case kErrorCurrentDirectory: return removeCurrentDir;
    case ERROR_CANNOT_MAKE: return directoryFull;
    case kErrorSeek:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case kErrorCrc:
    case kErrorSectorNotFound:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return generic;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCWSTR lpszFileName) {
    // Returns normally for 0, which is why this function cannot be declared noreturn.
    if (lOsError != 0) AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

CMemoryException* AfxGetMemoryException() noexcept { return StaticInstance<CMemoryException>(); }
CNotSupportedException* AfxGetNotSupportedException() noexcept { return StaticInstance<CNotSupportedException>(); }
CException* AfxGetPlainException() noexcept { return StaticInstance<CException>(); }
CResourceException* AfxGetResourceException() noexcept { return StaticInstance<CResourceException>(); }
CUserException* AfxGetUserException() noexcept { return StaticInstance<CUserException>(); }

void AfxThrowMemoryException() { throw AfxGetMemoryException(); }
void AfxThrowNotSupportedException() { throw AfxGetNotSupportedException(); }
void AfxThrowPlainException() { throw AfxGetPlainException(); }
void AfxThrowResourceException() { throw AfxGetResourceException(); }
void AfxThrowUserException() { throw AfxGetUserException(); }

void AfxThrowFileException(int cause, LONG lOsError, LPCWSTR lpszFileName) {
    ThrowNew<CFileException>(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCWSTR lpszArchiveName) {
    ThrowNew<CArchiveException>(cause, lpszArchiveName);
}

void AfxThrowInternetException(DWORD dwError) { ThrowNew<CInternetException>(dwError); }
