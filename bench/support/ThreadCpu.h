// The calling thread's CPU time: on a machine shared with other work, the
// time the system gives to that work falls on neither side of a comparison.
#pragma once

#include <time.h>

namespace quillon_bench {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace quillon_bench
