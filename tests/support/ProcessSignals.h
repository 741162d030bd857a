// What a child process does with a signal, read from /proc: tests wait on
// it before they signal, so a slow start (sanitizers, a loaded machine)
// does not meet the default action.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace testsupport {

// True once the process catches (field "SigCgt:") or blocks ("SigBlk:")
// the signal.
inline bool HasSignal(pid_t pid, const char* field, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string name = field;
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return (std::stoull(line.substr(name.size()), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

}  // namespace testsupport
