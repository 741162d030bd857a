/*
 * Decides whether a date falls in the period packed into two 32-bit words. Parse splits both
 * words, rejects bad values and keeps a component where both words give the part; Matches then
 * tests a date split by CDateParts::Set, taking each component's bounds from RangeOf. Components
 * are stored coarsest first, and the continuous mode of Matches depends on that order. Matches may
 * be used once Parse has returned true, since a failed Parse can leave some components behind.
 */
#include "engine/network/weights/timedomains/TimeConditions.h"

#include <algorithm>

#include "platform/win32/time.h"

namespace {

// The fields of one condition word.
struct SWord {
    // The fields overlap, so the day kind decides which of them mean something: with month 3 and
    // bits 15 and 16 clear, weekOfYear reads as 12. Parse therefore looks at the kind before it
    // checks or uses them.
    explicit SWord(std::uint32_t w)
        : year(static_cast<int>((w >> 24) & 0x7F)),
          kind(static_cast<int>((w >> 21) & 7)),
          month(static_cast<int>((w >> 17) & 0xF)),
          weekOfYear(static_cast<int>((w >> 15) & 0x3F)),
          week(static_cast<int>((w >> 14) & 7)),
          dayOfMonth(static_cast<int>((w >> 11) & 0x1F)),
          weekday(static_cast<int>((w >> 11) & 7)),
          hour(static_cast<int>((w >> 6) & 0x1F)),
          minute(static_cast<int>(w & 0x3F)) {}
    int year, kind, month, weekOfYear, week, dayOfMonth, weekday, hour, minute;
};

// Weekday (1 Sunday to 7 Saturday) `days` days after one of weekday w.
int WeekdayAfter(int w, int days) { return ((w - 1 + days) % 7 + 7) % 7 + 1; }

bool IsLeap(int year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

}  // namespace

int MonthLength(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool CDateParts::Set(double date) {
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st)) return false;
    year = st.wYear;
    month = st.wMonth;
    dayOfMonth = st.wDay;
    dayOfWeek = st.wDayOfWeek + 1;
    minute = st.wHour * 60 + st.wMinute;
    dayOfYear = dayOfMonth;
    // Adds the whole months before this one: 1 March 2024 gives 1 + 31 + 29 = 61.
    for (int m = 1; m < month; ++m) dayOfYear += MonthLength(year, m);
    return true;
}

bool CTimeCondition::Parse(std::uint32_t start, std::uint32_t end) {
    m_count = 0;
    m_independent = (start >> 31) != 0;
    const SWord s(start), e(end);
    for (const SWord* w : {&s, &e}) {
        if (w->kind >= 1 && w->kind <= 4 && w->month > 12) return false;
        if (w->kind == 5 && (w->weekOfYear < 1 || w->weekOfYear > 54)) return false;
        if ((w->kind == 2 || w->kind == 3) && (w->week < 1 || w->week > 5)) return false;
        if (w->kind >= 2 && w->kind <= 4 && w->weekday == 0) return false;
        if (w->hour > 24 || w->minute >= 60) return false;
    }
    // The array cannot overflow: the day kinds exclude each other, so at most a year, a month, one
    // day part and a time are added.
    auto add = [this](EPart part, int from, int to, int weekday = 0, int span = 0) {
        m_active[m_count++] = SComponent{part, from, to, weekday, span};
    };
    // Years never turn over: an end before the start (a year written without
    // a duration ends one year early) leaves the start year alone.
    if (s.year != 0 && e.year != 0) add(EPart::Year, 2005 + s.year, 2005 + std::max(s.year, e.year));
    // A missing weekday widens the range to whole weeks: weeks 10 to 11 without weekdays give a
    // span of 7 + 7 - 1 = 13, which is 14 days with both ends counted.
    if (s.kind == 5 && e.kind == 5) {
        const int d1 = s.weekday ? s.weekday : 1, d2 = e.weekday ? e.weekday : 7;
        const int span = (e.weekOfYear - s.weekOfYear) * 7 + d2 - d1;
        if (span < 0) return false;
        add(EPart::WeekOfYear, s.weekOfYear, e.weekOfYear, d1, span);
    }
    const bool monthKinds = s.kind >= 1 && s.kind <= 4 && e.kind >= 1 && e.kind <= 4;
    if (monthKinds && s.month != 0 && e.month != 0) add(EPart::Month, s.month, e.month);
    if (s.kind == 1 && e.kind == 1 && s.dayOfMonth != 0 && e.dayOfMonth != 0)
        add(EPart::DayOfMonth, s.dayOfMonth, e.dayOfMonth);
    if (s.kind == 4 && e.kind == 4) add(EPart::DayOfWeek, s.weekday, e.weekday);
    if (s.kind == 2 && e.kind == 2) {
        const int span = (e.week - s.week) * 7 + e.weekday - s.weekday;
        if (span < 0) return false;
        add(EPart::WeekOfMonth, s.week, e.week, s.weekday, span);
    }
    if (s.kind == 3 && e.kind == 3) {
        // Weeks count back from the month's end, so the earlier week has the higher number: Monday
        // of week 2 to Friday of week 1 spans 7 + 6 - 2 = 11.
        const int span = (s.week - e.week) * 7 + e.weekday - s.weekday;
        if (span < 0) return false;
        add(EPart::WeekFromEnd, s.week, e.week, s.weekday, span);
    }
    if (s.hour != 24 && e.hour != 24) add(EPart::Time, s.hour * 60 + s.minute, e.hour * 60 + e.minute);
    return true;
}

void CTimeCondition::RangeOf(const SComponent& c, const CDateParts& date, int* value, int* start, int* end) {
    *start = c.start;
    *end = c.end;
    // The plain parts return with the stored bounds; the week parts break instead, so that their
    // end becomes the computed start plus the span.
    switch (c.part) {
        case EPart::Year: *value = date.year; return;
        case EPart::Month: *value = date.month; return;
        case EPart::DayOfMonth: *value = date.dayOfMonth; return;
        case EPart::DayOfWeek: *value = date.dayOfWeek; return;
        case EPart::Time: *value = date.minute; return;
        // With 1 January a Wednesday (j = 4), week 2 from Sunday starts on day 7 + 1 + 1 - 4 = 5.
        // Week 1 may start at zero or below, before the year begins.
        case EPart::WeekOfYear: {
            // Weeks run Sunday to Saturday; week 1 holds 1 January.
            const int j = WeekdayAfter(date.dayOfWeek, -(date.dayOfYear - 1));
            *start = 7 * (c.start - 1) + 1 + c.weekday - j;
            *value = date.dayOfYear;
            break;
        }
        case EPart::WeekOfMonth: {
            // f is the weekday of the 1st: if that is a Wednesday (4), the second Monday is day 1
            // + 5 + 7 = 13.
            const int f = WeekdayAfter(date.dayOfWeek, -(date.dayOfMonth - 1));
            *start = 1 + (c.weekday - f + 7) % 7 + 7 * (c.start - 1);
            *value = date.dayOfMonth;
            break;
        }
        case EPart::WeekFromEnd: {
            const int length = MonthLength(date.year, date.month);
            // l is the weekday of the last day: if the 30th is a Wednesday (4), the last Monday is
            // day 30 - 2 = 28.
            const int l = WeekdayAfter(date.dayOfWeek, length - date.dayOfMonth);
            *start = length - (l - c.weekday + 7) % 7 - 7 * (c.start - 1);
            *value = date.dayOfMonth;
            break;
        }
    }
    *end = *start + c.span;
}

// Independent mode: each component matches on its own, a range whose start
// lies after its end running over the turn of the year, month or day.
// Continuous mode: the components, coarsest first, bound one span; once a
// date part lies strictly inside its range at both boundaries, the finer
// components no longer matter.
bool CTimeCondition::Matches(const CDateParts& date) const {
    // Without this test a period with no component would match every date.
    if (m_count == 0) return false;
    // For March to May and days 10 to 20 in continuous mode, 5 March leaves atStart set and fails
    // because 5 < 10, while 2 April clears both flags and passes whatever its day.
    bool atStart = !m_independent, atEnd = !m_independent;
    for (std::uint32_t i = 0; i < m_count; ++i) {
        int c = 0, start = 0, end = 0;
        RangeOf(m_active[i], date, &c, &start, &end);
        bool match;
        if (m_independent) {
            match = start <= end ? start <= c && c <= end : c >= start || c <= end;
        } else if (!atStart && !atEnd) {
            match = true;
        } else {
            const bool low = c >= start || !atStart, high = c <= end || !atEnd;
            match = start <= end ? low && high : low || high;
            if (match) {
                if (c != start) atStart = false;
                if (c != end) atEnd = false;
            }
        }
        if (!match) return false;
    }
    return true;
}
