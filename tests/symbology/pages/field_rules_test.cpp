// The numeric field rules of the symbol pages: display units, range
// warnings, clamping and the spin position.
#include <gtest/gtest.h>

#include <string>

#include "symbology/pages/FieldRules.h"

namespace {

using symbology::ClampToRange;
using symbology::FormatUnitText;
using symbology::ParseUnitText;
using symbology::RangeWarning;

// The unit codes passed to the field rules. Values are held in points, 72 to the inch, so one
// point is 25.4 / 72 = 0.3528 mm.
constexpr LONG kInches = 1, kPoints = 2, kMillimetres = 7, kCentimetres = 8;

// Cuts each char16_t down to a char, so texts can be compared with plain literals and printed by
// the test. Only ASCII comes through unchanged.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Four decimals are always shown. With convert off the unit is ignored: 1 point in millimetres
// reads 1.0000, not 0.3528.
TEST(SymbologyFieldRules, SizesShownInTheDisplayUnit) {
    const struct {
        double points;
        LONG units;
        bool convert;
        const char* text;
    } cases[] = {
        {1, kMillimetres, true, "0.3528"}, {1, kPoints, true, "1.0000"},    {72, kInches, true, "1.0000"},
        {1, kCentimetres, true, "0.0353"}, {1, kMillimetres, false, "1.0000"}, {-2.5, kPoints, true, "-2.5000"},
        {0, kMillimetres, true, "0.0000"}, {32767, kMillimetres, true, "11559.4694"},
    };
    for (const auto& c : cases) {
        const std::u16string text = FormatUnitText(c.points, c.units, c.convert);
        EXPECT_EQ(Narrow(text), c.text) << c.points << " " << c.units;
        // Read back: the text stands for the same value within its 4 decimals.
        const double back = ParseUnitText(text, c.units, c.convert);
        // The texts are compared, not the values, since rounding loses a little: 1 point shows as
        // 0.3528 mm, which reads back as about 1.00006 points and shows as 0.3528 again.
        EXPECT_EQ(FormatUnitText(back, c.units, c.convert), text);
    }
}

// What the user types in the display unit is held in points.
TEST(SymbologyFieldRules, TypedTextHeldInPoints) {
    // Leading blanks are skipped and reading stops at the first character that does not fit: 12abc
    // gives 12, and 0x10 gives the 0 before the x. As an example of the conversion, 10 mm is 10 *
    // 72 / 25.4, about 28.35 points.
    const struct {
        const char16_t* text;
        LONG units;
        bool convert;
        double points;
    } cases[] = {
        {u"10", kMillimetres, true, 10 * 72 / 25.4},
        {u"10", kMillimetres, false, 10},
        {u"1", kInches, true, 72},
        {u"0.5", kCentimetres, true, 5 * 72 / 25.4},
        {u"  2.5", kPoints, true, 2.5},
        {u"-3", kPoints, true, -3},
        {u"1e3", kPoints, true, 1000},
        {u".5", kPoints, true, 0.5},
        {u"12abc", kPoints, true, 12},
        // No number: 0.
        {u"", kPoints, true, 0},
        {u"abc", kPoints, true, 0},
        {u"inf", kPoints, true, 0},
        {u"nan", kPoints, true, 0},
        {u"0x10", kPoints, true, 0},
        {u"\u0661\u0662", kPoints, true, 0},
        // At most 18 characters are read.
        {u"1234567890123456789", kPoints, true, 123456789012345678.0},
    };
    // The tolerance grows with the value and is still 1e-9 at 0. For the 18-digit case it is about
    // 1.2e8, far too little to hide a 19th digit, which would make the value ten times larger.
    for (const auto& c : cases)
        EXPECT_NEAR(ParseUnitText(c.text, c.units, c.convert), c.points, 1e-9 * (1 + std::abs(c.points)))
            << Narrow(c.text) << " " << c.units;
}

// Bounds are converted into the display unit first, then truncated.
TEST(SymbologyFieldRules, RangeWarning) {
    // Value and bounds are given in points; the unit only changes the bounds named in the message.
    // Truncation goes towards zero: -32767 points are -455.1 inches and read -455. Both bounds
    // belong to the range, so 0 and 32767 give no warning.
    const struct {
        double value, lo, hi;
        LONG units;
        bool convert;
        const char* warning;  // null: none
    } cases[] = {
        {40000, 0, 32767, kPoints, true, "Please enter a number between 0 and 32767"},
        {40000, 0, 32767, kMillimetres, true, "Please enter a number between 0 and 11559"},
        {40000, 0, 32767, kMillimetres, false, "Please enter a number between 0 and 32767"},
        {-5, 0, 32767, kPoints, true, "Please enter a number between 0 and 32767"},
        {-40000, -32767, 32767, kInches, true, "Please enter a number between -455 and 455"},
        // 99.9 points are 35.24 mm: 35 (truncating first would give 34).
        {100, 0, 99.9, kMillimetres, true, "Please enter a number between 0 and 35"},
        {2.5, 0.5, 2.4, kPoints, true, "Please enter a number between 0 and 2"},
        {0, 0, 32767, kPoints, true, nullptr},
        {32767, 0, 32767, kPoints, true, nullptr},
        {1.5, 0, 2, kMillimetres, true, nullptr},
    };
    for (const auto& c : cases) {
        const auto warning = RangeWarning(c.value, c.lo, c.hi, c.units, c.convert);
        if (c.warning) {
            // Stops the test here when there is no warning, because the next line dereferences it.
            ASSERT_TRUE(warning) << c.value;
            EXPECT_EQ(Narrow(*warning), c.warning);
        } else {
            EXPECT_FALSE(warning) << c.value;
        }
    }
}

TEST(SymbologyFieldRules, Clamping) {
    // Value and text are clamped differently: the value becomes the exact bound in points, the
    // text is that bound in the display unit without its decimals. So 3.5 with an upper bound of
    // 2.4 gives the value 2.4 and the text 2. A value inside the range gives no text.
    const struct {
        double value, lo, hi;
        LONG units;
        bool convert;
        double clamped;
        const char* text;  // null: none
    } cases[] = {
        {40000, 0, 32767, kPoints, true, 32767, "32767"},
        {40000, 0, 32767, kMillimetres, true, 32767, "11559"},  // the value stays in points
        {40000, 0, 32767, kMillimetres, false, 32767, "32767"},
        {-5, 0, 32767, kPoints, true, 0, "0"},
        {-40000, -32767, 32767, kInches, true, -32767, "-455"},
        {3.5, 0.5, 2.4, kPoints, true, 2.4, "2"},
        {12, 0, 32767, kMillimetres, true, 12, nullptr},
    };
    for (const auto& c : cases) {
        const symbology::Clamped r = ClampToRange(c.value, c.lo, c.hi, c.units, c.convert);
        EXPECT_EQ(r.value, c.clamped) << c.value;
        // A missing text is replaced by a marker on both sides, so one comparison covers the cases
        // with and without text.
        EXPECT_EQ(r.text ? Narrow(*r.text) : "(none)", c.text ? c.text : "(none)") << c.value;
    }
    // Angles are clamped to -360 and 360, not wrapped: 400 becomes 360, not 40. The bounds
    // themselves pass unchanged and give no text.
    const struct {
        double degrees, clamped;
        const char* text;
    } angles[] = {{400, 360, "360"}, {-400, -360, "-360"}, {-360, -360, nullptr}, {45.5, 45.5, nullptr}};
    for (const auto& a : angles) {
        const symbology::Clamped r = symbology::ClampAngle(a.degrees);
        EXPECT_EQ(r.value, a.clamped);
        EXPECT_EQ(r.text ? Narrow(*r.text) : "(none)", a.text ? a.text : "(none)");
    }
}

// OK with 40000 in a field bounded by 32767: the warning, then 32767 is
// what the symbol gets and the edit shows.
TEST(SymbologyFieldRules, SaveClampsAfterTheWarning) {
    // One call yields both the warning and the clamped field, and the warning names the same bound
    // that the value ends up with.
    const symbology::SavedField saved = symbology::SaveRangedField(40000, 0, 32767, kPoints, true);
    ASSERT_TRUE(saved.warning);
    EXPECT_EQ(Narrow(*saved.warning), "Please enter a number between 0 and 32767");
    EXPECT_EQ(saved.field.value, 32767);
    ASSERT_TRUE(saved.field.text);
    EXPECT_EQ(Narrow(*saved.field.text), "32767");
    // Inside the range the value keeps its decimals, and without a text there is nothing to
    // replace what the edit shows.
    const symbology::SavedField inside = symbology::SaveRangedField(2.75, 0, 32767, kMillimetres, true);
    EXPECT_FALSE(inside.warning);
    EXPECT_EQ(inside.field.value, 2.75);
    EXPECT_FALSE(inside.field.text);
}

// A step starts from the integer part of the shown value: 2.75 points steps
// to 3 or 1.
TEST(SymbologyFieldRules, SpinPosition) {
    // The position is a 16-bit number. The value is converted to the unit and truncated towards
    // zero, so 100 points are 35.28 mm and give 35, and -2.75 gives -2. Larger values keep their
    // low 16 bits: 70000 - 65536 = 4464. For 1e300, beyond any LONG, -1 is expected, which is also
    // what the low 16 bits of the largest LONG give.
    const struct {
        double points;
        LONG units;
        bool convert;
        SHORT position;
    } cases[] = {
        {2.75, kPoints, true, 2},      {-2.75, kPoints, true, -2},   {72, kInches, true, 1},
        {100, kMillimetres, true, 35}, {100, kMillimetres, false, 100}, {70000, kPoints, true, 4464},
        {32767, kPoints, true, 32767}, {1e300, kPoints, true, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(symbology::SpinPosition(c.points, c.units, c.convert), c.position) << c.points;
}

}  // namespace
