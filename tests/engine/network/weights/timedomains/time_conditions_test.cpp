// The periods of time-domain records: words typed from their layout, and
// words that the build's validity-text parser writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "engine/network/weights/timedomains/TimeConditions.h"
#include "platform/com/variant.h"

namespace {

// A condition word: day kind, month, day (day of month for kind 1, else the
// weekday), hour, minute, the year field; week goes to bits 14-16 (kinds 2
// and 3) or 15-20 (kind 5).
std::uint32_t Word(int kind, int month, int day, int hour, int minute, int year = 0, int week = 0, bool flag = false) {
    std::uint32_t w = static_cast<std::uint32_t>(year) << 24 | static_cast<std::uint32_t>(kind) << 21 |
                      static_cast<std::uint32_t>(month) << 17 | static_cast<std::uint32_t>(day) << 11 |
                      static_cast<std::uint32_t>(hour) << 6 | static_cast<std::uint32_t>(minute);
    if (kind == 2 || kind == 3) w |= static_cast<std::uint32_t>(week) << 14;
    if (kind == 5) w |= static_cast<std::uint32_t>(week) << 15;
    return flag ? w | 0x80000000u : w;
}
constexpr std::uint32_t kIndependent = 0x80000000u;

CDateParts At(int y, int m, int d, int hour = 0, int minute = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&st, &date));
    CDateParts p;
    EXPECT_TRUE(p.Set(date));
    return p;
}

struct Probe {
    int y, m, d, hour, minute;
    bool matches;
};

void Check(std::uint32_t s, std::uint32_t e, const std::vector<Probe>& probes) {
    CTimeCondition c;
    ASSERT_TRUE(c.Parse(s, e));
    for (const Probe& p : probes)
        EXPECT_EQ(c.Matches(At(p.y, p.m, p.d, p.hour, p.minute)), p.matches)
            << p.y << "-" << p.m << "-" << p.d << " " << p.hour << ":" << p.minute;
}

}  // namespace

TEST(TimeConditions, DateParts) {
    const CDateParts p = At(2024, 3, 1, 13, 45);  // a Friday after a leap February
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.dayOfMonth, 1);
    EXPECT_EQ(p.dayOfYear, 61);
    EXPECT_EQ(p.dayOfWeek, 6);
    EXPECT_EQ(p.minute, 13 * 60 + 45);
    EXPECT_EQ(At(2023, 12, 31).dayOfYear, 365);
    EXPECT_EQ(At(2025, 12, 28).dayOfWeek, 1);  // Sunday
    EXPECT_EQ(MonthLength(2100, 2), 28);
    EXPECT_EQ(MonthLength(2000, 2), 29);
    CDateParts bad;
    EXPECT_FALSE(bad.Set(1e9));
}

// 1 April 08:00 to 30 September 18:00 as one span, and the same words
// tested component by component.
TEST(TimeConditions, ContinuousAndIndependentModes) {
    const std::uint32_t s = Word(1, 4, 1, 8, 0), e = Word(1, 9, 30, 18, 0);
    Check(s, e,
          {{2025, 6, 15, 3, 0, true}, {2025, 4, 1, 7, 59, false}, {2025, 4, 1, 8, 0, true},
           {2025, 9, 30, 18, 0, true}, {2025, 9, 30, 18, 1, false}, {2025, 3, 31, 12, 0, false},
           {2025, 10, 1, 0, 0, false}, {2025, 4, 2, 0, 0, true}});
    Check(s | kIndependent, e,
          {{2025, 6, 15, 3, 0, false}, {2025, 6, 15, 12, 0, true}, {2025, 4, 1, 7, 59, false},
           {2025, 3, 15, 12, 0, false}});
    // 22:00 to 06:00 over midnight, every day.
    Check(Word(0, 0, 0, 22, 0) | kIndependent, Word(0, 0, 0, 6, 0),
          {{2025, 1, 1, 23, 30, true}, {2025, 1, 1, 5, 0, true}, {2025, 1, 1, 12, 0, false}, {2025, 1, 1, 6, 0, true}});
    // November to February over the turn of the year.
    Check(Word(1, 11, 0, 24, 0) | kIndependent, Word(1, 2, 0, 24, 0),
          {{2025, 12, 24, 12, 0, true}, {2026, 1, 5, 0, 0, true}, {2025, 7, 1, 0, 0, false}});
    // Hour 24 in both words and nothing else: no component, never a match.
    CTimeCondition none;
    ASSERT_TRUE(none.Parse(Word(0, 0, 0, 24, 0), Word(0, 0, 0, 24, 0)));
    EXPECT_EQ(none.GetActiveCount(), 0u);
    EXPECT_FALSE(none.Matches(At(2025, 1, 1)));
}

TEST(TimeConditions, WeekdaysAndWeeks) {
    // Monday to Friday, 07:00 to 09:00 (independent).
    Check(Word(4, 0, 2, 7, 0) | kIndependent, Word(4, 0, 6, 9, 0),
          {{2025, 12, 9, 8, 0, true}, {2025, 12, 13, 8, 0, false}, {2025, 12, 9, 10, 0, false}});
    // Friday to Monday, any time.
    Check(Word(4, 0, 6, 24, 0) | kIndependent, Word(4, 0, 2, 24, 0),
          {{2025, 12, 14, 12, 0, true}, {2025, 12, 10, 12, 0, false}, {2025, 12, 15, 0, 0, true}});
    // The second Monday to the second Friday of the month (1 December 2025
    // is a Monday).
    Check(Word(2, 0, 2, 24, 0, 0, 2), Word(2, 0, 6, 24, 0, 0, 2),
          {{2025, 12, 8, 0, 0, true}, {2025, 12, 12, 23, 0, true}, {2025, 12, 7, 0, 0, false},
           {2025, 12, 13, 0, 0, false}, {2026, 1, 12, 0, 0, true}, {2026, 1, 9, 0, 0, false}});
    // The last week of the month, Sunday to Saturday: from the last Sunday.
    Check(Word(3, 0, 1, 24, 0, 0, 1), Word(3, 0, 7, 24, 0, 0, 1),
          {{2025, 12, 28, 0, 0, true}, {2025, 12, 31, 0, 0, true}, {2025, 12, 27, 0, 0, false}});
    // The last Thursday: 29 February in 2024, 23 February in 2023.
    Check(Word(3, 2, 5, 24, 0, 0, 1), Word(3, 2, 5, 24, 0, 0, 1),
          {{2024, 2, 29, 0, 0, true}, {2024, 2, 22, 0, 0, false}, {2023, 2, 23, 0, 0, true},
           {2023, 2, 28, 0, 0, false}});
    // Week 2 of 2025 (weeks from Sunday; 1 January is a Wednesday): 5 to 11
    // January.
    Check(Word(5, 0, 0, 24, 0, 0, 2), Word(5, 0, 0, 24, 0, 0, 2),
          {{2025, 1, 4, 12, 0, false}, {2025, 1, 5, 0, 0, true}, {2025, 1, 11, 23, 59, true}, {2025, 1, 12, 0, 0, false}});
}

TEST(TimeConditions, ParseErrors) {
    const struct {
        const char* what;
        std::uint32_t s, e;
    } cases[] = {
        {"month 13", Word(1, 13, 1, 8, 0), Word(1, 9, 30, 18, 0)},
        {"week of year 0", Word(5, 0, 0, 24, 0, 0, 0), Word(5, 0, 0, 24, 0, 0, 3)},
        {"week of year 55", Word(5, 0, 0, 24, 0, 0, 2), Word(5, 0, 0, 24, 0, 0, 55)},
        {"week 0", Word(2, 0, 2, 24, 0, 0, 0), Word(2, 0, 6, 24, 0, 0, 2)},
        {"week 6", Word(3, 0, 2, 24, 0, 0, 6), Word(3, 0, 6, 24, 0, 0, 2)},
        {"no weekday, kind 2", Word(2, 0, 0, 24, 0, 0, 1), Word(2, 0, 6, 24, 0, 0, 2)},
        {"no weekday, kind 4", Word(4, 0, 2, 24, 0), Word(4, 0, 0, 24, 0)},
        {"negative span, week of year", Word(5, 0, 0, 24, 0, 0, 10), Word(5, 0, 0, 24, 0, 0, 9)},
        {"negative span, week of month", Word(2, 0, 6, 24, 0, 0, 2), Word(2, 0, 2, 24, 0, 0, 2)},
        {"negative span, from the end", Word(3, 0, 2, 24, 0, 0, 1), Word(3, 0, 6, 24, 0, 0, 2)},
        {"minute 60", Word(0, 0, 0, 8, 60), Word(0, 0, 0, 9, 0)},
        {"hour 25", Word(0, 0, 0, 8, 0), Word(0, 0, 0, 25, 0)},
    };
    for (const auto& c : cases) {
        CTimeCondition t;
        EXPECT_FALSE(t.Parse(c.s, c.e)) << c.what;
    }
    CTimeCondition t;
    EXPECT_TRUE(t.Parse(Word(5, 0, 3, 24, 0, 0, 54), Word(5, 0, 0, 24, 0, 0, 54)));  // weekday optional
}

// Years as the build's parser writes them (7 bits, settled C4): a year and
// its one-year duration read back as that year, 2021 and 2132 included
// (with 4 bits 2021 would have no year at all). Years up to 2005 are
// written as 1, the field of 2006, so they read as 2006.
TEST(TimeConditions, YearsOfTheBuildsWords) {
    const struct {
        const char16_t* text;
        std::uint32_t field;
        int year;
    } cases[] = {
        {u"[(y2006){y1}]", 1, 2006},
        {u"[(y2021){y1}]", 16, 2021},
        {u"[(y2132){y1}]", 127, 2132},
        {u"[(y2005){y1}]", 1, 2006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        std::vector<netbuild::STimeRangeWords> words;
        ASSERT_TRUE(netbuild::ParseTimeDomain(c.text, words));
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ((words[0].start >> 24) & 0x7F, c.field);
        EXPECT_EQ((words[0].end >> 24) & 0x7F, c.field);
        Check(words[0].start, words[0].end,
              {{c.year, 1, 1, 0, 0, true}, {c.year, 12, 31, 23, 59, true}, {c.year - 1, 6, 1, 0, 0, false},
               {c.year + 1, 6, 1, 0, 0, false}});
    }
    // A year without a duration ends, as written, one year before it starts;
    // years never turn over, so such a range is its start year alone.
    for (const auto& c : {std::pair{u"[(y2006)]", 2006}, std::pair{u"[(y2021)]", 2021}, std::pair{u"[(y2100)]", 2100}}) {
        SCOPED_TRACE(c.second);
        std::vector<netbuild::STimeRangeWords> words;
        ASSERT_TRUE(netbuild::ParseTimeDomain(c.first, words));
        ASSERT_EQ(words.size(), 1u);
        const std::uint32_t field = c.second - 2005;
        EXPECT_EQ((words[0].start >> 24) & 0x7F, field);
        EXPECT_EQ((words[0].end >> 24) & 0x7F, field > 1 ? field - 1 : 1);  // 2006 is clamped
        for (const std::uint32_t mode : {0u, kIndependent}) {
            Check(words[0].start | mode, words[0].end,
                  {{c.second, 1, 1, 0, 0, true}, {c.second, 12, 31, 23, 59, true}, {c.second - 1, 6, 1, 0, 0, false},
                   {c.second + 1, 6, 1, 0, 0, false}, {c.second + 40, 6, 1, 0, 0, false}});
        }
    }
    // Months still run over the turn of the year: November to February.
    for (const std::uint32_t mode : {0u, kIndependent})
        Check(Word(1, 11, 1, 0, 0) | mode, Word(1, 2, 28, 23, 59),
              {{2025, 12, 15, 12, 0, true}, {2026, 1, 15, 12, 0, true}, {2025, 11, 1, 0, 0, true},
               {2026, 2, 28, 23, 59, true}, {2026, 3, 1, 0, 0, false}, {2025, 10, 31, 23, 59, false},
               {2025, 6, 15, 12, 0, false}});
    // The start words of [(y2005)] and [(y2006)] are equal.
    std::vector<netbuild::STimeRangeWords> a, b;
    ASSERT_TRUE(netbuild::ParseTimeDomain(u"[(y2005)]", a));
    ASSERT_TRUE(netbuild::ParseTimeDomain(u"[(y2006)]", b));
    EXPECT_EQ(a[0].start, b[0].start);
    // A built day-and-time text: 1 June, 08:00 to 10:00 on that day.
    std::vector<netbuild::STimeRangeWords> w;
    ASSERT_TRUE(netbuild::ParseTimeDomain(u"[(M6d1h8){h2}]", w));
    ASSERT_EQ(w.size(), 1u);
    Check(w[0].start, w[0].end,
          {{2025, 6, 1, 9, 0, true}, {2025, 6, 1, 10, 0, true}, {2025, 6, 1, 10, 1, false}, {2025, 6, 2, 9, 0, false}});
}
