/*
 * Names temporaries after the running process and, by parsing the pid back out of entry names,
 * deletes those whose process has ended.
 */
#include "extractor/kvowriter/RunTemporaries.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace shptable {
namespace {

namespace fs = std::filesystem;

// The pid of ".<tag>-<pid>[-...]", or 0 for a name of another form.
pid_t OwnerOf(const std::string& name, const std::string& tag) {
    const std::string prefix = "." + tag + "-";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    std::size_t i = prefix.size();
    long long pid = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        // Tested at each digit so that a long number cannot overflow; 2147483648 already yields 0.
        if (pid > 0x7FFFFFFF) return 0;
    }
    // For tag x, ".x-12" and ".x-12-a" pass; ".x-" and ".x-12a" yield 0.
    if (i == prefix.size() || (i < name.size() && name[i] != '-')) return 0;
    return static_cast<pid_t>(pid);
}

// Signal 0 only probes; EPERM means the process exists, so it does not count.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string RunTemporaryName(const std::string& tag) { return "." + tag + "-" + std::to_string(::getpid()); }

int RemoveDeadTemporaries(const std::string& folder, const std::string& tag) {
    // Collected first, because deleting during the walk may disturb the iteration.
    std::vector<fs::path> dead;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t pid = OwnerOf(it->path().filename().string(), tag);
        if (pid > 0 && pid != ::getpid() && Gone(pid)) dead.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& p : dead) {
        std::error_code rm;
        // remove_all returns a huge count on error, hence the test of rm; a folder counts once
        // whatever it held.
        if (fs::remove_all(p, rm) > 0 && !rm) ++removed;
    }
    return removed;
}

}  // namespace shptable
