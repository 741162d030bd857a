// Interrupting a command-line program at a line of its output.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace clitest {

// Runs a program (args[0], a path) with its output on a pipe and sends it
// SIGINT (or `sig`) as soon as it reports the line holding `at` (on standard
// output, with `withErrors` on standard error too); gives its exit status
// (-1 when it ended by a signal).
inline int InterruptAt(const std::vector<std::string>& args, const std::string& at, bool withErrors = false,
                       int sig = SIGINT) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        if (withErrors) dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string seen;
    bool sent = false;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, static_cast<std::size_t>(n));
        if (!sent && seen.find(at) != std::string::npos) sent = kill(pid, sig) == 0;
    }
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace clitest
