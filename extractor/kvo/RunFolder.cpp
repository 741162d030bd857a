/*
 * Gives a run its own temporary folder beside its output and clears away folders left by runs that
 * have ended. The folder's name carries the process id, and a lock file inside stays locked
 * through an open descriptor for as long as the object lives. The constructor sweeps dead folders
 * first, then makes and locks its own; the destructor empties and removes it. The sweep trusts the
 * lock first and turns to the process id only when there is no lock file.
 */
#include "extractor/kvo/RunFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/io/TempFiles.h"
#include "engine/core/text/str_t.h"
#include "extractor/dda/PathHelpers.h"
#include "platform/win32/paths.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = ".kvo_extract_";
constexpr const char* kLock = ".lock";

[[noreturn]] void Fail(const std::string& text) { throw decore::str_t(text.c_str()); }

// The process id in a run folder's name, or 0 for any other name.
pid_t OwnerOf(const std::string& name) {
    const std::size_t n = std::strlen(kPrefix);
    if (name.compare(0, n, kPrefix) != 0) return 0;
    std::size_t at = n;
    long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < (1L << 30)) pid = 10 * pid + (name[at++] - '0');
    // After the digits exactly seven characters must remain, an underscore and six more:
    // ".kvo_extract_1234_AbC123" has 24 characters, the digits end at 17, and 1234 is returned.
    if (at == n || at >= name.size() || name[at] != '_' || name.size() - at != 7) return 0;
    return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// another user.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// 1 held, 0 not held, -1 no lock file.
int LockState(const fs::path& lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The kernel drops a flock when its holder's last descriptor closes, even after a crash. If
    // the lock is won here, the close below gives it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held ? 1 : 0;
}

}  // namespace

RunFolder::RunFolder(const std::u16string& outputPath) {
    const decore::str_t folder = GetPathFolder(decore::str_t(outputPath.c_str()), false);
    const std::string base = folder.empty() ? std::string(".") : win32::HostPath(folder.w_str());
    RemoveDeadRunFolders(base);
    try {
        m_host = decore::CreateTempFolder(base, kPrefix + std::to_string(::getpid()) + "_");
    } catch (const std::system_error& e) {
        Fail("Can't create a temporary folder in " + base + ": " + e.code().message());
    }
    m_path = win32::FromHostPath(m_host);
    const std::string making = m_host + "/.lock-new";
    m_lock = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The file is locked under a passing name and then renamed, so other runs never find .lock
    // present but unheld while this one starts. The lock follows the open file, not its name.
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0 || ::rename(making.c_str(), (m_host + "/" + kLock).c_str()) != 0) {
        // Copied first, since the cleanup calls may change errno.
        const std::string why = std::strerror(errno);
        if (m_lock >= 0) ::close(m_lock);
        std::error_code ec;
        fs::remove_all(m_host, ec);
        Fail("Can't lock the temporary folder " + m_host + ": " + why);
    }
}

RunFolder::~RunFolder() {
    std::error_code ec;
    const fs::path lock = fs::path(m_host) / kLock;
    std::vector<fs::path> files;
    // Paths are gathered before removal, so the iterator doesn't walk a folder that is changing.
    for (fs::directory_iterator it(m_host, ec), end; !ec && it != end; it.increment(ec))
        if (it->path() != lock) files.push_back(it->path());
    for (const fs::path& f : files) fs::remove_all(f, ec);
    // The lock goes last: the folder is never without it while it has files.
    fs::remove(lock, ec);
    ::close(m_lock);
    fs::remove(m_host, ec);
}

std::u16string RunFolder::NewName() {
    try {
        // The empty file stays on disk after the close, which keeps its name taken.
        const decore::TempFile file = decore::CreateTempFile(m_host, "");
        ::close(file.fd);
        return win32::FromHostPath(file.path);
    } catch (const std::system_error& e) {
        const std::string cause = e.code().message();
        throw decore::str_t((u"Can't create a temporary file in " + m_path + u": " + std::u16string(cause.begin(), cause.end())).c_str());
    }
}

int RemoveDeadRunFolders(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> dead;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t owner = OwnerOf(it->path().filename().string());
        if (owner <= 0 || !it->is_directory(ec)) continue;
        const int lock = LockState(it->path() / kLock);
        // Without its lock a folder is being made or removed by its run.
        if (lock == 0 || (lock < 0 && !Alive(owner))) dead.push_back(it->path());
    }
    int removed = 0;
    // remove_all gives -1 on failure, so this counts folders removed, not the files in them.
    for (const fs::path& d : dead) removed += fs::remove_all(d, ec) != static_cast<std::uintmax_t>(-1) ? 1 : 0;
    return removed;
}

}  // namespace dda
