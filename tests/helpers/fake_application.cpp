// A test's stand-in for the map or the globe application: named by its
// program file ("Dorvane.exe" serves "Dorvane"), it records its arguments
// and every request it takes to the file FAKE_APP_LOG, listening at
// "$XDG_RUNTIME_DIR/<name>": a u32 count of UTF-16 units (little-endian),
// the units, answered by the u16 0x8000. It ends after FAKE_APP_IDLE_MS
// (default 5000) without a request.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// UTF-16 units to UTF-8 (pairs joined; a lone surrogate as U+FFFD).
std::string Utf8(const std::vector<std::uint16_t>& u) {
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        std::uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool ReadAll(int fd, void* to, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(to);
    while (n) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

void Record(const char* log, const std::string& line) {
    if (std::FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* log = std::getenv("FAKE_APP_LOG");
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (!log || !run) return 2;
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    const int idleMs = std::getenv("FAKE_APP_IDLE_MS") ? std::atoi(std::getenv("FAKE_APP_IDLE_MS")) : 5000;

    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = std::string(run) + "/" + name;
    // Listening under a name of its own first, so that the public name,
    // once it appears, always accepts.
    const std::string fresh = path + "." + std::to_string(::getpid()) + ".new";
    if (s < 0 || fresh.size() >= sizeof a.sun_path) return 2;
    std::memcpy(a.sun_path, fresh.data(), fresh.size());
    ::unlink(fresh.c_str());
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0 ||
        ::rename(fresh.c_str(), path.c_str()) != 0)
        return 2;
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " | " : "") + argv[i];
    Record(log, name + " started" + (args.empty() ? "" : ": " + args));
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, idleMs) <= 0) break;
        const int c = ::accept(s, nullptr, nullptr);
        if (c < 0) continue;
        std::uint8_t head[4];
        if (ReadAll(c, head, 4)) {
            const std::uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
            std::vector<std::uint8_t> bytes(2 * static_cast<std::size_t>(n < 65536 ? n : 0));
            if (n < 65536 && ReadAll(c, bytes.data(), bytes.size())) {
                std::vector<std::uint16_t> units(n);
                for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
                Record(log, name + " open: " + Utf8(units));
                const std::uint8_t ack[2] = {0x00, 0x80};
                (void)::send(c, ack, 2, MSG_NOSIGNAL);
            }
        }
        ::close(c);
    }
    ::close(s);
    ::unlink(path.c_str());
    return 0;
}
