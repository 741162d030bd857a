#include "survey/common/WindowHelpers.h"

#include <algorithm>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/pump.h"
#include "platform/win32/threads.h"
#include "survey/common/Module.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using surveyui::PixelAt;

class WindowHelpers : public surveyui::UiTest {};

TEST_F(WindowHelpers, FontLineHeight) {
    const struct {
        LONG height;
        int expected;
    } cases[] = {{-12, 16}, {13, 17}, {0, 0}, {-3, 4}, {24, 32}};
    for (const auto& c : cases) {
        HFONT f = CreateFontW(c.height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Shell Dlg");
        EXPECT_EQ(survey::GetFontLineHeight(f), c.expected) << c.height;
        DeleteObject(f);
    }
}

// The work area is 1280 x 994 (a 30-pixel task bar).
TEST_F(WindowHelpers, PopupPlacementInTheWorkArea) {
    const struct {
        const char* what;
        RECT anchor;
        int w, h;
        BOOL beside;
        RECT expected;
    } cases[] = {
        {"below, inside", {100, 100, 200, 120}, 50, 40, FALSE, {100, 121, 150, 161}},
        {"beside, inside", {100, 100, 200, 120}, 50, 40, TRUE, {200, 100, 250, 140}},
        // Near the bottom: above the anchor, its bottom on the anchor's top.
        {"below near the bottom", {100, 950, 200, 970}, 50, 40, FALSE, {100, 910, 150, 950}},
        // Above would stick out further than below does: stays below.
        {"below, higher above", {100, 30, 200, 960}, 50, 60, FALSE, {100, 961, 150, 1021}},
        // Near the right edge: to the anchor's left side.
        {"beside near the right", {1200, 100, 1260, 120}, 100, 40, TRUE, {1100, 100, 1200, 140}},
        {"below near the right", {1250, 100, 1270, 120}, 100, 40, FALSE, {1180, 121, 1280, 161}},
        // Beside near the bottom: bottoms aligned.
        {"beside near the bottom", {100, 900, 200, 980}, 50, 100, TRUE, {200, 880, 250, 980}},
    };
    for (const auto& c : cases) {
        RECT popup{0, 0, c.w, c.h};
        const RECT r = survey::PlacePopupInWorkArea(c.anchor, popup, c.beside);
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.what << ": " << r.left << "," << r.top << "," << r.right << ","
                                                << r.bottom;
        EXPECT_TRUE(EqualRect(&r, &popup)) << c.what;
    }
}

TEST_F(WindowHelpers, ModifyStyleOnlyWhenItChanges) {
    HWND w = Plain(u"w", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 50, 50);
    EXPECT_FALSE(survey::ModifyWindowStyle(w, WS_BORDER, WS_BORDER, SWP_FRAMECHANGED));
    EXPECT_TRUE(survey::ModifyWindowStyle(w, WS_BORDER, WS_DISABLED));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & (WS_BORDER | WS_DISABLED), DWORD(WS_DISABLED));
    EXPECT_TRUE(survey::ModifyWindowExStyle(w, 0, WS_EX_TOOLWINDOW));
    EXPECT_FALSE(survey::ModifyWindowExStyle(w, 0, WS_EX_TOOLWINDOW));
    DestroyWindow(w);
}

TEST_F(WindowHelpers, ForwardedMouseMessages) {
    HWND w = Plain(u"target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    session->RunUntilIdle();
    RECT wr, cr;
    GetWindowRect(w, &wr);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    GetClientRect(w, &cr);
    // Over the caption: the non-client message with HTCAPTION.
    const POINT caption{wr.left + 40, wr.top + 5};
    ASSERT_TRUE(survey::ForwardMouseMessage(caption, WM_LBUTTONDOWN, MK_LBUTTON));
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_NCLBUTTONDOWN));
    EXPECT_EQ(m.wParam, WPARAM(HTCAPTION));
    EXPECT_EQ(m.lParam, MAKELPARAM(caption.x, caption.y));
    // Over the client area: client coordinates.
    const POINT inside{origin.x + 7, origin.y + 9};
    ASSERT_TRUE(survey::ForwardMouseMessage(inside, WM_RBUTTONUP, 0));
    ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_RBUTTONUP));
    EXPECT_EQ(m.lParam, MAKELPARAM(7, 9));
    DestroyWindow(w);
    // Over the bare desktop: nothing.
    EXPECT_FALSE(survey::ForwardMouseMessage(POINT{5, 5}, WM_LBUTTONDOWN, 0));
}

TEST_F(WindowHelpers, EtchedSeparatorPaintsShadowOverHighlight) {
    HWND parent = Plain(u"pane", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50);
    survey::EtchedSeparatorWnd sep;
    ASSERT_NE(sep.Create(parent, 0, 0, 10, 11048), nullptr);
    ASSERT_TRUE(sep.Move(5, 20, 30));
    RECT r;
    sep.GetClientRect(&r);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, survey::EtchedSeparatorWnd::GetHeight());
    EXPECT_EQ(GetDlgCtrlID(sep), 11048);
    HBITMAP b = ui::Render(sep);
    ASSERT_NE(b, nullptr);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    EXPECT_EQ(PixelAt(b, 0, 0), shadow);
    EXPECT_EQ(PixelAt(b, 28, 0), shadow);
    EXPECT_EQ(PixelAt(b, 29, 0), GetSysColor(COLOR_WINDOW));  // the line ends before its end point
    EXPECT_EQ(PixelAt(b, 0, 1), light);
    EXPECT_EQ(PixelAt(b, 29, 1), light);
    DeleteObject(b);
    DestroyWindow(parent);
    EXPECT_FALSE(sep.IsWindow());
}

TEST_F(WindowHelpers, TrianglesFillWithoutOutline) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(dc, 20, 20);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, 20, 20};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    survey::DrawDownTriangle(dc, 2, 2, 7, 4);  // 7 is drawn as 8
    EXPECT_EQ(GetPixel(dc, 6, 3), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(GetPixel(dc, 6, 8), RGB(255, 255, 255));
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    survey::DrawRightTriangle(dc, 2, 2, 10, 0);
    EXPECT_EQ(GetPixel(dc, 3, 7), GetSysColor(COLOR_MENUTEXT));
    EXPECT_EQ(GetPixel(dc, 9, 2), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(b);
    DeleteDC(dc);
}

// What reaches a hook installed before the dialog hook (so it runs after
// it): the keys the dialog manager did not take.
std::vector<WPARAM> g_seen;
LRESULT CALLBACK Recorder(int code, WPARAM wp, LPARAM lp) {
    const auto* m = reinterpret_cast<const MSG*>(lp);
    if (code >= 0 && wp == PM_REMOVE && (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN)) g_seen.push_back(m->wParam);
    return CallNextHookEx(nullptr, code, wp, lp);
}

class ModelessDialogHook : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_seen.clear();
        survey::SetModelessHookInstance(survey::ModuleInstance());
    }
    void TearDown() override {
        survey::ClearModelessHookInstance();
        UiTest::TearDown();
    }
};

TEST_F(ModelessDialogHook, ReservedKeysStayWithTheHost) {
    HHOOK recorder = SetWindowsHookExW(WH_GETMESSAGE, Recorder, nullptr, GetCurrentThreadId());
    HWND dlg = Plain(u"dialog", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(dlg);
    survey::RegisterModelessDialog(dlg);
    const struct {
        UINT vk;
        unsigned mods;
        bool reachesHost;
    } cases[] = {{VK_RETURN, 0, true}, {VK_ESCAPE, 0, true}, {VK_F6, ui::kAlt, true},
                 {VK_TAB, 0, false},   {VK_F6, 0, false},     {'A', 0, false}};
    for (const auto& c : cases) {
        g_seen.clear();
        session->Key(c.vk, c.mods);
        session->RunUntilIdle();
        const bool seen = std::find(g_seen.begin(), g_seen.end(), WPARAM(c.vk)) != g_seen.end();
        EXPECT_EQ(seen, c.reachesHost) << c.vk << " mods " << c.mods;
    }
    EXPECT_EQ(survey::UnregisterModelessDialog(dlg), TRUE);
    DestroyWindow(dlg);
    UnhookWindowsHookEx(recorder);
}

TEST_F(ModelessDialogHook, OneHookForAllRegistrations) {
    HWND a = Plain(u"a", WS_POPUP, 0, 0, 10, 10), b = Plain(u"b", WS_POPUP, 0, 0, 10, 10);
    const std::size_t hooks = ui::CountObjects().hooks;
    survey::RegisterModelessDialog(a);
    survey::RegisterModelessDialog(b);
    EXPECT_EQ(ui::CountObjects().hooks, hooks + 1);
    EXPECT_EQ(survey::UnregisterModelessDialog(a), 1);
    EXPECT_TRUE(survey::ModelessDialogHookInstalled());
    EXPECT_EQ(survey::UnregisterModelessDialog(b), TRUE);  // the removal's result
    EXPECT_EQ(ui::CountObjects().hooks, hooks);
    DestroyWindow(a);
    DestroyWindow(b);
}

// An unregistration paired with an ignored registration (no instance then)
// must not leave the count below zero: the next registration hooks.
TEST_F(ModelessDialogHook, UnbalancedUnregistrationKeepsTheNextHook) {
    HWND a = Plain(u"a", WS_POPUP, 0, 0, 10, 10);
    survey::ClearModelessHookInstance();
    survey::RegisterModelessDialog(a);  // ignored
    EXPECT_FALSE(survey::ModelessDialogHookInstalled());
    survey::SetModelessHookInstance(survey::ModuleInstance());
    const int unbalanced = survey::UnbalancedModelessUnregistrations();
    EXPECT_EQ(survey::UnregisterModelessDialog(a), 0);
    EXPECT_EQ(survey::ModelessDialogRegistrations(), 0);
    EXPECT_EQ(survey::UnbalancedModelessUnregistrations(), unbalanced + 1);
    survey::RegisterModelessDialog(a);
    EXPECT_TRUE(survey::ModelessDialogHookInstalled());
    EXPECT_EQ(survey::UnregisterModelessDialog(a), TRUE);
    EXPECT_FALSE(survey::ModelessDialogHookInstalled());
    DestroyWindow(a);
}

}  // namespace
