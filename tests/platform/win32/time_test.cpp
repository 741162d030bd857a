/*
 * Checks the conversions between FILETIME, a 64-bit count of 100 ns ticks since 1601, and the
 * fields of SYSTEMTIME, then the clock and local time calls. Ticks and Ft move values between the
 * split FILETIME and one integer, so results are compared as plain numbers. Fixed pairs come
 * first, then refused input, random round trips and the host clock. The last test changes TZ for
 * the whole process and relies on a guard object to put it back.
 */
#include "platform/win32/time.h"

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// The cast comes before the shift because a DWORD has 32 bits, and shifting it by 32 would be
// undefined.
ULONGLONG Ticks(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME Ft(ULONGLONG ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

struct Golden {
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
    ULONGLONG ticks;
};

const Golden kGoldens[] = {
    {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},  // the epoch, a Monday
    {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
    {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
    {{2024, 3, 5, 1, 0, 0, 0, 0}, 133537248000000000ull},
    {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
    {{30827, 12, 5, 31, 23, 59, 59, 999}, 9223149887999990000ull},  // the last year
};

bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

TEST(Time, GoldenConversionsBothWays) {
    for (const auto& g : kGoldens) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&g.st, &ft)) << g.st.wYear;
        EXPECT_EQ(Ticks(ft), g.ticks) << g.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_TRUE(Same(back, g.st)) << g.st.wYear;
    }
    // Ticks below a millisecond are dropped; the day of week given is ignored.
    const FILETIME ft = Ft(116444736000000000ull + 9999);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    // 9999 ticks are 0.9999 ms, the largest remainder that still gives 0.
    EXPECT_EQ(st.wMilliseconds, 0);
    SYSTEMTIME wrongDay = kGoldens[1].st;
    // 1970-01-01 was a Thursday, 4; claiming Saturday must give the same ticks.
    wrongDay.wDayOfWeek = 6;
    FILETIME out;
    ASSERT_TRUE(SystemTimeToFileTime(&wrongDay, &out));
    EXPECT_EQ(Ticks(out), kGoldens[1].ticks);
}

TEST(Time, InvalidFieldsAndRanges) {
    const SYSTEMTIME bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0},  // before 1601
        {30828, 1, 0, 1, 0, 0, 0, 0},   // after 30827
        {2000, 0, 0, 1, 0, 0, 0, 0},    {2000, 13, 0, 1, 0, 0, 0, 0},  {2000, 1, 0, 0, 0, 0, 0, 0},
        {1900, 2, 0, 29, 0, 0, 0, 0},   // 1900 is not a leap year
        {2000, 2, 0, 30, 0, 0, 0, 0},   {2001, 4, 0, 31, 0, 0, 0, 0},  {2000, 1, 0, 1, 24, 0, 0, 0},
        {2000, 1, 0, 1, 0, 60, 0, 0},   {2000, 1, 0, 1, 0, 0, 60, 0},  {2000, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const auto& st : bad) {
        FILETIME ft;
        // Cleared on each pass so that a code left by the previous row can't satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    const SYSTEMTIME leap{2000, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    // The top bit alone, 2^63, is the first value refused.
    ft = Ft(0x8000000000000000ull);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ft = Ft(0x7FFFFFFFFFFFFFFFull);  // the last valid value: 30828-09-14 02:48:05.477
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    // This direction reaches further than SystemTimeToFileTime, which refuses the year 30828
    // above, so this value can't make the round trip.
    EXPECT_EQ(st.wYear, 30828);
    EXPECT_EQ(st.wMonth, 9);
    EXPECT_EQ(st.wDay, 14);
    // The last seven digits of the tick count, 4775807, are 0.4775807 s, cut to 477 ms.
    EXPECT_EQ(st.wMilliseconds, 477);
}

TEST(Time, RoundTripsEveryMillisecondValue) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // The modulus keeps the year at 30827 or below, and the division drops what SYSTEMTIME
        // can't hold: 12349999 becomes 12340000.
        const ULONGLONG ticks = (rng() % 9223149887999990000ull) / 10000 * 10000;
        const FILETIME ft = Ft(ticks);
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        FILETIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back)) << ticks;
        EXPECT_EQ(Ticks(back), ticks);
    }
}

TEST(Time, NowAgreesWithTheHostClock) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // time() gives whole seconds and can lag by almost one, which the 2 s tolerance below absorbs.
    const ULONGLONG expected = 116444736000000000ull + static_cast<ULONGLONG>(std::time(nullptr)) * 10000000ull;
    const ULONGLONG got = Ticks(ft);
    // The smaller is taken from the larger, as an unsigned difference would otherwise wrap.
    EXPECT_LT(got > expected ? got - expected : expected - got, 20000000ull);  // 2 s
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME fromFields;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &fromFields));
    const ULONGLONG fields = Ticks(fromFields);  // cut to milliseconds
    EXPECT_LT(fields > got ? fields - got : got - fields, 20000000ull);
}

// Sets TZ for the scope of a test.
struct TimeZone {
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had = old != nullptr;
        // Copied at once, because setenv may invalidate the pointer from getenv.
        if (had) saved = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // A variable that was absent is removed again rather than left empty, and tzset makes the C
    // library take up the change.
    ~TimeZone() {
        if (had)
            ::setenv("TZ", saved.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    bool had;
    std::string saved;
};

TEST(Time, LocalTimeUsesTheCurrentZoneOffset) {
    // POSIX offsets are what is added to local time to reach UTC, hence the minus sign for a zone
    // to the east.
    TimeZone zone("QQQ-03:30");  // 3.5 hours east of UTC, no daylight saving
    // 35 tenths of an hour, so the factor is 10^6 instead of the 10^7 ticks in a second.
    constexpr ULONGLONG kOffset = 35ull * 60 * 60 * 1000000;  // 3.5 h in ticks
    const FILETIME utc = Ft(125963012967890000ull);
    FILETIME local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Ticks(local), Ticks(utc) + kOffset);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Ticks(back), Ticks(utc));
    // 0.1 ms after the epoch; taking off 3.5 h would go below zero.
    const FILETIME early = Ft(1000);
    EXPECT_FALSE(LocalFileTimeToFileTime(&early, &back));  // before 1601
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    SYSTEMTIME s, l;
    GetSystemTime(&s);
    GetLocalTime(&l);
    FILETIME fs, fl;
    ASSERT_TRUE(SystemTimeToFileTime(&s, &fs));
    ASSERT_TRUE(SystemTimeToFileTime(&l, &fl));
    // UTC is read first, so the local reading is normally at least the offset ahead; any less
    // would wrap to a huge number and fail.
    EXPECT_LT(Ticks(fl) - Ticks(fs) - kOffset, 20000000ull);
}

}  // namespace
