// Conversations with the launcher's DDE server in this process, from the
// calling thread: initiate ("Startwell", "system"), one execute per
// command, terminate. Requests that reach the launcher through its socket,
// and the files of its own command line, go this way.
#pragma once

#include <string>

#include "platform/ui/messages.h"

namespace launcher {

// One conversation, held by one thread; initiated at the first command and
// again when the server has gone, terminated at the end.
class LauncherConversation {
public:
    explicit LauncherConversation(DWORD waitMs) : waitMs_(waitMs) {}
    ~LauncherConversation();
    LauncherConversation(const LauncherConversation&) = delete;
    LauncherConversation& operator=(const LauncherConversation&) = delete;

    // True when the server acknowledged the command with 0x8000; otherwise
    // false with *error (optional) saying why. Waits at most waitMs of real
    // time for each answer.
    bool Execute(const std::u16string& command, std::string* error = nullptr);

    struct State;

private:
    bool Initiate();
    void Terminate();

    DWORD waitMs_;
    std::u16string className_;
    HWND client_ = nullptr;
    State* state_ = nullptr;
};

// One command in a conversation of its own.
bool ExecuteInLauncher(const std::u16string& command, DWORD waitMs, std::string* error = nullptr);

}  // namespace launcher
