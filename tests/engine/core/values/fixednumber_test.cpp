/*
 * Exercises a decimal number stored as a 64-bit integer plus a count of fraction digits, so 125 at
 * scale 2 means 1.25. Rounding division and scale changes are checked first, then two tables of
 * texts go through one shared row checker that calls either the plain parser or the one that
 * accepts exponents. The parse and format tests pin the thread locale before anything else,
 * because the decimal separator depends on it. The last suite repeats the formatting checks under
 * each pinned locale.
 */
#include "engine/core/values/FixedNumber.h"

#include "tests/engine/core/thread_locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Halves move away from zero whatever the signs: 5/2 gives 3, -5/2 gives -3, and 14/10 gives 1.
// The LLONG_MIN row proves that the smallest value gets through without overflow:
// -922337203685477580.8 becomes -922337203685477581.
TEST(FixedNumberTest, RoundDivHalfAwayFromZero) {
    struct {
        LONGLONG a, b, q;
    } rows[] = {{5, 2, 3}, {-5, 2, -3}, {7, 3, 2}, {4, 3, 1}, {8, 3, 3}, {5, -2, -3}, {-7, -3, 2},
                {0, 5, 0}, {15, 10, 2}, {14, 10, 1}, {LLONG_MIN, 10, -922337203685477581LL}};
    for (const auto& r : rows) EXPECT_EQ(RoundDivInt64(r.a, r.b), r.q) << r.a << "/" << r.b;
    EXPECT_EQ(PowerOfTen64(0), 1);
    // 10^18 is the largest power of ten that a signed 64-bit integer holds, which fits the refusal
    // of scale 19 in the next test.
    EXPECT_EQ(PowerOfTen64(18), 1000000000000000000LL);
}

TEST(FixedNumberTest, Rescaling) {
    CFixedNumber n;
    ASSERT_TRUE(n.Set(125, 2));
    EXPECT_FALSE(n.Rescale(19, false));
    // The refused call above left 1.25 as it was. One fraction digit less divides 125 by 10, and
    // 12.5 comes out as 13.
    ASSERT_TRUE(n.Rescale(1, true));
    EXPECT_EQ(n.Value(), 13);
    EXPECT_EQ(n.Divisor(), 10);
    EXPECT_FALSE(n.Set(1, 19));

    CFixedNumber big;
    // Ten times this value is 9223372036854775810, three more than LLONG_MAX, so the checked
    // rescale must refuse it. The next lower value still fits.
    big.Set(922337203685477581LL, 0);
    EXPECT_FALSE(big.RescaleChecked(1));
    EXPECT_EQ(big.Value(), 922337203685477581LL);  // unchanged
    big.Set(922337203685477580LL, 0);
    ASSERT_TRUE(big.RescaleChecked(1));
    EXPECT_EQ(big.Value(), 9223372036854775800LL);
    big.Set(-922337203685477580LL, 0);
    EXPECT_TRUE(big.RescaleChecked(1));
    big.Set(LLONG_MIN, 0);
    EXPECT_FALSE(big.RescaleChecked(1));
    EXPECT_DOUBLE_EQ(static_cast<double>(CFixedNumber().ToDouble()), 0.0);
}

// One expected parse. When ok is false, value and resultScale are fillers that are not compared.
// In the tables, flag 1 leaves a short fraction unpadded, 2 accepts text after the number, and 4
// keeps digits beyond the requested scale.
struct ParseRow {
    const char16_t* text;
    unsigned scale;
    int flags;
    bool ok;
    LONGLONG value;
    unsigned resultScale;
};

void ExpectRows(const ParseRow* rows, size_t n, bool withExponent) {
    for (size_t i = 0; i < n; ++i) {
        const ParseRow& r = rows[i];
        CFixedNumber f;
        // No row expects -1, so this start value reveals a failed parse that wrote to the number.
        f.Set(-1, 0);
        const bool ok = withExponent ? f.Parse(r.scale, r.text, r.flags) : f.ParsePlain(r.scale, r.text, r.flags);
        EXPECT_EQ(ok, r.ok) << "row " << i;
        if (!ok) {
            EXPECT_EQ(f.Value(), -1) << "row " << i;  // unchanged
            continue;
        }
        EXPECT_EQ(f.Value(), r.value) << "row " << i;
        EXPECT_EQ(f.Scale(), r.resultScale) << "row " << i;
    }
}

TEST(FixedNumberTest, ParsePlainTable) {
    ScopedThreadLocale pin("en", "US");
    // Even under en-US a comma counts as the decimal separator. Without flags the fraction is
    // padded or cut to the requested scale: 1,5 at scale 2 becomes 150.
    const ParseRow rows[] = {
        {u"1,5", 2, 0, true, 150, 2},
        {u"1.239", 2, 0, true, 123, 2},  // truncated, not rounded
        {u"1.239", 2, 4, true, 1239, 3},
        {u"1.5", 3, 1, true, 15, 1},
        {u"-0.5", 2, 0, true, -50, 2},
        {u"+7", 0, 0, true, 7, 0},
        {u"1.2.3", 1, 0, false, 0, 0},
        {u"1.2.3", 1, 2, true, 12, 1},
        {u"12a", 0, 2, true, 12, 0},
        {u"12a", 0, 0, false, 0, 0},
        {u"1-2", 0, 0, false, 0, 0},
        {u"--1", 0, 0, false, 0, 0},
        {u"-", 0, 0, false, 0, 0},
        {u"", 0, 0, false, 0, 0},
        {u"12345678901234567890", 0, 0, false, 0, 0},  // does not fit: an error
        {u"0.1234567890123456789", 0, 4, false, 0, 0},  // 19 fraction digits
        {u"9223372036854775807", 0, 0, true, LLONG_MAX, 0},
    };
    ExpectRows(rows, std::size(rows), false);
}

TEST(FixedNumberTest, ParseWithExponentTable) {
    ScopedThreadLocale pin("en", "US");
    // Unlike the plain parser, this path rounds to the requested scale: at scale 0, 0.25 gives 0
    // and 0.75 gives 1.
    const ParseRow rows[] = {
        {u"1.5e3", 0, 0, true, 1500, 0},
        {u"25e-2", 2, 0, true, 25, 2},
        {u"25e-2", 0, 0, true, 0, 0},   // rescaled to the requested scale, rounded
        {u"75e-2", 0, 0, true, 1, 0},
        {u"1e309", 0, 0, false, 0, 0},
        {u"1e-308", 0, 4, false, 0, 0},
        {u"1e-20", 0, 4, true, 0, 0},
        {u"1.25e1", 0, 4, true, 125, 1},
        {u"5e2x", 0, 0, false, 0, 0},
        {u"5e2x", 0, 2, true, 500, 0},
        {u"-99999e18", 0, 0, false, 0, 0},  // would overflow below zero
        {u"-9e18", 0, 0, true, -9000000000000000000LL, 0},
        {u"1.5e", 0, 0, false, 0, 0},
        {u"xe2", 0, 0, false, 0, 0},
    };
    ExpectRows(rows, std::size(rows), true);
}

class FixedTextTest : public ::testing::TestWithParam<PinnedLocale> {};

TEST_P(FixedTextTest, TextInTheLocale) {
    ScopedThreadLocale pin(GetParam().language, GetParam().country);
    // Expected texts are written with a point and converted to the locale's separator for the
    // comparison. The negative rows check that the sign survives when the integer part is zero.
    struct {
        LONGLONG value;
        unsigned scale;
        const char16_t* text;
        const char16_t* trimmed;
    } rows[] = {{-5, 3, u"-0.005", u"-0.005"}, {12345, 2, u"123.45", u"123.45"}, {5, 3, u"0.005", u"0.005"},
                {-5, 1, u"-0.5", u"-0.5"},     {1500, 3, u"1.500", u"1.5"},      {42, 0, u"42", u"42"},
                {0, 2, u"0.00", u"0"}};
    for (const auto& r : rows) {
        CFixedNumber f;
        f.Set(r.value, r.scale);
        WCHAR out[32];
        ASSERT_TRUE(f.ToText(out, 32));
        EXPECT_EQ(std::u16string(out), WithSeparator(r.text, GetParam().decimal));
        ASSERT_TRUE(f.ToTextTrimmed(out, 32));
        EXPECT_EQ(std::u16string(out), WithSeparator(r.trimmed, GetParam().decimal));
    }
    CFixedNumber f;
    f.Set(12345, 2);
    // A short buffer cuts the text instead of failing: four units hold "123" and the terminator. A
    // size of zero has no room for the terminator and fails.
    WCHAR small[4];
    ASSERT_TRUE(f.ToText(small, 4));
    EXPECT_EQ(std::u16string(small), u"123");
    EXPECT_FALSE(f.ToText(small, 0));
    // The locale's own separator parses too.
    ASSERT_TRUE(f.Parse(2, WithSeparator(u"3.75", GetParam().decimal).c_str(), 0));
    EXPECT_EQ(f.Value(), 375);
}

INSTANTIATE_TEST_SUITE_P(Locales, FixedTextTest, ::testing::ValuesIn(kPinnedLocales), LocaleName);

}  // namespace
