/*
 * Checks how angles in radians become degree, minute and second text, and how a plane vector
 * becomes a bearing. The formatters write into a caller's buffer that is reused from call to call,
 * so Text copies each result before the next one overwrites it. FormatBearing also depends on a
 * mode kept between calls, so the bearing test sets it before formatting and leaves it at 0.
 */
#include "cadastral/geometry/AngleText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cadastral {
namespace {

constexpr double kDeg = 0.017453292519943295;
// Takes positive parts; a negative angle is written by negating the result. A minus on the degrees
// alone would go wrong: -12 with 5 minutes would give -11 degrees 55 minutes.
double Dms(double d, double m, double s) { return (d + m / 60 + s / 3600) * kDeg; }

std::u16string Text(const char16_t* b) { return std::u16string(b); }

TEST(AngleText, DmsLayouts) {
    char16_t b[32];
    // Whole seconds are cut, with a small allowance for values just below the next one: 8.6 gives
    // 08, but 8.9999 gives 09. A count of -1 also gives whole seconds and drops the separators.
    struct Case {
        double angle;
        int decimals;
        const char16_t* want;
    } cases[] = {
        {0, 0, u"  0 00 00"},
        {-M_PI / 2, 0, u"270 00 00"},
        {2 * M_PI - 1e-12, 0, u"  0 00 00"},
        {Dms(45, 7, 8.9999), 0, u" 45 07 09"},
        {Dms(45, 7, 8.9999), -1, u" 450709"},
        {Dms(45, 7, 8.6), -1, u" 450708"},
        {Dms(45, 7, 8.6), 0, u" 45 07 08"},
        {Dms(45, 7, 8.6), 2, u" 45 07 08.60"},
        {Dms(45, 7, 5.3), 1, u" 45 07 05.3"},
        // Seconds that round to 60 carry into the minutes and degrees.
        {Dms(45, 7, 59.996), 2, u" 45 08 00.00"},
        {Dms(359, 59, 59.9996), 3, u"  0 00 00.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(FormatDms(c.angle, b, c.decimals)), c.want);
}

TEST(AngleText, Bearings) {
    char16_t b[32];
    SetQuadrantBearings(0);
    EXPECT_EQ(Text(FormatBearing(123.5 * kDeg, b, 0)), u"123\u00B030'00\"");
    EXPECT_EQ(Text(FormatBearing(Dms(123, 30, 15.25), b, 2)), u"123\u00B030'15.25\"");
    EXPECT_EQ(Text(FormatBearing(Dms(123, 30, 15.25), b, -1)), u"1233015");
    // The mode is not a plain test for nonzero: -1 reads back as 1, but 2 reads back as 0.
    SetQuadrantBearings(-1);
    EXPECT_EQ(GetQuadrantBearings(), 1);
    EXPECT_EQ(Text(FormatBearing(0.3 * 4.848136811095368e-06, b, 0)), u"NORTH");
    // Quadrant angles count from the nearer of north and south: 180 degrees less 90 00 05 leaves
    // 89 59 55 from south.
    EXPECT_EQ(Text(FormatBearing(Dms(90, 0, 5), b, 0)), u"S89\u00B059'55E");
    SetQuadrantBearings(2);
    EXPECT_EQ(GetQuadrantBearings(), 0);
    struct Case {
        double angle;
        const char16_t* want;
    } quadrant[] = {
        {Dms(45, 30, 15), u"N45\u00B030'15E"},
        {200 * kDeg, u"S20\u00B000'00W"},
        {Dms(350, 30, 0), u"N 9\u00B030'00W"},
        {M_PI, u"SOUTH     "},
        {1.5 * M_PI, u"WEST      "},
        {M_PI / 2, u"EAST      "},
    };
    for (const Case& c : quadrant) {
        // The quadrant form fills ten characters, with blanks after the short names. Comparing
        // exactly ten needs no terminator, and the zeroed buffer would expose a shorter text.
        char16_t q[32] = {};
        FormatQuadrantBearing(c.angle, q);
        EXPECT_EQ(std::u16string(q, 10), c.want);
    }
}

TEST(AngleText, SignedForms) {
    char16_t b[32];
    EXPECT_EQ(Text(FormatSignedDms(-12.5 * kDeg, b, 0)), u" -12\u00B030'00\"");
    EXPECT_EQ(Text(FormatSignedDms(-Dms(123, 45, 7), b, 0)), u"-123\u00B045'07\"");
    EXPECT_EQ(Text(FormatSignedDms(-Dms(12, 5, 7.25), b, 2)), u" -12\u00B005'07.25\"");
    EXPECT_EQ(Text(FormatSignedDms(Dms(45, 5, 7), b, -1)), u"  450507");
    // Between -1 degree and 0 the sign stays.
    EXPECT_EQ(Text(FormatSignedDms(-Dms(0, 30, 0), b, 0)), u"  -0\u00B030'00\"");
    // The last argument picks the layout: 0 runs the fields together, 1 puts blanks between them,
    // 2 writes the degree and minute marks.
    EXPECT_EQ(Text(FormatSignedDegMinSec(-Dms(0, 30, 0), b, 1, 2)), u"  -0\u00B030' 0.0");
    EXPECT_EQ(Text(FormatSignedDegMinSec(Dms(45, 30, 15.5), b, 1, 0)), u" 453015.5");
    EXPECT_EQ(Text(FormatSignedDegMinSec(Dms(45, 30, 15.5), b, 1, 1)), u" 45 30 15.5");
    EXPECT_EQ(Text(FormatSignedDegMinSec(-Dms(12, 30, 15.5), b, 2, 2)), u" -12\u00B030'15.50");
    // Values the fields cannot hold keep the layout.
    EXPECT_EQ(Text(FormatDms(std::nan(""), b, 0)), u"  0 00 00");
    EXPECT_EQ(std::u16string(FormatSignedDms(1e300, b, 0)).size(), 11u);
}

TEST(AngleText, BearingOfVector) {
    double w[2] = {-1, 0}, s[2] = {0, -1}, ne[2] = {1, 1}, z[2] = {0, 0};
    // North within 1e-6: the guarded quarter turn, turned into the circle.
    EXPECT_DOUBLE_EQ(BearingOfVector(w), 2 * M_PI - 1.5707963267949);
    EXPECT_DOUBLE_EQ(BearingOfVector(s), M_PI);
    EXPECT_DOUBLE_EQ(BearingOfVector(ne), M_PI / 4);
    // A vector without length looks like due east, so a caller who cares must test the length
    // first.
    EXPECT_DOUBLE_EQ(BearingOfVector(z), 1.5707963267949);
}

}  // namespace
}  // namespace cadastral
