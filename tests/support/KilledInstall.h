// An install of a staged output set ended as by a kill: the work runs in a
// child process that exits (code 9) before the install step of the given
// number (from 0), the steps counted through the install's test hook.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/core/io/StagedOutput.h"

namespace testsupport {

namespace detail {
inline int g_stopAtStep = -1, g_stepsSeen = 0;
inline void StopAtStep(const char*, const std::string&) {
    if (g_stepsSeen++ == g_stopAtStep) ::_exit(9);
}
}  // namespace detail

// The child's exit code (work's result when it ran to its end), or -1 when
// it did not exit.
inline int RunKilledAtInstallStep(int step, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        detail::g_stopAtStep = step;
        detail::g_stepsSeen = 0;
        decore::testing::SetInstallStepHook(&detail::StopAtStep);
        ::_exit(work());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
