// One conversation with the launcher's DDE server in this process, from
// the calling thread: initiate ("Startwell", "system"), execute the
// command, terminate. Requests that reach the launcher through its socket,
// and the files of its own command line, go this way.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace launcher {

// True when the server acknowledged the command with 0x8000; otherwise
// false with *error (optional) saying why. Waits at most waitMs of real
// time for each answer.
bool ExecuteInLauncher(const std::u16string& command, DWORD waitMs, std::string* error = nullptr);

}  // namespace launcher
