// Files, folders and temporary names over the Linux file system.
//
// Paths are Windows texts, mapped to the host by win32::HostPath (paths.h);
// names handed back (GetTempPathW, FindFirstFileW, GetFullPathNameW, ...) are
// host paths mapped back with win32::FromHostPath.
//
// Common rules:
// - Every failure answers FALSE / INVALID_HANDLE_VALUE / 0 / the documented
//   invalid value and sets GetLastError() to a Win32 code of error.h; a call
//   that succeeds does not clear it, except where noted.
// - Host errors map as: no such file ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND
//   when a folder on the way is missing or not a folder), permission
//   ERROR_ACCESS_DENIED, name exists ERROR_FILE_EXISTS / ERROR_ALREADY_EXISTS
//   (as each function states), no space ERROR_DISK_FULL, name too long
//   ERROR_FILENAME_EXCED_RANGE, folder not empty ERROR_DIR_NOT_EMPTY, other
//   device ERROR_NOT_SAME_DEVICE, read-only file system ERROR_WRITE_PROTECT,
//   device error ERROR_IO_DEVICE, anything else ERROR_GEN_FAILURE.
// - Windows rules the host does not enforce are applied here: a read-only file
//   (FILE_ATTRIBUTE_READONLY, i.e. no write permission bit) cannot be opened
//   for writing, truncated, replaced or deleted (ERROR_ACCESS_DENIED, also for
//   root); a folder cannot be opened by CreateFileW or deleted by DeleteFileW
//   (ERROR_ACCESS_DENIED); the share modes of the handles open in this process
//   are enforced (ERROR_SHARING_VIOLATION), and a file open without
//   FILE_SHARE_DELETE cannot be deleted, renamed or replaced.
// - Handles are entries of a handle table, never host descriptors: a closed,
//   foreign or wrong-kind handle gives ERROR_INVALID_HANDLE. A handle is used
//   by one thread at a time; the table itself is thread-safe.
// - Before each operation on the file system the fault hook of
//   win32::testing::SetFileFault is asked; a non-zero answer fails the call
//   with that code and nothing is done.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/types.h"

// ---- Access, share, disposition, attributes and flags --------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// No asynchronous transfers: ReadFile takes an OVERLAPPED (hEvent null) for its
// offset alone; every other one must be null (else ERROR_INVALID_PARAMETER).
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

using PLARGE_INTEGER = LARGE_INTEGER*;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];  // always empty: the host has no short names
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// ---- Opening, reading, writing -------------------------------------------------

// Opens or creates a file.
// dwDesiredAccess: GENERIC_READ and/or GENERIC_WRITE (GENERIC_ALL = both); 0
//   opens for queries only (size, times). dwShareMode: FILE_SHARE_* bits that
//   other handles of this process may use at the same time.
// dwCreationDisposition: CREATE_NEW (fails with ERROR_FILE_EXISTS when the
//   name exists), CREATE_ALWAYS (creates or truncates; GetLastError() is then
//   ERROR_ALREADY_EXISTS when the file existed, else 0), OPEN_EXISTING (fails
//   with ERROR_FILE_NOT_FOUND), OPEN_ALWAYS (opens or creates; last error as
//   for CREATE_ALWAYS), TRUNCATE_EXISTING (requires GENERIC_WRITE).
// dwFlagsAndAttributes: FILE_ATTRIBUTE_READONLY on a new file makes it
//   read-only after creation (this handle stays writable); the other
//   attributes and the scan / write-through flags are accepted and have no
//   effect; FILE_FLAG_DELETE_ON_CLOSE deletes the file when this handle is
//   closed (and counts as a delete access for the share check);
//   FILE_FLAG_BACKUP_SEMANTICS allows opening a folder for queries.
// New files get permissions 0666 less the umask. The file position starts at 0.
// lpSecurityAttributes is ignored; hTemplateFile must be null.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Narrow form: the name is in the ANSI code page (CP_ACP).
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads up to nNumberOfBytesToRead bytes at the file position, which advances, or at an OVERLAPPED's
// offset in one positional read that leaves the position. At or past the end: TRUE with 0 bytes. Needs
// GENERIC_READ (ERROR_ACCESS_DENIED). lpNumberOfBytesRead must not be null.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);

// Writes all bytes at the file position (a position past the end leaves a hole
// of zeros). Needs GENERIC_WRITE. *lpNumberOfBytesWritten gets the bytes
// written, which is the whole count on success.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);

// Moves the file position by a distance from FILE_BEGIN, FILE_CURRENT or
// FILE_END. With lpDistanceToMoveHigh null the distance is the signed 32-bit
// lDistanceToMove and the new position must fit in 32 bits
// (ERROR_INVALID_PARAMETER otherwise, position unchanged); with it, the distance is the signed
// 64-bit value (*high << 32 | unsigned low) and *lpDistanceToMoveHigh receives
// the high half of the new position. Returns the low half of the new position;
// INVALID_SET_FILE_POINTER on failure. Because that value is also a valid low
// half, success sets GetLastError() to NO_ERROR. A position before 0 gives
// ERROR_NEGATIVE_SEEK; a position past the end is allowed.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
// 64-bit form; lpNewFilePointer may be null.
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod);

// File length. GetFileSize returns the low half and stores the high half when
// lpFileSizeHigh is not null; INVALID_FILE_SIZE on failure (success sets
// GetLastError() to NO_ERROR, as the value may be a valid low half).
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);

// Cuts or extends the file to the current position. Needs GENERIC_WRITE.
BOOL SetEndOfFile(HANDLE hFile);
// Writes the file's data to the device (fsync). Needs GENERIC_WRITE.
BOOL FlushFileBuffers(HANDLE hFile);
// Closes a file handle (a find handle takes FindClose). A file opened with
// FILE_FLAG_DELETE_ON_CLOSE is deleted now, if its name still names it.
BOOL CloseHandle(HANDLE hObject);

// Times as FILETIME (UTC). Creation time is the host's birth time where the
// file system keeps one, else the last-write time. Any out pointer may be
// null. SetFileTime changes access and write times (null keeps a time); the
// creation time cannot be set on the host and is ignored. SetFileTime needs
// GENERIC_WRITE.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime);
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);

// ---- Names in the file system --------------------------------------------------

// Copies a file's bytes, permissions and last-write time. bFailIfExists: an
// existing destination gives ERROR_FILE_EXISTS; else it is replaced (not when
// read-only: ERROR_ACCESS_DENIED). Source and destination naming the same file
// give ERROR_SHARING_VIOLATION and leave it intact, as does a destination
// that a handle of this process holds open. Holes of a sparse source stay
// holes. A copy that fails part way removes the partial destination.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);

// Renames a file or folder. Without MOVEFILE_REPLACE_EXISTING an existing
// destination gives ERROR_ALREADY_EXISTS (checked atomically); with it, an
// existing file is replaced atomically (a folder or read-only file as
// destination: ERROR_ACCESS_DENIED). Between file systems a file moves only
// with MOVEFILE_COPY_ALLOWED (copy, then delete the source), otherwise
// ERROR_NOT_SAME_DEVICE. Other flags give ERROR_INVALID_PARAMETER, except
// MOVEFILE_WRITE_THROUGH, which is accepted.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
// MoveFileExW with MOVEFILE_COPY_ALLOWED.
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);

// Deletes a file (a symbolic link itself, not its target). A folder gives
// ERROR_ACCESS_DENIED, a read-only file ERROR_ACCESS_DENIED.
BOOL DeleteFileW(LPCWSTR lpFileName);
BOOL DeleteFileA(LPCSTR lpFileName);

// Creates one folder (the parent must exist: ERROR_PATH_NOT_FOUND); an existing
// name gives ERROR_ALREADY_EXISTS. lpSecurityAttributes is ignored.
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY; a file: ERROR_DIRECTORY).
BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_READONLY for a file
// without any write permission bit; FILE_ATTRIBUTE_NORMAL for a file with
// neither. INVALID_FILE_ATTRIBUTES on failure.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
DWORD GetFileAttributesA(LPCSTR lpFileName);

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;
// Attributes, times and size of one named file or folder (a folder's size is
// 0), with the times and attributes FindFirstFileW reports; lpFileInformation
// is a WIN32_FILE_ATTRIBUTE_DATA. The name is not a pattern. FALSE with the
// last error of GetFileAttributesW on failure.
BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
// Only FILE_ATTRIBUTE_READONLY has an effect: set, it removes every write
// permission bit; clear, it adds the owner's write bit. The other attribute
// bits are accepted and ignored. Folders keep their permissions.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

// Lists the entries of one folder whose names match the last component of
// lpFileName: '*' matches any run of characters, '?' exactly one, letters
// match regardless of case (simple case folding), and a pattern ending in
// ".*" also matches names without that dot ("*.*" matches every name). The
// folder's entries, "." and ".." included when the pattern matches them, come
// in case-insensitive name order. Names longer than MAX_PATH - 1 units are
// skipped. No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (a missing
// folder: ERROR_PATH_NOT_FOUND). The handle is closed with FindClose.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// Next match; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// ---- Temporary names and path queries -------------------------------------------
//
// Functions that return a text into a buffer of nBufferLength units return,
// on success, the length written without the terminator; when the buffer is
// too small, the size needed including the terminator (nothing written);
// 0 on failure.

// The folder for temporary files: $TMPDIR when set and not empty, else /tmp,
// as a Windows text with a trailing '\'. The folder is not checked.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);

// Builds "<lpPathName>\<prefix><XXXX>.tmp" into lpTempFileName (MAX_PATH
// units): up to 3 units of the prefix and XXXX the unique number as 4
// upper-case hex digits (its low 16 bits). uUnique not 0: only the name is
// built, nothing is created or checked. uUnique 0: numbers starting at a
// random point are tried until a new empty file can be created exclusively
// (never reusing or following an existing file or symbolic link), with
// the permissions of a new file (0666 less the umask); fails with ERROR_FILE_EXISTS when all 65535 numbers are
// taken. Returns the number used, 0 on failure (ERROR_BUFFER_OVERFLOW when
// the name needs more than MAX_PATH - 1 units).
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);

namespace win32 {
// GetTempFileNameW for names as long as the host takes (its host path
// shorter than PATH_MAX bytes) instead of a MAX_PATH buffer: the name into
// `name`, which is left alone on failure.
UINT TempFileName(const std::u16string& folder, const std::u16string& prefix, UINT unique, std::u16string& name);
}  // namespace win32

// The absolute form of a path text, by Windows text rules only (the file need
// not exist): a relative text is appended to the current directory, '/'
// becomes '\', repeated separators collapse, "." segments vanish and ".."
// removes the segment before it (never the root: "C:\" or "\"). A drive
// designator is kept as written. *lpFilePart, when asked for, points at the
// last component in lpBuffer, or is null when the text ends with '\'.
DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);

// The host has no short names: the text is returned as given once the file is
// known to exist (else ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND).
// lpszLongPath may be the same buffer as lpszShortPath.
DWORD GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer);

// The process's current directory as a Windows text ("\work\dir", no trailing
// separator except for the root "\").
DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);

// ---- Profile (INI) files ------------------------------------------------------
// The file is read whole through CreateFileW/ReadFile (UTF-16LE after its
// byte-order mark, else UTF-8; at most 1 MiB). A line "[name]" opens a
// section (a missing "]" takes the rest of the line), ";" starts a comment
// line, "key=value" is an entry; names and values are trimmed of blanks,
// and section and key names compare without regard to letter case. Only
// the first section of a name is read; in it the first entry of a key. A
// bare name is looked up from the current directory (there is no system
// folder for profiles).

// The value of the key (its surrounding matching quotes removed); with a
// null key the section's key names, with a null section the section names,
// each ending in a NUL and the list ending in one more. A missing file,
// section or key copies lpDefault (null: "") without its trailing blanks and
// sets ERROR_FILE_NOT_FOUND (a found key sets ERROR_SUCCESS). The result is
// the units copied without the final NUL; a value cut to the buffer gives
// nSize - 1, a list cut to it nSize - 2 (ending in two NULs).
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName);

// The lines of the section other than comments, "key=value" with the blanks
// around "=" kept as written but the line trimmed, each ending in a NUL,
// the list in one more; cut to the buffer: nSize - 2. 0 (and an empty list)
// for a missing file or section, which sets ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);

namespace win32 {

struct ProfileEntry {
    std::u16string key, value;
    int line = 0;  // 1-based
};
struct ProfileSection {
    std::u16string name;
    int line = 0;
    std::vector<ProfileEntry> entries;
};

// The whole file, checked: false with `error` naming the file and the line
// and cause of the first line that is no section, comment, blank or entry
// (a text before any section, a "[" without "]", a line without "="), text
// that is no UTF-8, or why the file could not be read.
bool ReadProfileFile(const std::u16string& path, std::vector<ProfileSection>& sections, std::u16string& error);

}  // namespace win32

// ---- Fault injection for tests ------------------------------------------------
namespace win32 {

// Operations the fault hook is asked about. Also consulted by the C run-time
// file functions of crt.h (which turn the code into errno).
enum class FileOp {
    Open,             // CreateFileW, _wopen, _wfopen (path: the file)
    Read,             // ReadFile, _read (path: the file of the handle)
    Write,            // WriteFile, _write
    Seek,             // SetFilePointer(Ex), _lseeki64
    SetLength,        // SetEndOfFile
    Flush,            // FlushFileBuffers
    Copy,             // CopyFileW (path: the source)
    Move,             // MoveFileExW, MoveFileW, _wrename (path: the source)
    Delete,           // DeleteFileW, _wremove
    CreateDirectory,  // CreateDirectoryW, _wmkdir
    RemoveDirectory,  // RemoveDirectoryW, _wrmdir
    GetAttributes,    // GetFileAttributesW, GetLongPathNameW, _waccess
    SetAttributes,    // SetFileAttributesW, SetFileTime
    Find,             // FindFirstFileW (path: the pattern)
    TempFile,         // GetTempFileNameW creating a file (path: the folder)
};

namespace testing {

// Installs the fault hook: called with the operation and the Windows path text
// it concerns before the operation touches the file system; a non-zero Win32
// code fails the operation with that code. nullptr removes the hook. The hook
// may be called from any thread, and may be replaced while calls are running.
using FileFault = std::function<DWORD(FileOp op, const std::u16string& path)>;
void SetFileFault(FileFault hook);

}  // namespace testing
}  // namespace win32

#pragma GCC visibility pop
