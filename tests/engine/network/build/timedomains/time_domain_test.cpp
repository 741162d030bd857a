#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/build/timedomains/TimeDomainParser.h"

using namespace netbuild;

namespace {

std::string Narrow(std::u16string_view t) { return std::string(t.begin(), t.end()); }

// A word from its fields; hours 24 and minute 0 stand for "no time".
struct W {
    std::uint32_t hours = 24, minutes = 0, kind = 0, field11 = 0, nth = 0, week = 0, month = 0, year = 0;
    bool flag = false;
    operator std::uint32_t() const {
        return minutes | hours << 6 | field11 << 11 | nth << 14 | week << 15 | month << 17 | kind << 21 | year << 24 |
               (flag ? 0x80000000u : 0u);
    }
};

W Time(std::uint32_t h, std::uint32_t m = 0) { return W{.hours = h, .minutes = m}; }
W Weekday(std::uint32_t d) { return W{.kind = 4, .field11 = d}; }

std::vector<STimeRangeWords> Parse(const char16_t* text, bool* ok) {
    std::vector<STimeRangeWords> out;
    *ok = ParseTimeDomain(text, out);
    return out;
}

}  // namespace

TEST(TimeDomain, EncodesTheWorkedExamples) {
    W excludedMonday = Weekday(1);
    excludedMonday.flag = true;
    W excludedFriday = Weekday(5);
    excludedFriday.flag = true;
    W dayOneJune{.kind = 1, .field11 = 1, .month = 6};
    W dayOneJuneIntersected = dayOneJune;
    dayOneJuneIntersected.flag = true;
    W eightInJune{.hours = 8, .kind = 1, .month = 6, .flag = true};
    W juneTuesday{.kind = 4, .field11 = 2, .month = 6, .flag = true};
    const struct {
        const char16_t* text;
        std::vector<STimeRangeWords> words;
    } cases[] = {
        {u"[(h7){h2}]", {{Time(7), Time(9)}}},
        {u"[(h23){h2}]", {{Time(23), Time(1)}}},  // the carried day is not stored by kind 0
        {u"[(h7m30){m45}]", {{Time(7, 30), Time(8, 15)}}},
        {u"[(M6){M3}]", {{W{.kind = 1, .month = 6}, W{.kind = 1, .month = 8}}}},
        {u"[(y2005)]", {{W{.year = 1}, W{.year = 1}}}},
        {u"[(y2010)]", {{W{.year = 5}, W{.year = 4}}}},
        {u"[(y2010){y1}]", {{W{.year = 5}, W{.year = 5}}}},
        {u"[(y2132)]", {{W{.year = 127}, W{.year = 126}}}},
        {u"[(t2)]-[(t4)]", {{Weekday(2), Weekday(4)}}},
        {u"[(t6){d3}]", {{Weekday(6), Weekday(1)}}},
        {u"[(h8){h10}]-[(t1)]", {{Weekday(1), excludedMonday}, {Time(8), Time(18)}}},
        {u"[(f25)]", {{W{.kind = 2, .field11 = 5, .nth = 2}, W{.kind = 2, .field11 = 5, .nth = 2}}}},
        {u"[(d1)]*[(M6)]", {{dayOneJuneIntersected, dayOneJune}}},
        {u"[[(M6){M3}]*[(t2){d5}]]", {{juneTuesday, W{.kind = 4, .field11 = 6, .month = 8}}}},
        {u"[ (h8)]", {{Time(8), Time(8)}}},
        {u"[(h8){h0}]", {{Time(8), Time(8)}}},
        {u"[(h0){h24}]", {{W{}, W{}}}},  // midnight to midnight is the whole day
        {u"[(t1)]+[(t5)]", {{Weekday(1), Weekday(1)}, {Weekday(5), Weekday(5)}}},
        {u"", {}},
        // Every operator is applied: the product after a top-level "-" is
        // excluded, not included.
        {u"[(t1)]-[(h8)]*[(M6)]", {{eightInJune, eightInJune}, {Weekday(1), Weekday(1)}}},
        // A range made of two points is excluded as a whole, not joined to
        // the operand before it.
        {u"[(t1)]-[[(t3)]-[(t5)]]", {{Weekday(3), excludedFriday}, {Weekday(1), Weekday(1)}}},
        // The end of the day itself, and durations past it, are read.
        {u"[(t1h24)]", {{Weekday(1), Weekday(1)}}},
        {u"[(h22){h3m64}]", {{Time(22), Time(2, 4)}}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const std::vector<STimeRangeWords> words = Parse(c.text, &ok);
        ASSERT_TRUE(ok) << Narrow(c.text);
        ASSERT_EQ(words.size(), c.words.size()) << Narrow(c.text);
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].start, c.words[i].start) << Narrow(c.text) << " pair " << i;
            EXPECT_EQ(words[i].end, c.words[i].end) << Narrow(c.text) << " pair " << i;
        }
    }
}

TEST(TimeDomain, RefusesWhatItCannotRead) {
    for (const char16_t* text :
         {u" [(h8)]", u"[(f85)]", u"[(h8)]*[(h9)]", u"[(h8){t1}]", u"[(h8){f12}]", u"[(h25)]", u"[(d32)]", u"[(M13)]",
          u"[(t8)]", u"[(w54)]", u"[(y2133)]", u"[(d1d2)]", u"[(M6w3)]", u"[(d1t2)]", u"[(h)]", u"[(x1)]", u"[(h8) ]",
          u"(h8)", u"[(h8)", u"[(h8)]]", u"]", u"[(h8)]-", u"[(y2007)]*[(M6)]", u"[(h8)]+(h9)", u"[(h8){h2]", u"[(l13){d7}]",
          // Ends past 2132, which no word holds.
          u"[(y2132){y2}]", u"[(y2130M6){y3}]", u"[(y2132M12){M2}]",
          // A point past the end of its day.
          u"[(h23m64)]", u"[(h24m1)]", u"[(m1440m1)]", u"[(t1h20m300)]",
          // Points that name nothing.
          u"[()]", u"[(t0)]", u"[(d0M0)]", u"[(){d3}]", u"[[(M6){M3}]*[(t0)]]",
          // Operators without an operand on either side.
          u"+[(h8)]", u"+++[(m5){h1}]++", u"[(m5){h1}]+", u"[(h8)]++[(h9)]", u"[(h8)]+*[(h9)]", u"[(h8)+]",
          u"[[(h8)]-]", u"*[(h8)]", u"[(h8)]*"}) {
        std::vector<STimeRangeWords> out{{1, 2}};
        EXPECT_FALSE(ParseTimeDomain(text, out)) << Narrow(text);
        EXPECT_EQ(out.size(), 1u) << Narrow(text);  // nothing appended
    }
}

TEST(TimeDomain, AppendsToWhatIsThere) {
    std::vector<STimeRangeWords> out{{1, 2}};
    ASSERT_TRUE(ParseTimeDomain(u"[(h7){h2}]", out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (STimeRangeWords{1, 2}));
    EXPECT_EQ(out[1].start, static_cast<std::uint32_t>(Time(7)));
}
