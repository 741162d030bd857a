// The launcher's request path against a plain Unix-socket round trip, in
// one process: a request over the launcher's socket (peer check, frame,
// the DDE conversation with the status window on its own thread, the
// command parsed and queued) until its acknowledgement, against a socket
// server that reads the same frame bytes and answers the same two bytes
// (bound: 3x the median). Then 1,000 queued files handed by one worker to
// a stand-in map application with the waits at 0 (files per second). Each
// side's count and order of what it took must be right before a figure is
// printed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Median.h"
#include "launcher/handover/Launcher.h"
#include "launcher/queue/RequestQueue.h"
#include "launcher/request/OpenCommand.h"
#include "launcher/server/DdeClient.h"
#include "launcher/server/Resources.h"
#include "launcher/server/StatusWindow.h"
#include "launcher/socket/RequestSocket.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/paths.h"

namespace {

using namespace std::chrono_literals;

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

int Fail(const char* what) {
    std::fprintf(stderr, "launcher_bench: %s\n", what);
    return 1;
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    return a;
}

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The anchor's server: reads a u32 count of units and the units, answers
// 0x8000; counts the bytes it read.
void PlainServer(int listener, int requests, std::size_t& bytes) {
    for (int i = 0; i < requests; ++i) {
        const int c = ::accept(listener, nullptr, nullptr);
        std::uint8_t head[4];
        if (c < 0 || !ReadAll(c, head, 4)) return;
        const std::uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
        std::vector<std::uint8_t> body(2 * n);
        if (!ReadAll(c, body.data(), body.size())) return;
        bytes += 4 + body.size();
        const std::uint8_t ack[2] = {0x00, 0x80};
        (void)::send(c, ack, 2, MSG_NOSIGNAL);
        ::close(c);
    }
}

bool PlainRequest(const std::string& path, const std::vector<std::uint8_t>& frame) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = Address(path);
    bool ok = s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
              ::send(s, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    std::uint8_t ack[2] = {0, 0};
    ok = ok && ReadAll(s, ack, 2) && ack[0] == 0 && ack[1] == 0x80;
    if (s >= 0) ::close(s);
    return ok;
}

// A host whose applications sit in `folder`, with every wait at 0.
class QuickHost : public launcher::SystemHost {
public:
    explicit QuickHost(std::string folder) : SystemHost(nullptr), folder_(std::move(folder)) {}
    std::string ProgramFolder() override { return folder_; }
    void Sleep(DWORD) override {}
    void ShowLayer(const std::u16string&) override {}
    void ShowProgress(const std::u16string&) override {}

private:
    std::string folder_;
};

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("launcher-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    const std::string roads = (dir / "roads.lyr").string();
    std::ofstream(roads) << "x";
    const std::u16string command = win32::Utf16FromUtf8("Open(\"" + roads + "\")");
    const int kRounds = 5, kRequests = 400;
    int code = 0;

    // Request -> acknowledgement: the launcher's status window on a UI
    // thread, its socket served on another.
    {
        const std::string path = (dir / "run/startwell").string();
        std::atomic<int> taken{0};
        std::atomic<bool> wrong{false};
        std::promise<HWND> made;
        std::thread uiThread([&] {
            const HINSTANCE own = launcher::ProgramModule();
            launcher::StatusWindow window(own, own,
                                          {[&](const std::u16string& c) {
                                               if (c != command) wrong = true;
                                               ++taken;
                                               return true;
                                           },
                                           nullptr, nullptr});
            made.set_value(window.Create() ? window.Handle() : nullptr);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        });
        const HWND status = made.get_future().get();
        launcher::RequestServer server;
        std::string why;
        if (!status || !server.Listen(path, &why)) return Fail("no launcher to measure");
        std::atomic<bool> stop{false};
        std::thread socketThread([&] {
            launcher::LauncherConversation conversation(5000);
            while (!stop) server.ServeOne(50ms, [&](const std::u16string& c) { return conversation.Execute(c); });
        });

        const std::string plainPath = (dir / "run/plain").string();
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un pa = Address(plainPath);
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&pa), sizeof pa) != 0 ||
            ::listen(listener, 16) != 0)
            return Fail("no plain socket");
        const std::vector<std::uint8_t> frame = launcher::EncodeRequestFrame(command);

        std::vector<double> ours, plain;
        bool ok = true;
        for (int round = 0; round < kRounds && ok; ++round) {
            auto t = std::chrono::steady_clock::now();
            for (int i = 0; i < kRequests && ok; ++i) ok = launcher::PostRequest(path, command, 10s, &why);
            ours.push_back(Seconds(t) / kRequests);
            std::size_t bytes = 0;
            std::thread plainThread(PlainServer, listener, kRequests, std::ref(bytes));
            t = std::chrono::steady_clock::now();
            for (int i = 0; i < kRequests && ok; ++i) ok = PlainRequest(plainPath, frame);
            plain.push_back(Seconds(t) / kRequests);
            plainThread.join();
            ok = ok && bytes == frame.size() * kRequests;
        }
        stop = true;
        socketThread.join();
        // The exit request ends the UI thread's loop.
        SendMessageW(status, launcher::Messages().requestExit, 0, 0);
        uiThread.join();
        ::close(listener);
        if (!ok || wrong || taken != kRounds * kRequests) {
            code = Fail("a request was lost or changed");
        } else {
            const double a = quillon_bench::Median(ours), b = quillon_bench::Median(plain);
            std::printf("request -> acknowledgement: %.1f us, plain socket round trip %.1f us, ratio %.2fx (bound 3x)%s\n",
                        a * 1e6, b * 1e6, a / b, a / b <= 3 ? "" : "  OVER");
            if (a / b > 3) code = 1;
        }
    }

    // 1,000 queued files to a stand-in map application, the waits at 0.
    {
        const int kFiles = 1000;
        std::ofstream(dir / "Dorvane.exe") << "";
        std::vector<std::u16string> commands;
        for (int i = 0; i < kFiles; ++i) {
            const std::string f = (dir / ("f" + std::to_string(i) + ".lyr")).string();
            std::ofstream(f) << "x";
            commands.push_back(win32::Utf16FromUtf8("Open(\"" + f + "\")"));
        }
        launcher::RequestServer app;
        std::string why;
        if (!app.Listen((dir / "run/Dorvane").string(), &why)) return Fail("no stand-in application");
        std::vector<std::u16string> received;
        std::atomic<bool> stop{false};
        std::thread appThread([&] {
            while (!stop)
                app.ServeOne(50ms, [&](const std::u16string& c) {
                    received.push_back(c);
                    return true;
                });
        });
        QuickHost host(dir.string() + "/");
        launcher::Launcher handover(host, launcher::ProgramModule());
        launcher::RequestQueue queue;
        std::promise<bool> finished;
        std::atomic<bool> once{false};
        queue.Start({[&](const std::u16string& c) { return handover.ProcessOpenRequest(c); }, [] {},
                     [&](bool) {
                         if (!once.exchange(true)) finished.set_value(true);
                     }});
        const auto t = std::chrono::steady_clock::now();
        for (const std::u16string& c : commands) queue.Post(c);
        finished.get_future().wait();
        // Whatever a late worker still runs is done before the count.
        while (!queue.Idle()) std::this_thread::sleep_for(1ms);
        const bool failed = queue.AnyFailed();
        const double s = Seconds(t);
        queue.Stop();
        stop = true;
        appThread.join();
        if (failed || received != commands) {
            code = Fail("the application did not get every file in order");
        } else {
            std::printf("hand-over: %d files in %.3f s, %.0f files per second\n", kFiles, s, kFiles / s);
        }
    }
    std::filesystem::remove_all(dir);
    return code;
}
