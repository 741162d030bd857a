/*
 * Checks date formatting by two routes. DateParts goes through FormatDateParts, which takes
 * separate numbers and throws code -16 on failure; FTime goes through WideStrFTime, which takes a
 * tm and returns 0. The fixture sets the time zone before each test that uses it, and those tests
 * then pin a locale, because both change the expected texts.
 */
#include "engine/core/values/DateTime.h"

#include "engine/core/runtime/CIMError.h"
#include "tests/engine/core/thread_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Builds a tm from a zero-based month and a one-based day, so (2025, 0, 5) is 5 January. mktime
// fills in the weekday and day of year that %a, %j, %U and %W need. It works in local time, so the
// fixture must have set the zone first.
std::tm Parts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    std::mktime(&t);  // weekday and day of year
    return t;
}

std::u16string FTime(const WCHAR* pattern, const std::tm& t) {
    WCHAR out[256];
    // A failure becomes a visible text, so it shows up as a mismatch instead of an unset buffer
    // being read.
    if (WideStrFTime(out, 256, pattern, &t) == 0) return u"<fail>";
    return out;
}

// Month and day are both zero-based here, unlike in Parts: (2, 3) is 4 March. The default time is
// 14:05:06.
std::u16string DateParts(int year, const WCHAR* pattern, int month, int day, int hour = 14, int minute = 5,
                         int second = 6) {
    WCHAR out[256];
    EXPECT_TRUE(FormatDateParts(256, year, out, pattern, month, day, hour, minute, second));
    return out;
}

class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The goldens are in UTC; the layouts are those of CLDR 42.
        setenv("TZ", "UTC", 1);
        // setenv changes just the environment; tzset makes the C library's time functions take up
        // the new zone.
        tzset();
    }
};

struct DateGolden {
    PinnedLocale locale;
    const char16_t* names;     // "%A %d %B %Y" of 4 March 1969
    const char16_t* shortDate; // "%x" of 4 March 1969
    const char16_t* longDate;  // "%#x" of 29 February 1968
};
void PrintTo(const DateGolden& g, std::ostream* os) { PrintTo(g.locale, os); }

TEST(TestParameters, PrintAsTheirNames) {
    EXPECT_EQ(::testing::PrintToString(kPinnedLocales[1]), "de_DE");
    EXPECT_EQ(::testing::PrintToString(DateGolden{kPinnedLocales[2], u"", u"", u""}), "ru_RU");
}

// Deriving from DateTimeTest brings its SetUp along, so the parameterized tests run in UTC too.
class DateLocaleTest : public DateTimeTest, public ::testing::WithParamInterface<DateGolden> {};

TEST_P(DateLocaleTest, DatesBefore1970KeepTheirCalendar) {
    const DateGolden& g = GetParam();
    ScopedThreadLocale pin(g.locale.language, g.locale.country);
    // 4 March 1969 is formatted through 4 March 1997, a Tuesday as well.
    EXPECT_EQ(DateParts(1969, u"%A %d %B %Y", 2, 3), g.names);
    EXPECT_EQ(DateParts(1969, u"%x", 2, 3), g.shortDate);
    // 29 February 1968 goes through the leap year 1996 and keeps its weekday.
    EXPECT_EQ(DateParts(1968, u"%#x", 1, 28), g.longDate);
    EXPECT_EQ(DateParts(1997, u"%Y-%m-%d", 2, 3), u"1997-03-04");
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DateLocaleTest,
    ::testing::Values(DateGolden{kPinnedLocales[0], u"Tuesday 04 March 1969", u"3/4/69",
                                 u"Thursday, February 29, 1968"},
                      DateGolden{kPinnedLocales[1], u"Dienstag 04 März 1969", u"04.03.69",
                                 u"Donnerstag, 29. Februar 1968"},
                      DateGolden{kPinnedLocales[2], u"вторник 04 марта 1969", u"04.03.1969",
                                 u"четверг, 29 февраля 1968\u202Fг."}),
    [](const ::testing::TestParamInfo<DateGolden>& info) {
        return std::string(info.param.locale.language) + "_" + info.param.locale.country;
    });

TEST_F(DateTimeTest, ShiftedYears) {
    ScopedThreadLocale pin("en", "US");
    EXPECT_EQ(DateParts(1942, u"%A %Y", 0, 0), u"Thursday 1942");  // c = 0: through 1970
    EXPECT_EQ(DateParts(1905, u"%y", 0, 0), u"5");  // no leading zero
    EXPECT_EQ(DateParts(1905, u"%d.%m.%Y", 0, 0), u"01.01.1905");
    EXPECT_EQ(DateParts(1969, u"%c", 2, 3), u"3/4/69, 2:05:06\u202FPM");
    // Zero-based 11 and 30 are 31 December, day 366 of a leap year.
    EXPECT_EQ(DateParts(2024, u"%j %U", 11, 30), u"366 52");
    // A pattern that yields nothing fails with code -16.
    bool thrown = false;
    try {
        WCHAR out[8];
        FormatDateParts(8, 1969, out, u"%Q", 0, 0, 0, 0, 0);
    } catch (CIMExceptionEx* e) {
        // The exception is caught by pointer, so its code is read before Delete gives it up.
        thrown = e->Code() == -16;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST_F(DateTimeTest, FormatFailureRaisesCode16) {
    ScopedThreadLocale pin("en", "US");
    // Besides the empty pattern, each row has one value just outside its zero-based range: months
    // end at 11, days at 30 and hours at 23, and -1 is below the first month.
    struct {
        const WCHAR* pattern;
        int month, day, hour;
    } bad[] = {{u"", 0, 0, 0}, {u"%Y", 12, 0, 0}, {u"%Y", 0, 31, 0}, {u"%Y", 0, 0, 24}, {u"%Y", -1, 0, 0}};
    for (const auto& b : bad) {
        WCHAR out[8];
        // Reset for each row, so a call that does not throw leaves 0 and fails the comparison.
        LONG code = 0;
        try {
            FormatDateParts(8, 2000, out, b.pattern, b.month, b.day, b.hour, 0, 0);
        } catch (CIMExceptionEx* e) {
            code = e->Code();
            e->Delete();
        }
        EXPECT_EQ(code, -16) << b.month << " " << b.day << " " << b.hour;
    }
}

TEST_F(DateTimeTest, FieldConversions) {
    ScopedThreadLocale pin("en", "US");
    const std::tm jan5 = Parts(2025, 0, 5, 0, 7, 9);
    // The '#' flag drops leading zeros: day 5 prints as 5 instead of 005, and hour 0 as 0 instead
    // of 00. Midnight is 12 AM on the twelve-hour clock. An unknown conversion such as %q adds
    // nothing, but the text around it stays.
    struct {
        const WCHAR* pattern;
        const char16_t* golden;
    } rows[] = {
        {u"%#j|%j", u"5|005"},
        {u"%I|%H|%#H|%M|%S", u"12|00|0|07|09"},
        {u"%p", u"AM"},
        {u"%a %b %w %m %d %y %#Y", u"Sun Jan 0 01 05 25 2025"},
        {u"%X", u"12:07:09\u202FAM"},
        {u"100%% %q", u"100% "},
    };
    for (const auto& r : rows) EXPECT_EQ(FTime(r.pattern, jan5), r.golden);
    EXPECT_EQ(FTime(u"%p %I", Parts(2025, 0, 5, 12)), u"PM 12");

    // Weeks: 1 January 2017 was a Sunday, 1 January 2018 a Monday.
    EXPECT_EQ(FTime(u"%U %W", Parts(2017, 0, 1)), u"01 00");
    // %U starts its weeks on Sunday and %W on Monday, and days before the first such day are in
    // week 00. Monday 1 January 2018 is therefore 00 and 01. By 8 January one Sunday and two
    // Mondays have come, which gives 01 and 02.
    EXPECT_EQ(FTime(u"%U %W", Parts(2018, 0, 1)), u"00 01");
    EXPECT_EQ(FTime(u"%U %W", Parts(2018, 0, 8)), u"01 02");
}

TEST_F(DateTimeTest, RoomLimits) {
    ScopedThreadLocale pin("de", "DE");
    CThreadState* st = nullptr;
    // Fetched after the pin, because the pin removes the thread's earlier record.
    ASSERT_TRUE(GetThreadTextState(&st));
    const std::tm t = Parts(2025, 0, 5);
    WCHAR out[16];
    EXPECT_EQ(FormatTimeICU(out, 5, u"abcde", &t, st), -1);  // no room for the terminator
    EXPECT_EQ(FormatTimeICU(out, 6, u"abcde", &t, st), 5);
    EXPECT_EQ(WideStrFTime(out, 3, u"abcdef", &t), 0);  // fills the scratch of 6 exactly
    EXPECT_EQ(WideStrFTime(out, 3, u"%m", &t), 2);
    EXPECT_EQ(std::u16string(out), u"01");
    // "Januar" and its terminator need 7 units, more than the 4 given, so the text is built in a
    // larger scratch buffer and then cut to three letters.
    EXPECT_EQ(WideStrFTime(out, 4, u"%B", &t), 3);  // cut to size - 1
    EXPECT_EQ(std::u16string(out), u"Jan");
}

TEST_F(DateTimeTest, TimePartsToMillisIsExact) {
    const std::tm t = Parts(1970, 0, 2, 0, 0, 1);
    UDate ms = 0;
    ASSERT_TRUE(TimePartsToMillis("en_US", &t, &ms));
    // One day and one second are 86400 + 1 seconds, or 86401000 ms. A double holds this whole
    // number exactly, so plain equality is right.
    EXPECT_EQ(ms, 86401000.0);
}

}  // namespace
