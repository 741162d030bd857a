// The month calendar: its selection and today by message, a day picked by
// the mouse (MCN_SELCHANGE, then MCN_SELECT, with the date) and the arrows
// to the neighbouring months.
#include "platform/ui/controls/monthcal.h"

#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

// Drives a month calendar by messages and mouse clicks, then checks its selection and the notes
// its parent collected. MakeCalendar builds and sizes the control and sets the describe hook, so
// that a collected notification ends in the date it carries; Day builds the dates sent in. Take
// hands over the notes gathered so far and empties them, so a test calls it once after its setup
// and again after a step.
class MonthCalTest : public ControlsTest {
protected:
    HWND MakeCalendar() {
        // The starting size does not matter: the control itself is asked what it needs, and the
        // fixed click points used later rely on that size.
        HWND h = Make(MONTHCAL_CLASSW, 0, 60, 10, 10, 10, 10);
        RECT need{};
        EXPECT_TRUE(Send(h, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need)));
        MoveWindow(h, 10, 10, need.right, need.bottom, TRUE);
        describe = [](const NMHDR* nm) {
            const auto* s = reinterpret_cast<const NMSELCHANGE*>(nm);
            return " " + std::to_string(s->stSelStart.wYear) + "-" + std::to_string(s->stSelStart.wMonth) + "-" +
                   std::to_string(s->stSelStart.wDay) + " dow=" + std::to_string(s->stSelStart.wDayOfWeek);
        };
        return h;
    }
    // wDayOfWeek stays 0, so a weekday read back was worked out by the control: 16 December 2026
    // goes in with 0 and comes back as 3.
    static SYSTEMTIME Day(int y, int m, int d) {
        SYSTEMTIME t{};
        t.wYear = static_cast<WORD>(y);
        t.wMonth = static_cast<WORD>(m);
        t.wDay = static_cast<WORD>(d);
        return t;
    }
};

TEST_F(MonthCalTest, SelectionByMessage) {
    HWND h = MakeCalendar();
    struct Row {
        SYSTEMTIME in;
        bool ok;
        int dayOfWeek;  // of the selection after the message
    };
    // A refused row repeats the weekday of the last accepted one: 31 April 2026 leaves 1 January
    // 1970 selected, a Thursday (4). Reordering the rows changes these values.
    const Row rows[] = {{Day(2026, 12, 16), true, 3}, {Day(2004, 2, 29), true, 0}, {Day(2003, 2, 29), false, 0},
                        {Day(2026, 13, 1), false, 0}, {Day(1600, 1, 1), false, 0}, {Day(1970, 1, 1), true, 4},
                        {Day(2026, 4, 31), false, 4}};
    SYSTEMTIME last{};
    for (const Row& r : rows) {
        EXPECT_EQ(Send(h, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&r.in)) != 0, r.ok) << r.in.wYear << "-" << r.in.wMonth;
        SYSTEMTIME got{};
        ASSERT_TRUE(Send(h, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&got)));
        if (r.ok) last = r.in;
        EXPECT_EQ(got.wYear, last.wYear);
        EXPECT_EQ(got.wMonth, last.wMonth);
        EXPECT_EQ(got.wDay, last.wDay);
        EXPECT_EQ(got.wDayOfWeek, r.dayOfWeek) << r.in.wYear << "-" << r.in.wMonth << "-" << r.in.wDay;
    }
    EXPECT_FALSE(Send(h, MCM_GETCURSEL, 0, 0));
    const SYSTEMTIME today = Day(2011, 12, 9);
    Send(h, MCM_SETTODAY, 0, reinterpret_cast<LPARAM>(&today));
    SYSTEMTIME got{};
    ASSERT_TRUE(Send(h, MCM_GETTODAY, 0, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(got.wDay, 9);
    EXPECT_TRUE(Take().empty());  // messages notify nothing
}

TEST_F(MonthCalTest, ClickedDaysAndArrows) {
    HWND h = MakeCalendar();
    const SYSTEMTIME start = Day(2026, 12, 16);
    Send(h, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&start));
    Take();
    // Centre of a 24 by 16 day cell, with column 0 a Sunday: row 0, column 5 gives (136, 48).
    auto cell = [](int row, int column) { return POINT{4 + column * 24 + 12, 40 + row * 16 + 8}; };
    ASSERT_TRUE(session->ClickAt(h, cell(0, 5)));  // Friday 4 December (1 December is a Tuesday)
    session->RunUntilIdle();
    EXPECT_EQ(Take(), (Notes{"notify 60 " + Code(MCN_SELCHANGE) + " 2026-12-4 dow=5",
                             "notify 60 " + Code(MCN_SELECT) + " 2026-12-4 dow=5"}));
    RECT c;
    GetClientRect(h, &c);
    ASSERT_TRUE(session->ClickAt(h, POINT{c.right - 8, 10}));  // next month: January 2027
    session->RunUntilIdle();
    EXPECT_TRUE(Take().empty());
    // Picking a day of the neighbouring month also turns the view to that month, so one step back
    // from here reaches November.
    ASSERT_TRUE(session->ClickAt(h, cell(0, 0)));  // Sunday 27 December, before 1 January
    session->RunUntilIdle();
    EXPECT_EQ(Take(), (Notes{"notify 60 " + Code(MCN_SELCHANGE) + " 2026-12-27 dow=0",
                             "notify 60 " + Code(MCN_SELECT) + " 2026-12-27 dow=0"}));
    ASSERT_TRUE(session->ClickAt(h, POINT{8, 10}));  // back to November
    // November 2026 starts on a Sunday, so row 0 begins with the 1st and this cell lies 41 days
    // later.
    ASSERT_TRUE(session->ClickAt(h, cell(5, 6)));    // Saturday 12 December from the November grid
    session->RunUntilIdle();
    EXPECT_EQ(Take(), (Notes{"notify 60 " + Code(MCN_SELCHANGE) + " 2026-12-12 dow=6",
                             "notify 60 " + Code(MCN_SELECT) + " 2026-12-12 dow=6"}));
}

}  // namespace
