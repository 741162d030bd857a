/*
 * Checks the conversions between values and text: decimals, integers, file extensions, dates,
 * colours and angles, together with the growable string and the message texts. Most readers return
 * a status and deliver the value through a reference, so the tests look at both, including what is
 * left in the output after a failure. Angles are held in radians, and colours carry red in the
 * lowest byte. No job is needed here, and the tests do not depend on each other.
 */
#include "cadastral/store/Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cadastral/store/MessageText.h"
#include "cadastral/store/Mstr.h"

namespace cadastral {
namespace {

constexpr double kSec = 4.848136811095368e-06;
// Adds the angle up in seconds and scales it to radians: 45, 30, 15 is 163815 seconds, about
// 0.7942. Negative angles put the sign outside the call, because an integer 0 for the degrees
// could not carry it.
double Dms(int d, int m, int s) { return ((d * 60.0 + m) * 60.0 + s) * kSec; }

TEST(FixedDecimalText, Examples) {
    struct Case {
        double v;
        int d;
        const char16_t* want;
    } cases[] = {
        {12.34567, 3, u"12.346"}, {-0.96, 1, u"-1.0"},      {-0.4, 1, u"-0.4"},     {0.0, 2, u"0.00"},
        {1.25, 0, u"1.2"},        {1.0 / 3, 15, u"0.3333333333"}, {-0.001, 2, u"0.00"}, {-0.0, 2, u"0.00"},
        // Beyond 32 bits the whole part stays exact.
        {5e9 + 0.5, 1, u"5000000000.5"}, {-3e12, 2, u"-3000000000000.00"}, {12.99999999996, 10, u"13.0000000000"},
    };
    // The cases pin the edges: 0 decimals still gives one and 15 gives ten, the exact tie 1.25
    // becomes 1.2, and a value that rounds to zero loses its minus sign.
    for (const Case& c : cases) {
        std::u16string text;
        EXPECT_TRUE(FixedDecimalText(c.v, c.d, text));
        EXPECT_EQ(text, c.want) << c.v;
    }
    std::u16string text = u"x";
    EXPECT_FALSE(FixedDecimalText(std::numeric_limits<double>::infinity(), 2, text));
    EXPECT_FALSE(FixedDecimalText(std::nan(""), 2, text));
    // Failure empties the text, so the earlier "x" does not survive.
    EXPECT_TRUE(text.empty());
}

TEST(ReadIntegerText, Fields) {
    int32_t v = 9;
    EXPECT_EQ(ReadIntegerText(v, u"  42  ", 6), 1);
    EXPECT_EQ(v, 42);
    // The result is 1 for a number, 0 for a blank field and -1 for bad text. The value is set to 0
    // in the last two cases, so the old 42 must be gone.
    EXPECT_EQ(ReadIntegerText(v, u"12a", 3), -1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ReadIntegerText(v, u"      ", 6), 0);
    EXPECT_EQ(v, 0);
    // Only the first 23 characters: the digit at 24 is not read.
    EXPECT_EQ(ReadIntegerText(v, u"                      7x", 30), 1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(ReadIntegerText(v, u"99999999999", 11), -1);
    // Reading ends at the blank after the number, so the 9 is ignored, whereas a letter directly
    // behind the digits is an error.
    EXPECT_EQ(ReadIntegerText(v, u"-15 9", 5), 1);
    EXPECT_EQ(v, -15);
}

TEST(PathTexts, Extensions) {
    EXPECT_EQ(ChangeExtension(u"JOB.XML", u".acs"), u"JOB.acs");
    // Four letters after the dot do not count as an extension, so the new one is appended instead
    // of replacing them.
    EXPECT_EQ(ChangeExtension(u"JOB.DATA", u".acs"), u"JOB.DATA.acs");
    EXPECT_EQ(ChangeExtension(u"JOB", u".acs"), u"JOB.acs");
    // The dot belongs to the folder name, so the file itself has no extension.
    EXPECT_EQ(ChangeExtension(u"c:\\a.bcd\\JOB", u".acs"), u"c:\\a.bcd\\JOB.acs");
    EXPECT_EQ(AddDefaultExtension(u"JOB", u".acs"), u"JOB.acs");
    EXPECT_EQ(AddDefaultExtension(u"JOB.x", u".acs"), u"JOB.x");
    EXPECT_EQ(std::u16string(YesNoText(3)), u"Yes");
    EXPECT_EQ(std::u16string(YesNoText(0)), u"No");
}

TEST(DateTexts, RoundTrips) {
    EXPECT_EQ(IsoDateFromDayFirst(u"25-12-2004"), u"2004-12-25");
    EXPECT_EQ(IsoDateFromDayFirst(u"2004-12-25"), u"2004-12-25");
    double d = DateTextToVariantDate(u"2004-12-25");
    // A variant date counts days from 30 December 1899.
    EXPECT_EQ(d, 38346.0);
    std::u16string text;
    EXPECT_EQ(VariantDateToText(d, text), 0);
    EXPECT_EQ(text, u"2004-12-25");
    // This value marks text that is no date: month 13, a 30th of February, or a missing day.
    // Callers must compare with it, as there is no separate status.
    EXPECT_EQ(DateTextToVariantDate(u"2004-13-01"), 123456789.0);
    EXPECT_EQ(DateTextToVariantDate(u"2004-02-30"), 123456789.0);
    EXPECT_EQ(DateTextToVariantDate(u"2004-12"), 123456789.0);
    EXPECT_EQ(VariantDateToText(std::nan(""), text), 1);
}

TEST(ColourTexts, NamesNumbersAndReadBack) {
    uint32_t c = 1;
    EXPECT_EQ(ParseColour(u"red", c), 0);
    EXPECT_EQ(c, 0x0000FFu);
    // Hexadecimal text has red first while the value has red lowest, so the outer bytes are
    // swapped. Plain decimals are treated alike: 255 is 0000FF, which is blue, and becomes
    // 0xFF0000.
    EXPECT_EQ(ParseColour(u"#FF0000", c), 0);
    EXPECT_EQ(c, 0x0000FFu);
    EXPECT_EQ(ParseColour(u"255", c), 0);
    EXPECT_EQ(c, 0xFF0000u);
    EXPECT_EQ(ParseColour(u"LTGREEN", c), 0);
    EXPECT_EQ(c, 0xC8FFC8u);
    EXPECT_EQ(ParseColour(u"rgb(1,2,3)", c), 1);
    EXPECT_EQ(ReadColourText(u"rgb(1,2,3)", c), 0);
    EXPECT_EQ(c, 0x030201u);
    EXPECT_EQ(ReadColourText(u"RGB(1,2)", c), 1);
    EXPECT_EQ(ReadColourText(u"#", c), 0);
    EXPECT_EQ(c, 0u);
    // Unknown words read as black and still report success, so the status alone does not prove
    // that a colour was recognised. An incomplete RGB form does fail.
    EXPECT_EQ(ReadColourText(u"xyz", c), 0);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(ColourValueOf(u"WHITE"), 0xFFFFFFu);
    EXPECT_EQ(ColourText(0), u"BLACK");
    EXPECT_EQ(ColourText(0xFFFFFF), u"WHITE");
    EXPECT_EQ(ColourText(0x32FF32), u"BRIGHTGREEN");
    EXPECT_EQ(ColourText(0x030201), u"RGB(1,2,3)");
    // Every value written reads back to itself.
    for (uint32_t v : {0u, 0xFFFFFFu, 0xC8FFC8u, 0x32FF32u, 0x123456u, 0xFC000000u, 0xFB00FF01u}) {
        uint32_t back = 0;
        std::u16string t = ColourText(v);
        EXPECT_EQ(ReadColourText(t.c_str(), back), 0);
        EXPECT_EQ(back, v) << std::string(t.begin(), t.end());
    }
}

TEST(AngleTexts, DmsQuadrantAndFreeForms) {
    struct Case {
        const char16_t* text;
        int result;
        double angle;
    } dms[] = {
        {u"0453015", 1, Dms(45, 30, 15)},  {u"045.3015", 1, Dms(45, 30, 15)}, {u"-0.3000", 1, -Dms(0, 30, 0)},
        {u"5 3015", 1, Dms(5, 30, 15)},    {u"       ", 0, 0.0},              {u"3600000", -1, 0.0},
        {u"0456000", -1, 0.0},             {u"abc", -1, 0.0},                 {u"359.5959", 1, Dms(359, 59, 59)},
        {u"S45 00 00W", 1, Dms(225, 0, 0)},
    };
    for (const Case& c : dms) {
        // Starts at 99 so that a blank text, with result 0, must really set the angle to 0.
        double a = 99;
        // The failure label takes the first three characters, so each text in the table needs at
        // least three.
        EXPECT_EQ(ReadDmsAngle(c.text, a), c.result) << std::string(c.text, c.text + 3);
        if (c.result >= 0) {
            EXPECT_NEAR(a, c.angle, 1e-12);
        }
    }
    double a = 0;
    // South-west adds to 180 degrees, giving 225; north-west subtracts from 360, giving 350;
    // south-east subtracts from 180, giving 170.
    EXPECT_EQ(ReadQuadrantBearing(u"S45 00 00W", a), 1);
    EXPECT_NEAR(a, Dms(225, 0, 0), 1e-12);
    EXPECT_EQ(ReadQuadrantBearing(u"N10 00 00W", a), 1);
    EXPECT_NEAR(a, Dms(350, 0, 0), 1e-12);
    EXPECT_EQ(ReadQuadrantBearing(u"S10 00 00E", a), 1);
    EXPECT_NEAR(a, Dms(170, 0, 0), 1e-12);
    EXPECT_EQ(ReadQuadrantBearing(u"west", a), 1);
    EXPECT_NEAR(a, 1.5 * kPi, 1e-15);
    EXPECT_EQ(ReadAngleText(u"45\u00B030'15\"", a), 1);
    EXPECT_NEAR(a, Dms(45, 30, 15), 1e-15);
    // The digits after the point are minutes and seconds, not a decimal fraction: 45 minutes, 0
    // seconds.
    EXPECT_EQ(ReadAngleText(u"  123.4500", a), 1);
    EXPECT_NEAR(a, Dms(123, 45, 0), 1e-15);
}

TEST(NormalizeAngle, IntoTheCircle) {
    EXPECT_NEAR(NormalizeAngle(-kPi / 2), 1.5 * kPi, 1e-15);
    EXPECT_NEAR(NormalizeAngle(5 * kPi), kPi, 1e-12);
    EXPECT_EQ(NormalizeAngle(0.0), 0.0);
    // Adding a full turn to so small a negative number rounds to exactly 2 pi, which lies outside
    // the half-open range.
    double a = NormalizeAngle(-1e-18);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 2 * kPi);
}

TEST(GrowableString, GrowsAndQuotes) {
    Mstr* s = mstr_new();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->capacity, 128u);
    std::u16string big(1000, u'a');
    for (int i = 0; i < 100; ++i) mstr_append(s, big.c_str());
    EXPECT_EQ(s->length, 100000u);
    // Growth may overshoot, but the capacity must stay below about twice the 100001 places needed.
    EXPECT_LT(s->capacity, 2 * 100001u + 128);
    mstr_set(s, u"");
    mstr_append_quoted(s, u"Code", u"a\"b\\c");
    EXPECT_EQ(std::u16string(s->text), u"Code=\"a\\\"b\\\\c\"");
    mstr_set(s, u"x");
    mstr_append_format(s, u",X=%.6f", 1.5);
    EXPECT_EQ(std::u16string(s->text), u"x,X=1.500000");
    mstr_free(&s);
    EXPECT_EQ(s, nullptr);
}

TEST(MessageTexts, FromTheLanguageModule) {
    char16_t buffer[200];
    EXPECT_GT(LoadMessage(1001, buffer, 200), 0);
    EXPECT_EQ(std::u16string(buffer), u"Cadrix");
    EXPECT_EQ(LoadMessage(9, buffer, 200), 0);
    ASSERT_NE(FormatMessageText(13027, buffer, 200, {7}), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"Point 7 has bad co-ordinates, it may be corrupt");
    EXPECT_EQ(FormatMessageText(9, buffer, 200), nullptr);
    // A text argument where the message wants a number leaves a fixed failure text in the buffer.
    FormatMessageText(13027, buffer, 200, {u"text"});
    EXPECT_EQ(std::u16string(buffer), u"FormatMessage failed!");
    FormatMessageText(50, buffer, 200, {123});
    EXPECT_EQ(std::u16string(buffer), u"Matrix Size                     =     123");
    BSTR b = nullptr;
    EXPECT_EQ(MessageToString(9, &b), 1);
    EXPECT_EQ(std::u16string(b), u"LoadString failed on string number 9");
    // A string is allocated even when the message is missing, so it has to be freed on failure
    // too, and before the variable is reused.
    SysFreeString(b);
    EXPECT_EQ(MessageToString(31, &b, {u"0.010", u"0.020", 15}), 0);
    EXPECT_EQ(std::u16string(b), u"Max shift E=0.010  N=0.020 at point 15");
    SysFreeString(b);
}

}  // namespace
}  // namespace cadastral
