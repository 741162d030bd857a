#include "platform/mfc/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs the test body in a fixed time zone (POSIX rule strings need no zone
// database) and restores the process's zone afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

constexpr const char* kUtc = "UTC0";
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct CalendarCase {
    const char* tz;
    int year, month, day, hour, minute, second;
    LONGLONG epoch;
    int dayOfWeek;  // 1 = Sunday
};

const CalendarCase kCalendar[] = {
    {kUtc, 2004, 1, 1, 0, 0, 0, 1072915200, 5},
    {kUtc, 2004, 7, 15, 12, 34, 56, 1089894896, 5},
    {kUtc, 1969, 12, 31, 23, 59, 59, -1, 4},
    {kUtc, 2038, 1, 19, 3, 14, 8, 2147483648LL, 3},  // past 32-bit seconds
    {kUtc, 2100, 2, 28, 23, 0, 0, 4107538800LL, 1},
    {kCentralEurope, 2004, 1, 1, 0, 0, 0, 1072915200 - 3600, 5},       // standard time
    {kCentralEurope, 2004, 7, 15, 12, 34, 56, 1089894896 - 7200, 5},  // daylight saving time
};

TEST(CTimeTest, LocalCalendarFieldsRoundTrip) {
    for (const auto& c : kCalendar) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.year));
        ScopedTimeZone zone(c.tz);
        CTime t(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(t.GetTime(), c.epoch);
        CTime back(c.epoch);
        EXPECT_EQ(back.GetYear(), c.year);
        EXPECT_EQ(back.GetMonth(), c.month);
        EXPECT_EQ(back.GetDay(), c.day);
        EXPECT_EQ(back.GetHour(), c.hour);
        EXPECT_EQ(back.GetMinute(), c.minute);
        EXPECT_EQ(back.GetSecond(), c.second);
        EXPECT_EQ(back.GetDayOfWeek(), c.dayOfWeek);

        SYSTEMTIME st{};
        ASSERT_TRUE(back.GetAsSystemTime(st));
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek - 1);
        EXPECT_EQ(CTime(st).GetTime(), c.epoch);
    }
}

TEST(CTimeTest, FileTimeConversion) {
    const struct {
        ULONGLONG units;  // 100 ns since 1601, UTC
        LONGLONG seconds;
    } cases[] = {
        {116444736000000000ULL, 0},
        {116444736010000000ULL, 1},
        {116444736019999999ULL, 1},  // fractions are dropped towards the past
        {116444735990000000ULL, -1},
        {116444735995000000ULL, -1},
        {0ULL, -11644473600LL},
        // The top of the range stays exact (no signed overflow on the way).
        {0x8000000000000000ULL, 922337203685LL - 11644473600LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        FILETIME ft{static_cast<DWORD>(c.units), static_cast<DWORD>(c.units >> 32)};
        CTime t(ft);
        EXPECT_EQ(t.GetTime(), c.seconds);
        FILETIME back{};
        ASSERT_TRUE(t.GetAsFileTime(back));
        ULONGLONG units = (static_cast<ULONGLONG>(back.dwHighDateTime) << 32) | back.dwLowDateTime;
        EXPECT_EQ(units, static_cast<ULONGLONG>(c.seconds * 10000000LL + 116444736000000000LL));  // whole seconds
    }
    FILETIME ft{};
    EXPECT_FALSE(CTime(-11644473601LL).GetAsFileTime(ft));  // before 1601
    const CTime top(FILETIME{0xFFFFFFFFu, 0xFFFFFFFFu});
    EXPECT_EQ(top.GetTime(), 1844674407370LL - 11644473600LL);
    EXPECT_FALSE(top.GetAsFileTime(ft));  // beyond what a FILETIME of 2^63 ticks holds
}

TEST(CTimeTest, SpansAndComparisons) {
    CTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetTotalSeconds(), 93784);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ(span.GetTotalHours(), 26);
    EXPECT_EQ(span.GetTotalMinutes(), 1563);

    CTime a(1000);
    CTime b = a + span;
    EXPECT_EQ(b.GetTime(), 94784);
    EXPECT_EQ((b - a).GetTimeSpan(), 93784);
    EXPECT_EQ((b - span).GetTime(), 1000);
    EXPECT_TRUE(a < b && b > a && a != b && a <= a && a == CTime(1000));
    b -= span;
    EXPECT_EQ(b, a);
    b += CTimeSpan(5);
    EXPECT_EQ((a - b).GetTotalSeconds(), -5);
    EXPECT_TRUE(CTimeSpan(-1) < CTimeSpan(0));
}

TEST(CTimeTest, CurrentTimeIsTheSystemClock) {
    LONGLONG before = static_cast<LONGLONG>(std::time(nullptr));
    LONGLONG now = CTime::GetCurrentTime().GetTime();
    LONGLONG after = static_cast<LONGLONG>(std::time(nullptr));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}  // namespace
