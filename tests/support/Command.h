// Shell commands of the tests: what one writes to its standard output (an
// independent tool's answer), and a program's exit status with both of its
// outputs.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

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

// The exit status (-1 when the command did not exit) and the outputs of a
// command, kept in "stdout" and "stderr" of the folder.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline ToolRun RunTool(const std::string& command, const TempDir& dir) {
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    const int st = std::system((command + " >" + out + " 2>" + err).c_str());
    ToolRun r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

}  // namespace testsupport
