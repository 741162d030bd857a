// Error mapping, the file fault hook and narrow-text conversion shared by the
// layer's file and module functions.
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/stat.h>

#include "platform/win32/detail/host.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"

namespace win32 {
namespace {

// Guards g_fault; g_faultSet is also written under it, so flag and hook change together.
std::mutex g_faultMutex;
std::shared_ptr<const testing::FileFault> g_fault;
// Mirrors g_fault != nullptr, so that the many calls made while no hook is
// set take no lock.
std::atomic<bool> g_faultSet{false};

// Serialises GetHostEnv and SetHostEnv with each other; code that calls getenv or setenv directly
// is not covered.
std::mutex& EnvMutex() {
    static std::mutex* m = new std::mutex;  // never destroyed: static destructors may read the environment
    return *m;
}

}  // namespace

namespace testing {
// An empty hook clears the current one. The shared copy is made before the lock is taken, and
// calls already running keep the old hook alive through their own reference.
void SetFileFault(FileFault hook) {
    auto next = hook ? std::make_shared<const FileFault>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faultSet.store(next != nullptr, std::memory_order_release);
    g_fault = std::move(next);
}
}  // namespace testing

namespace detail {

bool FaultHookSet() { return g_faultSet.load(std::memory_order_acquire); }

// The value is copied while the lock is held, because a later setenv may invalidate the pointer
// getenv returned. An unset variable gives nullopt, a variable set to nothing an empty string.
std::optional<std::string> GetHostEnv(const char* name) {
    std::lock_guard<std::mutex> lock(EnvMutex());
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// A null value removes the variable; any other, the empty string included, replaces what was
// there.
bool SetHostEnv(const char* name, const char* value) {
    std::lock_guard<std::mutex> lock(EnvMutex());
    return (value ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

// Returns the error the hook wants for this operation, 0 for none. The hook is called after the
// lock is released, so it may itself call SetFileFault or reach AskFault again without deadlock.
DWORD AskFault(FileOp op, const std::u16string& path) {
    if (!FaultHookSet()) return 0;
    std::shared_ptr<const testing::FileFault> hook;
    {
        std::lock_guard<std::mutex> lock(g_faultMutex);
        hook = g_fault;
    }
    // The hook may have been cleared between the flag test and the lock, hence the second test.
    return hook ? (*hook)(op, path) : 0;
}

// Several errno values share one code, so the mapping loses detail. ENOENT always becomes
// ERROR_FILE_NOT_FOUND here; PathError is the one that tells a missing folder apart.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
        case EIO: return ERROR_IO_DEVICE;
        default: return ERROR_GEN_FAILURE;
    }
}

// Not an exact inverse of ErrorFromErrno: ENOTDIR becomes ERROR_PATH_NOT_FOUND there and comes
// back as ENOENT. Codes without a case, ERROR_SUCCESS among them, give EIO.
int ErrnoFromError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        default: return EIO;
    }
}

// Splits the host's single "no such entry" into two answers by testing the parent folder. For
// "a/b" the result is ERROR_FILE_NOT_FOUND when "a" is a directory, and ERROR_PATH_NOT_FOUND when
// "a" is missing or a plain file.
DWORD NotFoundError(const std::string& hostPath) {
    // Ignore trailing separators: "a/b/" names "a/b".
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;  // in the current directory
    // For "/x" the parent is the root itself; cutting at 0 would leave an empty path, which stat
    // rejects.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

DWORD PathError(int error, const std::string& hostPath) {
    if (error == ENOENT || error == ENOTDIR) return NotFoundError(hostPath);
    return ErrorFromErrno(error);
}

// Null text is a failure, while empty text converts successfully to an empty string.
bool WideFromAcp(const char* text, std::u16string& out) {
    out.clear();
    return text != nullptr && WideFromAcp(std::string_view(text), out);
}

// Converts in two passes, the first only counting the units. The length is passed explicitly, so
// the text needs no terminator and none is added to out. Use out only when the result is true.
bool WideFromAcp(std::string_view text, std::u16string& out) {
    out.clear();
    // Empty text must leave early: a count of 0 is taken for failure below.
    if (text.empty()) return true;
    // The conversion call takes its length as an int.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int len = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), len, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_ACP, 0, text.data(), len, out.data(), n) == n;
}

// Counts first and converts second, like WideFromAcp. The two null arguments choose the code
// page's default replacement character and ask for no report of its use, so an unmappable
// character does not make the call fail.
bool AcpFromWide(std::u16string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int len = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(CP_ACP, 0, text.data(), len, out.data(), n, nullptr, nullptr) == n;
}

// Returns the longest run of whole leading characters whose converted form fits in maxBytes, or an
// empty string when not even the first one does.
std::string AcpPrefix(std::u16string_view text, std::size_t maxBytes) {
    std::string out;
    if (AcpFromWide(text, out) && out.size() <= maxBytes) return out;
    // Character boundaries (a surrogate pair is one character); the converted
    // length grows with the prefix, so the longest prefix that fits is found
    // by bisection over them.
    std::vector<std::size_t> ends;
    // Records where each character ends; a high surrogate followed by a low one moves on two units
    // and gets one entry, so no cut can fall between them.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        ends.push_back(i + 1);
    }
    std::string best;
    std::size_t lo = 0, hi = ends.size();  // ends[0 .. lo) known to fit, [hi ..) known not to
    while (lo < hi) {
        // For "abcde" and 3 bytes in a single-byte code page: mid 2 tries "abc" and fits, mid 4
        // tries all five and fails, mid 3 tries "abcd" and fails, leaving "abc". A prefix that
        // fails to convert counts as too long.
        const std::size_t mid = lo + (hi - lo) / 2;
        std::string part;
        if (AcpFromWide(text.substr(0, ends[mid]), part) && part.size() <= maxBytes) {
            best = std::move(part);
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return best;
}

// The result has two meanings: the length without terminator when the text was written, the size
// needed with terminator when it was not. "abc" gives 3 with size 4, but 4 with size 3, and then
// the buffer is untouched.
DWORD CopyOutText(std::u16string_view text, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return static_cast<DWORD>(text.size());
}

// Same contract as the wide form, with lengths in bytes rather than characters.
DWORD CopyOutText(std::string_view text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

}  // namespace detail
}  // namespace win32
