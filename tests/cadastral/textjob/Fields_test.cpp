/*
 * Checks the helpers for fixed-width fields, field splitting and plane geometry on values that can
 * be worked out by hand, without a job or a file.
 */
#include "cadastral/textjob/Fields.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cadastral/store/Records.h"
#include "cadastral/store/Values.h"

namespace cadastral {
namespace {

TEST(Fields, TextOperations) {
    char16_t b[16];
    // The '#' filler shows any character written past a field, such as a closing zero.
    FillChars(b, u'#', 16);
    RealField(b, 12.345, 8, 2);
    EXPECT_EQ(std::u16string(b, 9), u"   12.35#");  // eight characters, not ended
    IntField(b, 42, 5);
    EXPECT_EQ(std::u16string(b, 5), u"   42");
    // A number too wide keeps its first digits and gives no sign of the loss.
    IntField(b, 1234567, 3);
    EXPECT_EQ(std::u16string(b, 3), u"123");
    std::vector<std::u16string> f;
    // Quotes protect the comma and are removed; the blank before them stays, the one after them
    // goes.
    ASSERT_TRUE(SplitFields(u"a, \"b,c\" ,d", u',', 3, f));
    EXPECT_EQ(f, (std::vector<std::u16string>{u"a", u" b,c", u"d"}));
    EXPECT_FALSE(SplitFields(u"1,2,3,4", u',', 3, f));
    std::u16string t = u"\"quoted\"";
    StripQuotes(t);
    EXPECT_EQ(t, u"quoted");
    t = u" a b\tc\n";
    RemoveBlanksAndControls(t);
    EXPECT_EQ(t, u"abc");
    std::u16string n;
    EXPECT_EQ(LeadingNumberChars(u" 12.5m", n), 5u);
    EXPECT_EQ(n, u" 12.5");
}

TEST(Fields, PlaneOperations) {
    Vec2 c;
    // A radius equal to half the chord fails; a larger one gives the centre
    // to the left of a->b.
    EXPECT_EQ(ArcCentre(Vec2{0, 0}, Vec2{10, 0}, c, 5.0), 1);
    // The centre is sqrt(13 * 13 - 5 * 5) = 12 from the chord; a negative radius puts it on the
    // other side.
    ASSERT_EQ(ArcCentre(Vec2{0, 0}, Vec2{10, 0}, c, 13.0), 0);
    EXPECT_NEAR(c.x, 5, 1e-9);
    EXPECT_NEAR(c.y, 12, 1e-9);
    ASSERT_EQ(ArcCentre(Vec2{0, 0}, Vec2{10, 0}, c, -13.0), 0);
    EXPECT_NEAR(c.y, -12, 1e-9);
    Vec2 x1, x2;
    ASSERT_EQ(CircleIntersections(Vec2{0, 0}, 5, Vec2{8, 0}, 5, x1, x2), 0);
    EXPECT_NEAR(x1.x, 4, 1e-9);
    EXPECT_NEAR(std::fabs(x1.y), 3, 1e-9);
    EXPECT_NEAR(x1.y, -x2.y, 1e-9);
    EXPECT_EQ(CircleIntersections(Vec2{0, 0}, 1, Vec2{8, 0}, 1, x1, x2), 1);
    Vec2 centre{0, 0};
    EXPECT_NEAR(SegmentLength(Vec2{1, 0}, Vec2{0, 1}, &centre), M_PI / 2, 1e-12);
    EXPECT_NEAR(SegmentLength(Vec2{1, 0}, Vec2{0, 1}, nullptr), std::sqrt(2.0), 1e-12);
    // A unit square clockwise (north, east, south, west) has area 1.
    double straight = 0, arcs = 0;
    Vec2 sq[5] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // An x of kUnset in the centre makes the edge straight, so arcs must stay exactly zero.
    for (int i = 0; i < 4; ++i) EdgeAreaTerms(sq[i], sq[i + 1], Vec2{kUnset, 0}, straight, arcs);
    EXPECT_NEAR(std::fabs(straight), 1.0, 1e-12);
    EXPECT_EQ(arcs, 0.0);
    EXPECT_EQ(NearerPoint(Vec2{0, 0}, Vec2{2, 0}, Vec2{1, 0}).x, 2);  // a tie gives b
    // West is three quarter turns clockwise from north, not minus one.
    EXPECT_NEAR(BearingOf(Vec2{-1, 0}), 2 * M_PI - kQuarterTurn, 1e-12);
}

}  // namespace
}  // namespace cadastral
