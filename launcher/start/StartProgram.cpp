/*
 * Launches a program by path with the parent's environment, and builds the argument pair that
 * carries a command to it. Nothing here waits for the child, so reaping it is left to the holder
 * of the returned process id.
 */
#include "launcher/start/StartProgram.h"

#include <spawn.h>

#include <cstring>

#include "platform/win32/paths.h"

extern char** environ;

namespace launcher {

std::optional<pid_t> StartProgram(const std::string& program, const std::vector<std::string>& args,
                                  std::string* error) {
    // The pointers borrow from program and args, so neither may change before posix_spawn returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports a failed exec as its result.
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        if (error) *error = program + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return pid;
}

std::vector<std::string> DdeStartArguments(const std::u16string& command) {
    std::string text;
    win32::Utf8FromUtf16(command, text);
    return {"/dde", text};
}

}  // namespace launcher
