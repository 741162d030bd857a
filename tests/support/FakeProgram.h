// A fake program for tests of process starts: an executable script in a
// test folder that writes the arguments it was started with to a file, one
// after the other, each closed by a NUL, and exits with a chosen code.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

class FakeProgram {
public:
    FakeProgram(const TempDir& dir, std::string_view name, int exitCode = 0)
        : path_(dir.File(name)), record_(dir.File(std::string(name) + ".args")) {
        // The record appears whole (renamed into place) once the program ran.
        dir.Write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record_ +
                            ".part'\nmv '" + record_ + ".part' '" + record_ + "'\nexit " +
                            std::to_string(exitCode) + "\n");
        ::chmod(path_.c_str(), 0755);
    }

    const std::string& Path() const { return path_; }
    std::u16string Program() const { return win32::Utf16FromUtf8(path_); }

    // The arguments of the run, waiting up to wait for it; empty with ran
    // false when it did not run.
    std::vector<std::string> Arguments(bool* ran = nullptr,
                                       std::chrono::milliseconds wait = std::chrono::seconds(5)) const {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!std::filesystem::exists(record_) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ran) *ran = std::filesystem::exists(record_);
        std::ifstream in(record_, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::vector<std::string> args;
        for (std::size_t at = 0, nul; (nul = bytes.find('\0', at)) != std::string::npos; at = nul + 1)
            args.push_back(bytes.substr(at, nul - at));
        return args;
    }

private:
    std::string path_;
    std::string record_;
};

}  // namespace testsupport
