// Peak resident memory of this process since the last reset, and of a
// command.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace quillon_bench {

// Starts a new peak at the present resident size (false where the kernel
// cannot reset it: the peak then counts from the process start).
inline bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// MiB; 0 when unknown.
inline double PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The peak of a command run once more under /usr/bin/time (a process forked
// from this one would count this one's pages); `scratch` is a file it may
// write. 0 when unknown.
inline double CommandPeakMiB(const std::string& command, const std::string& scratch) {
    if (std::system(("/usr/bin/time -f %M -o " + scratch + " " + command + " >/dev/null 2>&1").c_str()) != 0) return 0;
    std::ifstream in(scratch);
    double kib = 0;
    return in >> kib ? kib / 1024.0 : 0;
}

}  // namespace quillon_bench
