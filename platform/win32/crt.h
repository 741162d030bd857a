// The C run time's file functions over wide (UTF-16) Windows paths, and its
// path splitting and making.
//
// Descriptors are host descriptors and take no part in the share checks of
// files.h; paths go through win32::HostPath (paths.h). Failures return -1 (or the errno_t code) and set errno to the
// host's E* value; the file fault hook of files.h is asked before each
// operation that touches the file system and its Win32 code is turned into
// errno (ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND -> ENOENT,
// ERROR_ACCESS_DENIED / ERROR_SHARING_VIOLATION -> EACCES, ERROR_FILE_EXISTS /
// ERROR_ALREADY_EXISTS -> EEXIST, ERROR_DISK_FULL -> ENOSPC, others -> EIO).
// There is no text-mode translation: _O_TEXT and "t" are read as binary.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/win32/types.h"

#ifndef _ERRNO_T_DEFINED
#define _ERRNO_T_DEFINED
using errno_t = int;
#endif

// ---- Open flags and permission modes ---------------------------------------------
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_RANDOM 0x0010
#define _O_SEQUENTIAL 0x0020
#define _O_NOINHERIT 0x0080
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

// Path component sizes in units, terminator included: a path and its folder
// part as long as the host takes one (PATH_MAX, not the desktop's 260 and
// 256), a name or an extension as long as a host name (NAME_MAX).
#ifndef _MAX_PATH
#define _MAX_PATH PATH_MAX
#endif
#ifndef _MAX_DRIVE
#define _MAX_DRIVE 3
#endif
#ifndef _MAX_DIR
#define _MAX_DIR PATH_MAX
#endif
#ifndef _MAX_FNAME
#define _MAX_FNAME 256
#endif
#ifndef _MAX_EXT
#define _MAX_EXT 256
#endif

// ---- Descriptors --------------------------------------------------------------

// Opens a file. oflag: one of _O_RDONLY / _O_WRONLY / _O_RDWR, plus _O_CREAT,
// _O_TRUNC, _O_EXCL (with _O_CREAT: fails with EEXIST when the name exists,
// symbolic links included), _O_APPEND, _O_BINARY / _O_TEXT and the hints
// _O_RANDOM / _O_SEQUENTIAL / _O_NOINHERIT (descriptors are never inherited).
// Other bits give EINVAL. pmode, used with _O_CREAT: _S_IWRITE gives 0666,
// _S_IREAD alone 0444 (a read-only file), both less the umask. Returns the
// descriptor or -1.
int _wopen(const WCHAR* filename, int oflag, int pmode = 0);

// Reads up to count bytes (fewer only at the end of the file); 0 at the end.
// -1 on error. count above INT_MAX gives EINVAL.
int _read(int fd, void* buffer, unsigned int count);
// Writes all count bytes and returns count; -1 on error.
int _write(int fd, const void* buffer, unsigned int count);
int _close(int fd);

// 64-bit position functions; -1 on error. origin: SEEK_SET, SEEK_CUR, SEEK_END.
std::int64_t _lseeki64(int fd, std::int64_t offset, int origin);
std::int64_t _telli64(int fd);
std::int64_t _filelengthi64(int fd);

// ---- Streams --------------------------------------------------------------------

// fopen over a wide path. mode: "r", "w", "a", "r+", "w+", "a+", each with
// optional 'b' or 't' (both binary) and 'x' (with "w": fails when the name
// exists). Anything else gives EINVAL and null. The stream is an ordinary
// FILE* for fread, fwrite, fseek, fclose...
std::FILE* _wfopen(const WCHAR* filename, const WCHAR* mode);
// As _wfopen; *pFile gets the stream or null. Returns 0 or the errno code
// (EINVAL for a null argument).
errno_t _wfopen_s(std::FILE** pFile, const WCHAR* filename, const WCHAR* mode);

// ---- Names -----------------------------------------------------------------------

// Deletes a file (not a folder). 0 or -1.
int _wremove(const WCHAR* path);
// Renames a file or folder; unlike POSIX rename, an existing newname is never
// replaced (EACCES, as the Windows run time). 0 or -1.
int _wrename(const WCHAR* oldname, const WCHAR* newname);
// mode 0: exists; 2: writable; 4: readable; 6: both. A read-only file (no
// write permission bit) is not writable, also for root. 0, or -1 with ENOENT
// / EACCES; another mode gives EINVAL.
int _waccess(const WCHAR* path, int mode);
int _wmkdir(const WCHAR* dirname);
int _wrmdir(const WCHAR* dirname);

// Value of an environment variable (host bytes read as UTF-8) into buffer.
// *pReturnValue gets the size needed including the terminator, 0 when the
// variable is not set (buffer then empty). A buffer too small gives ERANGE
// (buffer emptied); null pReturnValue or varname, or a null buffer with a
// non-zero size, gives EINVAL. numberOfElements 0 with a null buffer only
// asks for the size.
errno_t _wgetenv_s(std::size_t* pReturnValue, WCHAR* buffer, std::size_t numberOfElements, const WCHAR* varname);

// ---- Path splitting and making (Windows path text, no file system access) --------

// Splits a path text into drive ("X:" when the second unit is ':'), folder (up
// to and including the last '\' or '/'), file name, and extension (from the
// last '.' of what follows the folder, dot included). Any out pointer may be
// null together with its size 0. Returns 0; EINVAL for a null path or a
// buffer/size pair that disagrees (null with size > 0, or size 0 with a
// buffer); ERANGE when a part does not fit, with every given buffer emptied.
errno_t _wsplitpath_s(const WCHAR* path, WCHAR* drive, std::size_t driveNumberOfElements, WCHAR* dir,
                      std::size_t dirNumberOfElements, WCHAR* fname, std::size_t nameNumberOfElements,
                      WCHAR* ext, std::size_t extNumberOfElements);
// The unsized form: each non-null buffer must hold _MAX_DRIVE, _MAX_DIR,
// _MAX_FNAME and _MAX_EXT units; a part that would not fit empties them all.
void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext);

// Joins the parts into path: the first unit of a non-empty drive and ':', the
// folder with a '\' added unless it ends in '\' or '/', the file name, and a
// non-empty extension with a '.' added unless it starts with one. Null parts
// count as empty. Returns 0; EINVAL for a null path or size 0; ERANGE when
// the result does not fit in sizeInWords units (path emptied).
errno_t _wmakepath_s(WCHAR* path, std::size_t sizeInWords, const WCHAR* drive, const WCHAR* dir,
                     const WCHAR* fname, const WCHAR* ext);
// The unsized form: path must hold _MAX_PATH units; a longer result leaves
// the empty text.
void _wmakepath(WCHAR* path, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext);

// ---- Floating point ---------------------------------------------------------------

// Resets the floating-point environment (rounding, exception flags and
// masks) to the default.
void _fpreset();

#pragma GCC visibility pop
