// Runs one step of a benchmark in a child process of its own, so that the
// peak memory measured is that step's alone (and what it inherits).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>

#include <type_traits>

#include <unistd.h>

namespace quillon_bench {

template <class Result>
struct Measured {
    Result result{};
    double peakMiB = 0;
    bool ran = false;  // the child ended normally and handed back its result
};

// Result must be trivially copyable: it comes back through a pipe.
template <class Result>
Measured<Result> InChild(Result (*step)()) {
    static_assert(std::is_trivially_copyable_v<Result>);
    int fds[2];
    Measured<Result> m;
    if (::pipe(fds) != 0) return m;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const Result r = step();
        const bool whole = ::write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        ::_exit(whole ? 0 : 1);
    }
    ::close(fds[1]);
    m.ran = pid > 0 && ::read(fds[0], &m.result, sizeof m.result) == static_cast<ssize_t>(sizeof m.result);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid)
        m.ran = m.ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return m;
}

}  // namespace quillon_bench
