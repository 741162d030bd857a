// Files over Linux descriptors. Each HANDLE is a key of one process-wide
// table (never a descriptor or pointer), so stale and foreign handles are
// recognised; the same table records the access and share modes of every open
// file so that the Windows sharing rules can be applied within the process.
#include "platform/win32/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>

#include "platform/win32/detail/host.h"
#include "platform/win32/paths.h"

using win32::FileOp;
using win32::detail::AskFault;
using win32::detail::ErrorFromErrno;
using win32::detail::PathError;

namespace {

// Access bits as the share check sees them.
constexpr DWORD kAccessRead = FILE_SHARE_READ;
// Each access bit has the value of the share bit that permits it, so ShareAllows can compare an
// access mask with a share mask directly. Giving these constants values of their own would break
// that check.
constexpr DWORD kAccessWrite = FILE_SHARE_WRITE;
constexpr DWORD kAccessDelete = FILE_SHARE_DELETE;

// Sets the code and returns FALSE, so that a function can fail in one statement. It also serves
// functions returning bool, such as Seek.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Names a file by device and inode, not by path. Two hard links to one file therefore share their
// sharing records, and a rename does not separate a file from the handles already open on it.
struct FileIdentity {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileIdentity& o) const { return dev == o.dev && ino == o.ino; }
};
struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        // Multiplication binds tighter than the exclusive or, so the inode is spread first and the
        // device mixed in afterwards. Collisions only cost time, since equality compares both
        // fields.
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.ino) * 1000003u ^ id.dev);
    }
};

// Common base of what a handle can stand for. The kind must agree with the derived class, because
// Lookup relies on it before its unchecked static cast.
struct Object {
    enum class Kind { File, Find } kind;
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
};

// Owns one descriptor. The destructor closes it on the paths where CreateFileW gives up after
// opening; CloseHandle closes it itself and sets fd to -1 first.
struct FileObject : Object {
    FileObject() : Object(Kind::File) {}
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    // The rights the caller asked for, which may be narrower than those of the descriptor:
    // CREATE_ALWAYS with read access alone opens read-write, yet WriteFile must still refuse.
    bool canRead = false;
    bool canWrite = false;
    bool deleteOnClose = false;
    std::u16string path;  // as given, for the fault hook
    // The translated path, kept so that CloseHandle can find the name again for delete-on-close.
    std::string host;
    FileIdentity id{};
};

// A snapshot of the matching entries taken by FindFirstFileW. Files created or removed later do
// not change the listing; next is the index of the entry to hand out next.
struct FindObject : Object {
    FindObject() : Object(Kind::Find) {}
    std::vector<WIN32_FIND_DATAW> entries;
    std::size_t next = 0;
};

struct ShareEntry {
    // The key from the handle table, by which CloseHandle finds the record to remove.
    std::uintptr_t handle;
    DWORD access;  // kAccess* bits
    DWORD share;   // FILE_SHARE_* bits
};

// The handle table and the share records; one mutex guards both.
struct Table {
    // The methods below do not lock; the caller must hold this mutex around them and around any
    // use of the maps.
    std::mutex mutex;
    // Shared ownership lets a call that has already looked up its object keep using it after
    // another thread has erased the handle.
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    // Holds the open handles that have some recorded access, grouped by file. A file whose last
    // record goes loses its map entry too, so the map does not grow with files that are closed.
    std::unordered_map<FileIdentity, std::vector<ShareEntry>, FileIdentityHash> shares;
    std::uintptr_t nextId = 1;

    // Handle values are (id << 4) | 0xA: never null, never INVALID_HANDLE_VALUE,
    // never a valid pointer, never reused.
    static HANDLE ToHandle(std::uintptr_t key) { return reinterpret_cast<HANDLE>(key); }
    // The first key is 0x1A, the second 0x2A. Since the counter just rises, an old handle value
    // does not come to mean a newer file.
    std::uintptr_t NewKey() { return (nextId++ << 4) | 0xA; }

    // True when a handle with `access` and `share` may join the open handles of id.
    bool ShareAllows(const FileIdentity& id, DWORD access, DWORD share) const {
        // A handle that neither reads, writes nor deletes conflicts with nobody, whatever share
        // mode it was given.
        if ((access & (kAccessRead | kAccessWrite | kAccessDelete)) == 0) return true;
        auto it = shares.find(id);
        if (it == shares.end()) return true;
        // The test runs both ways: the newcomer's access must be shared by every open handle, and
        // their access must be shared by the newcomer. If one handle reads and shares reading
        // alone, a writer fails the first half, and a reader that shares nothing fails the second.
        for (const ShareEntry& e : it->second)
            if ((access & ~e.share) != 0 || (e.access & ~share) != 0) return false;
        return true;
    }
    // True when a file may be deleted, renamed or replaced.
    bool DeleteAllowed(const FileIdentity& id) const { return ShareAllows(id, kAccessDelete, kAccessRead | kAccessWrite | kAccessDelete); }
};

Table& GetTable() {
    static Table* table = new Table;  // lives to process end: handles may be closed by static destructors
    return *table;
}

// Finds the object behind a handle and checks its kind under the lock, then returns a shared
// pointer that stays valid after the lock is gone. A find handle passed where a file handle is
// needed fails just like an unknown one, with ERROR_INVALID_HANDLE.
template <typename T>
std::shared_ptr<T> Lookup(HANDLE h, Object::Kind kind) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.objects.end() || it->second->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(it->second);
}

std::shared_ptr<FileObject> LookupFile(HANDLE h) { return Lookup<FileObject>(h, Object::Kind::File); }

// Read-only means that no class of user has a write bit: 0444 is read-only, 0644 and 0464 are not.
// Anything but a regular file is reported as writable here.
bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// Host form of a path argument, or 0 with the error to report.
DWORD HostOf(LPCWSTR path, std::string& host) {
    // Zero doubles as success, which lets callers write "if (DWORD e = HostOf(...))". Null, empty
    // and untranslatable paths each get a code of their own.
    if (path == nullptr) return ERROR_INVALID_PARAMETER;
    if (*path == u'\0') return ERROR_PATH_NOT_FOUND;
    host = win32::HostPath(path);
    return host.empty() ? ERROR_INVALID_NAME : 0;
}

// Uses lstat, so a symbolic link is described itself and not its target, as unlink and rename also
// act on the link. On failure errno is left for the caller to translate.
bool IdentityOf(const std::string& host, FileIdentity& id, struct stat& st) {
    if (::lstat(host.c_str(), &st) != 0) return false;
    id = FileIdentity{st.st_dev, st.st_ino};
    return true;
}

// Copies the data of src to dst (both open descriptors; dst empty), keeping
// holes where the host reports them.
bool CopyData(int src, int dst, off_t size) {
    std::vector<char> buffer(1 << 16);
    auto copyRange = [&](off_t from, off_t to) {
        // Both descriptors are set to the same offset, so data lands where it was in the source.
        // Ranges that are skipped are not written and stay holes in the destination.
        if (::lseek(src, from, SEEK_SET) < 0 || ::lseek(dst, from, SEEK_SET) < 0) return false;
        while (from < to) {
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(buffer.size())));
            ssize_t got = ::read(src, buffer.data(), want);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) break;  // the source shrank meanwhile
            // A write may take fewer bytes than offered, so the rest of the block is offered again
            // until all of it is stored.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(dst, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) return false;
                done += put;
            }
            from += got;
        }
        return true;
    };
    off_t pos = 0;
    while (pos < size) {
        // Jumps to the next data and copies up to the next hole. For a 1048576-byte file with data
        // only in its last 65536 bytes, SEEK_DATA from 0 gives 983040 and SEEK_HOLE gives 1048576,
        // so one range is copied and the loop ends.
        off_t data = ::lseek(src, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole remains
            return copyRange(pos, size) && ::ftruncate(dst, size) == 0;  // no hole support
        }
        off_t hole = ::lseek(src, data, SEEK_HOLE);
        // Without a reported hole, all that remains counts as data.
        if (hole < 0) hole = size;
        // The limit is the size read before copying, so bytes appended to the source meanwhile are
        // not copied.
        if (!copyRange(data, std::min(hole, size))) return false;
        pos = hole;
    }
    // Sets the final length. Writing alone would leave the file short when the source ends in a
    // hole, because nothing is written there.
    return ::ftruncate(dst, size) == 0;
}

// Copies a file without asking the fault hook. `replace`: an existing
// destination is overwritten.
DWORD CopyFileHost(const std::string& from, const std::string& to, bool replace) {
    // Returns 0 or a Win32 code. Its callers, CopyFileW and the cross-device branch of
    // MoveFileExW, have already asked the fault hook, so one operation is not asked about twice.
    const int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (src < 0) return PathError(errno, from);
    struct stat sst;
    // A directory can be opened read-only on Linux, so it has to be recognised here and not by a
    // failing open.
    if (::fstat(src, &sst) != 0 || S_ISDIR(sst.st_mode)) {
        ::close(src);
        return ERROR_ACCESS_DENIED;
    }
    Table& t = GetTable();
    // Exclusive creation tells a new destination from an existing one in a single step. Mode 0600
    // keeps the contents private until the source's permissions are applied at the end.
    int dst = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (dst < 0) {
        // Saved because the close below may change errno.
        const int e = errno;
        if (e != EEXIST) {
            ::close(src);
            return PathError(e, to);
        }
        if (!replace) {
            ::close(src);
            return ERROR_FILE_EXISTS;
        }
        // Opened without O_TRUNC on purpose: the checks that follow can still refuse, and the old
        // contents must survive a refusal.
        dst = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
        if (dst < 0) {
            const int e2 = errno;
            ::close(src);
            return PathError(e2, to);
        }
        struct stat dst_st;
        DWORD refuse = 0;
        if (::fstat(dst, &dst_st) != 0) {
            refuse = ErrorFromErrno(errno);
        } else if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino) {
            refuse = ERROR_SHARING_VIOLATION;  // copying a file onto itself would destroy it
        } else if (IsReadOnly(dst_st)) {
            refuse = ERROR_ACCESS_DENIED;
        } else {
            std::lock_guard<std::mutex> lock(t.mutex);
            // A share mask of 0 means the copy tolerates no other handle with recorded access.
            // Even a reader that shares writing blocks it, since its read access is not in the
            // mask.
            if (!t.ShareAllows(FileIdentity{dst_st.st_dev, dst_st.st_ino}, kAccessWrite, 0))
                refuse = ERROR_SHARING_VIOLATION;
        }
        // The destination is emptied only once every check has passed; CopyData needs it empty, or
        // old bytes would show through where the source has holes.
        if (refuse == 0 && ::ftruncate(dst, 0) != 0) refuse = ErrorFromErrno(errno);
        if (refuse != 0) {
            ::close(src);
            ::close(dst);
            return refuse;
        }
    }
    DWORD result = 0;
    if (!CopyData(src, dst, sst.st_size)) result = ErrorFromErrno(errno);
    // The permission bits are copied, so a read-only source gives a read-only copy. This comes
    // after the data, and the descriptor already open is not affected by it.
    if (result == 0 && ::fchmod(dst, sst.st_mode & 07777) != 0) result = ErrorFromErrno(errno);
    if (result == 0) {
        // Set after the last write, which would otherwise move the modification time. A failure
        // here is ignored: the copy still counts as done.
        const struct timespec times[2] = {sst.st_atim, sst.st_mtim};
        ::futimens(dst, times);
    }
    ::close(src);
    // Closing can report a write error that was delayed until now, so its result counts unless an
    // earlier error is already recorded.
    if (::close(dst) != 0 && result == 0) result = ErrorFromErrno(errno);
    if (result != 0) ::unlink(to.c_str());
    return result;
}

// Fills those of the three times whose pointer is not null. Creation gets the modification time as
// a stand-by value, so FillCreation must be called afterwards, not before, to put the birth time
// in its place.
void FillTimes(const struct stat& st, FILETIME* creation, FILETIME* access, FILETIME* write) {
    using win32::detail::FileTimeOf;
    using win32::detail::TicksFromUnix;
    if (creation) *creation = FileTimeOf(TicksFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    if (access) *access = FileTimeOf(TicksFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec));
    if (write) *write = FileTimeOf(TicksFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
}

// Birth time where the file system keeps one.
void FillCreation(int dirfd, const char* path, int flags, FILETIME* creation) {
    struct statx sx;
    // Success of the call is not enough: stx_mask says whether the file system really supplied the
    // birth time. Otherwise the value already in *creation is kept.
    if (::statx(dirfd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        *creation = win32::detail::FileTimeOf(win32::detail::TicksFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec));
}

// Yields exactly one attribute. The directory test comes first, so a directory without write bits
// is reported as a directory and not as read-only.
DWORD AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if ((st.st_mode & 0222) == 0) return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

// ---- Wildcards ---------------------------------------------------------------------------

char16_t Fold(char16_t c) {
    // Half of a surrogate pair is not a character that can be folded, so it passes unchanged.
    // Characters outside the basic plane are thus compared exactly, with regard to case.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    return static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
}

// Matches without recursion by remembering the last "*" and the name position it was tried at; on
// a mismatch that star takes in one more unit. For "*.txt" and "a.b.txt", the first dot matches,
// "b" fails against "t", and the star grows until it covers "a.b".
bool Match(std::u16string_view pattern, std::u16string_view name) {
    std::size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The name is used up; the match holds if nothing but stars was left in the pattern.
    return p == pattern.size();
}

// The usual "*.*" must also list names without a dot. "README" fails the plain match, then matches
// "*" once the last two units are cut off.
bool MatchWindows(std::u16string_view pattern, std::u16string_view name) {
    if (Match(pattern, name)) return true;
    // "name.*" also matches "name": the dot and an empty extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*")
        return Match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// Folds unit by unit, so the length does not change. Comparing two folded strings gives the
// case-insensitive equality used for section names, keys and the sort order of listings.
std::u16string FoldAll(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = Fold(c);
    return out;
}

}  // namespace

// ---- Opening, reading, writing ------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    std::string host;
    if (DWORD e = HostOf(lpFileName, host)) {
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    // GENERIC_ALL counts as both rights. Without any generic right the handle can still be used
    // for sizes and times, but ReadFile and WriteFile refuse it.
    const bool read = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool write = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    const bool deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    const DWORD disposition = dwCreationDisposition;
    // The range test relies on the five dispositions being consecutive numbers from CREATE_NEW to
    // TRUNCATE_EXISTING. Truncating an existing file needs write access, and template handles are
    // not supported.
    if (hTemplateFile != nullptr || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !write) || (dwShareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Asked after the arguments are checked and before the file system is touched, so an injected
    // error leaves no trace on disk.
    if (DWORD e = AskFault(FileOp::Open, lpFileName)) {
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    const bool truncating = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // The descriptor may allow more than the handle (truncation needs write);
    // the handle's own access is checked by each call.
    const int mode = (read && (write || truncating)) ? O_RDWR : (write || truncating) ? O_WRONLY : O_RDONLY;
    int fd = -1;
    bool created = false;
    if (disposition == CREATE_NEW) {
        fd = ::open(host.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Records whether this call made the file. It decides about removal on failure, about
        // truncation and the read-only check, and about the last error reported on success.
        created = fd >= 0;
    } else if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
        // Tries exclusive creation first and a plain open second, because a single open with
        // O_CREAT would not tell which of the two happened. If the name disappears between the two
        // steps, the second fails with ENOENT and the pair is tried again, up to three times.
        for (int attempt = 0; fd < 0; ++attempt) {
            fd = ::open(host.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                created = true;
                break;
            }
            if (errno != EEXIST) break;
            fd = ::open(host.c_str(), mode | O_CLOEXEC);
            if (fd >= 0 || errno != ENOENT) break;
            if (attempt == 2) {
                // A dangling symbolic link: create its target, as the host would.
                fd = ::open(host.c_str(), mode | O_CREAT | O_CLOEXEC, 0666);
                created = fd >= 0;
                break;
            }
        }
    } else {
        fd = ::open(host.c_str(), mode | O_CLOEXEC);
    }
    if (fd < 0) {
        const int e = errno;
        SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : PathError(e, host));
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;  // closed by the object from here on
    file->canRead = read;
    file->canWrite = write;
    file->deleteOnClose = deleteOnClose;
    file->path = lpFileName;
    file->host = host;
    // For failures after the open: removes the file if this call created it, and reports the code.
    // The descriptor is closed by the FileObject when the function returns.
    auto undo = [&](DWORD code) {
        if (created) ::unlink(host.c_str());
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    };
    struct stat st;
    // Asks the descriptor, not the path, so the identity is that of the file really opened even if
    // the name has since been given to another.
    if (::fstat(fd, &st) != 0) return undo(ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode) && !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) return undo(ERROR_ACCESS_DENIED);
    // The open alone does not enforce this: a privileged process may open a 0444 file for writing,
    // and delete-on-close with read access needs no write permission on the file. A file just
    // created is exempt.
    if (!created && IsReadOnly(st) && (write || truncating || deleteOnClose)) return undo(ERROR_ACCESS_DENIED);
    file->id = FileIdentity{st.st_dev, st.st_ino};
    const DWORD access = (read ? kAccessRead : 0) | (write ? kAccessWrite : 0) | (deleteOnClose ? kAccessDelete : 0);

    Table& t = GetTable();
    std::uintptr_t key;
    {
        // Share check, truncation and registration happen under one lock. Were it released in
        // between, two conflicting opens could both pass the check.
        std::lock_guard<std::mutex> lock(t.mutex);
        if (!t.ShareAllows(file->id, access, dwShareMode)) {
            // Nothing of the file was changed; a file created just now (another
            // handle raced to it) is removed again.
            if (created) ::unlink(host.c_str());
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        // Truncation waits until sharing has been granted, which is why the file was opened above
        // without O_TRUNC.
        if (!created && truncating && ::ftruncate(fd, 0) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        key = t.NewKey();
        t.objects.emplace(key, file);
        // A handle without access is left out of the share records, so it does not hinder later
        // opens.
        if (access != 0) t.shares[file->id].push_back(ShareEntry{key, access, dwShareMode});
    }
    // Applied last and through the descriptor, which keeps its own rights: the caller can still
    // fill the new read-only file through this handle.
    if (created && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY)) ::fchmod(fd, st.st_mode & 07555);
    // The last error is set on success too: ERROR_ALREADY_EXISTS beside a valid handle tells the
    // caller that the file was there before. Callers must therefore judge failure by the handle.
    SetLastError(!created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
    return Table::ToHandle(key);
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    std::u16string wide;
    // Null and text that cannot be converted are told apart by their codes; the rest of the work
    // is left to CreateFileW.
    if (lpFileName == nullptr || !win32::detail::WideFromAcp(lpFileName, wide)) {
        SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                       dwFlagsAndAttributes, hTemplateFile);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    // Cleared before any check, so every failing path leaves a defined count.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    // An OVERLAPPED is accepted merely as a source for the offset, and just without an event,
    // since the read is done synchronously. The count pointer is required in both cases.
    if ((lpOverlapped != nullptr && lpOverlapped->hEvent != nullptr) || lpNumberOfBytesRead == nullptr ||
        (lpBuffer == nullptr && nNumberOfBytesToRead))
        return Fail(ERROR_INVALID_PARAMETER);
    if (!file->canRead) return Fail(ERROR_ACCESS_DENIED);
    if (DWORD e = AskFault(FileOp::Read, file->path)) return Fail(e);
    auto* out = static_cast<char*>(lpBuffer);
    // Joins the two halves of the offset: OffsetHigh 1 and Offset 0 mean 4294967296. The widening
    // to 64 bits must come before the shift.
    const off_t at = lpOverlapped == nullptr
                         ? 0
                         : static_cast<off_t>((std::uint64_t{lpOverlapped->OffsetHigh} << 32) | lpOverlapped->Offset);
    DWORD done = 0;
    // Repeats short reads until the request is filled or the file ends, so a count below the
    // request means the end was reached.
    while (done < nNumberOfBytesToRead) {
        // The form with an offset uses pread, which leaves the file position alone; the plain form
        // reads at the position and advances it.
        const ssize_t got = lpOverlapped == nullptr
                                ? ::read(file->fd, out + done, nNumberOfBytesToRead - done)
                                : ::pread(file->fd, out + done, nNumberOfBytesToRead - done, at + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *lpNumberOfBytesRead = done;
            return Fail(ErrorFromErrno(errno));
        }
        // The end of the file is not an error: the call returns TRUE with what was read, possibly
        // 0 bytes.
        if (got == 0) break;
        done += static_cast<DWORD>(got);
    }
    *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    // Unlike ReadFile, no OVERLAPPED is accepted, while the count pointer may be null.
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite)) return Fail(ERROR_INVALID_PARAMETER);
    if (!file->canWrite) return Fail(ERROR_ACCESS_DENIED);
    if (DWORD e = AskFault(FileOp::Write, file->path)) return Fail(e);
    const auto* in = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        // Writes at the file position and goes on after a partial write, so success means all
        // bytes were accepted.
        const ssize_t put = ::write(file->fd, in + done, nNumberOfBytesToWrite - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            // Bytes written before the error are still reported, since they are already in the
            // file.
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return Fail(ErrorFromErrno(errno));
        }
        done += static_cast<DWORD>(put);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

namespace {

// Moves the position; false with the last error set.
bool Seek(FileObject& file, LONGLONG distance, DWORD method, LONGLONG& position) {
    if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD e = AskFault(FileOp::Seek, file.path)) return Fail(e);
    // Stays 0 for FILE_BEGIN; the other two methods replace it, with -1 marking a failed query
    // whose reason is in errno.
    LONGLONG base = 0;
    if (method == FILE_CURRENT) {
        base = ::lseek(file.fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat st;
        base = ::fstat(file.fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return Fail(ErrorFromErrno(errno));
    LONGLONG target;
    // The target is computed and checked before the position moves, so a refused seek changes
    // nothing. With a size of 100 and FILE_END, a distance of -30 leads to 70, while -101 gives -1
    // and ERROR_NEGATIVE_SEEK. A target beyond the end is passed on and does not by itself enlarge
    // the file.
    if (__builtin_add_overflow(base, distance, &target)) return Fail(ERROR_INVALID_PARAMETER);
    if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
    if (::lseek(file.fd, target, SEEK_SET) < 0) return Fail(ErrorFromErrno(errno));
    position = target;
    return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto file = LookupFile(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    LONGLONG distance = lDistanceToMove;
    // With a high part, the two halves form one signed 64-bit distance. High -1 and low -10 give
    // 0xFFFFFFFFFFFFFFF6, which is -10 again. The low half goes through DWORD first, because sign
    // extension would overwrite the high half.
    if (lpDistanceToMoveHigh)
        distance = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                         static_cast<DWORD>(lDistanceToMove));
    if (!lpDistanceToMoveHigh) {
        // The 32-bit form must not leave the 32-bit range: check before moving.
        LONGLONG base = 0;
        if (dwMoveMethod == FILE_CURRENT) base = ::lseek(file->fd, 0, SEEK_CUR);
        if (dwMoveMethod == FILE_END) {
            struct stat st;
            base = ::fstat(file->fd, &st) == 0 ? st.st_size : 0;
        }
        // The result could not be returned without a place for its high half, so a target above
        // 4294967295 is refused. Negative targets are left for Seek to report.
        if (base + distance > static_cast<LONGLONG>(0xFFFFFFFFu)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
    }
    LONGLONG position;
    if (!Seek(*file, distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    // A low half of 0xFFFFFFFF is a valid position but looks like INVALID_SET_FILE_POINTER.
    // Clearing the last error lets callers tell the two apart.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(position);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    LONGLONG position;
    if (!Seek(*file, liDistanceToMove.QuadPart, dwMoveMethod, position)) return FALSE;
    // The new position is stored only after the seek succeeded, so a failure leaves the caller's
    // variable as it was.
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    // A size of 5368709120 bytes is returned as high half 1 and low half 1073741824.
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    // As in SetFilePointer, a cleared last error distinguishes a real low half of 0xFFFFFFFF from
    // INVALID_FILE_SIZE.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size.QuadPart);
}

// Needs a valid file handle but no particular access right, and does not depend on the file
// position.
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    if (lpFileSize == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE hFile) {
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    if (!file->canWrite) return Fail(ERROR_ACCESS_DENIED);
    if (DWORD e = AskFault(FileOp::SetLength, file->path)) return Fail(e);
    // The current position becomes the new length. Beyond the end, ftruncate extends the file with
    // zero bytes; the position itself stays where it is.
    const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd, position) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    // Flushing demands write access, although fsync itself would accept a read-only descriptor.
    if (!file->canWrite) return Fail(ERROR_ACCESS_DENIED);
    if (DWORD e = AskFault(FileOp::Flush, file->path)) return Fail(e);
    if (::fsync(file->fd) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

// Closes file handles; a find handle is refused and must go to FindClose. The table entry and the
// share record are removed together under the lock, so no other thread sees one without the other.
BOOL CloseHandle(HANDLE hObject) {
    Table& t = GetTable();
    std::shared_ptr<FileObject> file;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        const auto key = reinterpret_cast<std::uintptr_t>(hObject);
        auto it = t.objects.find(key);
        if (it == t.objects.end() || it->second->kind != Object::Kind::File) return Fail(ERROR_INVALID_HANDLE);
        file = std::static_pointer_cast<FileObject>(it->second);
        t.objects.erase(it);
        auto s = t.shares.find(file->id);
        if (s != t.shares.end()) {
            auto& v = s->second;
            // Removes this handle's record alone; other handles on the same file keep theirs and
            // go on restricting new opens.
            v.erase(std::remove_if(v.begin(), v.end(), [&](const ShareEntry& e) { return e.handle == key; }), v.end());
            if (v.empty()) t.shares.erase(s);
        }
        if (file->deleteOnClose) {
            // Only when the name still names this file (it may have been renamed).
            struct stat st;
            if (::lstat(file->host.c_str(), &st) == 0 && st.st_dev == file->id.dev && st.st_ino == file->id.ino)
                ::unlink(file->host.c_str());
        }
    }
    const int fd = file->fd;
    // Marks the descriptor as given up before it is closed. The destructor would otherwise close
    // the number again, by which time it might belong to another file.
    file->fd = -1;
    // Another thread still inside a call on this handle keeps its object, whose
    // descriptor is gone: its call then fails with ERROR_INVALID_HANDLE.
    if (::close(fd) != 0 && errno != EINTR) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime) {
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
    // The order matters: this puts the modification time into the creation field, and FillCreation
    // then replaces it where a birth time exists.
    FillTimes(st, lpCreationTime, lpLastAccessTime, lpLastWriteTime);
    if (lpCreationTime) FillCreation(file->fd, "", AT_EMPTY_PATH, lpCreationTime);
    return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime) {
    auto file = LookupFile(hFile);
    if (!file) return FALSE;
    if (!file->canWrite) return Fail(ERROR_ACCESS_DENIED);
    if (DWORD e = AskFault(FileOp::SetAttributes, file->path)) return Fail(e);
    // Converts one FILETIME for futimens, starting from "leave unchanged" so that a null pointer
    // needs no further handling. The creation time argument of the function is ignored.
    auto toHost = [](const FILETIME* ft) {
        struct timespec ts {};
        ts.tv_nsec = UTIME_OMIT;
        if (ft == nullptr) return ts;
        const ULONGLONG ticks = win32::detail::TicksOf(*ft);
        if (ticks == 0 || ticks == ~0ULL) return ts;  // 0 and all ones leave the time unchanged
        const std::int64_t rel = static_cast<std::int64_t>(ticks) - win32::detail::kUnixEpochTicks;
        std::int64_t sec = rel / win32::detail::kTicksPerSecond;
        std::int64_t rem = rel % win32::detail::kTicksPerSecond;
        // Division rounds toward zero, so times before 1970 leave a negative remainder, while
        // tv_nsec must not be negative. One tick of 100 ns before the epoch gives second 0 and
        // remainder -1, corrected to second -1 and 999999900 ns.
        if (rem < 0) {
            rem += win32::detail::kTicksPerSecond;
            --sec;
        }
        ts.tv_sec = static_cast<time_t>(sec);
        ts.tv_nsec = static_cast<long>(rem * 100);
        return ts;
    };
    // futimens expects the access time first and the modification time second.
    const struct timespec times[2] = {toHost(lpLastAccessTime), toHost(lpLastWriteTime)};
    if (::futimens(file->fd, times) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

// ---- Names in the file system ---------------------------------------------------------------

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    std::string from, to;
    if (DWORD e = HostOf(lpExistingFileName, from)) return Fail(e);
    if (DWORD e = HostOf(lpNewFileName, to)) return Fail(e);
    // The hook is asked once, with the source path as the caller wrote it.
    if (DWORD e = AskFault(FileOp::Copy, lpExistingFileName)) return Fail(e);
    if (DWORD e = CopyFileHost(from, to, !bFailIfExists)) return Fail(e);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    // Unknown flags are refused. MOVEFILE_WRITE_THROUGH is accepted, but nothing below acts on it.
    if (dwFlags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return Fail(ERROR_INVALID_PARAMETER);
    std::string from, to;
    if (DWORD e = HostOf(lpExistingFileName, from)) return Fail(e);
    if (DWORD e = HostOf(lpNewFileName, to)) return Fail(e);
    if (DWORD e = AskFault(FileOp::Move, lpExistingFileName)) return Fail(e);
    const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat sst, dst;
    FileIdentity sid{}, did{};
    if (!IdentityOf(from, sid, sst)) return Fail(PathError(errno, from));
    const bool targetExists = IdentityOf(to, did, dst);
    // If both names lead to the same file there is nothing to overwrite, so the checks for an
    // existing target do not apply.
    if (targetExists && !(sid == did)) {
        if (!replace) return Fail(ERROR_ALREADY_EXISTS);
        // Replacing works from file to file only, and a read-only target is protected, although
        // rename itself would not look at the target's write bits.
        if (S_ISDIR(dst.st_mode) || S_ISDIR(sst.st_mode) || IsReadOnly(dst)) return Fail(ERROR_ACCESS_DENIED);
    }
    Table& t = GetTable();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // An open handle with recorded access blocks the move unless it was opened with
        // FILE_SHARE_DELETE. That goes for the source and for a target about to be replaced.
        if (!t.DeleteAllowed(sid) || (targetExists && !(sid == did) && !t.DeleteAllowed(did)))
            return Fail(ERROR_SHARING_VIOLATION);
    }
    int rc;
    if (replace) {
        rc = ::rename(from.c_str(), to.c_str());
    } else {
        // RENAME_NOREPLACE makes the test for an existing target and the rename a single step, so
        // a file that appears after the check above is not overwritten.
        rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // The file system cannot rename atomically without replacing.
            struct stat probe;
            if (::lstat(to.c_str(), &probe) == 0) return Fail(ERROR_ALREADY_EXISTS);
            rc = ::rename(from.c_str(), to.c_str());
        }
    }
    if (rc == 0) return TRUE;
    const int e = errno;
    if (e == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (e == EXDEV) {
        // A rename cannot cross file systems. Copy and delete take its place if the caller allowed
        // it, and for regular files only, so directories are not moved this way.
        if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(sst.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
        // CopyFileHost speaks of ERROR_FILE_EXISTS; it is translated so that every path of a move
        // reports an existing target with the same code.
        if (DWORD c = CopyFileHost(from, to, replace)) return Fail(c == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : c);
        // If the source cannot be removed, the copy is taken back, so that a failed move does not
        // leave the file under both names. The error is saved before the second unlink can change
        // errno.
        if (::unlink(from.c_str()) != 0) {
            const DWORD u = ErrorFromErrno(errno);
            ::unlink(to.c_str());
            return Fail(u);
        }
        return TRUE;
    }
    // The source was found earlier, so a missing path at this point is taken to concern the
    // target.
    return Fail(e == ENOENT || e == ENOTDIR ? win32::detail::NotFoundError(to) : ErrorFromErrno(e));
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    // Moves across file systems are allowed, but without the replace flag an existing target makes
    // the call fail.
    return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
    std::string host;
    if (DWORD e = HostOf(lpFileName, host)) return Fail(e);
    if (DWORD e = AskFault(FileOp::Delete, lpFileName)) return Fail(e);
    struct stat st;
    FileIdentity id;
    if (!IdentityOf(host, id, st)) return Fail(PathError(errno, host));
    // Unlinking on Linux depends on the directory's permissions and not on the file's, so the
    // read-only rule has to be applied by hand. Directories belong to RemoveDirectoryW.
    if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    Table& t = GetTable();
    // Held until the function returns, so CreateFileW cannot register a new handle between the
    // share check and the unlink.
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.DeleteAllowed(id)) return Fail(ERROR_SHARING_VIOLATION);
    if (::unlink(host.c_str()) != 0) return Fail(PathError(errno, host));
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    std::u16string wide;
    if (lpFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!win32::detail::WideFromAcp(lpFileName, wide)) return Fail(ERROR_INVALID_NAME);
    return DeleteFileW(wide.c_str());
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string host;
    if (DWORD e = HostOf(lpPathName, host)) return Fail(e);
    if (DWORD e = AskFault(FileOp::CreateDirectory, lpPathName)) return Fail(e);
    if (::mkdir(host.c_str(), 0777) != 0) {
        const int e = errno;
        if (e == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
        // Either error means that some parent is missing or is not a directory, which is reported
        // as a path problem rather than a file problem.
        return Fail(e == ENOENT || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
    std::string host;
    if (DWORD e = HostOf(lpPathName, host)) return Fail(e);
    if (DWORD e = AskFault(FileOp::RemoveDirectory, lpPathName)) return Fail(e);
    if (::rmdir(host.c_str()) != 0) {
        const int e = errno;
        // ENOTDIR can concern the last name or an earlier component. If lstat finds the path, the
        // last name exists and is not a directory, hence ERROR_DIRECTORY; otherwise PathError
        // decides.
        if (e == ENOTDIR) {
            struct stat st;
            if (::lstat(host.c_str(), &st) == 0) return Fail(ERROR_DIRECTORY);
        }
        if (e == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
        return Fail(PathError(e, host));
    }
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    std::string host;
    if (DWORD e = HostOf(lpFileName, host)) {
        SetLastError(e);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (DWORD e = AskFault(FileOp::GetAttributes, lpFileName)) {
        SetLastError(e);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    // Follows symbolic links, so a link reports its target's attributes and a dangling one fails.
    if (::stat(host.c_str(), &st) != 0) {
        SetLastError(PathError(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
    if (fInfoLevelId != GetFileExInfoStandard || lpFileInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::string host;
    if (DWORD e = HostOf(lpFileName, host)) return Fail(e);
    if (DWORD e = AskFault(FileOp::GetAttributes, lpFileName)) return Fail(e);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return Fail(PathError(errno, host));
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    *data = {};
    data->dwFileAttributes = AttributesOf(st);
    FillTimes(st, &data->ftCreationTime, &data->ftLastAccessTime, &data->ftLastWriteTime);
    FillCreation(AT_FDCWD, host.c_str(), 0, &data->ftCreationTime);
    // For a directory the size fields keep the zeros set above, instead of the host's own figure
    // for the directory file.
    if (!S_ISDIR(st.st_mode)) {
        data->nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
        data->nFileSizeLow = static_cast<DWORD>(st.st_size);
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    std::u16string wide;
    if (lpFileName == nullptr || !win32::detail::WideFromAcp(lpFileName, wide)) {
        SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileAttributesW(wide.c_str());
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    std::string host;
    if (DWORD e = HostOf(lpFileName, host)) return Fail(e);
    if (DWORD e = AskFault(FileOp::SetAttributes, lpFileName)) return Fail(e);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return Fail(PathError(errno, host));
    // Read-only has no meaning for directories here, so the request succeeds without changing
    // anything. Stripping a directory's write bits would stop files from being created in it.
    if (S_ISDIR(st.st_mode)) return TRUE;
    mode_t mode = st.st_mode & 07777;
    // Read-only is the single attribute stored; others are ignored. Setting it turns 0664 into
    // 0444, and clearing it gives 0644, because only the owner's write bit comes back. A file that
    // already has some write bit keeps its mode.
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else if ((mode & 0222) == 0)
        mode |= 0200;
    if (mode != (st.st_mode & 07777) && ::chmod(host.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string text(lpFileName);
    if (DWORD e = AskFault(FileOp::Find, text)) {
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    // Splits at the last separator of either kind. "C:\\dir\\*.txt" gives the folder "C:\\dir\\"
    // and the pattern "*.txt"; a bare "*.txt" searches the current directory. Wildcards are
    // therefore honoured in the last component alone.
    std::size_t cut = text.find_last_of(u"\\/");
    if (cut == std::u16string::npos && text.size() >= 2 && text[1] == u':') cut = 1;  // "C:*.txt"
    const std::u16string folder = cut == std::u16string::npos ? u"." : text.substr(0, cut + 1);
    const std::u16string pattern = cut == std::u16string::npos ? text : text.substr(cut + 1);
    std::string hostFolder = win32::HostPath(folder);
    // A path ending in a separator leaves no pattern and counts as a search without a result.
    if (pattern.empty() || hostFolder.empty()) {
        SetLastError(pattern.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(hostFolder.c_str());
    if (dir == nullptr) {
        const int e = errno;
        SetLastError(e == ENOENT || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(e));
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string hostName = entry->d_name;
        if (hostName.find('\\') != std::string::npos) continue;  // not addressable through Windows text
        const std::u16string name = win32::detail::Utf16FromUtf8(hostName);
        // A name has to leave room for its NUL in cFileName, so one of MAX_PATH units or more is
        // left out of the listing.
        if (name.size() >= MAX_PATH || !MatchWindows(pattern, name)) continue;
        WIN32_FIND_DATAW data{};
        struct stat st;
        // Describes the target of a link first and falls back to the link itself, so a dangling
        // link is still listed.
        if (::fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 &&
            ::fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished meanwhile
        data.dwFileAttributes = AttributesOf(st);
        FillTimes(st, &data.ftCreationTime, &data.ftLastAccessTime, &data.ftLastWriteTime);
        FillCreation(dirfd(dir), entry->d_name, 0, &data.ftCreationTime);
        if (!S_ISDIR(st.st_mode)) {
            data.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
            data.nFileSizeLow = static_cast<DWORD>(st.st_size);
        }
        // No terminator is written because data was zero-initialised and the name is shorter than
        // the array.
        std::copy(name.begin(), name.end(), data.cFileName);
        // The sort key is the folded name, a NUL and the original spelling. Names are ordered
        // without regard to case, and two that differ in case alone, such as "A" and "a", still
        // get a fixed order.
        found.emplace_back(FoldAll(name) + u'\0' + name, data);
    }
    ::closedir(dir);
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The host returns directory entries in no defined order; sorting makes the listing
    // repeatable.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& f : found) find->entries.push_back(f.second);
    *lpFindFileData = find->entries[0];
    find->next = 1;
    Table& t = GetTable();
    // The lock is taken only to register the finished snapshot, so a long directory scan does not
    // hold up other calls.
    std::lock_guard<std::mutex> lock(t.mutex);
    const std::uintptr_t key = t.NewKey();
    t.objects.emplace(key, find);
    return Table::ToHandle(key);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto find = Lookup<FindObject>(hFindFile, Object::Kind::Find);
    if (!find) return FALSE;
    if (lpFindFileData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The handle stays valid after the last entry: further calls give the same error until
    // FindClose.
    if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    Table& t = GetTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(hFindFile));
    // Accepts find handles alone; a file handle passed here stays open and the call fails.
    if (it == t.objects.end() || it->second->kind != Object::Kind::Find) return Fail(ERROR_INVALID_HANDLE);
    t.objects.erase(it);
    return TRUE;
}

// ---- Temporary names and path queries ---------------------------------------------------------

namespace {

std::u16string TempFolder() {
    const std::optional<std::string> dir = win32::detail::GetHostEnv("TMPDIR");
    // An empty TMPDIR is treated like a missing one. The result ends in a backslash, so a file
    // name can be appended directly.
    std::u16string text = win32::FromHostPath(dir && !dir->empty() ? *dir : "/tmp");
    if (text.empty() || text.back() != u'\\') text += u'\\';
    return text;
}

// Builds folder, up to three units of the prefix, four hex digits and ".tmp". Folder "C:\\T",
// prefix "abcd" and number 0x1F give "C:\\T\\abc001F.tmp". Bits above the low 16 do not show in
// the name.
std::u16string TempName(const std::u16string& folder, const std::u16string& prefix, UINT unique) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string name = folder;
    if (!name.empty() && name.back() != u'\\' && name.back() != u'/') name += u'\\';
    name += prefix.substr(0, 3);
    for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(unique >> shift) & 0xF];
    name += u".tmp";
    return name;
}

}  // namespace

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    return win32::detail::CopyOutText(TempFolder(), lpBuffer, nBufferLength);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string narrow;
    // The conversion can fail for characters missing from the ANSI code page; then nothing is
    // copied out and 0 is returned.
    if (!win32::detail::AcpFromWide(TempFolder(), narrow)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return win32::detail::CopyOutText(narrow, lpBuffer, nBufferLength);
}

namespace {

// GetTempFileNameW without the caller's buffer: fits(name) says whether a
// name may be handed out.
template <class Fits>
UINT MakeTempFile(const std::u16string& folder, const std::u16string& prefix, UINT uUnique, Fits fits,
                  std::u16string& out) {
    // A number chosen by the caller just forms a name: no file is created and no check is made
    // whether one exists. The full number is returned, though the name shows its low 16 bits.
    if (uUnique != 0) {
        const std::u16string name = TempName(folder, prefix, uUnique & 0xFFFF);
        if (!fits(name)) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        out = name;
        return uUnique;
    }
    if (DWORD e = AskFault(FileOp::TempFile, folder)) {
        SetLastError(e);
        return 0;
    }
    // One generator serves all threads and is not synchronised itself, hence the mutex.
    // Function-local statics are initialised once, at the first call that gets here.
    static std::mutex seedMutex;
    static std::minstd_rand seed(std::random_device{}());
    UINT start;
    {
        std::lock_guard<std::mutex> lock(seedMutex);
        start = static_cast<UINT>(seed() % 0xFFFF);
    }
    for (UINT i = 0; i < 0xFFFF; ++i) {
        // Starting anywhere, the loop visits each number from 1 to 65535 once. With start 65534
        // the first is 65535 and the next is 1. Zero is left out because a return of 0 means
        // failure.
        const UINT number = (start + i) % 0xFFFF + 1;  // 1 .. 0xFFFF
        const std::u16string name = TempName(folder, prefix, number);
        if (!fits(name)) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        const std::string host = win32::HostPath(name);
        if (host.empty()) {
            SetLastError(ERROR_INVALID_NAME);
            return 0;
        }
        // Exclusive creation never opens an existing name, and never follows a
        // symbolic link planted under it. The file is an ordinary new file:
        // 0666 less the umask, so one renamed into place has its mode.
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // The empty file stays behind to reserve the name; the caller opens it again by name.
        if (fd >= 0) {
            ::close(fd);
            out = name;
            return number;
        }
        // The name is taken, so the next number is tried. Any other error would most likely repeat
        // for every number and ends the search.
        if (errno == EEXIST || errno == EISDIR) continue;
        const int e = errno;
        SetLastError(e == ENOENT || e == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(e));
        return 0;
    }
    // Reached only when all 65535 names are in use.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The caller's buffer holds MAX_PATH units.
    std::u16string name;
    const UINT number = MakeTempFile(
        lpPathName, lpPrefixString ? lpPrefixString : u"", uUnique,
        [](const std::u16string& n) { return n.size() < MAX_PATH; }, name);
    // The caller's buffer is written only after success; the limit given above guarantees room for
    // the NUL.
    if (number == 0) return 0;
    std::copy(name.begin(), name.end(), lpTempFileName);
    lpTempFileName[name.size()] = u'\0';
    return number;
}

namespace win32 {

// For callers inside the program that have no fixed buffer: the limit is the length of the host
// path in bytes, not MAX_PATH units.
UINT TempFileName(const std::u16string& folder, const std::u16string& prefix, UINT unique, std::u16string& name) {
    // As long as the host takes a path.
    return MakeTempFile(
        folder, prefix, unique, [](const std::u16string& n) { return win32::HostPath(n).size() < PATH_MAX; }, name);
}

}  // namespace win32

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    std::u16string path, prefix;
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!win32::detail::WideFromAcp(lpPathName, path) ||
        (lpPrefixString && !win32::detail::WideFromAcp(lpPrefixString, prefix))) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    WCHAR wide[MAX_PATH];
    // A null prefix arrives here as an empty string, since prefix was left unchanged.
    const UINT number = GetTempFileNameW(path.c_str(), prefix.c_str(), uUnique, wide);
    if (number == 0) return 0;
    std::string narrow;
    if (!win32::detail::AcpFromWide(wide, narrow) || narrow.size() >= MAX_PATH) {
        // The file exists already when no number was given, and the caller will not learn its
        // name, so it is removed. With a number from the caller nothing was created, and a file of
        // that name is not ours to delete.
        if (uUnique == 0) DeleteFileW(wide);
        // Set after DeleteFileW, which may change the last error itself.
        SetLastError(narrow.size() >= MAX_PATH ? ERROR_BUFFER_OVERFLOW : ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    std::memcpy(lpTempFileName, narrow.c_str(), narrow.size() + 1);
    return number;
}

namespace {

std::u16string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE alone means that the buffer is too small, and it is doubled. Any other failure
        // gives an empty string with the reason in errno.
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return win32::FromHostPath(buffer.data());
}

}  // namespace

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
    if (lpFilePart) *lpFilePart = nullptr;
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text(lpFileName);
    if (text.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // From here on the backslash is the one separator, so the tests below need not look for both.
    std::replace(text.begin(), text.end(), u'/', u'\\');
    std::u16string root, rest;
    // The branches below split the text into a root, which ".." cannot climb above, and a rest to
    // be normalised. The file system is not consulted about whether the named file exists.
    const bool drive = text.size() >= 2 && text[1] == u':';
    if (drive && text.size() >= 3 && text[2] == u'\\') {
        root = text.substr(0, 3);
        rest = text.substr(3);
    } else if (drive) {
        // "C:name": relative to the current directory (the host has one tree).
        root = text.substr(0, 2) + u"\\";
        rest = CurrentDirectory() + u'\\' + text.substr(2);
    } else if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
        // "\\server\share\": the server and share are the root.
        std::size_t end = 2;
        // Steps past the separator after the server and then the one after the share. For
        // "\\\\srv\\share\\x" the position goes from 2 to 6 to 12, leaving "x" as the rest; if
        // either separator is missing, the whole text is the root.
        for (int part = 0; part < 2 && end != std::u16string::npos; ++part) {
            end = text.find(u'\\', end);
            if (end != std::u16string::npos) ++end;
        }
        root = end == std::u16string::npos ? text : text.substr(0, end);
        if (root.back() != u'\\') root += u'\\';
        rest = end == std::u16string::npos ? u"" : text.substr(end);
    } else if (text[0] == u'\\') {
        root = u"\\";
        rest = text.substr(1);
    } else {
        root = u"\\";
        rest = CurrentDirectory() + u'\\' + text;
    }
    std::vector<std::u16string> parts;
    std::size_t pos = 0;
    // Runs up to and including the end of the text, so the last part is handled like the others.
    // Empty parts from doubled separators and "." are dropped, ".." removes the part before it,
    // and "a\\.\\b\\..\\c" becomes "a\\c".
    while (pos <= rest.size()) {
        std::size_t end = rest.find(u'\\', pos);
        if (end == std::u16string::npos) end = rest.size();
        const std::u16string part = rest.substr(pos, end - pos);
        if (part == u"..") {
            // At the root there is nothing left to remove, so a surplus ".." is ignored.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::u16string full = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) full += u'\\';
        full += parts[i];
    }
    const bool endsWithSeparator = text.back() == u'\\';
    // A trailing separator given by the caller is kept, but not doubled when only the root
    // remains, as that already ends in one.
    if (endsWithSeparator && !parts.empty()) full += u'\\';
    const DWORD n = win32::detail::CopyOutText(full, lpBuffer, nBufferLength);
    // The pointer goes into the caller's buffer, so it is set only when the returned length is
    // that of the full path. A path ending in a separator has no file part and leaves it null.
    if (lpFilePart && n == full.size() && full.back() != u'\\')
        *lpFilePart = lpBuffer + full.find_last_of(u'\\') + 1;
    return n;
}

DWORD GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer) {
    std::string host;
    if (DWORD e = HostOf(lpszShortPath, host)) {
        SetLastError(e);
        return 0;
    }
    const std::u16string text(lpszShortPath);  // the buffers may be the same
    if (DWORD e = AskFault(FileOp::GetAttributes, text)) {
        SetLastError(e);
        return 0;
    }
    // Only checks that the path exists. The text is handed back as it was given, without expanding
    // or correcting any component.
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        SetLastError(PathError(errno, host));
        return 0;
    }
    return win32::detail::CopyOutText(text, lpszLongPath, cchBuffer);
}

DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    const std::u16string dir = CurrentDirectory();
    if (dir.empty()) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return win32::detail::CopyOutText(dir, lpBuffer, nBufferLength);
}

// ---- Profile files --------------------------------------------------------------

namespace {

// 1 MiB. ReadProfileText compares before appending, so a larger file is refused without being held
// in memory as a whole.
constexpr DWORD kMaxProfileBytes = DWORD{1} << 20;

// The line feed is missing on purpose, as it separates lines. The carriage return is included, so
// lines ending in CR LF lose the CR when they are trimmed.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

// Returns a view into the caller's text, which has to outlive it.
std::u16string_view TrimmedView(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The file's text, or a Win32 code.
DWORD ReadProfileText(const std::u16string& path, std::u16string& text) {
    // Opened through the public functions, so sharing rules and the fault hook apply to profiles
    // as well. Sharing write access allows reading while another handle has the file open for
    // writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    std::string bytes;
    char buffer[8192];
    DWORD got = 0, error = 0;
    for (;;) {
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            // Fetched at once, because CloseHandle below may set another code.
            error = GetLastError();
            break;
        }
        if (got == 0) break;
        if (bytes.size() + got > kMaxProfileBytes) {
            error = ERROR_FILE_TOO_LARGE;
            break;
        }
        bytes.append(buffer, got);
    }
    CloseHandle(h);
    if (error) return error;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.clear();
        // Joins byte pairs with the low byte first, after the two-byte mark: 0x41 0x00 becomes
        // "A". An odd byte at the end is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return 0;
    }
    std::string_view body(bytes);
    // Without the UTF-16 mark the bytes are read as UTF-8. Its optional mark is removed, or it
    // would become part of the first line and hide a "[" there.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    text = win32::Utf16FromUtf8(body);
    return 0;
}

// One parsed file; `bad` is the first line not understood (0: none).
struct ParsedProfile {
    // Runs parallel to lines: both get one element for each section header, so an index from
    // FindSection fits either.
    std::vector<win32::ProfileSection> sections;
    std::vector<std::vector<std::u16string>> lines;  // per section: its non-comment lines, trimmed
    int bad = 0;
    // Points to a string literal and is set together with bad; it stays null while bad is 0.
    const char* cause = nullptr;
};

// Looks for a low surrogate without a high one before it, which well-formed UTF-16 does not
// contain. A lone high surrogate is not reported.
bool HasStrayByte(std::u16string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c >= 0xDC00 && c <= 0xDFFF && (i == 0 || line[i - 1] < 0xD800 || line[i - 1] > 0xDBFF)) return true;
    }
    return false;
}

// Does not stop at a malformed line: it notes the first problem and goes on. The GetPrivateProfile
// functions ignore the note and use what was understood, while ReadProfileFile rejects the file
// because of it.
void ParseProfile(std::u16string_view text, ParsedProfile& out) {
    auto note = [&](int line, const char* cause) {
        if (out.bad == 0) {
            out.bad = line;
            out.cause = cause;
        }
    };
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        ++number;
        const std::u16string_view line = TrimmedView(text.substr(start, end - start));
        start = end + 1;
        // Checked before comments are skipped, so stray text inside a comment is noted as well.
        if (HasStrayByte(line)) note(number, "text that is not UTF-8");
        if (line.empty() || line.front() == u';') {
            if (end == text.size()) break;
            continue;
        }
        if (line.front() == u'[') {
            // Without "]" the rest of the line serves as the name. Text after the first "]" is
            // ignored: "[ab] x" has the bracket at index 3 and yields the two units "ab".
            const std::size_t close = line.find(u']');
            if (close == std::u16string_view::npos) note(number, "a section name without \"]\"");
            win32::ProfileSection section;
            section.name = std::u16string(TrimmedView(line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1)));
            section.line = number;
            out.sections.push_back(std::move(section));
            out.lines.emplace_back();
        } else if (out.sections.empty()) {
            // There is no section to hold the line, so it is dropped after being noted.
            note(number, "a line before the first section");
        } else {
            out.lines.back().emplace_back(line);
            // Splits at the first "=", so a value may contain more of them: "a = b=c" gives key
            // "a" and value "b=c".
            const std::size_t eq = line.find(u'=');
            if (eq == std::u16string_view::npos) {
                note(number, "a line without \"=\"");
                // Kept as a key with an empty value, so lenient readers can still find and list
                // it.
                out.sections.back().entries.push_back({std::u16string(line), u"", number});
            } else {
                out.sections.back().entries.push_back({std::u16string(TrimmedView(line.substr(0, eq))),
                                                       std::u16string(TrimmedView(line.substr(eq + 1))), number});
            }
        }
        if (end == text.size()) break;
    }
}

// Compares names without regard to case. If a name occurs twice the first section wins, and the
// later one is not merged into it. The returned pointer refers into p and lives no longer than it.
const win32::ProfileSection* FindSection(const ParsedProfile& p, std::u16string_view name, std::size_t* index = nullptr) {
    const std::u16string folded = FoldAll(name);
    for (std::size_t i = 0; i < p.sections.size(); ++i)
        if (FoldAll(p.sections[i].name) == folded) {
            if (index) *index = i;
            return &p.sections[i];
        }
    return nullptr;
}

// Copies a value into the buffer; the count without the NUL.
DWORD CopyValue(std::u16string_view value, LPWSTR buffer, DWORD size) {
    if (size == 0) return 0;
    // One unit is reserved for the NUL, and a longer value is cut: "hello" with size 4 is stored
    // as "hel" and returns 3. With size 0 the buffer is not touched.
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(value.size(), size - 1));
    std::copy_n(value.data(), n, buffer);
    buffer[n] = u'\0';
    return n;
}

// Copies NUL-ended items and the final NUL; cut: size - 2.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD size) {
    if (size == 0) return 0;
    if (size == 1) {
        buffer[0] = u'\0';
        return 0;
    }
    DWORD at = 0;
    for (const std::u16string& item : items) {
        if (at + item.size() + 1 > size - 1) {
            const DWORD room = size - 2 - at;
            std::copy_n(item.data(), std::min<std::size_t>(room, item.size()), buffer + at);
            buffer[size - 2] = u'\0';
            buffer[size - 1] = u'\0';
            return size - 2;
        }
        std::copy(item.begin(), item.end(), buffer + at);
        at += static_cast<DWORD>(item.size());
        buffer[at++] = u'\0';
    }
    buffer[at] = u'\0';
    // When everything fits, the count includes the NUL after each item but not the final one: "ab"
    // and "cd" return 6.
    return at;
}

std::u16string_view Unquoted(std::u16string_view value) {
    // Removes one pair of equal quotes, single or double. A value with different quotes at its
    // ends, or consisting of one quote character, is left as it is.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
    if (lpReturnedString == nullptr || lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view fallback = lpDefault ? std::u16string_view(lpDefault) : std::u16string_view();
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
    std::u16string text;
    ParsedProfile parsed;
    // An unreadable file is not an immediate failure: parsed stays empty, and the code below then
    // arrives at the default or an empty list.
    const DWORD error = ReadProfileText(lpFileName, text);
    if (error == 0) ParseProfile(text, parsed);
    // A null section name asks for the names of all sections, in file order and with repeated
    // names repeated.
    if (lpAppName == nullptr) {
        std::vector<std::u16string> names;
        for (const auto& s : parsed.sections) names.push_back(s.name);
        SetLastError(error ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
        return CopyList(names, lpReturnedString, nSize);
    }
    const win32::ProfileSection* section = FindSection(parsed, lpAppName);
    // A null key asks for the keys of the section.
    if (section != nullptr && lpKeyName == nullptr) {
        std::vector<std::u16string> keys;
        for (const auto& e : section->entries) keys.push_back(e.key);
        SetLastError(ERROR_SUCCESS);
        return CopyList(keys, lpReturnedString, nSize);
    }
    if (section != nullptr) {
        const std::u16string key = FoldAll(lpKeyName);
        // The first entry with the key wins. An entry with an empty value counts as found, so the
        // default is not used for it.
        for (const auto& e : section->entries)
            if (FoldAll(e.key) == key) {
                SetLastError(ERROR_SUCCESS);
                const std::u16string_view value = Unquoted(e.value);
                const DWORD n = CopyValue(value, lpReturnedString, nSize);
                return n;
            }
    }
    // A missing file, section or key all end here with the same code, which is how a caller can
    // tell a default from a value that was read.
    SetLastError(ERROR_FILE_NOT_FOUND);
    if (lpKeyName == nullptr) return CopyList({}, lpReturnedString, nSize);
    return CopyValue(fallback, lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    if (lpAppName == nullptr || lpReturnedString == nullptr || lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text;
    ParsedProfile parsed;
    std::size_t index = 0;
    // The reason for a read failure is not passed on: like a missing section it leads to an empty
    // list and ERROR_FILE_NOT_FOUND.
    if (ReadProfileText(lpFileName, text) == 0) {
        ParseProfile(text, parsed);
        if (FindSection(parsed, lpAppName, &index) != nullptr) {
            SetLastError(ERROR_SUCCESS);
            // Returns the lines as they stand in the file apart from trimming, so quotes and the
            // blanks around "=" remain, unlike in GetPrivateProfileStringW.
            return CopyList(parsed.lines[index], lpReturnedString, nSize);
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyList({}, lpReturnedString, nSize);
}

namespace win32 {

bool ReadProfileFile(const std::u16string& path, std::vector<ProfileSection>& sections, std::u16string& error) {
    std::u16string text;
    if (const DWORD code = ReadProfileText(path, text)) {
        error = path + u": " + ErrorText(code);
        return false;
    }
    ParsedProfile parsed;
    ParseProfile(text, parsed);
    if (parsed.bad != 0) {
        error = path + u": line " + Utf16FromUtf8(std::to_string(parsed.bad)) + u": " + Utf16FromUtf8(parsed.cause);
        return false;
    }
    // Assigned only after the file proved well-formed, so the caller's sections are unchanged on
    // failure.
    sections = std::move(parsed.sections);
    return true;
}

}  // namespace win32
