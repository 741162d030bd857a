/*
 * Keeps a selected day, a stored today and a shown month for one window, and draws them as a fixed
 * grid of six weeks. Dates become serial day numbers for grid arithmetic and turn back into year,
 * month and day for drawing or hit testing. MonthCalProc attaches the state at WM_NCCREATE, and
 * later messages read or change it and invalidate the window. Draw and Click both start from
 * GridStart and the same cell constants, so a click lands on the day that was painted there.
 */
#include "platform/ui/controls/monthcal.h"

#include <array>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

// Six rows are needed because a 31-day month that begins on a Saturday spans 37 cells, more than
// five weeks hold. The extra kCellH in kHeight is the line for today's date, and the total comes
// to 176 by 156 pixels.
constexpr int kMargin = 4, kCellW = 24, kCellH = 16, kTitleH = 22, kHeaderH = 18, kRows = 6;
constexpr int kGridTop = kTitleH + kHeaderH;
constexpr int kWidth = 2 * kMargin + 7 * kCellW, kHeight = kGridTop + kRows * kCellH + kCellH + kMargin;

struct Date {
    int y = 2000, m = 1, d = 1;
};

bool operator==(const Date& a, const Date& b) { return a.y == b.y && a.m == b.m && a.d == b.d; }

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table, so m must be 1 to 12 before the call.
int DaysIn(int y, int m) {
    static constexpr std::array<int, 12> k = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : k[static_cast<std::size_t>(m - 1)];
}
// Days since 1970-01-01 of a proleptic Gregorian date.
long long Serial(const Date& t) {
    // Counting years from March puts the leap day at the very end of a year, so January and
    // February belong to the year before.
    const int y = t.m <= 2 ? t.y - 1 : t.y;
    // Subtracting 399 first makes the truncating division round down for negative years, which
    // keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Months from March run in a pattern of 153 days per five months; April 1 gives (153 * 1 + 2)
    // / 5 = 31, the length of March. For 2000-03-01 the whole function gives 5 * 146097 + 0 -
    // 719468 = 11017.
    const long long doy = (153 * (t.m + (t.m > 2 ? -3 : 9)) + 2) / 5 + t.d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
// Inverse of Serial, through the same 400-year eras and March-based years.
Date FromSerial(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 is exact. Day 1460 of an era becomes 1459 /
    // 365 = 3, so February 29 stays the last day of year 3 instead of opening year 4.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    Date t;
    t.d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.y = static_cast<int>(yoe + era * 400 + (t.m <= 2 ? 1 : 0));
    return t;
}
// Day 0 was a Thursday, hence 11 % 7 = 4. The remainder of a negative serial can be as low as -6,
// and adding 11 keeps the sum positive: -1 gives 10 % 7 = 3, a Wednesday.
int DayOfWeek(const Date& t) { return static_cast<int>(((Serial(t) % 7) + 11) % 7); }  // 0 = Sunday

// The month test must stand before the DaysIn call, which would otherwise index outside its table.
// Time of day and wDayOfWeek are not looked at.
bool Valid(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysIn(st.wYear, st.wMonth);
}
Date Of(const SYSTEMTIME& st) { return {st.wYear, st.wMonth, st.wDay}; }
// The time fields stay zero and the weekday is computed from the date.
SYSTEMTIME Sys(const Date& t) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.y);
    st.wMonth = static_cast<WORD>(t.m);
    st.wDay = static_cast<WORD>(t.d);
    st.wDayOfWeek = static_cast<WORD>(DayOfWeek(t));
    return st;
}

// The shown month is held apart from the selection, because the title arrows move the month and
// leave the selected day alone.
struct MonthCalState {
    Date selected, today;
    int year = 2000, month = 1;  // the month shown
};

void Show(MonthCalState& s, const Date& t) {
    s.year = t.y;
    s.month = t.m;
}

// The first day of the grid: the Sunday on or before the month's first.
long long GridStart(const MonthCalState& s) {
    // January 2000 begins on a Saturday, serial 10957, so its grid starts at 10957 - 6 = 10951,
    // which is 1999-12-26.
    const Date first{s.year, s.month, 1};
    return Serial(first) - DayOfWeek(first);
}

RECT CellRect(int row, int col) {
    const int x = kMargin + col * kCellW, y = kGridTop + row * kCellH;
    return RECT{x, y, x + kCellW, y + kCellH};
}

// Widens char by char, which is right for plain ASCII; the callers pass English names and digits.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

void Draw(HWND h, HDC dc, MonthCalState& s) {
    static constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                             "May",     "June",     "July",      "August",
                                                             "September", "October", "November", "December"};
    static constexpr std::array<const char*, 7> kDays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    RECT c;
    GetClientRect(h, &c);
    Fill(dc, c, COLOR_WINDOW);
    PaintScope scope(dc, h, COLOR_WINDOWTEXT);
    RECT title{0, 0, c.right, kTitleH};
    Fill(dc, title, COLOR_ACTIVECAPTION);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    Text(dc, Ascii(std::string(kMonths[static_cast<std::size_t>(s.month - 1)]) + " " + std::to_string(s.year)), title,
         DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Arrow(dc, RECT{kMargin, 4, kMargin + 14, kTitleH - 4}, 2, true);
    Arrow(dc, RECT{c.right - kMargin - 14, 4, c.right - kMargin, kTitleH - 4}, 3, true);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    for (int col = 0; col < 7; ++col) {
        RECT r = CellRect(0, col);
        // Borrows the column from row 0 and moves it up from y 40 to y 22, just under the title.
        OffsetRect(&r, 0, -kHeaderH);
        Text(dc, Ascii(kDays[static_cast<std::size_t>(col)]), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    RECT rule{kMargin, kGridTop - 2, c.right - kMargin, kGridTop - 1};
    Fill(dc, rule, COLOR_GRAYTEXT);
    const long long start = GridStart(s);
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < 7; ++col) {
            // Going through the serial number lets the grid run into the neighbouring months and
            // years with no special case.
            const Date t = FromSerial(start + row * 7 + col);
            RECT r = CellRect(row, col);
            // Comparing the month alone is enough, as 42 days cannot reach the same month of
            // another year.
            int colour = t.m == s.month ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
            if (t == s.selected) {
                Fill(dc, r, COLOR_HIGHLIGHT);
                colour = COLOR_HIGHLIGHTTEXT;
            }
            // Framed after the highlight fill, so a day that is both selected and today shows both
            // marks.
            if (t == s.today) FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWTEXT));
            SetTextColor(dc, GetSysColor(colour));
            Text(dc, Ascii(std::to_string(t.d)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT today{kMargin, kGridTop + kRows * kCellH, c.right - kMargin, kGridTop + (kRows + 1) * kCellH};
    Text(dc, Ascii("Today: " + std::to_string(s.today.y) + "-" + Two(s.today.m) + "-" + Two(s.today.d)), today,
         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// The single wrap at either end suits a delta of -1 or 1: January 2024 less one is December 2023.
// Both fields are written after the year check, so a refused step changes nothing.
void StepMonth(HWND h, MonthCalState& s, int delta) {
    int m = s.month + delta, y = s.year;
    if (m < 1) m = 12, --y;
    if (m > 12) m = 1, ++y;
    if (y < 1601 || y > 30827) return;
    s.month = m;
    s.year = y;
    InvalidateRect(h, nullptr, FALSE);
}

void Click(HWND h, MonthCalState& s, POINT p) {
    RECT c;
    GetClientRect(h, &c);
    if (p.y < kTitleH) {
        if (p.x < kMargin + 18) StepMonth(h, s, -1);
        else if (p.x >= c.right - kMargin - 18) StepMonth(h, s, 1);
        return;
    }
    // Rejecting points outside the grid first also matters for the division below, which rounds
    // toward zero and would put x = 0 in column 0.
    if (p.x < kMargin || p.x >= kMargin + 7 * kCellW || p.y < kGridTop || p.y >= kGridTop + kRows * kCellH) return;
    const int col = (p.x - kMargin) / kCellW, row = (p.y - kGridTop) / kCellH;
    // With January 2000 shown, the point (60, 60) is column 56 / 24 = 2 and row 20 / 16 = 1, so
    // serial 10951 + 9, January 4. This must precede Show, which may change the month that
    // GridStart reads.
    const Date t = FromSerial(GridStart(s) + row * 7 + col);
    s.selected = t;
    Show(s, t);
    InvalidateRect(h, nullptr, FALSE);
    NMSELCHANGE nm{};
    nm.stSelStart = nm.stSelEnd = Sys(t);
    Notify(h, nm, MCN_SELCHANGE);
    // The parent may destroy the window while handling the first notification, so the handle is
    // tested again and the state is not touched after it.
    if (IsWindow(h)) Notify(h, nm, MCN_SELECT);
}

LRESULT MonthCalProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        MonthCalState* s = Attach<MonthCalState>(h);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // The clock is read once here; afterwards today changes through MCM_SETTODAY.
        s->today = s->selected = Of(now);
        Show(*s, s->selected);
        return DefWindowProcW(h, msg, wp, lp);
    }
    MonthCalState* s = StateOf<MonthCalState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case MCM_GETCURSEL:
        case MCM_GETTODAY: {
            auto* st = reinterpret_cast<SYSTEMTIME*>(lp);
            if (!st) return FALSE;
            *st = Sys(msg == MCM_GETCURSEL ? s->selected : s->today);
            return TRUE;
        }
        case MCM_SETCURSEL: {
            const auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
            // A null or invalid date leaves the selection as it was. A selection set by message
            // sends no notification, unlike a click.
            if (!st || !Valid(*st)) return FALSE;
            s->selected = Of(*st);
            Show(*s, s->selected);
            InvalidateRect(h, nullptr, FALSE);
            return TRUE;
        }
        case MCM_SETTODAY: {
            const auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
            if (st && Valid(*st)) s->today = Of(*st);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        case MCM_GETMINREQRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return FALSE;
            *r = RECT{0, 0, kWidth, kHeight};
            return TRUE;
        }
        case WM_LBUTTONDOWN: Click(h, *s, PointOf(lp)); return 0;
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_PAINT: return PaintWith(h, *s, &Draw);
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    MonthCalState* s = StateOf<MonthCalState>(h);
    if (!s) return {};
    return "sel=" + std::to_string(s->selected.y) + "-" + Two(s->selected.m) + "-" + Two(s->selected.d) +
           " shown=" + std::to_string(s->year) + "-" + Two(s->month) + " today=" + std::to_string(s->today.y) + "-" +
           Two(s->today.m) + "-" + Two(s->today.d);
}

}  // namespace

// The title and the right arrow are placed from the client width, so a resize has to repaint the
// whole window.
ClassEntry MonthCalClass() { return {MONTHCAL_CLASSW, &MonthCalProc, CS_HREDRAW | CS_VREDRAW, &Describe}; }

}  // namespace ui::controls
