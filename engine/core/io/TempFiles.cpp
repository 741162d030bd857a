/*
 * Makes uniquely named scratch files and folders, and clears away those left by processes that
 * have ended. Scratch names get random letters and are created atomically, so two callers cannot
 * end up with the same entry. Run names carry the process id instead; the cleanup parses that id
 * back out of each entry name and asks the system whether the process still exists. The name
 * builder and the parser must therefore keep the same format.
 */
#include "engine/core/io/TempFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace decore {
namespace {

namespace fs = std::filesystem;

// "<folder>/<prefix>XXXXXX" as the writable buffer mkostemp and mkdtemp take.
std::vector<char> Pattern(const std::string& folder, const std::string& prefix) {
    // The six X's must stay last, since the library call replaces them in place; that is also why
    // the result is a writable, null-terminated buffer.
    const std::string pattern = (folder.empty() ? std::string(".") : folder) + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return buffer;
}

// The pid of ".<tag>-<pid>[-...]", or 0 for a name of another form.
pid_t OwnerOf(const std::string& name, const std::string& tag) {
    // For tag "run", ".run-123-out" gives 123, while ".run-" and ".run-12x" give 0. The range
    // check after each digit keeps a long digit run from overflowing.
    const std::string prefix = "." + tag + "-";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    std::size_t i = prefix.size();
    long long pid = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > 0x7FFFFFFF) return 0;
    }
    if (i == prefix.size() || (i < name.size() && name[i] != '-')) return 0;
    return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only tests for existence. A process of another user fails with
// EPERM, not ESRCH, and so counts as alive.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

TempFile CreateTempFile(const std::string& folder, const std::string& prefix) {
    std::vector<char> name = Pattern(folder, prefix);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot create a temporary file in " + (folder.empty() ? std::string(".") : folder));
    return {name.data(), fd};
}

TempFile CreateTempBeside(const std::string& target) {
    const fs::path t(target);
    const std::string stem = (t.parent_path().empty() ? fs::path(".") : t.parent_path()).string() + "/." +
                             t.filename().string() + ".";
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    int error = EEXIST;
    // Only a name collision is retried; another error, such as a missing folder, ends the loop at
    // once and is thrown.
    for (int attempt = 0; attempt < 256 && error == EEXIST; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        // 0666: the umask (or a default ACL) decides, as for any new file.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return {name, fd};
        error = errno;
    }
    throw std::system_error(error, std::generic_category(), "cannot create a temporary file beside " + target);
}

std::string CreateTempFolder(const std::string& base, const std::string& prefix) {
    std::vector<char> name = Pattern(base, prefix);
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(),
                                "cannot create a temporary folder in " + (base.empty() ? std::string(".") : base));
    return name.data();
}

std::string RunTemporaryName(const std::string& tag) { return "." + tag + "-" + std::to_string(::getpid()); }

// The name is the same for each call with one target and tag in a process, so two simultaneous
// writers of that target would share it.
std::string RunTemporaryBeside(const std::string& target, const std::string& tag) {
    const fs::path t(target);
    return (t.parent_path() / (RunTemporaryName(tag) + "-" + t.filename().string())).string();
}

int RemoveDeadTemporaries(const std::string& folder, const std::string& tag) {
    // Paths are collected first because deleting entries during the iteration could disturb it.
    std::vector<fs::path> dead;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t pid = OwnerOf(it->path().filename().string(), tag);
        // The test for a positive pid must come first: kill with 0 addresses the caller's own
        // process group.
        if (pid > 0 && pid != ::getpid() && Gone(pid)) dead.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& p : dead) {
        std::error_code rm;
        // On failure remove_all returns the largest unsigned value, which is above 0, so the error
        // code is checked too. A folder counts once, whatever it held.
        if (fs::remove_all(p, rm) > 0 && !rm) ++removed;
    }
    return removed;
}

}  // namespace decore
