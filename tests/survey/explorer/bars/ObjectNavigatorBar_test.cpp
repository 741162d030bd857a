/*
 * Tests the navigator bar inside a small parent window that plays the object view. The bar sends
 * the parent a request code and an index; the parent records them, works out the new object and
 * calls SetPosition on the bar. Requests and the parent count objects from 0, while the bar shows
 * them from 1. During a held button the bar moves its display alone and tells the parent at the
 * end, so shown position and current object differ until then. Time is advanced by the test
 * session, which makes the repeat steps exact to the millisecond.
 */
#include "survey/explorer/bars/ObjectNavigatorBar.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/metrics.h"
#include "platform/ui/tooltips.h"
#include "survey/explorer/Messages.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ObjectNavigatorBar;

// The object view's part: clamps each request to the set and moves the bar.
class ViewHost : public CWindowImpl<ViewHost> {
public:
    ObjectNavigatorBar bar;
    long current = 0, count = 0;  // 0-based current object
    std::vector<std::pair<WPARAM, LPARAM>> requests;

    BEGIN_MSG_MAP(ViewHost)
        MESSAGE_HANDLER(survey::kNavigatorRequest, OnRequest)
    END_MSG_MAP()

    LRESULT OnRequest(UINT, WPARAM code, LPARAM index, BOOL&) {
        // Stored before the clamp, so the tests see what the bar asked for and not what came of
        // it.
        requests.emplace_back(code, index);
        long next = current;
        switch (code) {
            case survey::kGoFirst: next = 0; break;
            case survey::kGoPrevious: next = std::max(0L, current - 1); break;
            case survey::kGoNext: next = std::min(count - 1, current + 1); break;
            case survey::kGoLast: next = count - 1; break;
            // The one code that uses the index. A request for index 3 makes object 3 current, and
            // the bar then shows position 4.
            case survey::kGoTo: next = std::clamp(static_cast<long>(index), 0L, count - 1); break;
            default: break;
        }
        current = next;
        // Answering from inside the handler means that the bar already shows the new position when
        // its request returns.
        bar.SetPosition(current + 1, count);
        return 0;
    }
};

class Navigator : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RECT r{100, 100, 300, 140};
        ASSERT_NE(host.Create(nullptr, r, u"view", WS_POPUP | WS_VISIBLE), nullptr);
        ASSERT_NE(host.bar.Create(host), nullptr);
        host.bar.ShowControls(TRUE, TRUE);
        host.bar.ShowWindow(SW_SHOW);
        host.bar.MoveWindow(0, 0, 200, ObjectNavigatorBar::GetHeight());
        session->RunUntilIdle();
    }
    void TearDown() override {
        host.DestroyWindow();
        UiTest::TearDown();
    }
    // Sets parent and bar to the same object without a request; current is 0-based, so Start(4, 8)
    // shows 5 of 8. The count has to be at least 1 before a button is pressed, since requests are
    // clamped to 0 and count - 1. Clearing the list last lets a test start over halfway.
    void Start(long current, long count) {
        host.current = current;
        host.count = count;
        host.bar.SetPosition(current + 1, count);
        host.requests.clear();
    }
    // Goes through screen coordinates to get a point in the bar's client area, which is what Press
    // and Release are given. At 200 wide the First button spans 136 to 152, so its centre is (144,
    // 8).
    POINT Centre(int id) {
        RECT r;
        GetWindowRect(host.bar.GetDlgItem(id), &r);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        host.bar.ScreenToClient(&p);
        return p;
    }
    std::u16string PositionText() {
        WCHAR b[80];
        const int n = GetWindowTextW(host.bar.GetDlgItem(ObjectNavigatorBar::kPositionText), b, 80);
        return std::u16string(b, static_cast<std::size_t>(n));
    }
    // One digit per button in the order First, Previous, Next, Last, so "0011" means that only
    // forward moves are possible.
    std::string Enabled() {
        std::string s;
        for (int id : {ObjectNavigatorBar::kFirst, ObjectNavigatorBar::kPrevious, ObjectNavigatorBar::kNext,
                       ObjectNavigatorBar::kLast})
            s += IsWindowEnabled(host.bar.GetDlgItem(id)) ? '1' : '0';
        return s;
    }
    using Requests = std::vector<std::pair<WPARAM, LPARAM>>;
    ViewHost host;
};

TEST_F(Navigator, PositionTextAndButtons) {
    // A new bar shows this text before SetPosition is first called.
    EXPECT_EQ(PositionText(), u"Object 0 of 0 ");
    const struct {
        long position, count;
        const char16_t* text;
        const char* enabled;
    } cases[] = {{0, 0, u"Object 0 of 0 ", "0000"},   {1, 1, u"Object 1 of 1 ", "0000"},
                 {3, 12, u"Object 3 of 12 ", "1111"}, {1, 12, u"Object 1 of 12 ", "0011"},
                 {12, 12, u"Object 12 of 12 ", "1100"}};
    for (const auto& c : cases) {
        host.bar.SetPosition(c.position, c.count);
        EXPECT_EQ(PositionText(), c.text);
        EXPECT_EQ(Enabled(), c.enabled) << c.position << " of " << c.count;
    }
    survey::SetObjectPositionText(reinterpret_cast<HWND>(0x1234), 1, 2);  // not a window: nothing
}

// Layout 1: the text at the left, the four 16 x 16 buttons at the right end.
TEST_F(Navigator, LayoutAtTheRightEnd) {
    // The buttons take 4 x 16 = 64 pixels, so First starts at 200 - 64 = 136. The text ends at
    // 134, two pixels short of it.
    const struct {
        int id;
        RECT expected;
    } cases[] = {{ObjectNavigatorBar::kPositionText, {0, 1, 134, 16}}, {ObjectNavigatorBar::kFirst, {136, 0, 152, 16}},
                 {ObjectNavigatorBar::kPrevious, {152, 0, 168, 16}},   {ObjectNavigatorBar::kNext, {168, 0, 184, 16}},
                 {ObjectNavigatorBar::kLast, {184, 0, 200, 16}}};
    for (const auto& c : cases) {
        RECT r;
        GetWindowRect(host.bar.GetDlgItem(c.id), &r);
        // Two points are mapped in one call because a RECT is laid out as two POINTs.
        MapWindowPoints(nullptr, host.bar, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.id << ": " << r.left << "," << r.top << "," << r.right << ","
                                                << r.bottom;
    }
    EXPECT_EQ(host.bar.HitTest(POINT{140, 5}), ObjectNavigatorBar::kFirst);
    // The last pixel inside the button, as right and bottom edges are exclusive.
    EXPECT_EQ(host.bar.HitTest(POINT{199, 15}), ObjectNavigatorBar::kLast);
    // A point over the text is no button and gives 0.
    EXPECT_EQ(host.bar.HitTest(POINT{100, 5}), 0);
}

TEST_F(Navigator, FirstAndLastStepWhenTheButtonGoesDown) {
    Start(4, 8);
    session->Press(host.bar, Centre(ObjectNavigatorBar::kFirst));
    // The request is sent on the press; the release and the two seconds after it must add nothing.
    EXPECT_EQ(host.requests, (Requests{{survey::kGoFirst, 0}}));
    session->Release(host.bar, Centre(ObjectNavigatorBar::kFirst));
    EXPECT_EQ(host.requests, (Requests{{survey::kGoFirst, 0}}));
    session->Advance(2000);
    EXPECT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.current, 0);
    // A disabled button still asks; the parent's clamp makes it harmless.
    session->Press(host.bar, Centre(ObjectNavigatorBar::kPrevious));
    session->Release(host.bar, Centre(ObjectNavigatorBar::kPrevious));
    EXPECT_EQ(host.requests.back(), (std::pair<WPARAM, LPARAM>{survey::kGoPrevious, 0}));
    EXPECT_EQ(host.current, 0);
    session->ClickAt(host.bar, Centre(ObjectNavigatorBar::kLast));
    EXPECT_EQ(host.requests.back(), (std::pair<WPARAM, LPARAM>{survey::kGoLast, 0}));
    EXPECT_EQ(host.current, 7);
}

// Keyboard delay 1 and speed 31: the first repeat after 500 ms, then every
// 28 ms, until the end of the set asks for the last object.
TEST_F(Navigator, HoldingNextRepeatsToTheEnd) {
    // The press makes object 5 current, shown as position 6, and starts the repeat.
    Start(4, 8);  // position 5 of 8
    session->Press(host.bar, Centre(ObjectNavigatorBar::kNext));
    EXPECT_EQ(host.requests, (Requests{{survey::kGoNext, 0}}));
    EXPECT_EQ(host.bar.Position(), 6);
    const struct {
        ULONGLONG advance;
        long shown;
    } steps[] = {{28, 6}, {471, 6}, {1, 7}, {27, 7}, {1, 8}};
    // The running times are 28, 499, 500, 527 and 528 ms. The first proves that the long delay
    // comes before the short interval; the pairs 499/500 and 527/528 pin each step to its
    // millisecond.
    for (const auto& s : steps) {
        session->Advance(s.advance);
        EXPECT_EQ(host.bar.Position(), s.shown) << "after " << s.advance;
    }
    EXPECT_EQ(host.requests.size(), 1u);  // the display steps alone
    // At 556 ms position 8 of 8 is already shown, so this tick sends kGoLast instead of stepping.
    session->Advance(28);
    EXPECT_EQ(host.requests, (Requests{{survey::kGoNext, 0}, {survey::kGoLast, 0}}));
    EXPECT_EQ(host.current, 7);
    // The repeat has ended by itself, so neither more time nor the release sends anything.
    session->Advance(1000);
    session->Release(host.bar, Centre(ObjectNavigatorBar::kNext));
    EXPECT_EQ(host.requests.size(), 2u);
}

TEST_F(Navigator, ReleasingBeforeTheEndGoesToTheShownObject) {
    Start(6, 12);  // position 7 of 12
    session->Press(host.bar, Centre(ObjectNavigatorBar::kPrevious));
    // The press shows 6, the tick at 500 ms shows 5 and the one at 528 ms shows 4. The parent
    // stays at object 5 until the release asks for index 4 - 1 = 3.
    session->Advance(500 + 28);
    EXPECT_EQ(host.bar.Position(), 4);
    session->Release(host.bar, Centre(ObjectNavigatorBar::kPrevious));
    EXPECT_EQ(host.requests, (Requests{{survey::kGoPrevious, 0}, {survey::kGoTo, 3}}));
    EXPECT_EQ(host.current, 3);
    // KillTimer fails for a timer that does not exist, which proves that the release has stopped
    // it.
    EXPECT_FALSE(KillTimer(host.bar, ObjectNavigatorBar::kPreviousTimer));

    // Previous at position 1: nothing visible, the timer runs until release.
    Start(0, 12);
    session->Press(host.bar, Centre(ObjectNavigatorBar::kPrevious));
    session->Advance(2000);
    EXPECT_EQ(host.bar.Position(), 1);
    // Unlike Next at the end of the set, Previous at the start sends no closing request. The
    // release sends no kGoTo either, since the shown position never left the current object.
    EXPECT_EQ(host.requests.size(), 1u);
    session->Release(host.bar, Centre(ObjectNavigatorBar::kPrevious));
    EXPECT_EQ(host.requests, (Requests{{survey::kGoPrevious, 0}}));
    EXPECT_FALSE(KillTimer(host.bar, ObjectNavigatorBar::kPreviousTimer));
}

TEST_F(Navigator, TooltipsOnlyForShownButtons) {
    HWND tip = host.bar.Tooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 4);
    host.bar.ShowControls(FALSE, TRUE);
    // A new position must not bring the tools back while the buttons are hidden.
    host.bar.SetPosition(2, 3);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    host.bar.ShowControls(TRUE, TRUE);
    // Each move lays the buttons out again; the count of 4 afterwards shows that the tools are not
    // added twice.
    for (int i = 0; i < 5; ++i) host.bar.MoveWindow(0, 0, 200 + i, 16);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 4);
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = host.bar;
    // The tooltip control finds a tool by window and id together, so both are set before the
    // query.
    ti.uId = 1313 + 2;
    WCHAR text[80] = {};
    ti.lpszText = text;
    ASSERT_TRUE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)));
    // The last move made the bar 204 wide, so Next starts at 204 - 2 x 16 = 172. The tool's
    // rectangle has followed the button.
    EXPECT_EQ(ti.rect.left, 172);
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(std::u16string(text), u"Next Object");
}

TEST_F(Navigator, RendersAtThreeOfTwelve) {
    // The two pictures cover the extremes: all four buttons enabled at 3 of 12, all disabled at 1
    // of 1.
    host.bar.SetPosition(3, 12);
    session->RunUntilIdle();
    HBITMAP b = ui::Render(host.bar);
    surveyui::ExpectPng(b, "navigator-3-of-12");
    // The rendered bitmap belongs to the test, which frees it before the handle is used again.
    DeleteObject(b);
    host.bar.SetPosition(1, 1);
    session->RunUntilIdle();
    b = ui::Render(host.bar);
    surveyui::ExpectPng(b, "navigator-1-of-1");
    DeleteObject(b);
}

}  // namespace
