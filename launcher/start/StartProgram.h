// Starting an application by argument vector: the program is executed
// directly (never through a shell), so no argument can change what runs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace launcher {

// Starts program (a path) with argv[0] = program and then args. The child's
// process id, or nothing with *error naming the program and the cause (also
// when it cannot be executed).
std::optional<pid_t> StartProgram(const std::string& program, const std::vector<std::string>& args,
                                  std::string* error = nullptr);

// The arguments of an application started for a command: "/dde" and the
// command, two arguments.
std::vector<std::string> DdeStartArguments(const std::u16string& command);

}  // namespace launcher
