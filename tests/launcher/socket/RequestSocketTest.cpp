/*
 * Drives launcher::RequestServer and launcher::PostRequest against each other over real Unix
 * sockets in a temporary folder. A server calls Listen on a path and then ServeOne, which takes
 * one client, hands its command to a callback and sends the callback's verdict back, and
 * PostRequest returns that verdict. ServeWhile runs the server half on a thread and the client
 * half on the calling thread. Where a test needs a peer that PostRequest does not imitate, such as
 * one that writes late or sends too much, it opens the socket by hand.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/request/OpenCommand.h"
#include "launcher/socket/RequestSocket.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Outcome of one ServeOne call; `taken` stays empty when the callback was not reached.
struct Served {
    bool ok = false;
    std::string error;
    std::vector<std::u16string> taken;
};

// Serves one client on a thread while `client` runs.
template <class Client>
Served ServeWhile(launcher::RequestServer& server, bool answer, Client client) {
    Served s;
    // The thread alone writes `s` until the join, so `client` must not look at it; the caller gets
    // it complete.
    std::thread t([&] {
        s.ok = server.ServeOne(10s, [&](const std::u16string& c) {
            s.taken.push_back(c);
            return answer;
        }, &s.error);
    });
    client();
    t.join();
    return s;
}

TEST(RequestSocket, RoundTripOwnerOnly) {
    testsupport::TempDir dir("startwell-socket");
    const std::string path = dir.File("startwell");
    launcher::RequestServer server;
    std::string error;
    ASSERT_TRUE(server.Listen(path, &error)) << error;
    struct stat st {};
    // lstat does not follow a symbolic link, so the mode checked is that of the entry at the path
    // itself.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    bool posted = false;
    Served s = ServeWhile(server, true, [&] { posted = launcher::PostRequest(path, u"Open(\"/x/roads.lyr\")", 10s, &error); });
    EXPECT_TRUE(posted) << error;
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.taken, std::vector<std::u16string>{u"Open(\"/x/roads.lyr\")"});

    // The callback's false travels back over the socket: the client sees a refusal although the
    // request was delivered.
    s = ServeWhile(server, false, [&] { posted = launcher::PostRequest(path, u"Open(\"/x/a.txt\")", 10s, &error); });
    EXPECT_FALSE(posted);
    EXPECT_EQ(error, "the launcher refused the request");

    // A peer that connects and closes only looked whether a launcher listens.
    s = ServeWhile(server, true, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The terminating zero is not copied; it comes from `a{}`, which clears the whole address.
        std::memcpy(a.sun_path, path.data(), path.size());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    });
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "no request");
    EXPECT_TRUE(s.taken.empty());
}

// Nothing of a refused peer's request reaches the launcher.
TEST(RequestSocket, RefusesAnotherUserAndOversizedRequests) {
    testsupport::TempDir dir("startwell-socket");
    const std::string path = dir.File("startwell");
    {
        // The server is told to expect the user id one above the test's own, which makes this very
        // process the foreign user without needing root.
        launcher::RequestServer server(::geteuid() + 1);
        ASSERT_TRUE(server.Listen(path));
        bool posted = true;
        std::string error;
        const Served s = ServeWhile(server, true, [&] { posted = launcher::PostRequest(path, u"Open(\"/r.lyr\")", 10s, &error); });
        EXPECT_FALSE(s.ok);
        EXPECT_NE(s.error.find("refused"), std::string::npos) << s.error;
        EXPECT_TRUE(s.taken.empty());
        EXPECT_FALSE(posted);
    }
    launcher::RequestServer server;
    ASSERT_TRUE(server.Listen(path));
    // A 5,000-character command, written past the client's own check.
    const Served s = ServeWhile(server, true, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // 7 characters before the filler, 4990 of filler and 6 after it make 5003 in all.
        const std::vector<std::uint8_t> frame =
            launcher::EncodeRequestFrame(u"Open(\"/" + std::u16string(4990, u'a') + u".lyr\")");
        (void)!::write(fd, frame.data(), frame.size());
        char b;
        // End of file gives 0 and a reset connection gives -1; both mean that no answer byte was
        // sent.
        EXPECT_LE(::read(fd, &b, 1), 0);  // closed without an answer
        ::close(fd);
    });
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.taken.empty());
    EXPECT_NE(s.error.find("at most"), std::string::npos) << s.error;
    std::string error;
    // No ServeOne runs during this call, so the failure has to come from the client side.
    EXPECT_FALSE(launcher::PostRequest(path, std::u16string(5000, u'a'), 1s, &error));
}

// A client that connects near the end of the server's wait and is slow to
// write still has its request served.
TEST(RequestSocket, ALateSlowRequestIsServed) {
    testsupport::TempDir dir("startwell-socket");
    const std::string path = dir.File("startwell");
    launcher::RequestServer server;
    ASSERT_TRUE(server.Listen(path));
    std::vector<std::u16string> taken;
    std::string error;
    bool served = false;
    std::thread t([&] {
        // The wait is 200 ms. The client connects at about 150 ms and writes at about 300 ms, so
        // the request is served only if the wait limits the arrival of a client and not the
        // reading of its request.
        served = server.ServeOne(200ms, [&](const std::u16string& c) {
            taken.push_back(c);
            return true;
        }, &error);
    });
    std::this_thread::sleep_for(150ms);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::this_thread::sleep_for(150ms);
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error; without it SIGPIPE would end
    // the whole test process.
    const std::vector<std::uint8_t> frame = launcher::EncodeRequestFrame(u"Open(\"/r.lyr\")");
    (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    unsigned char answer[2] = {};
    // Blocks until the server has answered, so the socket is not closed under a request still
    // being handled.
    EXPECT_EQ(::read(fd, answer, 2), 2);
    ::close(fd);
    t.join();
    EXPECT_TRUE(served) << error;
    EXPECT_EQ(taken, std::vector<std::u16string>{u"Open(\"/r.lyr\")"});
}

// A process of another user cannot even reach the socket.
TEST(RequestSocket, AnotherUsersProcessIsKeptOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to switch users";
    // The folder is opened to 0755 so that its own mode does not stop the other user, which leaves
    // the mode of the socket to do it.
    testsupport::TempDir dir("startwell-socket");
    ::chmod(dir.Path().c_str(), 0755);
    const std::string path = dir.File("startwell");
    launcher::RequestServer server;
    ASSERT_TRUE(server.Listen(path));
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because a process that has given up root may no longer change it.
        // Exit code 3 tells a failed switch from 1, a post that failed, and 0, a post that got
        // through.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(launcher::PostRequest(path, u"Open(\"/r.lyr\")", 2s) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string error;
    // The child has already exited, so a wait of 0 ms is enough to find anything it might have
    // left queued.
    EXPECT_FALSE(server.ServeOne(0ms, [](const std::u16string&) { return true; }, &error));
    EXPECT_EQ(error, "no request");
}

TEST(RequestSocket, ListenReplacesOnlyADeadSocket) {
    testsupport::TempDir dir("startwell-socket");
    const std::string file = dir.File("plain");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Listen sees the file.
    std::ofstream(file) << "keep";
    launcher::RequestServer a;
    std::string error;
    EXPECT_FALSE(a.Listen(file, &error));
    EXPECT_NE(error.find("not a socket"), std::string::npos);
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");

    const std::string path = dir.File("startwell");
    {
        // A dead socket file: bound, never listened on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        // bind creates the file and close does not remove it, which leaves the state a launcher
        // that died would leave.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    launcher::RequestServer b;
    EXPECT_TRUE(b.Listen(path, &error)) << error;
    // `b` is still alive and listening on the path, so this time the socket there must not be
    // replaced.
    launcher::RequestServer c;
    EXPECT_FALSE(c.Listen(path, &error));
    EXPECT_NE(error.find("already listens"), std::string::npos);
}

// A client that connects the moment the name appears is always accepted,
// and the name of the socket while it was made is gone.
TEST(RequestSocket, TheNameAppearsOnlyOnceItAccepts) {
    testsupport::TempDir dir("startwell-socket");
    const std::string path = dir.File("startwell");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // The gap between a name appearing and the socket accepting is short, so one round could miss
    // it.
    for (int round = 0; round < 200; ++round) {
        int connected = -1;
        std::thread client([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // ENOENT means the name is not there yet and the client tries again at once. Any other
            // error ends the loop and fails the round, such as ECONNREFUSED from a name that is
            // visible before the socket listens.
            do connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
            while (connected == ENOENT);
            ::close(fd);
        });
        {
            launcher::RequestServer server;
            std::string error;
            ASSERT_TRUE(server.Listen(path, &error)) << error;
            // Joined inside the block, so the server outlives the attempt. Its destruction must
            // then remove the name, or the next round's client would meet a dead socket instead of
            // ENOENT.
            client.join();
        }
        EXPECT_EQ(connected, 0) << "round " << round << ": " << std::strerror(connected);
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) left.push_back(e.path().string());
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST(RequestSocket, DefaultPathFromTheRuntimeFolder) {
    const char* old = ::getenv("XDG_RUNTIME_DIR");
    // Copied because the setenv calls below may invalidate the pointer from getenv; afterwards
    // `old` only tells whether the variable was set.
    const std::string kept = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(launcher::DefaultSocketPath(), "/run/user/1000/startwell");
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_FALSE(launcher::DefaultSocketPath());
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string error;
    EXPECT_FALSE(launcher::DefaultSocketPath(&error));
    EXPECT_NE(error, "");
    if (old) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

}  // namespace
