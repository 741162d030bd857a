/*
 * Checks the scroll arithmetic as plain functions over tables of numbers, then on an engine, and
 * last on real windows. A required height feeds the range of a tab page, and ScrollContent turns a
 * line number into a pane position. Scroll values count text lines, not pixels, so the line height
 * enters each of these results. The window test puts two engines under one host window to show
 * that scrolling one leaves the other's pane where it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "forms/engine/DialogLayout.h"
#include "forms/engine/Scrolling.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

TEST(FormsScrolling, RequiredHeightIsTheLowestTabTopOrTheRunningTopPlus80) {
    // With no tops the running top counts: 100 + 80 = 180. With tops the largest wins and the
    // running top is ignored: 300 + 80 = 380. The sum stops at the 16-bit limit, so 32760 + 80
    // gives 32767 and does not wrap to a negative height.
    const struct {
        std::vector<std::int16_t> tops;
        std::int16_t nTopPos, want;
    } rows[] = {
        {{}, 100, 180},
        {{50, 300, 120}, 10, 380},
        {{-5}, 500, 79},  // the largest starts from -1
        {{}, 32760, 32767},
    };
    for (const auto& r : rows) EXPECT_EQ(GetRequiredHeight(r.tops, r.nTopPos), r.want) << r.nTopPos;
}

TEST(FormsScrolling, TheRangeOfATabPage) {
    const std::vector<std::int16_t> tops = {40, 300};
    const struct {
        std::int16_t tab;
        std::int32_t client, line, listView;
        bool ok;
        std::int16_t max, largeChange;
    } rows[] = {
        {2, 200, 15, 0, true, 12, 13},   // (380 - 200 + 15) \ 15 - 1
        {1, 200, 15, 0, true, 0, 13},    // content shorter than the client area
        {2, 200, 15, 60, true, 16, 9},   // a list view under the content
        {2, 200, 0, 0, true, 13, 15},    // no line height: the test font's 13
        {2, 200, -4, 0, true, 13, 15},
        {0, 200, 15, 0, false, 7, 7},
        {3, 200, 15, 0, false, 7, 7},
    };
    for (const auto& r : rows) {
        // The odd starting numbers show whether the range was written. A tab outside 1 to 2 must
        // leave 5, 7, 7 as they were, while a good tab also resets the value to 0.
        ScrollRange range{5, 7, 7};
        EXPECT_EQ(TabScrollRange(tops, r.tab, r.client, r.line, r.listView, range), r.ok) << r.tab;
        EXPECT_EQ(range.max, r.max) << r.tab << " line " << r.line;
        EXPECT_EQ(range.largeChange, r.largeChange) << r.tab << " line " << r.line;
        EXPECT_EQ(range.value, r.ok ? 0 : 5);
    }
}

TEST(FormsScrolling, TheRangeOfADialogWithoutTabsAndOfTheEnginesTab) {
    const struct {
        std::int32_t height, client, line;
        bool shown;
        std::int16_t max, largeChange;
    } rows[] = {
        {380, 200, 15, true, 12, 13},
        {200, 200, 15, true, 0, 13},
        {150, 200, 15, false, 0, 13},
        {380, 200, 0, true, 13, 15},
    };
    for (const auto& r : rows) {
        // Unlike TabScrollRange, this function fills the range even when it returns false, so none
        // of the starting 3s may survive.
        ScrollRange range{3, 3, 3};
        EXPECT_EQ(DialogScrollRange(r.height, r.client, r.line, range), r.shown) << r.height;
        EXPECT_EQ(range.value, 0);
        EXPECT_EQ(range.max, r.max) << r.height;
        EXPECT_EQ(range.largeChange, r.largeChange) << r.height;
    }
    XFDef x;
    x.anTabTop = {40, 300};
    x.nClientHeight = 200;
    x.Globals().g_nTextExtY = 15;
    ScrollRange range;
    // The 45 has no effect until the list view is shown, so this result equals the plain row for
    // tab 2 above.
    ASSERT_TRUE(TabScrollRange(x, 2, 45, range));
    EXPECT_EQ(range.max, 12);
    x.SetListViewShown(true);
    ASSERT_TRUE(TabScrollRange(x, 2, 45, range));  // 45 + 15 pixels under the list view
    EXPECT_EQ(range.max, 16);
    EXPECT_EQ(range.largeChange, 9);
    EXPECT_FALSE(TabScrollRange(x, 3, 45, range));
}

LRESULT Plain(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

// Engines whose content windows are both children of one host window.
struct SideBySide {
    HWND host = nullptr;
    XFDef a, b;
    SideBySide() {
        // The host needs a window class of its own. The destructor unregisters it, so the name is
        // free again for another fixture.
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Plain;
        wc.lpszClassName = u"FormsScrollHost";
        RegisterClassExW(&wc);
        host = CreateWindowExW(0, u"FormsScrollHost", u"Host", WS_POPUP, 0, 0, 800, 300, nullptr, nullptr, nullptr,
                               nullptr);
        // Each engine gets its own frame and content window, both bound to that engine's globals.
        // The content window is moved under the host before AttachDialog takes ownership of it,
        // while the local pointer can still be used.
        for (XFDef* x : {&a, &b}) {
            auto frame = std::make_unique<clsxmlMain>();
            frame->setOCX(true);
            frame->Init();
            frame->setSettings(&x->Globals());
            auto content = std::make_unique<xmlWin>();
            content->setSettings(&x->Globals());
            SetParent(content->Window().Window(), host);
            x->Globals().g_nTextExtY = 15;
            x->Globals().mb_Parent = true;
            x->AttachDialog(std::move(frame), std::move(content));
        }
    }
    ~SideBySide() {
        // The content windows are children of the host, and destroying a host destroys its
        // children. They are unloaded first so that they go through their own shutdown, and the
        // window class can go only after its last window.
        for (XFDef* x : {&a, &b}) x->ContentWindow()->extrnUnload();
        DestroyWindow(host);
        UnregisterClassW(u"FormsScrollHost", nullptr);
    }
    // The pane's top in its content window, in pixels.
    static int PaneTop(XFDef& x) {
        Control& pane = x.ContentWindow()->Window().Item(u"ctrls_f");
        RECT r{};
        // GetWindowRect answers in screen coordinates, so the corner is converted to the content
        // window's client area. Without that the result would depend on where the host stands.
        GetWindowRect(pane.Window(), &r);
        POINT p{r.left, r.top};
        ScreenToClient(x.ContentWindow()->Window().Window(), &p);
        return p.y;
    }
};

TEST(FormsScrolling, EachEngineScrollsTheContentWindowItHolds) {
    formstest::WindowScope scope;
    SideBySide s;
    // The untouched pane is compared with its own measured start, so no fixed resting position is
    // assumed.
    const int start = SideBySide::PaneTop(s.b);
    // Four lines of 15 pixels move the pane up to -60. The line number is absolute: the later call
    // with 0 brings the pane back to the top.
    ASSERT_TRUE(ScrollContent(s.a, 4));
    EXPECT_EQ(SideBySide::PaneTop(s.a), -60);
    EXPECT_EQ(s.a.ContentWindow()->Window().Item(u"ctrls_f").Top(), PixelsToTwips(-60, true));
    EXPECT_EQ(SideBySide::PaneTop(s.b), start);
    ASSERT_TRUE(ScrollContent(s.b, 2));
    EXPECT_EQ(SideBySide::PaneTop(s.b), -30);
    EXPECT_EQ(SideBySide::PaneTop(s.a), -60);
    ASSERT_TRUE(ScrollContent(s.a, 0));
    EXPECT_EQ(SideBySide::PaneTop(s.a), 0);
    // No line height: the test font's line.
    s.b.Globals().g_nTextExtY = 0;
    ASSERT_TRUE(ScrollContent(s.b, 3));
    EXPECT_EQ(SideBySide::PaneTop(s.b), -3 * kTestFontLineHeight);
    // Before the content window exists nothing moves.
    XFDef none;
    EXPECT_FALSE(ScrollContent(none, 4));
}

}  // namespace
}  // namespace forms
