/*
 * Checks number formatting, trimming, rounding and parsing for wide text, together with the locale
 * symbols they depend on. The parameterized tests run once for each pinned locale; their fixture
 * sets the thread's locale before the body and lets it go afterwards. Expected texts are written
 * with a dot and passed through L, which puts in the separator of the current locale. The plain
 * tests at the end don't use the fixture and pin a locale themselves where they need one.
 */
#include "engine/core/text/Numbers.h"

#include "engine/core/text/TextFunctions.h"
#include "tests/engine/core/thread_locale.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Passes 511 for a buffer of 512 because the formatter's limit does not include the terminator, as
// BoundedOutput shows. The returned string is a copy, so the local buffer may go.
std::u16string Fmt(const WCHAR* format, ...) {
    WCHAR buf[512];
    va_list args;
    va_start(args, format);
    WideFormatV(buf, 511, format, args);
    va_end(args);
    return buf;
}

class NumbersLocaleTest : public ::testing::TestWithParam<PinnedLocale> {
protected:
    void SetUp() override { pin_ = std::make_unique<ScopedThreadLocale>(GetParam().language, GetParam().country); }
    void TearDown() override { pin_.reset(); }
    // Turns a golden text such as "1.5" into "1,5" for a comma locale. Texts that must look the
    // same in all locales are compared without it.
    std::u16string L(const char16_t* golden) const { return WithSeparator(golden, GetParam().decimal); }
    std::unique_ptr<ScopedThreadLocale> pin_;
};

TEST_P(NumbersLocaleTest, FormattedItems) {
    // The calls run while the table is built, inside the pinned locale. Some results differ from
    // the C library: exponents have no plus sign and no padding (1.23e4), and %.6g of 1234567
    // keeps all seven digits. The unknown item %q yields nothing, and 2.25 with one decimal gives
    // 2.2.
    struct {
        std::u16string got;
        const char16_t* golden;
    } cases[] = {
        {Fmt(u"%5s|%-5s|%.1s", u"ab", u"cd", u"ef"), u"   ab|   cd|e"},
        {Fmt(u"%I64u %d", 1ULL << 40, 7), u"1099511627776 7"},
        {Fmt(u"%I64d|%lld", LLONG_MIN, LLONG_MAX), u"-9223372036854775808|9223372036854775807"},
        {Fmt(u"%I64u", ULLONG_MAX), u"18446744073709551615"},
        {Fmt(u"%5d|%05d|%5d|%-3d|%u", 42, 42, -42, 7, 4000000000u), u"   42|00042|  -42|  7|4000000000"},
        {Fmt(u"%.2f|%8.3f|%08.3f|%f", 1234.5, -3.14159, 3.14159, 0.5), u"1234.50|  -3.142|0003.142|0.500000"},
        {Fmt(u"%.6g|%.6g|%.6g|%g", 123456.0, 1234567.0, 0.00001, 0.0), u"123456|1.234567e6|1.000000e-5|0"},
        {Fmt(u"%.2e|%.1E", 12345.678, -0.5), u"1.23e4|-5.0E-1"},
        {Fmt(u"%x|%X|%08x|%o|%I64x", 255, 255, 255, 8, 0x123456789ABULL), u"ff|FF|000000ff|10|123456789ab"},
        {Fmt(u"%c%C%hc%lc|%hs|%S", u'a', u'b', 'c', u'd', "narrow", "wide"), u"abcd|narrow|wide"},
        {Fmt(u"%*d|%.*f|%%|%q", 4, 5, 1, 2.25), u"   5|2.2|%|"},
        {Fmt(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, L(c.golden));
    int sink = 0;
    EXPECT_EQ(Fmt(u"a%nb", &sink), u"ab");
}

TEST_P(NumbersLocaleTest, BoundedOutput) {
    WCHAR buf[16];
    // Filled with a visible character so that the end of each text must come from the formatter's
    // own terminator.
    for (WCHAR& c : buf) c = u'#';
    EXPECT_EQ(WideFormat(buf, 5, u"abcdefg"), 5);
    EXPECT_EQ(std::u16string(buf), u"abcde");
    EXPECT_EQ(WideFormat(buf, 4, u"%s", u"abcdef"), 4);
    EXPECT_EQ(std::u16string(buf), u"abcd");
    // The result is the number of characters stored, 3, not the 6 that the whole number would
    // need.
    EXPECT_EQ(WideFormat(buf, 3, u"%d", 123456), 3);
    EXPECT_EQ(std::u16string(buf), u"123");
}

// Both functions edit the text in place, so each row works on its own copy. Zeros are dropped only
// after a decimal separator: "1200" stays, "2.000" loses the separator too, and a following
// exponent is kept.
TEST_P(NumbersLocaleTest, TrimmingTable) {
    struct {
        const char16_t* in;
        const char16_t* trailing;  // after TrimTrailingZeros alone
    } rows[] = {
        {u"100", u"100"},   {u"1200", u"1200"}, {u"5000", u"5000"}, {u"1.500", u"1.5"},
        {u"2.000", u"2"},   {u"0.000", u"0"},   {u"-0.250", u"-0.25"}, {u"1.50e+3", u"1.5e+3"},
    };
    for (const auto& r : rows) {
        std::u16string t = L(r.in);
        TrimTrailingZeros(t.data());
        // Copies four units for the failure message. The shortest row has three characters and a
        // terminator, so this stays inside each literal.
        EXPECT_EQ(std::u16string(t.c_str()), L(r.trailing)) << std::string(r.in, r.in + 4).c_str();
    }
    // Leading zeros of the exponent go, but inner and last ones count: "e-010" becomes "e-10". An
    // exponent of zero disappears entirely.
    struct {
        const char16_t* in;
        const char16_t* out;
    } exp[] = {{u"1.5e+007", u"1.5e+7"}, {u"1.5e+000", u"1.5"}, {u"2e-010", u"2e-10"}, {u"3e5", u"3e5"}};
    for (const auto& r : exp) {
        std::u16string t = r.in;
        TrimExponentZeros(t.data());
        EXPECT_EQ(std::u16string(t.c_str()), r.out);
    }
    // The two trims can follow each other: "0.000e+05" becomes "0.000e+5" and then "0e+5".
    std::u16string both = L(u"0.000e+05");
    TrimExponentZeros(both.data());
    TrimTrailingZeros(both.data());
    EXPECT_EQ(std::u16string(both.c_str()), u"0e+5");
}

TEST_P(NumbersLocaleTest, ShortForms) {
    WCHAR out[64];
    // 0.001 is still written out, while the slightly smaller value below switches to the exponent
    // form.
    FormatDoubleAuto(out, 64, 0.001, 6);
    EXPECT_EQ(std::u16string(out), L(u"0.001"));
    FormatDoubleAuto(out, 64, 0.0009999, 6);
    EXPECT_EQ(std::u16string(out), L(u"9.999e-4"));
    FormatDoubleAuto(out, 64, 1e10, 6);
    EXPECT_EQ(std::u16string(out), u"1e10");
    FormatDoubleFixed(out, 64, 2.5, -1);
    EXPECT_EQ(std::u16string(out), L(u"2.5"));
    FormatDoubleFixed(out, 5, 1234.5678, 4);
    EXPECT_EQ(std::u16string(out), u"1234");  // cut at size - 1, then trimmed
    // An item longer than the formatter's room keeps its first digits.
    FormatDoubleFixed(out, 64, 1e300, -1);
    // Size 64 leaves 63 characters, the 1 and 62 of the 300 zeros.
    EXPECT_EQ(std::u16string(out), u"1" + std::u16string(62, u'0'));
    FormatDoubleExp(out, 64, 0.0, 6);
    EXPECT_EQ(std::u16string(out), u"0");
    out[0] = u'#';
    // With size 0 not even a terminator may be written, so the marker survives.
    FormatDoubleExp(out, 0, 1.0, 2);
    EXPECT_EQ(out[0], u'#');
    EXPECT_EQ(RoundHalfAway(2.5), 3.0);
    // Halves move away from zero on both sides, so -2.5 gives -3 and not -2.
    EXPECT_EQ(RoundHalfAway(-2.5), -3.0);
    EXPECT_EQ(RoundHalfAway(-2.4), -2.0);
}

TEST_P(NumbersLocaleTest, ParsingDoubles) {
    // The dot is accepted in each pinned locale, next to the locale's own separator. The whole
    // text must be a number: one trailing letter makes the result 0.
    EXPECT_EQ(WideStrToDouble(u"1.5"), 1.5);
    EXPECT_EQ(WideStrToDouble(u"1.5x"), 0.0);
    EXPECT_EQ(WideStrToDouble(L(u"-2.25").c_str()), -2.25);
    EXPECT_EQ(WideStrToDoubleDot(u"1,5"), 1.5);
    EXPECT_EQ(WideStrToDoubleDot(u"3.25"), 3.25);
    EXPECT_EQ(WideStrToDouble(L(u"1.5E3").c_str()), 1500.0);
    double v = 0;
    EXPECT_TRUE(WideStrToDoubleBuf(u"  7.5", &v));
    EXPECT_EQ(v, 7.5);
    EXPECT_FALSE(WideStrToDoubleBuf(u"", &v));
    EXPECT_FALSE(WideStrToDoubleBuf(std::u16string(2048, u'1').c_str(), &v));
    // A long text parses the same as a short one.
    const std::u16string longText = std::u16string(400, u'0') + u"1.5";
    EXPECT_EQ(WideStrToDouble(longText.c_str()), 1.5);

    int32_t end = 0;
    const std::u16string text = L(u"  12.5rest");
    EXPECT_EQ(WideStrToDoubleLocale(text.c_str(), &end), 12.5);
    // Two spaces and the four characters of the number make 6, the index of the r.
    EXPECT_EQ(end, 6);  // skipped white space included
    const WCHAR* stop = nullptr;
    // When nothing can be parsed, the stop pointer is the start of the text, which tells this 0
    // from a parsed one.
    EXPECT_EQ(WideStrToDoubleEnd(u"abc", &stop), 0.0);
    EXPECT_EQ(*stop, u'a');
}

TEST_P(NumbersLocaleTest, LocaleSymbols) {
    LocaleNumberSymbols s;
    ASSERT_TRUE(GetLocaleNumberSymbols(&s));
    EXPECT_EQ(s.decimalSeparator[0], GetParam().decimal);
    EXPECT_EQ(s.decimalSeparator[1], 0);
    EXPECT_EQ(s.currencyFractionDigits, 2);
    EXPECT_EQ(GetThreadDecimalSeparator(), GetParam().decimal);
    LCID id = 0;
    ASSERT_TRUE(GetDefaultLocaleId(&id));
    const std::string name = std::string(GetParam().language) + "_" + GetParam().country;
    // Any name other than the first two expects the Russian id, so a further pinned locale needs a
    // branch of its own here.
    const LCID expected = name == "en_US" ? 0x0409 : name == "de_DE" ? 0x0407 : 0x0419;
    EXPECT_EQ(id, expected);
}

INSTANTIATE_TEST_SUITE_P(Locales, NumbersLocaleTest, ::testing::ValuesIn(kPinnedLocales), LocaleName);

TEST(NumbersTest, GroupingSeparatorsOfThePinnedLocales) {
    struct {
        const char* language;
        const char* country;
        char16_t grouping;
    } rows[] = {{"en", "US", u','}, {"de", "DE", u'.'}, {"ru", "RU", 0x00A0}};
    for (const auto& r : rows) {
        ScopedThreadLocale pin(r.language, r.country);
        LocaleNumberSymbols s;
        ASSERT_TRUE(GetLocaleNumberSymbols(&s));
        EXPECT_EQ(s.groupingSeparator[0], r.grouping) << r.language;
    }
}

TEST(NumbersTest, IntegerParsingDetectsOverflow) {
    // A value out of range gives 0 with the flag set and is not clamped. The negative limit is one
    // larger in magnitude than the positive one, so ...808 is valid only with the minus sign.
    struct {
        const char16_t* text;
        LONGLONG value;
        bool overflow;
    } rows[] = {
        {u"   -12", -12, false},
        {u"+", 0, false},
        {u"", 0, false},
        {u"42abc", 42, false},
        {u"9223372036854775807", LLONG_MAX, false},
        {u"-9223372036854775808", LLONG_MIN, false},
        {u"9223372036854775808", 0, true},
        {u"12345678901234567890", 0, true},
        {u"\u0661\u0662", 12, false},  // Arabic-Indic digits
    };
    for (const auto& r : rows) {
        // Starts at the opposite of the expected value, so the function must store the flag in
        // both cases.
        bool overflow = !r.overflow;
        EXPECT_EQ(WideStrToInt64(r.text, &overflow), r.value);
        EXPECT_EQ(overflow, r.overflow);
    }
}

TEST(NumbersTest, IntegerText) {
    ScopedThreadLocale pin("en", "US");
    // Long enough for 64 binary digits and the terminator.
    WCHAR out[70];
    EXPECT_EQ(std::u16string(Int64ToText(255, out, 16, false)), u"ff");
    EXPECT_EQ(std::u16string(Int64ToTextSigned(-255, out, 10)), u"-255");
    // With false the value is written as its unsigned 64-bit pattern, so -1 gives sixteen f
    // digits.
    EXPECT_EQ(std::u16string(Int64ToText(-1, out, 16, false)), u"ffffffffffffffff");
    EXPECT_EQ(std::u16string(Int64ToTextSigned(LLONG_MIN, out, 10)), u"-9223372036854775808");
    EXPECT_EQ(std::u16string(Int64ToText(35, out, 36, false)), u"z");
    EXPECT_EQ(std::u16string(Int64ToText(0, out, 2, false)), u"0");
}

TEST(NumbersTest, IntegerFormatParsesIntegersOnly) {
    UNumberFormat* f = CreateIntegerFormat("de_DE");
    ASSERT_NE(f, nullptr);
    UErrorCode st = U_ZERO_ERROR;
    int32_t pos = 0;
    // In German the comma is the decimal separator. An integer-only format stops in front of it
    // and returns 12.
    EXPECT_EQ(unum_parse(f, u"12,5", -1, &pos, &st), 12);
    unum_close(f);
}

}  // namespace
