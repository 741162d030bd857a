#include "launcher/socket/RequestSocket.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/request/OpenCommand.h"
#include "platform/win32/paths.h"

namespace launcher {
namespace {

constexpr auto kRequestWait = std::chrono::seconds(5);

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

std::string Cause() { return std::strerror(errno); }

bool Address(const std::string& path, sockaddr_un& a, std::string* error) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.sun_path) return Fail(error, path + ": socket path too long");
    std::memcpy(a.sun_path, path.data(), path.size());
    return true;
}

// Waits for fd to be ready for `events` until `deadline`.
bool Ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n, std::chrono::steady_clock::time_point deadline) {
    while (n) {
        if (!Ready(fd, POLLOUT, deadline)) return false;
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Reads until `done` says the bytes suffice; false on end, error or time out.
template <class Done>
bool ReadUntil(int fd, std::vector<std::uint8_t>& bytes, std::chrono::steady_clock::time_point deadline, Done done) {
    std::uint8_t buffer[4096];
    while (!done()) {
        if (!Ready(fd, POLLIN, deadline)) return false;
        const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        if (r == 0) return false;
        bytes.insert(bytes.end(), buffer, buffer + r);
    }
    return true;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> DefaultSocketPath(std::string* error) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') {
        Fail(error, "XDG_RUNTIME_DIR is not set to an absolute folder");
        return std::nullopt;
    }
    return std::string(dir) + "/startwell";
}

std::optional<std::string> ApplicationSocketPath(const std::u16string& service) {
    const std::optional<std::string> own = DefaultSocketPath();
    if (!own) return std::nullopt;
    std::string name;
    win32::Utf8FromUtf16(service, name);
    return own->substr(0, own->rfind('/') + 1) + name;
}

bool ServiceListens(const std::u16string& service) {
    const std::optional<std::string> path = ApplicationSocketPath(service);
    sockaddr_un a{};
    if (!path || !Address(*path, a, nullptr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return up;
}

RequestServer::RequestServer(uid_t uid) : uid_(uid) {}
RequestServer::RequestServer() : uid_(::geteuid()) {}

RequestServer::~RequestServer() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool RequestServer::Listen(const std::string& path, std::string* error) {
    sockaddr_un a, own;
    if (!Address(path, a, error)) return false;
    // Bound and listening under a name of its own first, then linked to the
    // public name: a client never finds the name before it accepts, and a
    // launcher that is still starting is never taken for a dead one.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".new";
    if (!Address(temporary, own, error)) return false;
    Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0) return Fail(error, "socket: " + Cause());
    // Owner-only from the moment the name exists.
    if (::fchmod(s.fd, 0600) != 0) return Fail(error, path + ": " + Cause());
    ::unlink(temporary.c_str());
    const mode_t old = ::umask(0177);
    const int bound = ::bind(s.fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
    ::umask(old);
    if (bound != 0) return Fail(error, temporary + ": " + Cause());
    struct Unlink {
        const std::string& name;
        ~Unlink() { ::unlink(name.c_str()); }
    } dropTemporary{temporary};
    if (::chmod(temporary.c_str(), 0600) != 0 || ::listen(s.fd, 16) != 0) return Fail(error, temporary + ": " + Cause());
    for (int attempt = 0;; ++attempt) {
        if (::link(temporary.c_str(), path.c_str()) == 0) break;
        if (errno != EEXIST || attempt > 0) return Fail(error, path + ": " + Cause());
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (!S_ISSOCK(st.st_mode)) return Fail(error, path + ": exists and is not a socket");
        // A published name always listens; one that refuses is left by a launcher that died.
        Fd probe{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
        if (probe.fd >= 0 && ::connect(probe.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return Fail(error, path + ": a launcher already listens there");
        ::unlink(path.c_str());
    }
    fd_ = s.fd;
    s.fd = -1;
    path_ = path;
    return true;
}

bool RequestServer::ServeOne(std::chrono::milliseconds wait, const std::function<bool(const std::u16string&)>& take,
                             std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (fd_ < 0) return Fail(error, "not listening");
    if (!Ready(fd_, POLLIN, deadline)) return Fail(error, "no request");
    Fd c{::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)};
    if (c.fd < 0) return Fail(error, "accept: " + Cause());
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(c.fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || len != sizeof peer)
        return Fail(error, "the peer's credentials are not known");
    if (peer.uid != uid_) return Fail(error, "a request from user " + std::to_string(peer.uid) + " refused");
    // The request has its own time once accepted, however late in `wait` it came.
    const auto requestDeadline = std::max(deadline, std::chrono::steady_clock::now() + kRequestWait);
    std::vector<std::uint8_t> bytes;
    FrameResult frame;
    const bool complete = ReadUntil(c.fd, bytes, requestDeadline, [&] {
        frame = DecodeRequestFrame(bytes.data(), bytes.size());
        return frame.command || !frame.error.empty();
    });
    if (!frame.error.empty()) return Fail(error, "refused " + frame.error);
    // A peer that only looked whether a launcher listens sends nothing.
    if (bytes.empty()) return Fail(error, "no request");
    if (!complete || !frame.command) return Fail(error, "an incomplete request");
    const bool taken = take(*frame.command);
    const std::uint16_t answer = taken ? kAcknowledged : 0;
    const std::uint8_t out[2] = {static_cast<std::uint8_t>(answer & 0xFF), static_cast<std::uint8_t>(answer >> 8)};
    WriteAll(c.fd, out, 2, requestDeadline);
    return true;
}

bool PostRequest(const std::string& path, const std::u16string& command, std::chrono::milliseconds wait,
                 std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (command.empty() || command.size() > kMaxCommandUnits)
        return Fail(error, "a command of " + std::to_string(command.size()) + " characters");
    sockaddr_un a;
    if (!Address(path, a, error)) return false;
    Fd s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (s.fd < 0) return Fail(error, "socket: " + Cause());
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fail(error, path + ": " + Cause());
    const std::vector<std::uint8_t> frame = EncodeRequestFrame(command);
    if (!WriteAll(s.fd, frame.data(), frame.size(), deadline)) return Fail(error, path + ": the request was not sent");
    std::vector<std::uint8_t> answer;
    if (!ReadUntil(s.fd, answer, deadline, [&] { return answer.size() >= 2; }))
        return Fail(error, path + ": the launcher did not answer");
    if ((answer[0] | answer[1] << 8) != kAcknowledged) return Fail(error, "the launcher refused the request");
    return true;
}

}  // namespace launcher
