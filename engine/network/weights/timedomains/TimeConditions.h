// Periods of time-domain records: a record holds a start word S and an end
// word E (32 bits each) and a value. Word fields (bit 0 least significant):
//
//   31     S: components tested one by one (independent mode), clear: one
//          continuous span; E: the record is an exception record
//   24-30  year - 2005, 0 no year (7 bits, as the build writes it; settled:
//          C4, see design/routing.md; 4 bits would misread 2021 and later)
//   21-23  day kind: 0 none, 1 day of month, 2 week of month and weekday,
//          3 week counted from the month's end and weekday, 4 weekday,
//          5 week of year
//   17-20  month (kinds 1-4): 1-12, 0 none
//   15-20  week of year (kind 5): 1-54
//   14-16  week (kinds 2 and 3): 1-5
//   11-15  day of month (kind 1): 1-31, 0 none
//   11-13  weekday (kinds 2-5): 1 Sunday to 7 Saturday; required for kinds
//          2-4, optional for kind 5
//   6-10   hour 0-24; 24 in S or E switches the time of day off
//   0-5    minute 0-59
#pragma once

#include <cstdint>

// The parts of a date value (days from 1899-12-30, the fraction the time
// of day, seconds rounded to the nearest) that the conditions test.
struct CDateParts {
    int year = 0;
    int month = 0;      // 1-12
    int dayOfYear = 0;  // 1-366
    int dayOfWeek = 0;  // 1 Sunday to 7 Saturday
    int dayOfMonth = 0;
    int minute = 0;     // hour x 60 + minute

    // False for a value the date class cannot split (not a number, or
    // outside the years 100 to 9999).
    bool Set(double date);
};

// Days of a month, February with 29 in leap years.
int MonthLength(int year, int month);

// The period of one record: up to eight components (year, week of year,
// month, day of month, weekday, week of month, week from the month's end,
// time of day), each active only when both words give it.
class CTimeCondition {
public:
    // False for a word that holds a bad value: a month above 12, a week of
    // year outside 1-54, a week outside 1-5 or no weekday for kinds 2 and 3,
    // no weekday for kind 4, a negative span, an hour above 24, a minute of
    // 60 or more.
    bool Parse(std::uint32_t start, std::uint32_t end);
    std::uint32_t GetActiveCount() const { return m_count; }
    // True when at least one component is active and the date matches
    // them (see the rules of the two modes in the source).
    bool Matches(const CDateParts& date) const;

private:
    enum class EPart : std::uint8_t { Year, WeekOfYear, Month, DayOfMonth, DayOfWeek, WeekOfMonth, WeekFromEnd, Time };
    struct SComponent {
        EPart part = EPart::Year;
        int start = 0;  // the start value, or the start week for the week parts
        int end = 0;
        int weekday = 0;  // the start weekday of the week parts
        int span = 0;     // days from the start (week parts)
    };
    // The range of a component for the date, and the date part it tests.
    static void RangeOf(const SComponent& c, const CDateParts& date, int* value, int* start, int* end);

    bool m_independent = false;
    SComponent m_active[8];
    std::uint32_t m_count = 0;
};
