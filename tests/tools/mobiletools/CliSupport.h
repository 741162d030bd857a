// Running the mobiletools program from a test: no shell, its output
// captured in files of a scratch folder.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mobiletools::testing {

namespace fs = std::filesystem;

struct Result {
    int exit = -1;
    std::string out, err;
};

inline std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the program with the arguments (no shell), its output going to
// files in scratch. With `pending`, that signal is sent before the program
// runs: blocked and raised in the child before the exec, so it waits for the
// program to unblock it; with a working folder, it starts there.
inline pid_t Spawn(const std::vector<std::string>& args, const fs::path& scratch, const char* registryDir = nullptr,
                   int pending = 0, const fs::path& workingFolder = fs::path()) {
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (pending) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, pending);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            ::raise(pending);
        }
        if (registryDir) ::setenv("WIN32_REGISTRY_DIR", registryDir, 1);
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) ::_exit(126);
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::vector<char*> argv{const_cast<char*>(MOBILETOOLS_PROGRAM)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(MOBILETOOLS_PROGRAM, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for a spawned program; its exit code and output.
inline Result Wait(pid_t pid, const fs::path& scratch) {
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Read(out);
    r.err = Read(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Runs the program with the arguments (no shell) and its output captured.
inline Result Program(const std::vector<std::string>& args, const fs::path& scratch, const char* registryDir = nullptr,
                      const fs::path& workingFolder = fs::path()) {
    return Wait(Spawn(args, scratch, registryDir, 0, workingFolder), scratch);
}

// Every file below a folder (relative names).
inline std::set<std::string> Files(const fs::path& folder) {
    std::set<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).string());
    return out;
}

}  // namespace mobiletools::testing
