/*
 * Provides file access over Win32 handles, plus a file held in a memory buffer with the same style
 * of calls. Opening fills a CFileException and returns FALSE, and the status queries also answer
 * FALSE, while most other operations throw by pointer. In CFile the handle, the close flag and the
 * stored full path change together in Open, Close and Abort. CMemFile tracks buffer capacity, file
 * size and position separately; Write and SetLength enlarge the buffer through GrowFile before
 * they touch the contents.
 */
#include "platform/mfc/file.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/win32/files.h"

namespace {

// Resolves a name in two calls. The first returns the size including the terminator, the second
// the length without it: a 10-character path gives 11, then 10. A second result that no longer
// fits means the path changed in between, and counts as failure, shown by an empty string.
std::u16string FullPath(LPCWSTR name) {
    DWORD needed = GetFullPathNameW(name, 0, nullptr, nullptr);
    if (needed == 0) return std::u16string();
    std::u16string buf(needed, u'\0');
    DWORD len = GetFullPathNameW(name, needed, buf.data(), nullptr);
    if (len == 0 || len >= needed) return std::u16string();
    buf.resize(len);
    return buf;
}

bool HasWildcard(LPCWSTR name) {
    for (const WCHAR* p = name; *p != 0; ++p)
        if (*p == u'*' || *p == u'?') return true;
    return false;
}

CTime TimeOf(const FILETIME& ft) {
    // A zero FILETIME means the file system recorded no such time, so it is not converted as a
    // real date.
    if (ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0) return CTime();
    return CTime(ft);
}

// Keeps the low byte without the NORMAL bit: 0x80 becomes 0 and 0x2020 becomes 0x20. SetStatus
// passes the current attributes through the same reduction, so that higher bits don't count as a
// difference.
BYTE AttributeByte(DWORD attributes) { return static_cast<BYTE>(attributes & ~FILE_ATTRIBUTE_NORMAL); }

void CopyName(WCHAR (&out)[MAX_PATH], const std::u16string& name) {
    // Longer names are cut to MAX_PATH - 1 units so that the terminator fits.
    std::size_t n = name.size() < MAX_PATH ? name.size() : MAX_PATH - 1;
    std::memcpy(out, name.data(), n * sizeof(WCHAR));
    out[n] = u'\0';
}

}  // namespace

// ---- CFile -------------------------------------------------------------------------

CFile::CFile() noexcept : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// The destructor leaves a handle passed in here open, as the close flag is FALSE. Close and Abort
// do not look at the flag and close it all the same.
CFile::CFile(HANDLE hFile) noexcept : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCWSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
    // The local object only carries the error details out of Open. What is thrown is a new heap
    // object, because handlers call Delete on it.
    CFileException e;
    if (!CFile::Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.c_str());
}

CFile::~CFile() {
    // The result is ignored because a destructor must not throw; call Close to learn of a failure.
    if (m_hFile != hFileNull && m_bCloseOnDelete) CloseHandle(m_hFile);
}

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    assert(m_hFile == hFileNull);
    if (lpszFileName == nullptr) lpszFileName = u"";
    m_bCloseOnDelete = FALSE;
    m_hFile = hFileNull;
    m_strFileName.clear();

    // Callers pass GetLastError() as the argument, so the code is read before the string
    // assignment here could disturb it. The name is reported as the caller gave it, not as a full
    // path.
    auto fail = [&](LONG osError) -> BOOL {
        if (pError != nullptr) {
            pError->m_lOsError = osError;
            pError->m_cause = CFileException::OsErrorToException(osError);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    };

    DWORD access = 0;
    // The low two bits form one value, not separate flags; a combination without a case is
    // refused.
    switch (nOpenFlags & 3u) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: return fail(ERROR_INVALID_PARAMETER);
    }
    DWORD share = 0;
    // The flags say what others are denied, while Win32 wants what they are allowed:
    // shareDenyWrite therefore becomes FILE_SHARE_READ.
    switch (nOpenFlags & 0x70u) {
    case shareCompat:
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: return fail(ERROR_INVALID_PARAMETER);
    }
    DWORD disposition = OPEN_EXISTING;
    // modeNoTruncate matters only together with modeCreate: the pair keeps an existing file's
    // contents, while modeCreate alone empties it.
    if (nOpenFlags & modeCreate) disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    // Resolved before the file is opened, so a failure here leaves no handle to close and no newly
    // created file. An empty name goes on to CreateFileW, which supplies the error.
    std::u16string full = FullPath(lpszFileName);
    if (full.empty() && *lpszFileName != 0) return fail(static_cast<LONG>(GetLastError()));

    HANDLE h = CreateFileW(lpszFileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(static_cast<LONG>(GetLastError()));
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    // Storing the full path keeps later lookups by name valid when the current directory changes.
    m_strFileName = std::move(full);
    return TRUE;
}

// Call this straight after the failing Win32 call, since another call may replace the last error.
void CFile::ThrowLastError() const {
    LONG err = static_cast<LONG>(GetLastError());
    if (err == 0) err = ERROR_GEN_FAILURE;  // a failure must not read as success
    CFileException::ThrowOsError(err, m_strFileName.c_str());
    AfxThrowFileException(CFileException::generic, err, m_strFileName.c_str());
}

ULONGLONG CFile::GetPosition() const {
    // Moving by zero from the current position reports the position without changing it.
    LARGE_INTEGER zero{};
    LARGE_INTEGER pos{};
    if (!SetFilePointerEx(m_hFile, zero, &pos, FILE_CURRENT)) ThrowLastError();
    return static_cast<ULONGLONG>(pos.QuadPart);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    assert(nFrom == begin || nFrom == current || nFrom == end);
    LARGE_INTEGER dist{};
    dist.QuadPart = lOff;
    LARGE_INTEGER pos{};
    // nFrom goes to Win32 unchanged, so begin, current and end must equal FILE_BEGIN, FILE_CURRENT
    // and FILE_END.
    if (!SetFilePointerEx(m_hFile, dist, &pos, nFrom)) ThrowLastError();
    return static_cast<ULONGLONG>(pos.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    // A larger value would turn negative in the cast to LONGLONG below.
    if (dwNewLen > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()))
        AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName.c_str());
    // SetEndOfFile cuts or extends at the file pointer, so the pointer has to move first. It stays
    // there: afterwards the position equals the new length.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile)) ThrowLastError();
}

ULONGLONG CFile::GetLength() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_hFile, &size)) ThrowLastError();
    return static_cast<ULONGLONG>(size.QuadPart);
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    assert(lpBuf != nullptr);
    DWORD read = 0;
    // Reaching the end of a file is not an error: the call succeeds with fewer bytes, or 0.
    if (!ReadFile(m_hFile, lpBuf, nCount, &read, nullptr)) ThrowLastError();
    return read;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;
    assert(lpBuf != nullptr);
    DWORD written = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &written, nullptr)) ThrowLastError();
    // A successful call that wrote too little is treated as a full disk; -1 marks that there is no
    // Win32 code.
    if (written != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName.c_str());
}

void CFile::Flush() {
    if (m_hFile == hFileNull) return;
    if (!FlushFileBuffers(m_hFile)) ThrowLastError();
}

void CFile::Close() {
    bool failed = false;
    LONG err = 0;
    if (m_hFile != hFileNull) {
        failed = !CloseHandle(m_hFile);
        if (failed) err = static_cast<LONG>(GetLastError());
    }
    // The object is reset before anything is thrown, so after a failed close the destructor does
    // not close the handle again. The name is swapped out first because the exception still needs
    // it.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    std::u16string name;
    name.swap(m_strFileName);
    if (failed) AfxThrowFileException(CFileException::OsErrorToException(err), err, name.c_str());
}

void CFile::Abort() noexcept {
    if (m_hFile != hFileNull) CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.clear();
}

std::u16string CFile::GetFileName() const {
    // The colon covers drive-relative names: "C:a.txt" gives "a.txt". A path ending in a separator
    // gives an empty name.
    std::size_t cut = m_strFileName.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? m_strFileName : m_strFileName.substr(cut + 1);
}

// Changes only the stored name, which error reports and GetStatus use; nothing is renamed on disk.
void CFile::SetFilePath(LPCWSTR lpszNewName) { m_strFileName = lpszNewName != nullptr ? lpszNewName : u""; }

// Times and size come from the handle, attributes from the stored path. On FALSE the structure may
// be partly filled, at least with the name.
BOOL CFile::GetStatus(CFileStatus& rStatus) const {
    std::memset(static_cast<void*>(&rStatus), 0, sizeof(rStatus));
    CopyName(rStatus.m_szFullName, m_strFileName);
    if (m_hFile == hFileNull) return FALSE;
    FILETIME c{}, a{}, w{};
    LARGE_INTEGER size{};
    if (!GetFileTime(m_hFile, &c, &a, &w) || !GetFileSizeEx(m_hFile, &size)) return FALSE;
    rStatus.m_ctime = TimeOf(c);
    rStatus.m_atime = TimeOf(a);
    rStatus.m_mtime = TimeOf(w);
    rStatus.m_size = static_cast<ULONGLONG>(size.QuadPart);
    if (!m_strFileName.empty()) {
        DWORD attributes = GetFileAttributesW(m_strFileName.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
        rStatus.m_attribute = AttributeByte(attributes);
    }
    return TRUE;
}

BOOL CFile::GetStatus(LPCWSTR lpszFileName, CFileStatus& rStatus) {
    std::memset(static_cast<void*>(&rStatus), 0, sizeof(rStatus));
    // FindFirstFileW would take a wildcard as a pattern and describe whichever file matched first.
    if (lpszFileName == nullptr || *lpszFileName == 0 || HasWildcard(lpszFileName)) return FALSE;
    std::u16string full = FullPath(lpszFileName);
    // A path that does not fit m_szFullName is refused here, whereas the member version shortens
    // it.
    if (full.empty() || full.size() >= MAX_PATH) return FALSE;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(lpszFileName, &data);
    if (find == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(find);
    CopyName(rStatus.m_szFullName, full);
    rStatus.m_ctime = TimeOf(data.ftCreationTime);
    rStatus.m_atime = TimeOf(data.ftLastAccessTime);
    rStatus.m_mtime = TimeOf(data.ftLastWriteTime);
    // The cast must come before the shift, as a DWORD has only 32 bits. High 1 and low 5 give
    // 4294967301.
    rStatus.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    rStatus.m_attribute = AttributeByte(data.dwFileAttributes);
    return TRUE;
}

void CFile::SetStatus(LPCWSTR lpszFileName, const CFileStatus& status) {
    auto throwLast = [&]() {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszFileName);
    };
    DWORD current = GetFileAttributesW(lpszFileName);
    if (current == INVALID_FILE_ATTRIBUTES) throwLast();
    bool changeAttributes = status.m_attribute != AttributeByte(current);
    // A read-only file must become writable before its times can be set, and
    // one that becomes read-only only after.
    if (changeAttributes && (current & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesW(lpszFileName, status.m_attribute)) throwLast();
        changeAttributes = false;
    }
    // A zero modification time skips all time changes, even when an access time is given. A zero
    // access time alone leaves that one as it is, and the creation time is not touched.
    if (status.m_mtime.GetTime() != 0) {
        FILETIME w{}, a{};
        // Both conversions finish before the file is opened, so this throw leaves no handle
        // behind.
        if (!status.m_mtime.GetAsFileTime(w) || (status.m_atime.GetTime() != 0 && !status.m_atime.GetAsFileTime(a)))
            AfxThrowFileException(CFileException::generic, ERROR_INVALID_PARAMETER, lpszFileName);
        HANDLE h = CreateFileW(lpszFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) throwLast();
        BOOL ok = SetFileTime(h, nullptr, status.m_atime.GetTime() != 0 ? &a : nullptr, &w);
        // Saved before CloseHandle, which could replace the last error.
        LONG err = ok ? 0 : static_cast<LONG>(GetLastError());
        if (!CloseHandle(h) && ok) throwLast();
        if (!ok) AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszFileName);
    }
    if (changeAttributes && !SetFileAttributesW(lpszFileName, status.m_attribute)) throwLast();
}

void CFile::Rename(LPCWSTR lpszOldName, LPCWSTR lpszNewName) {
    if (!MoveFileW(lpszOldName, lpszNewName)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszOldName);
    }
}

void CFile::Remove(LPCWSTR lpszFileName) {
    if (!DeleteFileW(lpszFileName)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszFileName);
    }
}

// ---- CMemFile ----------------------------------------------------------------------

CMemFile::CMemFile(UINT nGrowBytes) noexcept : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* pBuffer, UINT nBufferSize, UINT nGrowBytes) noexcept : m_nGrowBytes(0) {
    Attach(pBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() { Release(); }

// With a grow step of 0 the buffer is a fixed file whose contents already count: 100 bytes give
// size 100. With a step the file starts empty and the 100 bytes are only capacity. The caller
// keeps ownership, but GrowFile may hand a growable buffer to Realloc, so it must suit that
// allocator.
void CMemFile::Attach(BYTE* pBuffer, UINT nBufferSize, UINT nGrowBytes) noexcept {
    assert(m_lpBuffer == nullptr);
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    m_nBufferSize = nBufferSize;
    m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
    m_lpBuffer = pBuffer;
    m_bAutoDelete = FALSE;
}

// Hands the buffer to the caller, who must free it. The flag returns to TRUE so that a buffer
// allocated by later writes belongs to this object.
BYTE* CMemFile::Detach() noexcept {
    BYTE* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nFileSize = m_nBufferSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return buffer;
}

BOOL CMemFile::Open(LPCWSTR, UINT, CFileException*) { AfxThrowNotSupportedException(); }

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
    assert(nFrom == begin || nFrom == current || nFrom == end);
    LONGLONG base = nFrom == begin ? 0 : static_cast<LONGLONG>(nFrom == current ? m_nPosition : m_nFileSize);
    // The upper limit is tested by subtraction, since the sum itself could overflow. With size 10,
    // end and -4 give 6, while -11 throws. Positions past the end are allowed and allocate nothing
    // until a write.
    if ((lOff < 0 && base + lOff < 0) || (lOff > 0 && base > std::numeric_limits<LONGLONG>::max() - lOff))
        AfxThrowFileException(CFileException::badSeek, -1, nullptr);
    m_nPosition = static_cast<SIZE_T>(base + lOff);
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
    if (dwNewLen > std::numeric_limits<SIZE_T>::max()) AfxThrowMemoryException();
    SIZE_T n = static_cast<SIZE_T>(dwNewLen);
    // Growth comes first, so if it throws, size and position are unchanged. New bytes are then
    // cleared, because neither malloc nor an earlier, longer file leaves zeros there. Unlike
    // CFile, the position moves only when it lies beyond the new end.
    if (n > m_nBufferSize) GrowFile(n);
    if (n > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
    if (n < m_nPosition) m_nPosition = n;
    m_nFileSize = n;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    // Testing for a position at or past the end also keeps the unsigned subtraction below from
    // wrapping. With size 10 and position 7, a request for 8 bytes returns 3.
    if (nCount == 0 || m_nPosition >= m_nFileSize) return 0;
    SIZE_T n = m_nFileSize - m_nPosition;
    if (n > nCount) n = nCount;
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;
    if (m_nPosition > std::numeric_limits<SIZE_T>::max() - nCount) AfxThrowMemoryException();
    SIZE_T end = m_nPosition + nCount;
    if (end > m_nBufferSize) GrowFile(end);
    // Fills the gap left by a seek past the end. With size 10 and position 15, writing 4 bytes
    // clears 10 to 14, stores at 15 to 18 and makes the size 19.
    if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = end;
    if (end > m_nFileSize) m_nFileSize = end;
}

// An owned buffer is freed with its contents; call Detach first to keep the bytes.
void CMemFile::Close() { Release(); }

void CMemFile::Abort() noexcept { Release(); }

void CMemFile::Release() noexcept {
    if (m_lpBuffer != nullptr && m_bAutoDelete) Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nFileSize = m_nBufferSize = m_nPosition = 0;
}

BYTE* CMemFile::Alloc(SIZE_T nBytes) { return static_cast<BYTE*>(std::malloc(nBytes)); }

BYTE* CMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes) { return static_cast<BYTE*>(std::realloc(lpMem, nBytes)); }

void CMemFile::Free(BYTE* lpMem) noexcept { std::free(lpMem); }

void CMemFile::GrowFile(SIZE_T dwNewLen) {
    if (dwNewLen <= m_nBufferSize) return;
    // A step of 0 marks a buffer that may not grow.
    if (m_nGrowBytes == 0) AfxThrowMemoryException();
    // Whole steps, so that a run of small writes reallocates rarely (rounded
    // up without adding first: the length may be close to the top of SIZE_T).
    const SIZE_T missing = dwNewLen - m_nBufferSize;
    // With capacity 100, step 64 and 230 bytes needed, 130 are missing: two whole steps and a
    // remainder make three, so the new capacity is 292.
    SIZE_T steps = missing / m_nGrowBytes + (missing % m_nGrowBytes != 0 ? 1 : 0);
    if (steps > (std::numeric_limits<SIZE_T>::max() - m_nBufferSize) / m_nGrowBytes) AfxThrowMemoryException();
    SIZE_T newSize = m_nBufferSize + steps * m_nGrowBytes;
    // The result is checked before it replaces m_lpBuffer, because a failed realloc leaves the old
    // block valid and the file must still own it.
    BYTE* p = m_lpBuffer == nullptr ? Alloc(newSize) : Realloc(m_lpBuffer, newSize);
    if (p == nullptr) AfxThrowMemoryException();
    m_lpBuffer = p;
    m_nBufferSize = newSize;
}
