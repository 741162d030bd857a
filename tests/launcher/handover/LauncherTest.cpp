// The hand-over of queued files, with the applications and the clock
// played by a host that logs what reaches it: which application gets each
// file, by request or by a start, and when.
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/handover/Launcher.h"
#include "launcher/queue/RequestQueue.h"
#include "launcher/server/Resources.h"
#include "launcher/start/StartProgram.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

using launcher::LayerVerdicts;

// The log and the expected lines are UTF-8, while services and commands are UTF-16.
std::string Narrow(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Logged times are relative to the host's start, so the first scenario's t=0 is a reading of
// 10000.
constexpr ULONGLONG kClockStart = 10000;

// The window layer's clock, moved only by sleeps: the waits take no time.
class TestClock {
public:
    // Both hooks hold this object, so it must stay in place for as long as anything sleeps or
    // reads the time.
    TestClock() {
        win32::testing::SetTickCountSource([this] { return now_.load(); });
        win32::testing::SetSleepHook([this](DWORD ms) {
            now_ += ms;
            return true;
        });
    }
    ~TestClock() {
        // The hooks are taken out before now_ goes, since they would otherwise reach into a dead
        // object.
        win32::testing::SetSleepHook(nullptr);
        win32::testing::SetTickCountSource(nullptr);
    }

private:
    // Atomic because the queue's callbacks move it through ::Sleep while another thread may read
    // it.
    std::atomic<ULONGLONG> now_{kClockStart};
};

// Applications are plain data here: files says which exist, running which are up, and sending or
// starting only adds a log line. The log alone is behind mutex_. The other members have no lock,
// so a test fills them before the queue starts and reads status after it has stopped.
class FakeHost : public launcher::Host {
public:
    std::string dir;  // replaced by "D" in the log
    std::set<std::string> files;
    std::optional<std::string> install;
    std::set<std::u16string> running;
    // A file with no entry makes Analyze return false, which is how a scenario plays an unreadable
    // file.
    std::map<std::string, LayerVerdicts> verdicts;  // by file name
    std::set<std::string> refusedFiles;             // the application refuses these
    std::vector<std::string> status;

    std::vector<std::string> Log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    std::string ProgramFolder() override { return "/apps/"; }
    std::optional<std::string> InstallFolder() override { return install; }
    bool IsFile(const std::string& path) override { return files.count(path) != 0; }
    // Start does not add to running. A later file that is still sent to a started application
    // therefore shows that the launcher kept its choice and did not look again.
    bool Running(const std::u16string& service) override { return running.count(service) != 0; }
    bool SendOpen(const std::u16string& service, const std::u16string& command, std::string* error) override {
        // Logged before the refusal is decided, so a refused request still appears as a send in
        // the expected logs.
        Add("send " + Narrow(service) + " " + Short(Narrow(command)));
        for (const std::string& f : refusedFiles)
            if (Narrow(command).find(f) != std::string::npos) {
                *error = "the request was refused";
                return false;
            }
        return true;
    }
    std::optional<pid_t> Start(const std::string& program, const std::vector<std::string>& args,
                               std::string*) override {
        std::string line = "start " + program;
        for (const std::string& a : args) line += " | " + Short(a);
        Add(line);
        // A made-up process id; it comes back in the "wait for 4242" lines and shows that the
        // launcher waits for the process it started.
        return 4242;
    }
    void WaitForInputIdle(pid_t pid, const std::u16string& service, DWORD ms) override {
        // The limit is logged but not used up: the clock moves 300 ms, so the sleep that follows a
        // start at t=0 is logged at t=300.
        Add("wait for " + std::to_string(pid) + " " + Narrow(service) + " at most " + std::to_string(ms));
        ::Sleep(300);  // the application takes requests after 300 ms
    }
    void Sleep(DWORD ms) override {
        // Logged before the clock moves, so the line carries the time at which the sleep began.
        Add("sleep " + std::to_string(ms));
        ::Sleep(ms);
    }
    bool Analyze(const std::string& path, LayerVerdicts& v) override {
        Add("analyze " + Short(path));
        // The key is what follows the last slash. With no slash, rfind gives npos, and npos + 1 is
        // 0, so the whole path is the key.
        const auto it = verdicts.find(path.substr(path.rfind('/') + 1));
        if (it == verdicts.end()) return false;
        v = it->second;
        return true;
    }
    void ShowLayer(const std::u16string& text) override {
        // The prefix tells this text from the progress lines, which go into the same list.
        status.push_back("layer: " + Narrow(text));
    }
    void ShowProgress(const std::u16string& text) override { status.push_back(Narrow(text)); }

private:
    std::string Short(std::string s) const {
        // Makes the log independent of the temporary folder: with dir "/tmp/h", "/tmp/h/a.lyr"
        // becomes "D/a.lyr". Every occurrence is replaced. dir must be set before the first call,
        // since an empty string is found at 0 again and again and the loop would not end.
        for (std::size_t at; (at = s.find(dir)) != std::string::npos;) s.replace(at, dir.size(), "D");
        return s;
    }
    void Add(const std::string& what) {
        std::lock_guard lock(mutex_);
        log_.push_back("t=" + std::to_string(GetTickCount64() - start_) + " " + what);
    }
    // Read at construction, so a TestClock must already be in place; the fixture's clock_ is, as
    // the fixture exists before a test body creates its host. The clock runs on from one scenario
    // to the next, and this makes each log begin at t=0 all the same.
    const ULONGLONG start_ = GetTickCount64();
    std::mutex mutex_;
    std::vector<std::string> log_;
};

// Filled by position in the tables below. A new field belongs at the end with a default, or the
// existing rows would shift.
struct Scenario {
    const char* name;
    bool map = true, globe = true;  // installed beside the launcher
    std::set<std::u16string> running;
    std::vector<std::string> files;
    std::map<std::string, LayerVerdicts> verdicts;
    std::vector<std::string> log;
    // What the queue's last callback is expected to report: true once any file has failed, even if
    // later ones went through.
    bool failed = false;
    std::set<std::string> refused = {};
    std::optional<std::string> install = std::nullopt;
};

// The order is usesGlobe, mapCompatible. A globe-only layer is marked by the second flag being
// false, whatever the first says.
const LayerVerdicts kGlobeOnly{false, false};
const LayerVerdicts kUsesGlobe{true, true};
const LayerVerdicts kPlain{false, true};

class Handover : public ::testing::Test {
protected:
    // Runs the files through one queue; the log.
    std::vector<std::string> Run(const Scenario& s, FakeHost& host, launcher::RequestQueue& queue, bool& failed) {
        // Set before anything can log, because Short searches for it.
        host.dir = dir_.Path();
        if (s.map) host.files.insert("/apps/Dorvane.exe");
        if (s.globe) host.files.insert("/apps/Orbisk.exe");
        // The launcher looks in bin under the install folder, so "/opt/vosk" gives
        // "/opt/vosk/bin/Dorvane.exe".
        if (s.install) host.files.insert(*s.install + "/bin/Dorvane.exe");
        host.install = s.install;
        host.running = s.running;
        host.verdicts = s.verdicts;
        host.refusedFiles = s.refused;
        // Holds back the first request until all are queued. The future is shared because every
        // request waits on it; once released, the later waits return at once.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        launcher::Launcher handover(host, launcher::ProgramModule());
        std::promise<bool> finished;
        // Three callbacks: one handles a request, one pauses after it, one takes the final result.
        // The pause also follows the last file and a failed one, so every expected log ends with a
        // 500 ms sleep.
        queue.Start({[&](const std::u16string& c) {
                         released.wait();
                         return handover.ProcessOpenRequest(c);
                     },
                     [&] { host.Sleep(500); },
                     [&](bool anyFailed) { finished.set_value(anyFailed); }});
        for (const std::string& f : s.files) {
            // The file has to exist on disk, for ProcessOpenRequest rejects a missing one. Its
            // content does not matter, since the host's Analyze answers from the table.
            std::ofstream(dir_.File(f)) << "x";
            EXPECT_TRUE(queue.Post(win32::Utf16FromUtf8("Open(\"" + dir_.File(f) + "\")")));
        }
        release.set_value();  // every file is queued before the first is handed over
        auto done = finished.get_future();
        // Ten real seconds, as the test clock does not move this wait; it only bounds a queue that
        // hangs.
        EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << s.name;
        failed = done.get();
        // The queue belongs to the caller and outlives this function, while its callbacks refer to
        // locals here. It is stopped before they go, and before the log is read.
        queue.Stop();
        return host.Log();
    }
    testsupport::TempDir dir_{"handover"};
    TestClock clock_;
};

TEST_F(Handover, FilesReachTheChosenApplication) {
    // Times add up as follows. A started globe application takes requests at 300 ms, the launcher
    // sleeps 7000 ms until 7300, and the pause of 500 ms ends at 7800, when the next file is sent.
    // For the map application the sleep is 2000 ms, so the pause begins at 2300. A file that is
    // sent to a running application costs only the pause.
    const Scenario scenarios[] = {
        {"three files, the map running: in order, 500 ms apart, one analysis",
         true, true, {u"Dorvane"}, {"a.lyr", "b.lyr", "c.lyr"}, {{"a.lyr", kPlain}},
         {"t=0 analyze D/a.lyr", "t=0 send Dorvane Open(\"D/a.lyr\")", "t=0 sleep 500",
          "t=500 send Dorvane Open(\"D/b.lyr\")", "t=500 sleep 500", "t=1000 send Dorvane Open(\"D/c.lyr\")",
          "t=1000 sleep 500"}},
        {"only the globe running: to the globe", true, true, {u"Orbisk"}, {"a.lyr"}, {{"a.lyr", kPlain}},
         {"t=0 analyze D/a.lyr", "t=0 send Orbisk Open(\"D/a.lyr\")", "t=0 sleep 500"}},
        {"neither running: the map started, then 2000 ms", true, true, {}, {"a.lyr"}, {{"a.lyr", kPlain}},
         {"t=0 analyze D/a.lyr", "t=0 start /apps/Dorvane.exe | /dde | Open(\"D/a.lyr\")",
          "t=0 wait for 4242 Dorvane at most 120000", "t=300 sleep 2000", "t=2300 sleep 500"}},
        {"neither running, a globe property: the globe started, then 7000 ms", true, true, {}, {"a.lyr"},
         {{"a.lyr", kUsesGlobe}},
         {"t=0 analyze D/a.lyr", "t=0 start /apps/Orbisk.exe | /dde | Open(\"D/a.lyr\")",
          "t=0 wait for 4242 Orbisk at most 120000", "t=300 sleep 7000", "t=7300 sleep 500"}},
        {"a globe-only layer class, only the map running: the globe", true, true, {u"Dorvane"}, {"a.lyr"},
         {{"a.lyr", kGlobeOnly}},
         {"t=0 analyze D/a.lyr", "t=0 start /apps/Orbisk.exe | /dde | Open(\"D/a.lyr\")",
          "t=0 wait for 4242 Orbisk at most 120000", "t=300 sleep 7000", "t=7300 sleep 500"}},
        {"a globe property, both running: the globe", true, true, {u"Dorvane", u"Orbisk"}, {"a.lyr"},
         {{"a.lyr", kUsesGlobe}},
         {"t=0 analyze D/a.lyr", "t=0 send Orbisk Open(\"D/a.lyr\")", "t=0 sleep 500"}},
        {"a globe property, only the map running: the map", true, true, {u"Dorvane"}, {"a.lyr"},
         {{"a.lyr", kUsesGlobe}},
         {"t=0 analyze D/a.lyr", "t=0 send Dorvane Open(\"D/a.lyr\")", "t=0 sleep 500"}},
        {"an unreadable file counts as plain", true, true, {}, {"a.lyr"}, {},
         {"t=0 analyze D/a.lyr", "t=0 start /apps/Dorvane.exe | /dde | Open(\"D/a.lyr\")",
          "t=0 wait for 4242 Dorvane at most 120000", "t=300 sleep 2000", "t=2300 sleep 500"}},
        {"no globe application: no analysis, everything to the map", true, false, {u"Orbisk", u"Dorvane"},
         {"a.lyr", "b.lyr"}, {{"a.lyr", kGlobeOnly}},
         {"t=0 send Dorvane Open(\"D/a.lyr\")", "t=0 sleep 500", "t=500 send Dorvane Open(\"D/b.lyr\")",
          "t=500 sleep 500"}},
        {"the second file to the first one's application, no new analysis", true, true, {}, {"a.lyr", "b.lyr"},
         {{"a.lyr", kUsesGlobe}, {"b.lyr", kPlain}},
         {"t=0 analyze D/a.lyr", "t=0 start /apps/Orbisk.exe | /dde | Open(\"D/a.lyr\")",
          "t=0 wait for 4242 Orbisk at most 120000", "t=300 sleep 7000", "t=7300 sleep 500",
          "t=7800 send Orbisk Open(\"D/b.lyr\")", "t=7800 sleep 500"}},
        {"the map application from the install folder", false, false, {}, {"a.lyr"}, {},
         {"t=0 start /opt/vosk/bin/Dorvane.exe | /dde | Open(\"D/a.lyr\")",
          "t=0 wait for 4242 Dorvane at most 120000", "t=300 sleep 2000", "t=2300 sleep 500"},
         false, {}, "/opt/vosk"},
        {"no map application: every file fails, nothing is sent", false, true, {u"Dorvane"}, {"a.lyr", "b.lyr"}, {},
         {"t=0 sleep 500", "t=500 sleep 500"}, true},
        {"a refused file is reported and the queue goes on", true, false, {u"Dorvane"}, {"a.lyr", "b.lyr", "c.lyr"},
         {}, {"t=0 send Dorvane Open(\"D/a.lyr\")", "t=0 sleep 500", "t=500 send Dorvane Open(\"D/b.lyr\")",
              "t=500 sleep 500", "t=1000 send Dorvane Open(\"D/c.lyr\")", "t=1000 sleep 500"},
         true, {"b.lyr"}},
    };
    for (const Scenario& s : scenarios) {
        // A fresh host and queue for each row, so no choice of application carries over.
        FakeHost host;
        launcher::RequestQueue queue;
        bool failed = false;
        EXPECT_EQ(Run(s, host, queue, failed), s.log) << s.name;
        EXPECT_EQ(failed, s.failed) << s.name;
    }
}

TEST_F(Handover, OneWorkerServesFilesQueuedWhileItRuns) {
    FakeHost host;
    launcher::RequestQueue queue;
    // Starts as true, so the check below also proves that Run set it.
    bool failed = true;
    Run({"three", true, false, {u"Dorvane"}, {"a.lyr", "b.lyr", "c.lyr"}, {}, {}}, host, queue, failed);
    EXPECT_FALSE(failed);
    // All three files were queued before the first was handled, so a second worker would mean one
    // was started per file.
    EXPECT_EQ(queue.WorkersStarted(), 1);
}

TEST_F(Handover, StatusLinesOfAStart) {
    FakeHost host;
    launcher::RequestQueue queue;
    bool failed = true;
    // No verdict is given for the file, so its analysis fails and it counts as plain: the map
    // application is the one opened. The layer line shows the file name without its folder.
    Run({"start", true, true, {}, {"roads.lyr"}, {}, {}}, host, queue, failed);
    EXPECT_EQ(host.status, (std::vector<std::string>{"layer: Launching roads.lyr.", "Looking for running applications...",
                                                     "Opening layer file...", "Analyzing layer file...",
                                                     "Opening Dorvane..."}));
}

TEST_F(Handover, RequestsThatAreNotOpenCommandsFailWithTheirCause) {
    FakeHost host;
    // Only the map application exists and it is running, so a request that got through would show
    // up as a send.
    host.files = {"/apps/Dorvane.exe"};
    host.running = {u"Dorvane"};
    launcher::Launcher handover(host, launcher::ProgramModule());
    std::ofstream(dir_.File("roads.lyr")) << "x";
    const std::string roads = dir_.File("roads.lyr");
    // The file itself exists, so the first and third commands fail on their form alone. In the
    // first, everything between the opening Open(" and the closing ") is taken as the name, and
    // that text holds quotes.
    struct Case {
        std::string command, error;
    } cases[] = {
        {"Open(\"" + roads + "\")][X(\"" + roads + "\")", "a double quote in the file name"},
        {"Open(\"" + dir_.File("gone.lyr") + "\")", dir_.File("gone.lyr") + ": No such file"},
        {"Execute(\"" + roads + "\")", "not an Open(\"<file>\") command"},
    };
    for (const Case& c : cases) {
        // Called directly, without a queue, so Error can be read after each request.
        EXPECT_FALSE(handover.ProcessOpenRequest(win32::Utf16FromUtf8(c.command))) << c.command;
        EXPECT_EQ(handover.Error(), c.error);
    }
    EXPECT_TRUE(host.Log().empty());
    // A request that fails must not settle the application for the files after it.
    EXPECT_TRUE(handover.ChosenApplication().empty());
}

}  // namespace

namespace {

// The program's own host waits on the window layer's clock: an
// application that never takes requests costs the whole 120 s of that
// clock and no real time; one that ended ends the wait at once.
TEST(SystemHost, TheInputIdleWaitRunsOnTheTestClock) {
    // An empty runtime folder keeps the applications of the user's own session out of the test;
    // this host looks there for running ones.
    testsupport::TempDir dir("system-host");
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    TestClock clock;
    launcher::SystemHost host(nullptr);
    // Sleeps 30 real seconds, longer than the 10 allowed below, so the process is still alive
    // throughout the wait and its end cannot cut the wait short.
    const std::optional<pid_t> sleeper = launcher::StartProgram("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    const auto real = std::chrono::steady_clock::now();
    // Two clocks are compared: GetTickCount64 follows the TestClock and must show the full wait,
    // while steady_clock is real and must show almost none.
    ULONGLONG start = GetTickCount64();
    host.WaitForInputIdle(*sleeper, u"Dorvane", launcher::kInputIdleWaitMs);
    EXPECT_GE(GetTickCount64() - start, launcher::kInputIdleWaitMs);
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(10));
    ::kill(*sleeper, SIGKILL);
    ::waitpid(*sleeper, nullptr, 0);

    const std::optional<pid_t> quick = launcher::StartProgram("/bin/true", {});
    ASSERT_TRUE(quick);
    siginfo_t info{};
    // Waits until the child has ended, or the host might still see it running. WNOWAIT leaves it
    // as a zombie, so its pid stays valid for the host to examine.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(*quick), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
    start = GetTickCount64();
    host.WaitForInputIdle(*quick, u"Dorvane", launcher::kInputIdleWaitMs);
    // The exact time is left open; it must only be less than the full wait.
    EXPECT_LT(GetTickCount64() - start, launcher::kInputIdleWaitMs);
    EXPECT_FALSE(host.Running(u"Dorvane"));
    ::unsetenv("XDG_RUNTIME_DIR");
}

// The install folder is the desktop family's, from the registry, in host
// form; without it there is none.
TEST(SystemHost, InstallFolderFromTheRegistry) {
    testsupport::ScratchRegistry registry;
    launcher::SystemHost host(nullptr);
    // Checked before the key is written, so the value found later can only come from this test.
    EXPECT_EQ(host.InstallFolder(), std::nullopt);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Q4\\CoreRuntime", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::u16string dir = u"C:\\Vosk\\Desktop\\";
    // The size is in bytes and includes the closing null, as REG_SZ wants: 16 characters and the
    // null at 2 bytes each make 34.
    ASSERT_EQ(RegSetValueExW(k, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                             static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // The drive letter and the trailing backslash are gone, and the separators are those of the
    // host.
    EXPECT_EQ(host.InstallFolder(), std::optional<std::string>("/Vosk/Desktop"));
}

}  // namespace
