// Focus, activation and capture per thread, key state after scripted keys,
// hit tests through the default procedure, mouse routing.
#include <thread>

#include "tests/platform/ui/fixture.h"

namespace {

using namespace uitest;

// Drives windows of the logging class with direct calls and scripted input, then checks both the
// state the API reports and the order of the logged messages. Most tests run the session until
// idle first, so that messages from creating the windows are out of the way, and clear the log
// right before the step they check. Handlers are added where a message's parameters or the key
// state during a message matter, since the log holds only window and message names.
class InputTest : public UiTest {};

TEST_F(InputTest, KillFocusBeforeSetFocus) {
    HWND w = Top(u"W");
    HWND a = Child(w, u"A", 1);
    HWND b = Child(w, u"B", 2, 10, 40);
    session->RunUntilIdle();
    SetFocus(a);
    Log().clear();
    // SetFocus returns the window that had the focus before, and both messages are sent before it
    // returns, so the log can be read without running the pump.
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(Only({"WM_KILLFOCUS", "WM_SETFOCUS"}), (std::vector<std::string>{"A WM_KILLFOCUS", "B WM_SETFOCUS"}));
    EXPECT_EQ(GetFocus(), b);
    // Destroying the focus window leaves no focus.
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(InputTest, FocusActivationAndCapturePerThread) {
    HWND w = Top(u"W");
    HWND a = Child(w, u"A", 1);
    session->RunUntilIdle();
    SetFocus(a);
    SetCapture(a);
    EXPECT_EQ(GetActiveWindow(), w);
    // Start from a non-null value, so that the null checks below prove the other thread really
    // stored its answers.
    HWND otherFocus = reinterpret_cast<HWND>(1), otherActive = otherFocus, otherCapture = otherFocus,
         stolen = otherFocus;
    DWORD error = 0;
    // The join comes before the results are read, so the locals captured by reference need no
    // lock. The new thread has no windows, hence no focus, active window or capture of its own.
    std::thread([&] {
        otherFocus = GetFocus();
        otherActive = GetActiveWindow();
        otherCapture = GetCapture();
        stolen = SetFocus(a);  // another thread's window
        // Read on the same thread right after the refused call, because the last error is kept per
        // thread.
        error = GetLastError();
    }).join();
    EXPECT_EQ(otherFocus, nullptr);
    EXPECT_EQ(otherActive, nullptr);
    EXPECT_EQ(otherCapture, nullptr);
    EXPECT_EQ(stolen, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_WINDOW_OF_OTHER_THREAD));
    // The refused SetFocus must not have disturbed the focus of the thread that owns the window.
    EXPECT_EQ(GetFocus(), a);
    Log().clear();
    ReleaseCapture();
    EXPECT_EQ(Only({"WM_CAPTURECHANGED"}), (std::vector<std::string>{"A WM_CAPTURECHANGED"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, ActivationMovesBetweenTopLevelWindows) {
    HWND one = Top(u"One");
    HWND two = Top(u"Two", 600, 100);
    session->RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), two);  // shown last
    Log().clear();
    SetActiveWindow(one);
    // The old window is told first in each pair. The focus moves after both activation messages,
    // because the default procedure sets it while handling the new window's WM_ACTIVATE.
    EXPECT_EQ(Only({"WM_ACTIVATE", "WM_KILLFOCUS", "WM_SETFOCUS"}),
              (std::vector<std::string>{"Two WM_ACTIVATE", "One WM_ACTIVATE", "Two WM_KILLFOCUS", "One WM_SETFOCUS"}));
    // A click on the other window activates it.
    session->Click(two);
    EXPECT_EQ(GetActiveWindow(), two);
}

// GetKeyState follows the messages taken: Shift is down while A's key-down
// is handled, up afterwards; Caps Lock's toggle bit flips per press.
TEST_F(InputTest, KeyStateAfterScriptedKeys) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    SHORT shiftDuringA = 0;
    std::vector<WPARAM> chars;
    Handlers()[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        // The state has to be taken inside the handler, as Shift is up again once Key returns. A
        // key that is down sets the top bit, which makes the SHORT negative.
        if (m == WM_KEYDOWN && wp == 'A') shiftDuringA = GetKeyState(VK_SHIFT);
        if (m == WM_CHAR) chars.push_back(wp);
        return false;
    };
    session->Key('A', ui::kShift);
    EXPECT_LT(shiftDuringA, 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // WM_KEYDOWN carries the key code 'A' with or without Shift; only the WM_CHAR made from it
    // differs, 'A' here and 'a' for the plain press below.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'A'}));
    session->Key('A');
    EXPECT_EQ(chars.back(), static_cast<WPARAM>('a'));
    // The low bit is the toggle state: 0 at first, 1 after one press of Caps Lock, 0 after the
    // second.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    session->Key(VK_CAPITAL);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    session->Key(VK_CAPITAL);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    // With Alt held the keys are system keys.
    Log().clear();
    session->Key(VK_F6, ui::kAlt);
    EXPECT_EQ(Only({"WM_SYSKEYDOWN"}).size(), 2u);  // Alt, then F6
    session->Type(u"h\u00e9");
    EXPECT_EQ(chars.back(), static_cast<WPARAM>(0xE9));
}

// The style is given without WS_VISIBLE, which the loop adds, and what labels the case in a
// failure message.
struct HitCase {
    const char* what;
    DWORD style;
    DWORD ex;
    POINT screen;
    LRESULT expected;
};

// A window at (100, 100) of 400 x 300.
TEST_F(InputTest, HitTestsThroughTheDefaultProcedure) {
    // The window covers x 100 to 499 and y 100 to 399, so (499, 399) is its last pixel. The two
    // tool caption cases pin the caption's lower edge between y 115 and y 120, and x 490 lies 10
    // pixels inside the right edge, over the scroll bar.
    const HitCase cases[] = {
        {"client", WS_OVERLAPPEDWINDOW, 0, {300, 200}, HTCLIENT},
        {"caption", WS_OVERLAPPEDWINDOW, 0, {300, 110}, HTCAPTION},
        {"left frame", WS_OVERLAPPEDWINDOW, 0, {101, 200}, HTLEFT},
        {"bottom-right corner", WS_OVERLAPPEDWINDOW, 0, {499, 399}, HTBOTTOMRIGHT},
        {"outside", WS_OVERLAPPEDWINDOW, 0, {50, 50}, HTNOWHERE},
        {"thin border", WS_POPUP | WS_BORDER, 0, {100, 200}, HTBORDER},
        {"popup client edge", WS_POPUP, 0, {100, 100}, HTCLIENT},
        {"tool caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {300, 115}, HTCAPTION},
        {"below tool caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {300, 120}, HTCLIENT},
        {"vertical scroll bar", WS_POPUP | WS_VSCROLL, 0, {490, 200}, HTVSCROLL},
    };
    for (const HitCase& c : cases) {
        HWND w = Top(u"W", 100, 100, 400, 300, c.style | WS_VISIBLE, c.ex);
        // Sent directly, so no cursor has to move. LogProc passes it on to the default procedure,
        // which reads the packed point as screen coordinates.
        EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)), c.expected) << c.what;
        DestroyWindow(w);
    }
}

// A click on a caption comes as WM_NCLBUTTONDOWN with HTCAPTION; with the
// capture set, everything goes to the capture window in client terms.
TEST_F(InputTest, MouseRoutingByHitTestAndCapture) {
    HWND w = Top(u"W");
    HWND c = Child(w, u"C", 1, 10, 10, 100, 50);
    session->RunUntilIdle();
    WPARAM hit = 0;
    Handlers()[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_NCLBUTTONDOWN) hit = wp;
        return false;
    };
    // The same point as the "caption" case of the hit test table, on a window of the same place
    // and style.
    ui::InputMouseButton(POINT{300, 110}, ui::MouseButton::Left, true);
    ui::InputMouseButton(POINT{300, 110}, ui::MouseButton::Left, false);
    session->RunUntilIdle();
    EXPECT_EQ(hit, static_cast<WPARAM>(HTCAPTION));
    Log().clear();
    session->Click(c);
    EXPECT_EQ(Only({"WM_LBUTTONDOWN", "WM_LBUTTONUP"}), (std::vector<std::string>{"C WM_LBUTTONDOWN", "C WM_LBUTTONUP"}));
    SetCapture(w);
    Log().clear();
    // The same click as before, at the child's place; only the capture makes both messages go to
    // W.
    session->Click(c);
    EXPECT_EQ(Only({"WM_LBUTTONDOWN", "WM_LBUTTONUP"}), (std::vector<std::string>{"W WM_LBUTTONDOWN", "W WM_LBUTTONUP"}));
    ReleaseCapture();
}

TEST_F(InputTest, ChildrenOfADisabledWindowTakeNoClick) {
    HWND w = Top(u"W");
    HWND c = Child(w, u"C", 1, 10, 10, 100, 50);
    // Made last, so it is the active window. If the click below got through to W, the activation
    // would move and the test would see it.
    HWND other = Top(u"O", 600, 600, 100, 100);
    session->RunUntilIdle();
    ASSERT_EQ(GetActiveWindow(), other);
    POINT p{20, 20};
    ClientToScreen(c, &p);
    EnableWindow(w, FALSE);
    // The child itself was never disabled, yet the search stops at its disabled parent and does
    // not go down to it.
    EXPECT_EQ(WindowFromPoint(p), w);
    Log().clear();
    session->Click(c);
    EXPECT_EQ(Only({"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_ACTIVATE"}), std::vector<std::string>{});
    EXPECT_EQ(GetActiveWindow(), other);
    EnableWindow(w, TRUE);
    EXPECT_EQ(WindowFromPoint(p), c);
}

TEST_F(InputTest, MouseLeaveAfterTracking) {
    HWND w = Top(u"W");
    HWND c = Child(w, u"C", 1, 10, 10, 100, 50);
    session->RunUntilIdle();
    // Puts the mouse over C before tracking starts; asking for a leave message while the mouse is
    // elsewhere would bring it at once.
    session->Click(c);
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, c, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&t));
    Log().clear();
    // Still inside W but well past C, which is 100 x 50 near W's top left corner, so the mouse
    // leaves the child without leaving the top-level window.
    ui::InputMouseMove(POINT{400, 300});
    session->RunUntilIdle();
    EXPECT_EQ(Only({"WM_MOUSELEAVE"}), (std::vector<std::string>{"C WM_MOUSELEAVE"}));
}

}  // namespace
