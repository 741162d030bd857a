// Scenarios in .uis scripts over one window tree; their notes and tree
// dumps are compared with the goldens in tests/data/ui/ (UI_UPDATE_GOLDENS=1
// writes them).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ui/responder.h"
#include "platform/ui/test/script.h"
#include "platform/ui/tooltips.h"
#include "platform/win32/dialog.h"
#include "tests/platform/ui/fixture.h"

namespace {

using namespace uitest;

// The binary mode keeps line endings as they are on disk, so a golden compares byte for byte. A
// file that can't be opened reads as an empty string, with no error here.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Window and hook procedures get no context argument, so they reach the running session through
// this pointer. RunScenario sets it before the first window exists and clears it before its local
// session dies.
ui::test::Session* g_session = nullptr;
// WM_TIMER messages counted since the last click on child 101.
int g_ticks = 0;
HHOOK g_hooks[2] = {};

// For WH_GETMESSAGE lp points at the fetched MSG. Noting just PM_REMOVE leaves out peeks that keep
// the message queued. The call to the next hook is what lets an earlier installed hook see the key
// too.
LRESULT HookNote(int which, int code, WPARAM wp, LPARAM lp) {
    const auto* m = reinterpret_cast<const MSG*>(lp);
    if (code >= 0 && wp == PM_REMOVE && m->message == WM_KEYDOWN)
        g_session->Note("hook " + std::to_string(which) + " sees key " + std::to_string(m->wParam));
    return CallNextHookEx(nullptr, code, wp, lp);
}
// A hook procedure isn't told which installation it serves, so each hook has its own function that
// binds its number.
LRESULT HookOne(int code, WPARAM wp, LPARAM lp) { return HookNote(1, code, wp, lp); }
LRESULT HookTwo(int code, WPARAM wp, LPARAM lp) { return HookNote(2, code, wp, lp); }

void Note(HWND h, const std::string& what) { g_session->Note(Name(h) + " " + what); }

// Serves the frame, its six children and the popup of child 106. Notes go into the session's
// output in the order messages arrive, so that order is part of the golden. Apart from WM_TIMER,
// handled messages still go on to DefWindowProcW.
LRESULT ScenarioProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    const int id = GetDlgCtrlID(h);
    switch (m) {
        case WM_SETFOCUS: Note(h, "WM_SETFOCUS from " + (wp ? Name(reinterpret_cast<HWND>(wp)) : "none")); break;
        case WM_KILLFOCUS: Note(h, "WM_KILLFOCUS to " + (wp ? Name(reinterpret_cast<HWND>(wp)) : "none")); break;
        case WM_KEYDOWN:
            // GetKeyState sets the high bit of its short result while the key is down, which makes
            // it negative.
            Note(h, "WM_KEYDOWN " + std::to_string(wp) + (GetKeyState(VK_SHIFT) < 0 ? " shift" : ""));
            // The command is posted, not sent, so it passes through GetMessageW, where the modal
            // loop of child 104 looks for it.
            if (wp == VK_ESCAPE) PostMessageW(GetParent(h) ? GetParent(h) : h, WM_COMMAND, IDCANCEL, 0);
            break;
        case WM_CHAR: Note(h, "WM_CHAR " + std::to_string(wp)); break;
        case WM_COMMAND: Note(h, "WM_COMMAND " + std::to_string(LOWORD(wp))); break;
        case WM_TIMER:
            Note(h, "WM_TIMER " + std::to_string(wp) + " at " + std::to_string(GetTickCount() - 10000));
            // Setting a timer with the same window and id replaces the old period. A click on 101
            // thus gives three ticks, nominally due after 500, 528 and 556 ms; the third kills the
            // timer.
            if (++g_ticks < 3) SetTimer(h, wp, 28, nullptr);
            else KillTimer(h, wp);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (GetParent(h)) SetFocus(h);  // as controls take the focus
            break;
        case WM_RBUTTONUP: Note(h, "WM_RBUTTONUP"); break;
        case WM_LBUTTONUP:
            Note(h, "WM_LBUTTONUP");
            // The ids 101 to 106 come from RunScenario's creation loop. Child 102 has no branch,
            // so its click is noted and nothing more.
            if (id == 101) {
                g_ticks = 0;
                SetTimer(h, 11038, 500, nullptr);
            } else if (id == 103) {
                // MessageBoxW returns only once the box is answered, so the note follows
                // everything logged meanwhile: 6 is IDYES, 7 is IDNO.
                const int r = MessageBoxW(h, u"Delete the object?", u"Survey", MB_YESNO | MB_ICONQUESTION);
                Note(h, "answer " + std::to_string(r));
            } else if (id == 105) {
                // Each click installs the next hook; the third removes both.
                if (!g_hooks[0]) g_hooks[0] = SetWindowsHookExW(WH_GETMESSAGE, &HookOne, nullptr, GetCurrentThreadId());
                else if (!g_hooks[1]) g_hooks[1] = SetWindowsHookExW(WH_GETMESSAGE, &HookTwo, nullptr, GetCurrentThreadId());
                else {
                    // Clearing each slot after unhooking lets a fourth click start again with the
                    // first hook.
                    for (HHOOK& k : g_hooks) UnhookWindowsHookEx(k), k = nullptr;
                    Note(h, "hooks removed");
                }
            } else if (id == 106) {
                // An owned popup whose nested loop runs until it is destroyed (Escape).
                HWND popup = CreateWindowExW(WS_EX_DLGMODALFRAME, u"Scenario", u"Popup", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                             150, 150, 200, 100, GetParent(h), nullptr, nullptr, nullptr);
                MSG msg;
                // IsWindow is tested first: once the popup is gone, another GetMessageW would wait
                // for input that the loop no longer needs.
                while (IsWindow(popup) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
                    // The test looks at the key and not at msg.hwnd, so Escape closes the popup
                    // whichever window has the focus.
                    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) DestroyWindow(popup);
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                Note(h, IsWindow(popup) ? "popup loop abandoned" : "popup loop ended with the popup");
            } else if (id == 104) {
                // A modal loop until Escape posts IDCANCEL to the frame.
                HWND frame = GetParent(h);
                EnableWindow(frame, FALSE);
                SetFocus(h);
                bool done = false;
                MSG msg;
                while (!done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
                    // A disabled window gets no mouse or keyboard input but still receives posted
                    // messages, so the frame's IDCANCEL arrives here. It is dispatched before the
                    // loop ends, which puts the frame's WM_COMMAND note ahead of "modal loop
                    // ended".
                    if (msg.message == WM_COMMAND && msg.hwnd == frame && LOWORD(msg.wParam) == IDCANCEL) done = true;
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                EnableWindow(frame, TRUE);
                Note(h, done ? "modal loop ended" : "modal loop abandoned");
            }
            break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

class ScenarioTest : public ::testing::TestWithParam<const char*> {};

// Builds the window tree, plays the named script and compares the notes with its golden. When
// failures is not null it receives the session's failures. The function returns void because
// ASSERT_NE needs that.
void RunScenario(const std::string& name, std::vector<std::string>* failures) {
    ui::test::Session s;
    g_session = &s;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ScenarioProc;
    wc.lpszClassName = u"Scenario";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND frame = CreateWindowExW(0, u"Scenario", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    const char16_t* names[] = {u"First", u"Second", u"Third", u"Fourth", u"Hooker", u"Opener"};
    // Child i gets id 101 + i and top 10 + 30 * i, so "Opener" is 106 at y 160. For a child window
    // the menu argument carries the id.
    for (int i = 0; i < 6; ++i)
        CreateWindowExW(0, u"Scenario", names[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10 + 30 * i, 80, 20, frame,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(101 + i)), nullptr, nullptr);
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, frame,
                               nullptr, nullptr, nullptr);
    // Two tools share the same 10 by 10 corner of the frame and differ just in id. TTF_SUBCLASS
    // lets the tooltip watch the frame's mouse messages itself, so ScenarioProc relays none.
    for (UINT_PTR tool : {1313, 1314}) {
        TTTOOLINFOW ti{sizeof ti, TTF_SUBCLASS, frame, tool, {0, 0, 10, 10}, nullptr, const_cast<LPWSTR>(u"Tip"), 0, nullptr};
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    s.RunUntilIdle();
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/ui/" + name;
    std::vector<std::string> errors;
    EXPECT_TRUE(s.RunScript(ReadFile(base + ".uis"), errors)) << (errors.empty() ? "" : errors.front());
    s.RunUntilIdle();
    // Copied before DestroyWindow, so notes made during teardown stay out of the golden.
    const std::string out = s.Output();
    DestroyWindow(frame);
    UnregisterClassW(u"Scenario", nullptr);
    s.Finish();
    if (failures) *failures = s.Failures();
    g_session = nullptr;
    // The variable only has to exist; its value isn't read. The golden is then rewritten and
    // nothing is compared.
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(base + ".golden", std::ios::binary) << out;
        return;
    }
    EXPECT_EQ(out, ReadFile(base + ".golden")) << name;
}

TEST_P(ScenarioTest, MatchesGolden) {
    ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
    RunScenario(GetParam(), nullptr);
    ui::test::SetFailureReporter(nullptr);
}

// Each name stands for a .uis script and a .golden file, so a new scenario needs both besides its
// entry here.
INSTANTIATE_TEST_SUITE_P(Ui, ScenarioTest,
                         ::testing::Values("focus", "keys", "timers", "respond", "modal", "clicks", "hooks", "popup"));

// A modal loop that goes idle with the script used up fails with the dump.
TEST(Scenario, ModalLoopIdleWithoutInputFails) {
    CollectedFailures f;
    std::vector<std::string> failures;
    RunScenario("modal_idle", &failures);
    ASSERT_FALSE(failures.empty());
    // The dump heading must follow the message directly, while text before the message is
    // accepted.
    EXPECT_NE(failures[0].find("a modal loop went idle without input\nwindows:\n"), std::string::npos)
        << failures[0];
}

}  // namespace
