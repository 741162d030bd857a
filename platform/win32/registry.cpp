// The registry store: the tree cached in memory, its file, the lock that
// orders writers of all processes, and the Reg* functions over it.
//
// Files in the store folder:
//   registry.dat   the last complete state (layout in registry_file.cpp)
//   registry.tmp   the next state while a writer builds it; a leftover one is
//                  a torn write and is never read (the next writer replaces it)
//   registry.lock  held with flock(LOCK_EX) by a writer from re-reading the
//                  state to renaming the new file over registry.dat
//
// A writer sets the new file's modification time strictly above the old
// one's, so the (device, inode, size, mtime) identity that readers compare
// never repeats even when inode numbers are reused within one clock tick.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "platform/win32/detail/host.h"
#include "platform/win32/detail/registry_tree.h"
#include "platform/win32/registry.h"

using win32::detail::RegKey;
using win32::detail::RegTree;
using win32::detail::RegValue;

namespace {

constexpr std::size_t kRootCount = win32::detail::kRegRootCount;

// Generic rights a caller may pass instead of key rights.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;

// Turns generic bits into key rights and strips them, so that Allowed can test plain KEY_* bits
// later. Maximum-allowed is granted as full access.
REGSAM EffectiveAccess(REGSAM sam) {
    REGSAM a = sam & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
    if (sam & kGenericRead) a |= KEY_READ;
    if (sam & kGenericWrite) a |= KEY_WRITE;
    if (sam & kGenericExecute) a |= KEY_EXECUTE;
    if (sam & (kGenericAll | kMaximumAllowed)) a |= KEY_ALL_ACCESS;
    return a;
}

// An opened key: its root and the folded names below it.
struct Handle {
    std::size_t root;
    std::vector<std::u16string> path;
    REGSAM access;
};

// A predefined key is not a pointer but a 32-bit code sign-extended to pointer width. A value that
// is not the sign extension of its low half is rejected first, so a heap pointer whose low 32 bits
// happen to equal a root code is not taken for a root.
int RootIndex(HKEY h) {
    auto code = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h));
    if (reinterpret_cast<std::intptr_t>(h) != static_cast<std::intptr_t>(static_cast<std::int32_t>(code))) return -1;
    for (std::size_t i = 0; i < kRootCount; ++i)
        if (win32::detail::kRegRootCodes[i] == code) return static_cast<int>(i);
    return -1;
}

std::uint64_t NowFiletime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return win32::detail::TicksFromUnix(ts.tv_sec, ts.tv_nsec);
}

std::size_t Length(LPCWSTR s) {
    std::size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// Splits a subkey path at '\', skipping empty components.
LONG SplitPath(LPCWSTR s, std::vector<std::u16string>& names, std::vector<std::u16string>& folded) {
    std::size_t n = Length(s);
    std::size_t start = 0;
    // The loop runs one step past the last unit so that the final component is stored too. "\a\\b"
    // gives "a" and "b". A null or empty text gives no names, which callers treat as the handle's
    // own key.
    for (std::size_t i = 0; i <= n; ++i) {
        if (i < n && s[i] != u'\\') continue;
        if (i > start) {
            if (i - start > win32::detail::kRegMaxKeyName) return ERROR_INVALID_PARAMETER;
            names.emplace_back(s + start, i - start);
            folded.push_back(win32::detail::FoldRegistryName(names.back()));
        }
        start = i + 1;
    }
    return ERROR_SUCCESS;
}

// Copies a name into a caller buffer of *cch units (terminator included).
LONG CopyName(const std::u16string& name, LPWSTR buf, LPDWORD cch) {
    // A count equal to the length is still too small, because the terminator needs a unit. "abc"
    // with *cch = 3 answers ERROR_MORE_DATA and sets 4; with 4 it is copied and *cch becomes 3,
    // the length without the terminator.
    if (*cch <= name.size()) {
        *cch = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), buf);
    buf[name.size()] = 0;
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// The size protocol of value data.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE buf, LPDWORD cb) {
    if (!cb) return ERROR_SUCCESS;
    // A null buffer is a size query: it succeeds and only reports the size. With 8 bytes stored
    // and *cb = 4, the buffer stays untouched, *cb becomes 8 and ERROR_MORE_DATA is returned.
    if (buf) {
        if (*cb < data.size()) {
            *cb = static_cast<DWORD>(data.size());
            return ERROR_MORE_DATA;
        }
        std::copy(data.begin(), data.end(), buf);
    }
    *cb = static_cast<DWORD>(data.size());
    return ERROR_SUCCESS;
}

// Tells whether registry.dat is still the file the cache was read from. The default value stands
// for "no file", and two such values are equal whatever their other fields hold.
struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    static FileIdentity Of(const struct stat& st) {
        FileIdentity id;
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtime = st.st_mtim;
        return id;
    }
    bool operator==(const FileIdentity& o) const {
        if (exists != o.exists) return false;
        return !exists || (dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
                           mtime.tv_nsec == o.mtime.tv_nsec);
    }
};

// Owns one descriptor and closes it on scope exit. release() gives up ownership, which lets Save
// check the result of close without the destructor closing the same number again.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        // A write may take fewer bytes than asked, so the pointer and count advance by what was
        // accepted. An interrupted write is simply repeated.
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Moves the volatile keys of `from` into `to` wherever their parent still
// exists there (and no key of that name took their place).
void GraftVolatile(RegKey& from, RegKey& to) {
    for (auto& sub : from.subkeys) {
        // A volatile key moves with its whole subtree and leaves a null pointer behind in `from`,
        // so `from` must be discarded afterwards. When a stored key has vanished from `to`, the
        // volatile keys below it are dropped with it.
        RegKey* there = to.FindSubkey(sub->folded);
        if (sub->isVolatile) {
            if (!there) to.InsertSubkey(std::move(sub));
        } else if (there && !there->isVolatile) {
            GraftVolatile(*sub, *there);
        }
    }
}

// Holds the cached tree, the open handles and the file protocol. Its methods do not lock: the
// caller must hold mu for the whole call. Key pointers point into tree_ and die when Replace
// installs another tree, which is why a handle keeps a root and path and is walked again on each
// use.
class Store {
public:
    std::mutex mu;
    // Called by Save when registry.tmp is complete but not yet renamed. Both mu and the writers'
    // lock are held then, so a hook must not call the Reg* functions of this process.
    void (*beforeReplace)() = nullptr;

    // ---- Folder and cache ----

    void Forget() {
        // The handles stay in place and resolve against the tree read next. Volatile keys are
        // lost, since Replace grafts only while loaded_ is set. Clearing bound_ makes the folder
        // be worked out again from the environment.
        bound_ = false;
        loaded_ = false;
        stale_ = false;
        damaged_ = false;
        identity_ = FileIdentity{};
        tree_ = RegTree{};
    }

    const std::string& Dir() {
        Bind();
        return dir_;
    }

    // Brings the cache up to the file. ERROR_BADDB while the file is damaged.
    LONG Refresh() {
        Bind();
        struct stat st{};
        if (::stat(file_.c_str(), &st) != 0) {
            // A file or folder that does not exist counts as an empty registry, not as an error.
            // The cache is replaced only if it came from a file, holds an unsaved change or was
            // never loaded; volatile keys survive that through Replace.
            if (errno != ENOENT && errno != ENOTDIR) return ERROR_CANTREAD;
            if (!loaded_ || stale_ || identity_.exists) Replace(RegTree{}, FileIdentity{});
            return ERROR_SUCCESS;
        }
        // The usual case costs a single stat. A damaged file is remembered by its identity as
        // well, so it keeps answering ERROR_BADDB without being decoded again.
        if (loaded_ && !stale_ && identity_ == FileIdentity::Of(st)) return damaged_ ? ERROR_BADDB : ERROR_SUCCESS;

        Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
        // The file may vanish between stat and open; starting over then lets the stat above
        // decide.
        if (fd.get() < 0) return errno == ENOENT ? Refresh() : ERROR_CANTREAD;
        // The identity must describe the bytes about to be read. A writer may have renamed a new
        // file into place since the stat by name, so the opened descriptor is asked instead. The
        // later rename of another file does not alter the one held open here.
        if (::fstat(fd.get(), &st) != 0) return ERROR_CANTREAD;
        std::vector<std::uint8_t> bytes;
        std::uint8_t buf[65536];
        for (;;) {
            ssize_t r = ::read(fd.get(), buf, sizeof buf);
            if (r < 0) {
                if (errno == EINTR) continue;
                return ERROR_CANTREAD;
            }
            if (r == 0) break;
            bytes.insert(bytes.end(), buf, buf + r);
        }
        // Decoding goes into a local tree, so a failure part way leaves tree_ as it was.
        RegTree tree;
        if (win32::detail::DecodeRegistry(bytes.data(), bytes.size(), tree) != win32::detail::RegDecodeError::None) {
            // Keep what we had (volatile keys included) but refuse to use or
            // overwrite the file until it is replaced.
            loaded_ = true;
            stale_ = false;
            damaged_ = true;
            identity_ = FileIdentity::Of(st);
            return ERROR_BADDB;
        }
        Replace(std::move(tree), FileIdentity::Of(st));
        return ERROR_SUCCESS;
    }

    // Runs `change` on the current state under the writers' lock and stores
    // the result when it touched non-volatile keys. change(persist) returns a
    // registry error and sets persist when the file must be rewritten.
    template <class F>
    LONG Mutate(F&& change) {
        Bind();
        // The folder normally exists or lacks only its last level, so one mkdir is tried before
        // the level-by-level walk of MakeDirs.
        if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
            if (!MakeDirs(dir_)) return ERROR_CANTWRITE;
        }
        // The lock lives in a file of its own because registry.dat is replaced by rename: a lock
        // on the old inode would not hold back a process that opened the new one.
        Fd lock(::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (lock.get() < 0) return ERROR_CANTWRITE;
        while (::flock(lock.get(), LOCK_EX) != 0)
            if (errno != EINTR) return ERROR_CANTWRITE;
        // Must come after the lock is taken. Another process may have stored a state since the
        // last read, and a change applied to an older tree would overwrite that update. It can
        // also replace tree_, so `change` has to look up its keys itself.
        LONG rc = Refresh();
        if (rc != ERROR_SUCCESS) return rc;
        bool persist = false;
        rc = change(persist);
        // An error from `change` returns without rolling anything back, so a callback must finish
        // its checks before it alters the tree. A change that leaves persist false stays in this
        // process's cache.
        if (rc != ERROR_SUCCESS || !persist) return rc;
        rc = Save();
        if (rc != ERROR_SUCCESS) {
            // The change is not in the file: drop it from the cache too.
            stale_ = true;
            // The file's identity has not changed if the write failed early, so only stale_ makes
            // Refresh read it again. Volatile keys are carried over. If the file cannot be opened
            // now, stale_ stays set and the next call tries again.
            Refresh();
        }
        return rc;  // the lock is released when `lock` closes
    }

    RegKey* Root(std::size_t i) { return tree_.roots[i].get(); }

    // ---- Handles ----

    HKEY NewHandle(std::size_t root, std::vector<std::u16string> path, REGSAM access) {
        // The handle given out is the address of this record, and membership in handles_ is what
        // makes it valid. The rights are fixed here and are not looked at again until a call needs
        // one.
        auto* h = new Handle{root, std::move(path), EffectiveAccess(access)};
        handles_.insert(h);
        return reinterpret_cast<HKEY>(h);
    }
    bool CloseHandle(HKEY h) {
        auto* p = reinterpret_cast<Handle*>(h);
        // The set compares addresses without following them, so an unknown or already closed
        // handle is turned down before anything is deleted.
        if (handles_.erase(p) == 0) return false;
        delete p;
        return true;
    }

    // The handle's root, path and rights; false for an unknown handle.
    bool Lookup(HKEY h, std::size_t& root, const std::vector<std::u16string>*& path, REGSAM& access) {
        // A predefined key has no record: it gets the shared empty path and full access. Otherwise
        // path points into the Handle itself, so it may be used only while mu is held and the
        // handle stays open.
        int r = RootIndex(h);
        if (r >= 0) {
            root = static_cast<std::size_t>(r);
            path = &kNoPath;
            access = KEY_ALL_ACCESS;
            return true;
        }
        auto* p = reinterpret_cast<Handle*>(h);
        if (!h || handles_.find(p) == handles_.end()) return false;
        root = p->root;
        path = &p->path;
        access = p->access;
        return true;
    }

    // Follows a path from a root; null when a level is missing.
    RegKey* Walk(std::size_t root, const std::vector<std::u16string>& path, std::size_t levels = SIZE_MAX) {
        // The path must hold folded names. `levels` stops the walk early: 0 gives the root, and
        // path.size() - 1 gives the parent of the last key.
        RegKey* k = Root(root);
        for (std::size_t i = 0; i < path.size() && i < levels && k; ++i) k = k->FindSubkey(path[i]);
        return k;
    }

private:
    static inline const std::vector<std::u16string> kNoPath{};

    bool bound_ = false;
    std::string dir_, file_, tmp_, lock_;
    bool loaded_ = false;
    bool damaged_ = false;
    bool stale_ = false;  // the cache holds a change that is not in the file
    FileIdentity identity_;
    RegTree tree_;
    std::unordered_set<Handle*> handles_;

    void Bind() {
        // The folder is chosen once and kept until Forget, so a later change of the environment
        // has no effect on its own. The choice falls from WIN32_REGISTRY_DIR to HOME, then to the
        // user's passwd entry, then to /tmp; an empty variable counts as unset.
        if (bound_) return;
        const std::optional<std::string> env = win32::detail::GetHostEnv("WIN32_REGISTRY_DIR");
        if (env && !env->empty()) {
            dir_ = *env;
        } else {
            std::string h = win32::detail::GetHostEnv("HOME").value_or("");
            if (h.empty()) {
                if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
            }
            if (h.empty()) h = "/tmp";
            dir_ = h + "/.local/share/win32-registry";
        }
        while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
        file_ = dir_ + "/registry.dat";
        tmp_ = dir_ + "/registry.tmp";
        lock_ = dir_ + "/registry.lock";
        bound_ = true;
    }

    static bool MakeDirs(const std::string& dir) {
        // Starts at 1 so that the leading '/' does not yield an empty name. For "/a/b" it makes
        // "/a" at i = 2 and "/a/b" at i = 4. A level that already exists counts as made.
        for (std::size_t i = 1; i <= dir.size(); ++i) {
            if (i < dir.size() && dir[i] != '/') continue;
            std::string part = dir.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        return true;
    }

    void Replace(RegTree tree, FileIdentity id) {
        // Grafting has to happen before the assignment below, because it moves keys out of the old
        // tree_. On the first load there is nothing to carry over.
        if (loaded_)
            for (std::size_t i = 0; i < kRootCount; ++i) GraftVolatile(*tree_.roots[i], *tree.roots[i]);
        tree_ = std::move(tree);
        identity_ = id;
        loaded_ = true;
        stale_ = false;
        damaged_ = false;
    }

    LONG Save() {
        // Runs only under the writers' lock, since every process uses the same registry.tmp and
        // truncates it. The generation is raised before encoding so that the encoder sees the new
        // number.
        ++tree_.generation;
        std::vector<std::uint8_t> bytes = win32::detail::EncodeRegistry(tree_);
        Fd fd(::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0) return ERROR_CANTWRITE;
        // Strictly after the file it replaces (see the top of this file).
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (identity_.exists) {
            const timespec& old = identity_.mtime;
            // If the clock stands still or has gone back, the new time is the old one plus a
            // nanosecond, with carry: an old time of 100 s and 999999999 ns becomes 101 s and 0
            // ns.
            if (now.tv_sec < old.tv_sec || (now.tv_sec == old.tv_sec && now.tv_nsec <= old.tv_nsec)) {
                now = old;
                if (++now.tv_nsec >= 1000000000L) {
                    now.tv_nsec = 0;
                    ++now.tv_sec;
                }
            }
        }
        timespec times[2] = {{0, UTIME_OMIT}, now};
        // The order matters. The time is set after the last write, which would otherwise change
        // it. The data is synced before the rename, so that a crash cannot leave registry.dat
        // naming unfinished content. close comes last and only if the rest succeeded; on an
        // earlier failure the destructor closes the descriptor.
        if (!WriteAll(fd.get(), bytes.data(), bytes.size()) || ::futimens(fd.get(), times) != 0 ||
            ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
            ::unlink(tmp_.c_str());
            return ERROR_CANTWRITE;
        }
        if (beforeReplace) beforeReplace();
        // The rename is atomic: a reader opens either the old state or the new one, never a
        // mixture.
        if (::rename(tmp_.c_str(), file_.c_str()) != 0) {
            ::unlink(tmp_.c_str());
            return ERROR_CANTWRITE;
        }
        Fd dirFd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Syncing the folder makes the rename itself last through a crash. It is best effort: the
        // new file is already in place, so a failure is not reported.
        if (dirFd.get() >= 0) ::fsync(dirFd.get());
        struct stat st{};
        if (::stat(file_.c_str(), &st) != 0) return ERROR_CANTWRITE;
        // Recording the new identity keeps the next Refresh from decoding what this process has
        // just written.
        identity_ = FileIdentity::Of(st);
        return ERROR_SUCCESS;
    }
};

Store& TheStore() {
    // Never destroyed: handles may be closed by other static destructors.
    static Store* store = new Store;
    return *store;
}

// Resolves a handle to its key in the current state (after Refresh).
LONG ResolveKey(Store& s, HKEY h, RegKey*& key, REGSAM& access, std::size_t* rootOut = nullptr,
                const std::vector<std::u16string>** pathOut = nullptr) {
    std::size_t root = 0;
    const std::vector<std::u16string>* path = nullptr;
    // An unknown handle is reported before the file is touched.
    if (!s.Lookup(h, root, path, access)) return ERROR_INVALID_HANDLE;
    LONG rc = s.Refresh();
    if (rc != ERROR_SUCCESS) return rc;
    // The handle is bound to a path, not to a key object. If the key is deleted and one of the
    // same name is created, the old handle reaches the new key. The pointer found here is good
    // only until the next Refresh.
    key = s.Walk(root, *path);
    if (!key) return ERROR_KEY_DELETED;
    if (rootOut) *rootOut = root;
    if (pathOut) *pathOut = path;
    return ERROR_SUCCESS;
}

bool Allowed(REGSAM access, REGSAM need) { return (access & need) == need; }

// The handle's key in the current state, when the handle has the right `need`.
LONG KeyToRead(Store& s, HKEY h, REGSAM need, RegKey*& key) {
    REGSAM access = 0;
    // The key is resolved before the rights are compared, so a deleted key answers
    // ERROR_KEY_DELETED even when the handle lacks the right. MutateKey checks in the other order.
    if (LONG rc = ResolveKey(s, h, key, access); rc != ERROR_SUCCESS) return rc;
    return Allowed(access, need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Runs change(key, persist) on the handle's key under the writers' lock, when
// the handle has the right `need` (see Store::Mutate).
template <class F>
LONG MutateKey(Store& s, HKEY h, REGSAM need, F&& change) {
    std::size_t root = 0;
    const std::vector<std::u16string>* path = nullptr;
    REGSAM access = 0;
    if (!s.Lookup(h, root, path, access)) return ERROR_INVALID_HANDLE;
    // Checked before Mutate, so a refused call neither creates the folder nor waits for the lock.
    if (!Allowed(access, need)) return ERROR_ACCESS_DENIED;
    return s.Mutate([&](bool& persist) -> LONG {
        // The walk belongs inside the callback: Mutate refreshes first and may have installed
        // another tree. The path pointer stays good because the caller holds mu.
        RegKey* k = s.Walk(root, *path);
        if (!k) return ERROR_KEY_DELETED;
        return change(*k, persist);
    });
}

}  // namespace

// ---- Keys -------------------------------------------------------------------------

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::u16string> names, folded;
    if (LONG rc = SplitPath(lpSubKey, names, folded); rc != ERROR_SUCCESS) return rc;
    const bool makeVolatile = (dwOptions & REG_OPTION_VOLATILE) != 0;

    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    std::size_t root = 0;
    const std::vector<std::u16string>* base = nullptr;
    REGSAM access = 0;
    if (!s.Lookup(hKey, root, base, access)) return ERROR_INVALID_HANDLE;
    // The depth limit counts the levels of the handle's own key plus the new ones.
    if (base->size() + folded.size() > win32::detail::kRegMaxDepth) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> full = *base;
    full.insert(full.end(), folded.begin(), folded.end());
    const std::size_t baseLevels = base->size();

    // An existing key is only opened: no lock, no folder needed.
    if (LONG rc = s.Refresh(); rc != ERROR_SUCCESS) return rc;
    if (s.Walk(root, full)) {
        *phkResult = s.NewHandle(root, std::move(full), samDesired);
        if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }

    // Stays "opened" when another process created the key between the Refresh above and the taking
    // of the lock; the callback then finds the full path and changes nothing.
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    LONG rc = s.Mutate([&](bool& persist) -> LONG {
        RegKey* k = s.Walk(root, full, baseLevels);
        if (!k) return ERROR_KEY_DELETED;
        std::size_t i = 0;
        // Descends as far as keys exist. For "A\B\C" with only A present, the loop stops at i = 1,
        // and B and C are created below A.
        for (; i < folded.size(); ++i) {
            RegKey* next = k->FindSubkey(folded[i]);
            if (!next) break;
            k = next;
        }
        if (i == folded.size()) return ERROR_SUCCESS;
        if (!Allowed(access, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        // A stored key cannot hang below a volatile one, because its parent would not be there
        // when the file is read back. Both refusals come before the first change to the tree.
        if (k->isVolatile && !makeVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
        const std::uint64_t now = NowFiletime();
        k->lastWrite = now;
        for (; i < folded.size(); ++i) {
            auto n = std::make_unique<RegKey>();
            n->name = names[i];
            n->folded = folded[i];
            n->isVolatile = makeVolatile;
            n->lastWrite = now;
            // Only the last key of the path receives the class; levels created on the way keep an
            // empty one.
            if (i + 1 == folded.size() && lpClass) n->cls = lpClass;
            k = k->InsertSubkey(std::move(n));
        }
        persist = !makeVolatile;
        disposition = REG_CREATED_NEW_KEY;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    *phkResult = s.NewHandle(root, std::move(full), samDesired);
    if (lpdwDisposition) *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
                           nullptr);
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::u16string> names, folded;
    if (LONG rc = SplitPath(lpSubKey, names, folded); rc != ERROR_SUCCESS) return rc;

    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    RegKey* k = nullptr;
    REGSAM access = 0;
    std::size_t root = 0;
    const std::vector<std::u16string>* base = nullptr;
    if (LONG rc = ResolveKey(s, hKey, k, access, &root, &base); rc != ERROR_SUCCESS) return rc;
    // A name not found below the handle's key gives ERROR_FILE_NOT_FOUND, while a vanished handle
    // key has already given ERROR_KEY_DELETED. With an empty subkey the loop does nothing and the
    // call yields a second handle to the same key, with the rights asked for here.
    for (const auto& f : folded)
        if (!(k = k->FindSubkey(f))) return ERROR_FILE_NOT_FOUND;
    std::vector<std::u16string> full = *base;
    full.insert(full.end(), folded.begin(), folded.end());
    *phkResult = s.NewHandle(root, std::move(full), samDesired);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LSTATUS RegCloseKey(HKEY hKey) {
    // Predefined keys have no record to free, so closing one does nothing and it stays usable.
    if (RootIndex(hKey) >= 0) return ERROR_SUCCESS;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    return s.CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    // Null is refused, but an empty text passes and names the handle's own key, since `full` is
    // then just the handle's path.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> names, folded;
    if (LONG rc = SplitPath(lpSubKey, names, folded); rc != ERROR_SUCCESS) return rc;

    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    std::size_t root = 0;
    const std::vector<std::u16string>* base = nullptr;
    REGSAM access = 0;
    if (!s.Lookup(hKey, root, base, access)) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> full = *base;
    full.insert(full.end(), folded.begin(), folded.end());
    const std::size_t baseLevels = base->size();
    return s.Mutate([&](bool& persist) -> LONG {
        if (!s.Walk(root, full, baseLevels)) return ERROR_KEY_DELETED;
        // Must come before the parent lookup: with an empty path, full.size() - 1 would wrap
        // around and full.back() would have no element to return.
        if (full.empty()) return ERROR_ACCESS_DENIED;  // a predefined key
        RegKey* parent = s.Walk(root, full, full.size() - 1);
        RegKey* target = parent ? parent->FindSubkey(full.back()) : nullptr;
        if (!target) return ERROR_FILE_NOT_FOUND;
        // Only a leaf can be deleted; a tree has to be removed from the bottom up.
        if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
        // Read before the erase, which destroys the target. LowerBound then gives the exact entry,
        // because FindSubkey has just shown that the name is present.
        persist = !target->isVolatile;
        parent->subkeys.erase(parent->subkeys.begin() + static_cast<std::ptrdiff_t>(parent->LowerBound(full.back())));
        parent->lastWrite = NowFiletime();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegFlushKey(HKEY hKey) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    std::size_t root = 0;
    const std::vector<std::u16string>* path = nullptr;
    REGSAM access = 0;
    // Each stored change has already been written and synced by Save when its call returned, so
    // there is nothing left to flush and only the handle is checked.
    return s.Lookup(hKey, root, path, access) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// ---- Values -----------------------------------------------------------------------

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    // A null name and an empty name both mean the key's unnamed value.
    const std::u16string folded = win32::detail::FoldRegistryName(std::u16string(lpValueName ? lpValueName : u""));
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    RegKey* k = nullptr;
    if (LONG rc = KeyToRead(s, hKey, KEY_QUERY_VALUE, k); rc != ERROR_SUCCESS) return rc;
    RegValue* v = k->FindValue(folded);
    if (!v) return ERROR_FILE_NOT_FOUND;
    // The type is set before the size check, so a caller told ERROR_MORE_DATA already knows it.
    if (lpType) *lpType = v->type;
    return CopyData(v->data, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData > 0) return ERROR_INVALID_PARAMETER;
    const std::u16string name(lpValueName ? lpValueName : u"");
    if (name.size() > win32::detail::kRegMaxValueName) return ERROR_INVALID_PARAMETER;
    // The caller's bytes are copied before any lock is taken. A null pointer with a count of 0
    // gives an empty value.
    std::vector<BYTE> data(lpData, lpData + cbData);
    const std::u16string folded = win32::detail::FoldRegistryName(name);

    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    return MutateKey(s, hKey, KEY_SET_VALUE, [&](RegKey& k, bool& persist) -> LONG {
        RegValue* v = k.FindValue(folded);
        // Setting an identical value leaves the write time alone and avoids rewriting the whole
        // file.
        if (v && v->type == dwType && v->data == data) return ERROR_SUCCESS;  // nothing changes
        if (v) {
            v->type = dwType;
            // An existing value keeps the spelling of its first name: setting "PATH" over "Path"
            // changes the data but still enumerates as "Path".
            v->data = std::move(data);
        } else {
            // New values go to the end, so RegEnumValueW lists them in the order they are held,
            // not by name.
            k.values.push_back(RegValue{name, folded, dwType, std::move(data)});
        }
        k.lastWrite = NowFiletime();
        persist = !k.isVolatile;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    const std::u16string folded = win32::detail::FoldRegistryName(std::u16string(lpValueName ? lpValueName : u""));
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    return MutateKey(s, hKey, KEY_SET_VALUE, [&](RegKey& k, bool& persist) -> LONG {
        auto it = std::find_if(k.values.begin(), k.values.end(), [&](const RegValue& v) { return v.folded == folded; });
        if (it == k.values.end()) return ERROR_FILE_NOT_FOUND;
        // Later values move down one place. After value 1 is deleted, the former value 2 answers
        // to index 1, so a loop that deletes while counting up skips entries.
        k.values.erase(it);
        k.lastWrite = NowFiletime();
        persist = !k.isVolatile;
        return ERROR_SUCCESS;
    });
}

// ---- Enumeration and information -----------------------------------------------

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    RegKey* k = nullptr;
    if (LONG rc = KeyToRead(s, hKey, KEY_ENUMERATE_SUB_KEYS, k); rc != ERROR_SUCCESS) return rc;
    // An index refers to the state at this call. Keys added or removed between two calls, by this
    // process or another, can shift the positions, so a loop may repeat or miss a key.
    if (dwIndex >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const RegKey& sub = *k->subkeys[dwIndex];
    if (LONG rc = CopyName(sub.name, lpName, lpcchName); rc != ERROR_SUCCESS) return rc;
    // The name has been copied and its count updated by now. If the class buffer is too small, the
    // caller must restore the name count before trying again.
    if (lpClass)
        if (LONG rc = CopyName(sub.cls, lpClass, lpcchClass); rc != ERROR_SUCCESS) return rc;
    if (lpftLastWriteTime) *lpftLastWriteTime = win32::detail::FileTimeOf(sub.lastWrite);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    // The count is a local copy, so a buffer that is too small gives ERROR_MORE_DATA without
    // telling the caller the size needed.
    DWORD cch = cchName;
    return RegEnumKeyExW(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    RegKey* k = nullptr;
    if (LONG rc = KeyToRead(s, hKey, KEY_QUERY_VALUE, k); rc != ERROR_SUCCESS) return rc;
    if (dwIndex >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& v = k->values[dwIndex];
    // On success the count holds the name's length instead of the buffer's size, so a caller has
    // to reset it before each further call. That also applies when CopyData below answers
    // ERROR_MORE_DATA.
    if (LONG rc = CopyName(v.name, lpValueName, lpcchValueName); rc != ERROR_SUCCESS) return rc;
    if (lpType) *lpType = v.type;
    return CopyData(v.data, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    RegKey* k = nullptr;
    if (LONG rc = KeyToRead(s, hKey, KEY_QUERY_VALUE, k); rc != ERROR_SUCCESS) return rc;
    if (lpClass) {
        // A class buffer that is too small ends the call here, before any of the other outputs is
        // written.
        if (LONG rc = CopyName(k->cls, lpClass, lpcchClass); rc != ERROR_SUCCESS) return rc;
    } else if (lpcchClass) {
        *lpcchClass = static_cast<DWORD>(k->cls.size());
    }
    // Name and class lengths are in UTF-16 units without the terminator, data lengths in bytes. A
    // longest subkey of 5 units therefore needs a buffer of 6 for RegEnumKeyExW. A key with no
    // subkeys or values reports 0.
    std::size_t maxSub = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto& sub : k->subkeys) {
        maxSub = std::max(maxSub, sub->name.size());
        maxClass = std::max(maxClass, sub->cls.size());
    }
    for (const RegValue& v : k->values) {
        maxName = std::max(maxName, v.name.size());
        maxData = std::max(maxData, v.data.size());
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSub);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = static_cast<DWORD>(maxClass);
    if (lpcValues) *lpcValues = static_cast<DWORD>(k->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
    // No security descriptors are kept, so the size is reported as 0.
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = win32::detail::FileTimeOf(k->lastWrite);
    return ERROR_SUCCESS;
}

// ---- Test support -------------------------------------------------------------------

namespace win32::testing {

void ReloadRegistry() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    // The next call reads the file as a newly started process would, without volatile keys, though
    // handles opened earlier still work.
    s.Forget();
}

std::string RegistryDirectory() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    // The string is copied out before the guard releases mu, so the caller does not hold a
    // reference into the store.
    return s.Dir();
}

void SetRegistryBeforeReplaceHook(void (*hook)()) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mu);
    // A null hook turns the call off, since Save tests the pointer before using it.
    s.beforeReplace = hook;
}

}  // namespace win32::testing
