/*
 * Carries out the wide-path C run time calls with POSIX calls. A call that takes a path converts
 * it to a host path, asks the fault hook, and only then starts the operation itself, so an
 * injected error takes effect before anything is opened, deleted or renamed. Calls on a descriptor
 * have no path to show the hook, so _wopen records one in a mutex-guarded map, reads, writes and
 * seeks look it up, and _close removes it. The splitting and joining functions work on text alone.
 */
#include "platform/win32/crt.h"

#include <cerrno>
#include <cfenv>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/detail/host.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

using win32::FileOp;

namespace {

// Lets a caller set errno and return in one statement; the int -1 widens to -1 in the 64-bit
// functions as well.
int FailErrno(int e) {
    errno = e;
    return -1;
}

// Host path of a wide path argument, or an errno value.
int HostOf(const WCHAR* path, std::string& host) {
    if (path == nullptr) return EINVAL;
    host = win32::HostPath(path);
    return host.empty() ? ENOENT : 0;
}

// Fault hook answer as errno (0: go on).
int Fault(FileOp op, const std::u16string& path) {
    const DWORD code = win32::detail::AskFault(op, path);
    return code ? win32::detail::ErrnoFromError(code) : 0;
}
// The pointer form leaves it to AskFault to build the path string, which happens only while a hook
// is installed.
int Fault(FileOp op, const WCHAR* path) {
    const DWORD code = win32::detail::AskFault(op, path);
    return code ? win32::detail::ErrnoFromError(code) : 0;
}

// Paths of the descriptors opened by _wopen, for the fault hook.
struct Descriptors {
    std::mutex mutex;
    // Keyed by descriptor number, which the host reuses after a close, so an entry must not
    // outlive its descriptor.
    std::unordered_map<int, std::u16string> paths;
};
Descriptors& GetDescriptors() {
    static Descriptors* d = new Descriptors;  // lives to process end
    return *d;
}
// Returns a copy, because another thread may erase the entry once the lock is released. An
// unrecorded descriptor gives the empty text.
std::u16string PathOf(int fd) {
    Descriptors& d = GetDescriptors();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.paths.find(fd);
    return it == d.paths.end() ? std::u16string() : it->second;
}
// The hook's answer for an operation on a descriptor. Reads and seeks are the
// table reader's inner loop: without a hook they look nothing up.
int FaultOnDescriptor(FileOp op, int fd) { return win32::detail::FaultHookSet() ? Fault(op, PathOf(fd)) : 0; }

// True for an existing regular file without any write permission bit: the
// Windows run time refuses to open it for writing, also for administrators.
bool ReadOnlyFile(const std::string& host) {
    // A failed stat gives false, which leaves the error to the open that follows. Mode 0444 & 0222
    // is 0, so read-only; 0644 leaves 0200, so writable.
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }
std::size_t Length(const WCHAR* s) {
    std::size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

}  // namespace

// ---- Descriptors ----------------------------------------------------------------------

int _wopen(const WCHAR* filename, int oflag, int pmode) {
    constexpr int kKnown = _O_RDONLY | _O_WRONLY | _O_RDWR | _O_APPEND | _O_RANDOM | _O_SEQUENTIAL | _O_NOINHERIT |
                           _O_CREAT | _O_TRUNC | _O_EXCL | _O_TEXT | _O_BINARY;
    std::string host;
    if (int e = HostOf(filename, host)) return FailErrno(e);
    const int access = oflag & 3;
    // Access 3 is _O_WRONLY and _O_RDWR together; both bits pass the mask, so it needs its own
    // test.
    if ((oflag & ~kKnown) || access == 3) return FailErrno(EINVAL);
    if (int e = Fault(FileOp::Open, filename)) return FailErrno(e);
    // The flag values here are not the host's, so they are mapped one by one. The hints and
    // _O_TEXT / _O_BINARY are accepted but set no host flag.
    int flags = O_CLOEXEC | (access == _O_WRONLY ? O_WRONLY : access == _O_RDWR ? O_RDWR : O_RDONLY);
    if (oflag & _O_APPEND) flags |= O_APPEND;
    if (oflag & _O_CREAT) flags |= O_CREAT;
    if (oflag & _O_TRUNC) flags |= O_TRUNC;
    // POSIX leaves O_EXCL without O_CREAT undefined, so a lone _O_EXCL is dropped.
    if ((oflag & _O_EXCL) && (oflag & _O_CREAT)) flags |= O_EXCL;
    const bool writes = access != _O_RDONLY || (oflag & _O_TRUNC);
    // The explicit test is needed because the host lets root open such a file for writing. An
    // exclusive create skips it, so that an existing name is reported as EEXIST and not EACCES.
    if (writes && !(flags & O_EXCL) && ReadOnlyFile(host)) return FailErrno(EACCES);
    const mode_t mode = (pmode & _S_IWRITE) ? 0666 : 0444;
    const int fd = ::open(host.c_str(), flags, mode);
    if (fd < 0) return -1;
    struct stat st;
    // The host opens a folder for reading without complaint, so it is refused here. Testing the
    // open descriptor, not the name, means the answer is about what was really opened.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return FailErrno(EACCES);
    }
    Descriptors& d = GetDescriptors();
    std::lock_guard<std::mutex> lock(d.mutex);
    // Assignment, not insertion: it replaces a stale path if the number was last closed by other
    // means than _close.
    d.paths[fd] = filename;
    return fd;
}

int _read(int fd, void* buffer, unsigned int count) {
    // The byte count is returned as an int, so a larger request could not be reported. A null
    // buffer is accepted only with count 0.
    if (count > static_cast<unsigned int>(INT_MAX) || (buffer == nullptr && count)) return FailErrno(EINVAL);
    if (int e = FaultOnDescriptor(FileOp::Read, fd)) return FailErrno(e);
    auto* out = static_cast<char*>(buffer);
    unsigned int done = 0;
    while (done < count) {
        // The host may deliver less than asked, so the loop goes on: for 100 bytes, 60 and then 40
        // return 100. Only a read of 0 bytes ends it early.
        const ssize_t got = ::read(fd, out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<unsigned int>(got);
    }
    return static_cast<int>(done);
}

int _write(int fd, const void* buffer, unsigned int count) {
    if (count > static_cast<unsigned int>(INT_MAX) || (buffer == nullptr && count)) return FailErrno(EINVAL);
    if (int e = FaultOnDescriptor(FileOp::Write, fd)) return FailErrno(e);
    const auto* in = static_cast<const char*>(buffer);
    unsigned int done = 0;
    while (done < count) {
        // A short write resumes at the first unwritten byte. The hook was asked once for the whole
        // call, not for each piece.
        const ssize_t put = ::write(fd, in + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return -1;
        done += static_cast<unsigned int>(put);
    }
    return static_cast<int>(done);
}

int _close(int fd) {
    {
        // The entry goes before the host close. Afterwards another thread's _wopen could get the
        // same number, and the erase would remove its new path.
        Descriptors& d = GetDescriptors();
        std::lock_guard<std::mutex> lock(d.mutex);
        d.paths.erase(fd);
    }
    // On Linux the descriptor is already released when close reports EINTR, so this counts as
    // success; a retry could close a descriptor opened meanwhile.
    if (::close(fd) != 0 && errno != EINTR) return -1;
    return 0;
}

std::int64_t _lseeki64(int fd, std::int64_t offset, int origin) {
    // Checked here because the host may know further origins, such as SEEK_DATA on Linux, which
    // must not get through.
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return FailErrno(EINVAL);
    if (int e = FaultOnDescriptor(FileOp::Seek, fd)) return FailErrno(e);
    return ::lseek(fd, offset, origin);
}

// Moving by 0 from the current position reports the offset without changing it.
std::int64_t _telli64(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

std::int64_t _filelengthi64(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

// ---- Streams ------------------------------------------------------------------------------

errno_t _wfopen_s(std::FILE** pFile, const WCHAR* filename, const WCHAR* mode) {
    if (pFile == nullptr) return EINVAL;
    *pFile = nullptr;
    std::string host;
    if (int e = HostOf(filename, host)) return e;
    if (mode == nullptr || (mode[0] != u'r' && mode[0] != u'w' && mode[0] != u'a')) return EINVAL;
    bool plus = false, exclusive = false;
    // '+' and 'x' may appear once each, 'x' only after 'w'; 'b' and 't' are skipped. So "wb+x"
    // becomes the host mode "w+ex", while "rx" gives EINVAL.
    for (const WCHAR* m = mode + 1; *m; ++m) {
        if (*m == u'+' && !plus)
            plus = true;
        else if (*m == u'x' && mode[0] == u'w' && !exclusive)
            exclusive = true;
        else if (*m != u'b' && *m != u't')
            return EINVAL;
    }
    if (int e = Fault(FileOp::Open, filename)) return e;
    if ((mode[0] != u'r' || plus) && !exclusive && ReadOnlyFile(host)) return EACCES;
    std::string hostMode(1, static_cast<char>(mode[0]));
    if (plus) hostMode += '+';
    hostMode += 'e';  // close on exec
    if (exclusive) hostMode += 'x';
    std::FILE* f = std::fopen(host.c_str(), hostMode.c_str());
    if (f == nullptr) return errno;
    struct stat st;
    // As in _wopen, the host can open a folder for reading, so the stream is closed again and
    // *pFile stays null.
    if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return EACCES;
    }
    *pFile = f;
    return 0;
}

std::FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
    std::FILE* f = nullptr;
    if (errno_t e = _wfopen_s(&f, filename, mode)) errno = e;
    return f;
}

// ---- Names -----------------------------------------------------------------------------------

int _wremove(const WCHAR* path) {
    std::string host;
    if (int e = HostOf(path, host)) return FailErrno(e);
    if (int e = Fault(FileOp::Delete, path)) return FailErrno(e);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return -1;
    // The host's unlink looks at the folder's permissions, not the file's, so read-only files are
    // refused here. lstat judges a symbolic link itself, which is removed without touching its
    // target.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) return FailErrno(EACCES);
    return ::unlink(host.c_str());
}

int _wrename(const WCHAR* oldname, const WCHAR* newname) {
    std::string from, to;
    if (int e = HostOf(oldname, from)) return FailErrno(e);
    if (int e = HostOf(newname, to)) return FailErrno(e);
    if (int e = Fault(FileOp::Move, oldname)) return FailErrno(e);
    // The flag makes the existence test and the rename one step in the host.
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        // No atomic form on this file system.
        struct stat st;
        // Plain rename would replace the target, so the test comes first; lstat also notices a
        // dangling link. If EINVAL had another cause, such as moving a folder into itself, rename
        // reports it again.
        if (::lstat(to.c_str(), &st) == 0) return FailErrno(EACCES);
        rc = ::rename(from.c_str(), to.c_str());
    }
    if (rc != 0 && errno == EEXIST) return FailErrno(EACCES);
    return rc;
}

int _waccess(const WCHAR* path, int mode) {
    std::string host;
    if (mode != 0 && mode != 2 && mode != 4 && mode != 6) return FailErrno(EINVAL);
    if (int e = HostOf(path, host)) return FailErrno(e);
    if (int e = Fault(FileOp::GetAttributes, path)) return FailErrno(e);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return -1;
    // Tests the permission bits, not the caller's rights. Modes 0 and 4 need only the successful
    // stat.
    if ((mode & 2) && (st.st_mode & 0222) == 0) return FailErrno(EACCES);
    return 0;
}

int _wmkdir(const WCHAR* dirname) {
    std::string host;
    if (int e = HostOf(dirname, host)) return FailErrno(e);
    if (int e = Fault(FileOp::CreateDirectory, dirname)) return FailErrno(e);
    return ::mkdir(host.c_str(), 0777);
}

int _wrmdir(const WCHAR* dirname) {
    std::string host;
    if (int e = HostOf(dirname, host)) return FailErrno(e);
    if (int e = Fault(FileOp::RemoveDirectory, dirname)) return FailErrno(e);
    return ::rmdir(host.c_str());
}

errno_t _wgetenv_s(std::size_t* pReturnValue, WCHAR* buffer, std::size_t numberOfElements, const WCHAR* varname) {
    if (pReturnValue == nullptr || varname == nullptr || (buffer == nullptr && numberOfElements > 0)) return EINVAL;
    *pReturnValue = 0;
    // Emptied before the lookup, so the later early returns leave an empty text.
    if (buffer) buffer[0] = u'\0';
    std::string name;
    if (!win32::detail::Utf8FromUtf16(std::u16string_view(varname, Length(varname)), name)) return EINVAL;
    const std::optional<std::string> value = win32::detail::GetHostEnv(name.c_str());
    if (!value) return 0;
    const std::u16string wide = win32::detail::Utf16FromUtf8(*value);
    *pReturnValue = wide.size() + 1;
    if (buffer == nullptr) return 0;
    // The needed size is already stored: "abc" into 3 units gives ERANGE with *pReturnValue 4.
    if (wide.size() + 1 > numberOfElements) return ERANGE;
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = u'\0';
    return 0;
}

// ---- Path splitting and making ------------------------------------------------------------------

errno_t _wsplitpath_s(const WCHAR* path, WCHAR* drive, std::size_t driveNumberOfElements, WCHAR* dir,
                      std::size_t dirNumberOfElements, WCHAR* fname, std::size_t nameNumberOfElements, WCHAR* ext,
                      std::size_t extNumberOfElements) {
    // Pairs each output buffer with its range inside path, so checking, clearing and copying can
    // treat the four alike.
    struct Part {
        WCHAR* buffer;
        std::size_t size;
        const WCHAR* begin;
        std::size_t length;
    } parts[4] = {{drive, driveNumberOfElements, nullptr, 0},
                  {dir, dirNumberOfElements, nullptr, 0},
                  {fname, nameNumberOfElements, nullptr, 0},
                  {ext, extNumberOfElements, nullptr, 0}};
    auto clearAll = [&] {
        for (Part& p : parts)
            if (p.buffer && p.size) p.buffer[0] = u'\0';
    };
    for (const Part& p : parts) {
        // clearAll skips a null buffer or a zero size, so it can run even while the pairs
        // disagree.
        if ((p.buffer == nullptr) != (p.size == 0)) {
            clearAll();
            return EINVAL;
        }
    }
    if (path == nullptr) {
        clearAll();
        return EINVAL;
    }
    const WCHAR* p = path;
    // Testing p[0] first keeps an empty path from being read past its terminator.
    if (p[0] && p[1] == u':') {
        parts[0].begin = p;
        parts[0].length = 2;
        p += 2;
    }
    const std::size_t n = Length(p);
    std::size_t lastSep = std::string::npos;
    for (std::size_t i = 0; i < n; ++i)
        if (IsSeparator(p[i])) lastSep = i;
    // For "C:\dir\a.tar.gz" the text after the drive has its last separator at 4 and last dot at
    // 10: folder "\dir\", name "a.tar", extension ".gz".
    const std::size_t nameStart = lastSep == std::string::npos ? 0 : lastSep + 1;
    parts[1].begin = p;
    parts[1].length = nameStart;
    std::size_t dot = std::string::npos;
    // Starting at the name keeps a dot in a folder from counting. ".profile" gives an empty name
    // and the extension ".profile".
    for (std::size_t i = nameStart; i < n; ++i)
        if (p[i] == u'.') dot = i;
    const std::size_t nameEnd = dot == std::string::npos ? n : dot;
    parts[2].begin = p + nameStart;
    parts[2].length = nameEnd - nameStart;
    parts[3].begin = p + nameEnd;
    parts[3].length = n - nameEnd;
    // Sizes are checked for all parts before any is copied, so a failure never leaves a partial
    // split.
    for (const Part& part : parts) {
        if (part.buffer && part.length + 1 > part.size) {
            clearAll();
            return ERANGE;
        }
    }
    for (Part& part : parts) {
        if (!part.buffer) continue;
        for (std::size_t i = 0; i < part.length; ++i) part.buffer[i] = part.begin[i];
        part.buffer[part.length] = u'\0';
    }
    return 0;
}

void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext) {
    // A null buffer is passed with size 0, the pairing _wsplitpath_s requires.
    _wsplitpath_s(path, drive, drive ? _MAX_DRIVE : 0, dir, dir ? _MAX_DIR : 0, fname, fname ? _MAX_FNAME : 0, ext,
                  ext ? _MAX_EXT : 0);
}

errno_t _wmakepath_s(WCHAR* path, std::size_t sizeInWords, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname,
                     const WCHAR* ext) {
    if (path == nullptr || sizeInWords == 0) return EINVAL;
    // Built apart from path, so an input part may lie in the output buffer.
    std::u16string out;
    if (drive && *drive) {
        // Only the first unit counts, so "C" and "C:" both give "C:".
        out += drive[0];
        out += u':';
    }
    if (dir && *dir) {
        out.append(dir, Length(dir));
        if (!IsSeparator(out.back())) out += u'\\';
    }
    if (fname) out.append(fname, Length(fname));
    if (ext && *ext) {
        if (ext[0] != u'.') out += u'.';
        out.append(ext, Length(ext));
    }
    // "C", "dir", "a" and "txt" make "C:dir\a.txt", 11 units, so 12 are needed.
    if (out.size() + 1 > sizeInWords) {
        path[0] = u'\0';
        return ERANGE;
    }
    out.copy(path, out.size());
    path[out.size()] = u'\0';
    return 0;
}

void _wmakepath(WCHAR* path, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext) {
    _wmakepath_s(path, _MAX_PATH, drive, dir, fname, ext);
}

// ---- Floating point -----------------------------------------------------------------------------

void _fpreset() { std::fesetenv(FE_DFL_ENV); }
