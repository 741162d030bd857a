#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/extensions/routing/TimeDomainText.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "tests/support/Text.h"

using routingext::STimeDomainPoint;
using testsupport::Narrow;

namespace {

STimeDomainPoint Point(std::uint32_t kind, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                       std::uint32_t minute, std::uint32_t flag = 0) {
    STimeDomainPoint p;
    p.kind = kind;
    p.month = month;
    p.day = day;
    p.hour = hour;
    p.minute = minute;
    p.flag = flag;
    return p;
}

}  // namespace

TEST(TimeDomainText, NotationOfStartsAndDurations) {
    const STimeDomainPoint may1 = Point(1, 5, 1, 24, 0);
    STimeDomainPoint oneMonth = Point(1, 1, 0, 24, 0);
    EXPECT_EQ(Narrow(u"[" + may1.StartText() + oneMonth.DurationText() + u"]"), "[(M5d1){M1}]");
    EXPECT_EQ(Narrow(Point(1, 5, 1, 7, 30).ComponentText(false)), "M5d1h7m30");
    EXPECT_EQ(Narrow(Point(0, 0, 0, 24, 0).ComponentText(false)), "");
    STimeDomainPoint weeks = Point(5, 0, 3, 24, 0);
    weeks.weekOfYear = 12;
    EXPECT_EQ(Narrow(weeks.ComponentText(false)), "w12t3");
    EXPECT_EQ(Narrow(weeks.ComponentText(true)), "W12d3");
    STimeDomainPoint second = Point(2, 3, 1, 24, 0);
    second.weekOfMonth = 2;
    EXPECT_EQ(Narrow(second.ComponentText(false)), "M3f21");
    EXPECT_EQ(second.FieldText(STimeDomainPoint::kMinute), u"0");
    EXPECT_EQ(Point(0, 0, 0, 0, 0).FieldText(STimeDomainPoint::kHour), u"0");
    EXPECT_EQ(second.Get(99), 0u);
}

TEST(TimeDomainText, PackedFormRoundTrips) {
    for (std::uint32_t kind = 0; kind <= 5; ++kind) {
        STimeDomainPoint p = Point(kind, kind >= 1 && kind <= 4 ? 11 : 0, kind == 1 ? 31 : kind ? 6 : 0, 23, 59, 1);
        p.year = 127;  // settled: C4: 2132 fits the seven year bits
        if (kind == 2 || kind == 3) p.weekOfMonth = 5;
        if (kind == 5) p.weekOfYear = 53;
        const STimeDomainPoint q = STimeDomainPoint::Decode(p.Encode());
        EXPECT_EQ(q.Encode(), p.Encode()) << kind;
        EXPECT_EQ(q.year, 127u);
        EXPECT_EQ(q.flag, 1u);
        EXPECT_EQ(q.day, p.day);
        EXPECT_EQ(q.month, p.month);
    }
    EXPECT_EQ(STimeDomainPoint::Decode(0).Encode(), 0u);
}

TEST(TimeDomainText, PeriodsAndTheirEdgeCases) {
    struct Case {
        STimeDomainPoint start, end;
        const char* text;
    } cases[] = {
        // Start = end: the interval form.
        {Point(1, 5, 1, 7, 30), Point(1, 5, 1, 7, 30), "+[[(M5d1h7m30)]-[(M5d1h7m30)]]"},
        // 00:00 to 00:00 of a day-based kind: one day.
        {Point(1, 5, 1, 0, 0), Point(1, 5, 1, 0, 0), "+[(M5d1h0m0){d1h0m0}]"},
        // An end earlier in the day borrows a day.
        {Point(1, 5, 1, 10, 0), Point(1, 5, 2, 8, 0), "+[(M5d1h10m0){h22m0}]"},
        // A flagged start: component by component.
        {Point(1, 5, 1, 24, 0, 1), Point(1, 6, 1, 24, 0), "+[[(M5){M2}]*[(d1){d1}]]"},
        // An exclusion.
        {Point(1, 5, 1, 10, 0), Point(1, 5, 1, 12, 0, 1), "-[(M5d1h10m0){h2m0}]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(c.start.DomainText(c.end)), c.text) << c.text;
}

TEST(TimeDomainText, ListsJoinInclusionsFirst) {
    std::vector<std::u16string> list;
    bool tooLong = true;
    ASSERT_TRUE(routingext::AddTimeDomainText(list, Point(1, 5, 1, 10, 0).Encode(), Point(1, 5, 1, 12, 0, 1).Encode(), &tooLong));
    EXPECT_FALSE(tooLong);
    ASSERT_TRUE(routingext::AddTimeDomainText(list, Point(1, 5, 1, 10, 0).Encode(), Point(1, 5, 2, 8, 0).Encode(), &tooLong));
    std::u16string joined;
    ASSERT_TRUE(routingext::JoinTimeDomainTexts(list, joined));
    EXPECT_EQ(Narrow(joined), "[(M5d1h10m0){h22m0}]-[(M5d1h10m0){h2m0}]");
    // An empty start is refused; a text past 255 characters reports it.
    EXPECT_FALSE(routingext::AddTimeDomainText(list, 0, Point(1, 5, 1, 12, 0).Encode(), &tooLong));
    std::vector<std::u16string> full = {std::u16string(250, u'x')};
    EXPECT_FALSE(routingext::AddTimeDomainText(full, Point(1, 5, 1, 10, 0).Encode(), Point(1, 5, 2, 8, 0).Encode(), &tooLong));
    EXPECT_TRUE(tooLong);
    EXPECT_EQ(full.size(), 1u);
}

// What the build reads from a text, the rebuild writes back as a text the
// build reads to the same words: dated periods keep their years.
TEST(TimeDomainText, RebuildTextBuildsTheSameDomains) {
    const char16_t* const texts[] = {
        // Dated.
        u"[(y2010){y1}]", u"[(y2010M5){M2}]", u"[(y2010M5d1){d10}]", u"[(y2012M3d1h8m0){h2m0}]",
        u"[(y2006){y3}]", u"[(y2132){y1}]", u"[(y2005){y1}]", u"[[(y2010)]-[(y2012)]]", u"[(y2010d1){d10}]",
        u"[(y2012d31h3m59){h0m1}]", u"[(y2012M12d31h23m59){h0m1}]", u"[(y2011t2){d5}]", u"[(y2010w3){W2}]",
        u"[(y2020M1d1){M1}]-[(y2020M1d1h0m0){h12m0}]",
        // Open-ended.
        u"[(y2010)]", u"[(y2010M5)]", u"[(M5d1)]", u"[(h7m30)]", u"[(y2015M6d2h10m0)]",
        // Yearless.
        u"[(M5d1){M1}]", u"[(h7){h2}]", u"[(t2){d5}]", u"[[(M6){M3}]*[(t2){d5}]]", u"[(M3f21){d1}]",
        u"[(w12t3){W2}]", u"[(h22){h8}]-[(t7){d1}]",
        // Intersections: one operand adds nothing but the flag; a year
        // (intersected with its midnight, which it then carries); a
        // weekday of a week of the year.
        u"[[(M6){M3}]*[(h0)]]", u"[(h8){h2}]*[(h0)]", u"[(y2010h0)]*[(M6){M3}]", u"[[(M6){M3}]*[(y2010h0){y1}]]",
        u"[[(M6d1){d5}]*[(y2011h0){y2}]]", u"[(y2010h0){y1}]*[(h0)]", u"[(w6)]*[(t2)]", u"[[(M6){M3}]*[(t2){d7}]]", u"[(w1)]*[(m7){d5}]", u"[(d6)]*[(w2){W50}]", u"[(t2){d3}]*[(w6){W3}]*[(h8){h2}]",
        // Ends no duration reaches: a week without a weekday, a weekday
        // without the start's month; months added to a start without one.
        u"[(w2)]", u"[[(w2)]-[(w3)]]", u"[(h2M3l01)]-[(h2t7)]", u"[(l7){M5}]", u"[(d5){M2}]", u"[(f21){M12}]",
        u"[(t7)]-[(h22t7)]", u"[(t7h8)]-[(t7)]", u"[(M1d3){y1}]", u"[(t3)]-[(t2)]",
        // An excluded range written as two points stays excluded.
        u"[(h22){h8}]-[(h2){d1}]",
        // A time of day that ends at midnight.
        u"[(h22){h2}]", u"[(y2010h22m30){h1m30}]",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(Narrow(text));
        std::vector<netbuild::STimeRangeWords> built;
        ASSERT_TRUE(netbuild::ParseTimeDomain(text, built));
        ASSERT_FALSE(built.empty());
        std::vector<std::u16string> list;
        for (const auto& w : built) {
            bool tooLong = false;
            ASSERT_TRUE(routingext::AddTimeDomainText(list, w.start, w.end, &tooLong)) << std::hex << w.start << " " << w.end;
        }
        std::u16string written;
        ASSERT_TRUE(routingext::JoinTimeDomainTexts(list, written));
        std::vector<netbuild::STimeRangeWords> again;
        ASSERT_TRUE(netbuild::ParseTimeDomain(written, again)) << Narrow(written);
        auto key = [](const netbuild::STimeRangeWords& w) { return std::pair(w.start, w.end); };
        auto sorted = [&](std::vector<netbuild::STimeRangeWords> v) {
            std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
            return v;
        };
        EXPECT_EQ(sorted(again), sorted(built)) << Narrow(written);
    }
}
