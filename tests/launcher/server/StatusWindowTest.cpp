// The status window and its DDE server on a test session: which initiates
// are answered, which commands are taken (only rebuilt open commands of
// existing layer files), the two lines, the window's place and its pixels.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/request/OpenCommand.h"
#include "launcher/server/DdeClient.h"
#include "launcher/server/Resources.h"
#include "launcher/server/StatusWindow.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/dde.h"
#include "platform/ui/metrics.h"
#include "platform/ui/pump.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::u16string Wide(const std::string& s) { return win32::Utf16FromUtf8(s); }

// Runs a real status window in a test session and records what it passes on: accepted commands in
// `taken_`, the reasons for refusals in `refused_`. The answer to whether the program may exit
// comes from `mayExit_`, which a test can change while the window lives.
class StatusWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the session is made, so that trouble the session reports from its start on
        // counts as a failure of the running test.
        ui::test::SetFailureReporter([](const std::string& why) { ADD_FAILURE() << why; });
        session_ = std::make_unique<ui::test::Session>();
        for (const char* name : {"roads.lyr", "notes.txt"}) std::ofstream(dir_.File(name)) << "x";
        fs::create_directory(dir_.File("folder"));
        // A folder behind a layer file's name, for the refusal of what is not a regular file.
        fs::create_directory_symlink(dir_.File("folder"), dir_.File("x.lyr"));
        own_ = launcher::ProgramModule();
        window_ = std::make_unique<launcher::StatusWindow>(
            own_, own_,
            launcher::StatusWindow::Callbacks{[this](const std::u16string& c) {
                                                  taken_.push_back(c);
                                                  return true;
                                              },
                                              [this](const std::string& why) { refused_.push_back(why); },
                                              [this] { return mayExit_; }});
        ASSERT_TRUE(window_->Create());
        // Works off the messages of the creation, so that each test begins with a settled window.
        session_->RunUntilIdle();
    }
    void TearDown() override {
        // The window goes before the session it lives in. The reporter is taken away last, so
        // whatever Finish reports still reaches the test.
        window_.reset();
        session_->Finish();
        session_.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::string At(const std::string& name) const { return dir_.File(name); }

    testsupport::TempDir dir_{"status-window"};
    std::unique_ptr<ui::test::Session> session_;
    HINSTANCE own_ = nullptr;
    std::unique_ptr<launcher::StatusWindow> window_;
    std::vector<std::u16string> taken_;
    std::vector<std::string> refused_;
    bool mayExit_ = true;
};

// A client window that records the answers of initiates.
struct Initiator {
    // Static because a window procedure is a plain function without an object; each case has to
    // clear it first.
    static inline std::vector<HWND> answers;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m != WM_DDE_ACK) return DefWindowProcW(h, m, wp, lp);
        // In the answer to an initiate, wParam is the server's window and lParam holds the service
        // and topic atoms. These belong to the receiver, and without the two deletes they would
        // stay in the global atom table.
        answers.push_back(reinterpret_cast<HWND>(wp));
        GlobalDeleteAtom(LOWORD(lp));
        GlobalDeleteAtom(HIWORD(lp));
        return 0;
    }
};

TEST_F(StatusWindowTest, InitiatesAnsweredOnlyForTheServiceAndTopic) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Initiator::Proc;
    wc.lpszClassName = u"InitiatorClient";
    ASSERT_TRUE(RegisterClassExW(&wc));
    // A top-level window that is not shown: it needs a handle the server can send its answer to,
    // and nothing more.
    const HWND client = CreateWindowExW(0, u"InitiatorClient", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const char16_t *service, *topic;
        bool answered;
    } cases[] = {
        {u"Startwell", u"system", true}, {u"STARTWELL", u"SYSTEM", true}, {u"Elsewhere", u"system", false},
        {u"Startwell", u"other", false}, {u"Startwell", nullptr, false},   {nullptr, u"system", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        Initiator::answers.clear();
        // Atom 0 stands for "any" in DDE, and this server is expected to stay silent for it. The
        // upper-case names are answered, as global atoms are compared without regard to case.
        const ATOM service = c.service ? GlobalAddAtomW(c.service) : 0, topic = c.topic ? GlobalAddAtomW(c.topic) : 0;
        // The broadcast is sent, not posted, so the atoms are still valid while the windows handle
        // it and can be deleted right after.
        SendMessageW(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(service, topic));
        if (service) GlobalDeleteAtom(service);
        if (topic) GlobalDeleteAtom(topic);
        session_->RunUntilIdle();
        // The expected list holds one handle or none, so a second answer from the same server
        // would fail as well.
        const std::vector<HWND> expected = c.answered ? std::vector<HWND>{window_->Handle()} : std::vector<HWND>{};
        EXPECT_EQ(Initiator::answers, expected) << (c.service ? "service" : "no service") << " / "
                                                << (c.topic ? "topic" : "no topic");
    }
    DestroyWindow(client);
    UnregisterClassW(u"InitiatorClient", nullptr);
}

TEST_F(StatusWindowTest, OpenCommandsAreTakenRebuilt) {
    // A path longer than 519 characters reaches the queue whole.
    std::string deep = dir_.Path();
    while (deep.size() < 600) deep += "/" + std::string(60, 'd');
    // Built from many names of 60 letters because a single name of that total length would be over
    // what common file systems allow.
    fs::create_directories(deep);
    std::ofstream(deep + "/far.lyr") << "x";
    struct Case {
        std::string sent, queued;
    } cases[] = {
        {"Open(\"" + At("roads.lyr") + "\")", "Open(\"" + At("roads.lyr") + "\")"},
        {"open(\"" + At("roads.lyr") + "\")", "Open(\"" + At("roads.lyr") + "\")"},
        {"Open(\"" + deep + "/far.lyr\")", "Open(\"" + deep + "/far.lyr\")"},
    };
    // The second case shows the rebuilding: a command sent as "open" arrives as "Open". The other
    // two come out as they went in.
    for (const Case& c : cases) {
        taken_.clear();
        std::string why;
        EXPECT_TRUE(launcher::ExecuteInLauncher(Wide(c.sent), 1000, &why)) << c.sent << ": " << why;
        // `taken_` is cleared before each command, so this also proves that the command was queued
        // once and not twice.
        EXPECT_EQ(taken_, std::vector<std::u16string>{Wide(c.queued)});
    }
    EXPECT_TRUE(refused_.empty());
}

TEST_F(StatusWindowTest, SmugglingProbesAreRefusedAndNothingIsQueued) {
    const std::string roads = At("roads.lyr");
    // With a null inside, the length has to travel with the command: text that is cut at the null
    // would hide what follows it.
    const std::u16string withNul = Wide("Open(\"" + roads) + u'\0' + u".lyr\")";
    const std::u16string cases[] = {
        Wide("Open(\"" + roads + "\")][X(\"" + roads + "\")"),
        Wide("Open(\"" + roads + "\") Open(\"" + roads + "\")"),
        Wide("Open(\"" + dir_.Path() + "/$(touch pwned).lyr\")"),
        Wide("Open(\"" + roads + "\");"),
        Wide("Open(\"" + dir_.Path() + "/a\nb.lyr\")"),
        withNul,
        Wide("Open(\"" + dir_.Path() + "/a\"b.lyr\")"),
        Wide("Open(\"" + dir_.Path() + "/folder/../notes.txt\")"),
        Wide("Open(\"" + At("x.lyr") + "\")"),
        Wide("Open(\"" + roads + "\")") + std::u16string(5000, u' '),
        Wide("Open(" + roads + ")"),
        Wide("Open(\"" + At("notes.txt") + "\")"),
        u"",
    };
    // Every probe yields two results: the sender gets one general sentence whatever the cause,
    // while the detailed reason goes to the server's own callback, once for each command.
    for (const std::u16string& c : cases) {
        refused_.clear();
        std::string why;
        EXPECT_FALSE(launcher::ExecuteInLauncher(c, 1000, &why)) << c.size();
        EXPECT_EQ(why, "the launcher refused the command");
        EXPECT_EQ(refused_.size(), 1u) << c.size();
    }
    // Checked after the loop and without clearing in between, so one accepted probe anywhere in
    // the list fails the test.
    EXPECT_TRUE(taken_.empty());
    EXPECT_FALSE(fs::exists(dir_.File("pwned")));
}

// The socket's requests share one conversation; when the server's window
// has gone, the next command opens a new one.
TEST_F(StatusWindowTest, OneConversationCarriesManyCommandsAndOutlivesItsServer) {
    const std::u16string open = Wide("Open(\"" + At("roads.lyr") + "\")");
    launcher::LauncherConversation conversation(1000);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(conversation.Execute(open));
    // Three commands through one conversation arrive as three entries; none is merged or lost.
    EXPECT_EQ(taken_, std::vector<std::u16string>(3, open));
    // Takes the server away while the conversation object stays, so that its next command finds
    // nobody.
    window_.reset();
    session_->RunUntilIdle();
    std::string why;
    EXPECT_FALSE(conversation.Execute(open, &why));
    EXPECT_EQ(why, "the launcher did not answer");
    // The same conversation object has to find this new window. The callbacks for refusals and for
    // the exit question are left null, as neither is used from here on.
    window_ = std::make_unique<launcher::StatusWindow>(
        own_, own_, launcher::StatusWindow::Callbacks{[this](const std::u16string& c) {
                                                          taken_.push_back(c);
                                                          return true;
                                                      },
                                                      nullptr, nullptr});
    ASSERT_TRUE(window_->Create());
    EXPECT_TRUE(conversation.Execute(open, &why)) << why;
    // Three from the first window and one from the second; the command that found no server was
    // not kept and sent later.
    EXPECT_EQ(taken_.size(), 4u);
}

TEST_F(StatusWindowTest, ACommandLongerThanAPathIsRefusedWithAMessage) {
    EXPECT_FALSE(launcher::ExecuteInLauncher(u"Open(\"" + std::u16string(5000, u'a') + u".lyr\")", 1000));
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(refused_.size(), 1u);
    // Built from the constant, so the text follows a change of the limit. The command sent has
    // 5012 units.
    EXPECT_EQ(refused_[0], "a command longer than " + std::to_string(launcher::kMaxCommandUnits) + " characters");
}

TEST_F(StatusWindowTest, CentredTopMostAndShown) {
    RECT work{}, r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ASSERT_TRUE(GetWindowRect(window_->Handle(), &r));
    // Centred in the work area, not in the whole screen, so a task bar moves the window. In a work
    // area from 0 to 1024 the left edge is (1024 - 310) / 2 = 357.
    EXPECT_EQ(r.left, work.left + (work.right - work.left - 310) / 2);
    EXPECT_EQ(r.top, work.top + (work.bottom - work.top - 46) / 2);
    EXPECT_EQ(r.right - r.left, 310);
    EXPECT_EQ(r.bottom - r.top, 46);
    EXPECT_TRUE(IsWindowVisible(window_->Handle()));
    // The mask leaves other extended styles out of the comparison; both of these have to be set.
    EXPECT_EQ(GetWindowLongW(window_->Handle(), GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    WCHAR title[64];
    const int n = GetWindowTextW(window_->Handle(), title, 64);
    // The title is compared letter by letter, in the spelling given here.
    EXPECT_EQ(std::u16string(title, static_cast<std::size_t>(n)), u"VOSKAppLaucherMsgWnd");
}

TEST_F(StatusWindowTest, TheExitRequestEndsTheLoopOnlyWhenTheQueueIsIdle) {
    // The refused request comes first and on the same window, so the second round also shows that
    // a refusal does not stop a later exit.
    for (bool idle : {false, true}) {
        mayExit_ = idle;
        PostMessageW(window_->Handle(), launcher::Messages().requestExit, 0, 0);
        MSG msg{};
        bool quit = false;
        // PeekMessage returns when the queue is empty, where GetMessage would wait for ever in the
        // round without a quit. The quit message belongs to no window and is noted, not
        // dispatched.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) quit = true;
            else DispatchMessageW(&msg);
        }
        EXPECT_EQ(quit, idle);
        // The window disappears together with the quit and stays on screen when the exit is
        // refused.
        EXPECT_EQ(IsWindowVisible(window_->Handle()) != FALSE, !idle);
    }
}

// The window after each step of one file, compared with the reviewed
// images in tests/data/launcher/ (UI_UPDATE_GOLDENS=1 writes them).
TEST_F(StatusWindowTest, TheLinesOfEachStepMatchTheirImages) {
    // The steps build on each other: the window is not reset in between, so the line set by step
    // 3114 is still in all the later images. Changing the order would change the pictures.
    const launcher::LauncherMessages& m = launcher::Messages();
    EXPECT_EQ(window_->StatusLine(), u"Launching layer file.");
    EXPECT_EQ(window_->DetailLine(), u"");
    struct Step {
        const char* image;
        UINT id;
        bool layerLine;
        const char16_t* arg;
        const char16_t* text;
    } steps[] = {
        {"status-start", 0, false, nullptr, nullptr},
        {"status-layer", 3114, true, u"roads.lyr", u"Launching roads.lyr."},
        {"status-3115", 3115, false, nullptr, u"Opening layer file..."},
        {"status-3116", 3116, false, nullptr, u"Analyzing layer file..."},
        {"status-3117", 3117, false, u"Dorvane", u"Opening Dorvane..."},
        {"status-3118", 3118, false, u"Orbisk", u"Sending layer file to Orbisk..."},
        {"status-3119", 3119, false, nullptr, u"Looking for running applications..."},
    };
    const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
    for (const Step& s : steps) {
        // Id 0 sends nothing: its image shows the window as it was created.
        if (s.id) {
            const std::u16string text = launcher::StatusText(own_, s.id, s.arg ? s.arg : u"");
            EXPECT_EQ(text, s.text);
            // Sent, not posted: the message carries a bare pointer to `text`, which is gone at the
            // end of this block. It also means that the line can be read back at once.
            SendMessageW(window_->Handle(), s.layerLine ? m.updateLayer : m.updateMessage,
                         reinterpret_cast<WPARAM>(text.c_str()), 0);
            EXPECT_EQ(s.layerLine ? window_->StatusLine() : window_->DetailLine(), text);
        }
        // The changed line has to be painted before the window is rendered.
        session_->RunUntilIdle();
        const HBITMAP bitmap = ui::Render(window_->Handle());
        ASSERT_NE(bitmap, nullptr);
        const std::string golden = std::string(QUILLON_TEST_DATA_DIR "/launcher/") + s.image + ".png";
        // When updating, the new picture is written over the reference itself, so the comparison
        // below passes and the fixed size is what is still checked.
        const std::string actual = update ? golden : dir_.File(std::string(s.image) + ".png");
        std::string why;
        ASSERT_TRUE(gdi::WritePng(bitmap, actual, why)) << why;
        DeleteObject(bitmap);
        gdi::Image want, got;
        // Both pictures are read back from PNG files, so they go through the same decoding and
        // differ in their pixels alone.
        ASSERT_TRUE(gdi::ReadImageFile(golden, want, why)) << why;
        ASSERT_TRUE(gdi::ReadImageFile(actual, got, why)) << why;
        EXPECT_EQ(got.width, 310);
        EXPECT_EQ(got.height, 46);
        // The widths are compared beside the pixels because the same run of pixels could also be
        // laid out in rows of another length.
        EXPECT_TRUE(got.argb == want.argb && got.width == want.width) << s.image << ": differs, see " << actual;
    }
}

TEST(StartwellResources, LanguageModuleForUsersOtherThanEnglish) {
    const HINSTANCE own = launcher::ProgramModule();
    // Has to come before the load, which asks for the module by name.
    launcher::RegisterLanguageModule();
    const HINSTANCE lang = static_cast<HINSTANCE>(LoadLibraryW(launcher::kLanguageModuleName));
    ASSERT_NE(lang, nullptr);
    struct Case {
        LANGID language;
        bool rtlUi;
        HINSTANCE module;
    } cases[] = {
        {0x0409, false, own}, {0x0809, true, own}, {0x0401, false, own}, {0x040D, false, own},
        {0x0401, true, lang}, {0x040D, true, lang}, {0x0407, false, lang}, {0x0411, false, lang},
    };
    // English, 0x0409 or 0x0809, stays with the program's own texts whatever the flag says. Arabic
    // and Hebrew, 0x0401 and 0x040D, get the language module when the right-to-left flag is set,
    // and German and Japanese get it without the flag.
    for (const Case& c : cases)
        EXPECT_EQ(launcher::ChooseResourceModule(own, c.language, c.rtlUi, launcher::kLanguageModuleName), c.module)
            << std::hex << c.language;
    // A module that cannot be loaded is no error: the program's own texts are used.
    EXPECT_EQ(launcher::ChooseResourceModule(own, 0x0407, false, u"ResMissing.dll"), own);
    // The language module answers to the same ids and fills in the name in the same way, so a
    // caller need not know which module was chosen.
    EXPECT_EQ(launcher::StatusText(lang, 3118, u"Dorvane"), u"Sending layer file to Dorvane...");
}

}  // namespace
