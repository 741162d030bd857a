// What a shell command of the tests writes to its standard output (an
// independent tool's answer), empty when it cannot be started.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

}  // namespace testsupport
