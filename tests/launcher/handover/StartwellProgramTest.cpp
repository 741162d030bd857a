// The program end to end: startwell and a stand-in application
// (tests/helpers/fake_application, copied as "Dorvane.exe" beside a copy
// of startwell) in a scratch runtime folder. What the application logs is
// what reached it.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/socket/RequestSocket.h"
#include "launcher/start/StartProgram.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The window part and the libraries only it links.
constexpr const char* kWindowLibraries[] = {"libstartwell_window.so", "libui.so", "libgdi.so", "libatl.so",
                                            "libkernfold.so", "libcom.so", "libpng16.so", "libfreetype.so"};

// Each test works in a folder of its own, and the programs learn of it through environment
// variables they inherit. A process is listed in children_ from Spawn until Wait has reaped it, so
// whatever a failed test leaves running is ended in TearDown.
class Startwell : public ::testing::Test {
protected:
    void SetUp() override {
        // bin/ beside a link to the build's platform/ (the programs find
        // their libraries at $ORIGIN/../platform).
        const fs::path build = fs::path(STARTWELL_PATH).parent_path().parent_path();
        fs::create_directory(dir_.File("bin"));
        fs::create_directory_symlink(build / "platform", dir_.File("platform"));
        // Copied, not linked, as the launcher looks for the applications beside itself. The tests
        // set up a situation by adding Orbisk.exe to this folder or removing Dorvane.exe from it.
        fs::copy_file(STARTWELL_PATH, dir_.File("bin/startwell"));
        fs::copy_file(QUILLON_TEST_HELPER_DIR "/fake_application", dir_.File("bin/Dorvane.exe"));
        fs::create_directory(dir_.File("run"));
        // A runtime folder must be accessible to its owner alone, which is mode 0700.
        fs::permissions(dir_.File("run"), fs::perms::owner_all);
        // These are not real layer files. That is enough while there is no globe application,
        // because then nothing is analysed; tests with one copy in roads.lyr.
        for (const char* f : {"a.lyr", "b.lyr", "notes.txt"}) std::ofstream(dir_.File(f)) << "x";
        ::setenv("XDG_RUNTIME_DIR", dir_.File("run").c_str(), 1);
        ::setenv("FAKE_APP_LOG", dir_.File("app.log").c_str(), 1);
        ::setenv("FAKE_APP_IDLE_MS", "1500", 1);
        const char* registry = std::getenv("WIN32_REGISTRY_DIR");
        // Copied at once, since the setenv that follows may invalidate the pointer from getenv.
        oldRegistry_ = registry ? registry : "";
        ::setenv("WIN32_REGISTRY_DIR", dir_.File("registry").c_str(), 1);
    }
    void TearDown() override {
        // Only children not yet reaped are left here. A reaped pid may already belong to another
        // process, so killing it could hit a stranger.
        for (pid_t p : children_) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("FAKE_APP_LOG");
        ::unsetenv("FAKE_APP_IDLE_MS");
        oldRegistry_.empty() ? ::unsetenv("WIN32_REGISTRY_DIR") : ::setenv("WIN32_REGISTRY_DIR", oldRegistry_.c_str(), 1);
    }
    pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
        std::string why;
        // The variables set in SetUp must be in place by now, because the child takes its
        // environment when it starts.
        const auto pid = launcher::StartProgram(program, args, &why);
        EXPECT_TRUE(pid) << why;
        if (pid) children_.push_back(*pid);
        return pid ? *pid : -1;
    }
    // The exit code, or -1 when it did not end within `wait`.
    int Wait(pid_t pid, std::chrono::milliseconds wait = 20s) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // With WNOHANG waitpid returns 0 while the child runs, so the loop looks again every
            // 10 ms until the time is up.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(children_, pid);
                // A signal is reported the way a shell does it: SIGKILL, number 9, gives 137. Exit
                // codes and signals are thus both distinct from the -1 of a timeout.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    int Run(const std::vector<std::string>& args) { return Wait(Spawn(dir_.File("bin/startwell"), args)); }
    void WaitForSocket(const std::string& name) {
        // Up to 500 turns of 10 ms, about 5 seconds. The socket's name is the service's name, and
        // its presence is the sign that the program is up.
        for (int i = 0; i < 500 && !fs::exists(dir_.File("run/" + name)); ++i) std::this_thread::sleep_for(10ms);
        // A failed ASSERT leaves only this helper; the calling test goes on and reports its own
        // failures as well.
        ASSERT_TRUE(fs::exists(dir_.File("run/" + name))) << name;
    }
    pid_t StartMapApplication() {
        const pid_t pid = Spawn(dir_.File("bin/Dorvane.exe"), {});
        // Without this wait the launcher could look before the socket exists and start a second
        // application.
        WaitForSocket("Dorvane");
        return pid;
    }
    std::vector<std::string> AppLog() {
        std::vector<std::string> lines;
        // A log that does not exist yet reads as no lines, so an empty result means that no
        // application has written anything.
        std::ifstream in(dir_.File("app.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The exact command text, both as startwell sends it and as the application logs it.
    std::string Open(const char* name) { return "Open(\"" + dir_.File(name) + "\")"; }
    // startwell run with the loader reporting what it maps (Mapped).
    pid_t SpawnTraced(const std::vector<std::string>& args) {
        ::setenv("LD_DEBUG", "files", 1);
        ::setenv("LD_DEBUG_OUTPUT", dir_.File("loader").c_str(), 1);
        // The loader variables are set around this one start, so programs spawned later by the
        // test do not report.
        const pid_t pid = Spawn(dir_.File("bin/startwell"), args);
        ::unsetenv("LD_DEBUG");
        ::unsetenv("LD_DEBUG_OUTPUT");
        return pid;
    }
    // The shared objects the loader mapped in a run of SpawnTraced, one line
    // per mapping.
    std::vector<std::string> Mapped(pid_t run) {
        std::vector<std::string> lines;
        // The loader appends the process id to the name it was given: process 123 writes to
        // loader.123.
        std::ifstream in(dir_.File("loader." + std::to_string(run)));
        for (std::string line; std::getline(in, line);)
            if (line.find("generating link map") != std::string::npos) lines.push_back(line);
        return lines;
    }
    static int Maps(const std::vector<std::string>& mapped, const char* library) {
        int maps = 0;
        // Adds 1 for each line holding the name. The match is on part of the line, so a version
        // suffix after ".so" does not matter.
        for (const std::string& line : mapped) maps += line.find(library) != std::string::npos;
        return maps;
    }

    testsupport::TempDir dir_{"startwell-run"};
    std::vector<pid_t> children_;
    std::string oldRegistry_;
};

TEST_F(Startwell, TheRunningMapApplicationGetsTheFilesInOrder) {
    const pid_t app = StartMapApplication();
    EXPECT_EQ(Run({dir_.File("a.lyr"), dir_.File("b.lyr")}), 0);
    // The log is compared only after the application has ended, when all its lines are written.
    EXPECT_EQ(Wait(app), 0);
    EXPECT_EQ(AppLog(), (std::vector<std::string>{"Dorvane started", "Dorvane open: " + Open("a.lyr"),
                                                  "Dorvane open: " + Open("b.lyr")}));
    // The launcher takes its own socket away when it ends; one left behind would look like a
    // running launcher to the next run.
    EXPECT_FALSE(fs::exists(dir_.File("run/startwell")));
}

// With the globe application beside it and only the globe running, a real
// layer file is analysed and goes to the globe.
TEST_F(Startwell, OnlyTheGlobeRunningGetsTheFile) {
    fs::copy_file(QUILLON_TEST_HELPER_DIR "/fake_application", dir_.File("bin/Orbisk.exe"));
    // A real layer file is needed here: with a globe application present the launcher analyses the
    // file. It has no globe property and the map could show it, so the choice falls to the only
    // application running.
    fs::copy_file(QUILLON_TEST_DATA_DIR "/mapdocs/roads.lyr", dir_.File("roads.lyr"));
    const pid_t globe = Spawn(dir_.File("bin/Orbisk.exe"), {});
    WaitForSocket("Orbisk");
    EXPECT_EQ(Run({dir_.File("roads.lyr")}), 0);
    EXPECT_EQ(Wait(globe), 0);
    EXPECT_EQ(AppLog(), (std::vector<std::string>{"Orbisk started", "Orbisk open: " + Open("roads.lyr")}));
}

// The host map library is opened on the first layer file: a run that
// analyses one maps it once and the file still goes to the globe.
TEST_F(Startwell, ARealLayerFileMapsTheHostMapLibraryOnce) {
    fs::copy_file(QUILLON_TEST_HELPER_DIR "/fake_application", dir_.File("bin/Orbisk.exe"));
    fs::copy_file(QUILLON_TEST_DATA_DIR "/mapdocs/roads.lyr", dir_.File("roads.lyr"));
    const pid_t globe = Spawn(dir_.File("bin/Orbisk.exe"), {});
    WaitForSocket("Orbisk");
    const pid_t run = SpawnTraced({dir_.File("roads.lyr")});
    EXPECT_EQ(Wait(run), 0);
    EXPECT_EQ(Wait(globe), 0);
    EXPECT_EQ(AppLog(), (std::vector<std::string>{"Orbisk started", "Orbisk open: " + Open("roads.lyr")}));
    const std::vector<std::string> mapped = Mapped(run);
    ASSERT_FALSE(mapped.empty()) << "no loader report";
    // Exactly one: 0 would mean that the file was never analysed through the library, 2 that it
    // was opened again.
    EXPECT_EQ(Maps(mapped, "libhost_carto.so"), 1);
}

// The window part and the window, drawing and object libraries behind it
// are mapped once a run serves (it shows the status window), once each.
TEST_F(Startwell, AServingRunMapsTheWindowLibrariesOnce) {
    const pid_t app = StartMapApplication();
    const pid_t run = SpawnTraced({dir_.File("a.lyr")});
    EXPECT_EQ(Wait(run), 0);
    EXPECT_EQ(Wait(app), 0);
    EXPECT_EQ(AppLog(), (std::vector<std::string>{"Dorvane started", "Dorvane open: " + Open("a.lyr")}));
    const std::vector<std::string> mapped = Mapped(run);
    ASSERT_FALSE(mapped.empty()) << "no loader report";
    for (const char* library : kWindowLibraries) EXPECT_EQ(Maps(mapped, library), 1) << library;
}

// A run that hands its file to the running launcher maps none of them.
TEST_F(Startwell, ARequestHandedToTheRunningLauncherMapsNoWindowLibrary) {
    const pid_t app = StartMapApplication();
    // Started without a file, the launcher stays up and takes requests on its socket. The wait
    // makes sure the next run finds it there.
    const pid_t first = Spawn(dir_.File("bin/startwell"), {"--dde"});
    WaitForSocket("startwell");
    const pid_t run = SpawnTraced({dir_.File("a.lyr")});
    EXPECT_EQ(Wait(run), 0);
    // Its end is awaited before the application's, since the first launcher is the one that passes
    // the file on.
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(app), 0);
    EXPECT_EQ(AppLog(), (std::vector<std::string>{"Dorvane started", "Dorvane open: " + Open("a.lyr")}));
    const std::vector<std::string> mapped = Mapped(run);
    // Needed above all here: with no report every count below would be 0 and the test would pass
    // without proving anything.
    ASSERT_FALSE(mapped.empty()) << "no loader report";
    for (const char* library : kWindowLibraries) EXPECT_EQ(Maps(mapped, library), 0) << library;
}

TEST_F(Startwell, WithNoApplicationRunningTheMapApplicationIsStartedWithTheCommand) {
    // The programs run on the real clock, so this test really takes the 2 seconds and more.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({dir_.File("a.lyr")}), 0);
    // It waited until the application took requests, then 2000 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2000ms);
    // A single line: the command arrived with the start, and the file was not sent a second time
    // as a request.
    EXPECT_EQ(AppLog(), std::vector<std::string>{"Dorvane started: /dde | " + Open("a.lyr")});
}

TEST_F(Startwell, ASecondInstanceHandsItsFileToTheFirstAndProbesAreRefused) {
    const pid_t app = StartMapApplication();
    const pid_t first = Spawn(dir_.File("bin/startwell"), {"--dde"});
    WaitForSocket("startwell");
    const std::string socket = dir_.File("run/startwell"), a = dir_.File("a.lyr");
    // Each probe breaks the form in its own way: a second command chained on, two commands in a
    // row, shell text in the name of a file that does not exist, something after the closing
    // bracket, a file that exists but is no .lyr, and a name of more than 5000 characters.
    const std::u16string probes[] = {
        win32::Utf16FromUtf8("Open(\"" + a + "\")][X(\"" + a + "\")"),
        win32::Utf16FromUtf8("Open(\"" + a + "\") Open(\"" + a + "\")"),
        win32::Utf16FromUtf8("Open(\"" + dir_.Path() + "/$(touch pwned).lyr\")"),
        win32::Utf16FromUtf8("Open(\"" + a + "\");"),
        win32::Utf16FromUtf8("Open(\"" + dir_.File("notes.txt") + "\")"),
        u"Open(\"" + std::u16string(5000, u'x') + u".lyr\")",
    };
    for (const std::u16string& p : probes) {
        std::string why;
        // The size stands for the probe in the message, since a UTF-16 string cannot be streamed
        // there.
        EXPECT_FALSE(launcher::PostRequest(socket, p, 10s, &why)) << p.size();
    }
    // The proper request still succeeds after the refused ones, so they have not stopped the first
    // launcher from serving.
    EXPECT_EQ(Run({a}), 0);
    EXPECT_EQ(Wait(first), 1);  // it refused requests
    EXPECT_EQ(Wait(app), 0);
    // One open line for seven requests: none of the refused ones reached the application.
    EXPECT_EQ(AppLog(), (std::vector<std::string>{"Dorvane started", "Dorvane open: " + Open("a.lyr")}));
    EXPECT_FALSE(fs::exists(dir_.File("pwned")));
}

// As a new user would: register with the desktop, then open a layer file
// from the desktop's own opener.
TEST_F(Startwell, TheDesktopOpensALayerFileThroughTheLauncher) {
    if (std::system("command -v xdg-open >/dev/null && command -v gio >/dev/null && "
                    "command -v update-mime-database >/dev/null") != 0)
        GTEST_SKIP() << "xdg-open, gio or update-mime-database is not installed";
    ::setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    // The desktop entry and the file type go below the scratch XDG folders, so the user's own
    // settings stay as they are.
    EXPECT_EQ(Run({"--RegServer", "--desktop"}), 0);
    fs::copy_file(QUILLON_TEST_DATA_DIR "/mapdocs/roads.lyr", dir_.File("roads.lyr"));
    // The single quotes keep the shell from splitting the path.
    const std::string open = "xdg-open '" + dir_.File("roads.lyr") + "'";
    EXPECT_EQ(std::system(open.c_str()), 0);
    // xdg-open may return before the application has started, so the log is polled for up to about
    // 5 seconds.
    for (int i = 0; i < 500 && AppLog().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(AppLog(), std::vector<std::string>{"Dorvane started: /dde | " + Open("roads.lyr")});
    // The validator is optional: where it is not installed, only this check is left out.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        const std::string validate = "desktop-file-validate '" + dir_.File("data/applications/startwell.desktop") + "'";
        EXPECT_EQ(std::system(validate.c_str()), 0);
    }
    EXPECT_EQ(Run({"--UnregServer"}), 0);
    // Unregistering has to remove both the desktop entry and the description of the file type.
    EXPECT_FALSE(fs::exists(dir_.File("data/applications/startwell.desktop")));
    EXPECT_FALSE(fs::exists(dir_.File("data/mime/packages/startwell-layer.xml")));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(Startwell, WithoutTheMapApplicationNothingIsServed) {
    fs::remove(dir_.File("bin/Dorvane.exe"));
    // The launcher cannot hand over anything without the map application, so even a proper layer
    // file ends with exit code 1.
    EXPECT_EQ(Run({dir_.File("a.lyr")}), 1);
    EXPECT_EQ(Run({dir_.File("notes.txt")}), 1);
    EXPECT_TRUE(AppLog().empty());
}

}  // namespace
