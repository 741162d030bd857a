// The launcher's local socket: other processes of the same user hand it
// open commands ($XDG_RUNTIME_DIR/startwell, mode 0600). A client sends one
// request frame (launcher/request/OpenCommand.h) and reads the one-unit
// answer; a peer of another user is refused before anything is read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace launcher {

// "$XDG_RUNTIME_DIR/startwell"; nothing (with *error) when the variable is
// not set or not absolute.
std::optional<std::string> DefaultSocketPath(std::string* error = nullptr);

// "$XDG_RUNTIME_DIR/<service>", or nothing when the folder is not set.
std::optional<std::string> ApplicationSocketPath(const std::u16string& service);

// Whether a process listens at the socket of `service`: it accepts a
// connection (which sends nothing).
bool ServiceListens(const std::u16string& service);

class RequestServer {
public:
    // Peers must run as `uid` (the launcher's own user by default).
    explicit RequestServer(uid_t uid);
    RequestServer();
    ~RequestServer();
    RequestServer(const RequestServer&) = delete;
    RequestServer& operator=(const RequestServer&) = delete;

    // Binds and listens at path, owner-only. A socket file that no launcher
    // answers is replaced; a live one, or any other file, is an error.
    bool Listen(const std::string& path, std::string* error = nullptr);
    int Descriptor() const { return fd_; }

    // Serves one client when one connects within `wait`: a peer of another
    // user is dropped; otherwise its command goes to `take`, whose answer
    // (taken or refused) goes back. False when no client came (also one that
    // sent nothing: a probe), or the client was refused (*error says why).
    bool ServeOne(std::chrono::milliseconds wait, const std::function<bool(const std::u16string&)>& take,
                  std::string* error = nullptr);

private:
    uid_t uid_;
    int fd_ = -1;
    std::string path_;
};

// Sends a command to the launcher at path and waits (at most `wait`) for its
// answer: true when it was taken. *error says why not.
bool PostRequest(const std::string& path, const std::u16string& command, std::chrono::milliseconds wait,
                 std::string* error = nullptr);

}  // namespace launcher
