/*
 * Checks the parcel queries and small edits, from reading feet and inches to lot numbering, point
 * removal, clean-up, statistics and hit tests. The fixture tests hang plans and parcels on the
 * shared job and then call the functions on them. Points are Put only where positions or the
 * points' survival matter, so many parcels here name numbers that no point has. Lines get dummy
 * dimensions of bearing 0 and distance 1, which a test overrides for the line it studies.
 */
#include "cadastral/geometry/ParcelQueries.h"

#include <string>
#include <vector>

#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

// The answer is 1 when the text was read and -1 when not, with the value at 0 on failure. The sign
// covers the inches as well, so -2-6 is -(2 + 6/12) = -2.5 and not -1.5.
TEST(FeetInchesToFeet, ReadsFeetInchesAndFractions) {
    struct Case {
        const char16_t* text;
        int answer;
        double value;
    } cases[] = {
        {u"5-31/2", 1, 5.0 + 3.5 / 12.0},      // one-digit numerator in the compact form
        {u"5-3 1/2", 1, 5.0 + 3.5 / 12.0},     // the same with the blank
        {u"5-3 11/16", 1, 5.0 + (3.0 + 11.0 / 16.0) / 12.0},
        {u"-2-6", 1, -2.5},
        {u" 7.25 ", 1, 7.25},
        {u"10-0", 1, 10.0},
        {u"5-3/0", -1, 0.0},
        {u"five", -1, 0.0},
        {u"5-x", -1, 0.0},
        {u"", -1, 0.0},
    };
    for (const Case& c : cases) {
        double value = 0.0;
        // The message narrows each UTF-16 unit to a char, which suits these ASCII texts.
        EXPECT_EQ(FeetInchesToFeet(value, c.text, 40), c.answer) << std::string(c.text, c.text + TextLength(c.text));
        EXPECT_NEAR(value, c.value, 1e-12);
    }
    double v = 0.0;
    EXPECT_EQ(FeetInchesToFeet(v, u"5-31/2", 6), 1);
    EXPECT_NEAR(v, 5.291666666666667, 1e-12);
    EXPECT_EQ(FeetInchesToFeet(v, u"12-6junk", 4), 1);  // only the given length is read
    EXPECT_DOUBLE_EQ(v, 12.5);
}

class ParcelQueriesTest : public JobTest {
protected:
    PlanRecord* Plan(const char16_t* name) {
        auto* plan = new PlanRecord;
        plan->name = DupText(name);
        AppendPlan(&job, plan);
        return plan;
    }
    ParcelRecord* Parcel(const char16_t* lot, PlanRecord* plan, std::vector<int32_t> corners, bool joined = true) {
        ParcelRecord p;
        p.name = const_cast<char16_t*>(lot);
        ParcelRecord* parcel = StoreParcelCopy(p);
        parcel->plan = plan;
        if (joined) parcel->flags |= parcelflag::kJoined;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            LineRecord l;
            l.from = corners[i];
            l.to = corners[(i + 1) % corners.size()];
            l.bearing = 0.0;
            l.distance = 1.0;
            AppendLineCopy(parcel, l);
        }
        AppendParcel(&job, parcel);
        return parcel;
    }
    static std::vector<std::pair<int32_t, int32_t>> Lines(const ParcelRecord* p) {
        std::vector<std::pair<int32_t, int32_t>> v;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) v.emplace_back(l->from, l->to);
        return v;
    }
};

TEST_F(ParcelQueriesTest, LotNumbers) {
    char16_t lot[kLotRoom] = u"0";
    EXPECT_EQ(IncrementLotNumber(lot), 1);
    CopyTextBounded(lot, kLotRoom, u"9/B");
    // Just the leading number grows, so 9/B becomes one character longer and needs that room in
    // the buffer.
    EXPECT_EQ(IncrementLotNumber(lot), 0);
    EXPECT_TRUE(TextEquals(lot, u"10/B"));
    PlanRecord* dp = Plan(u"DP1");
    Parcel(u"4", dp, {1, 2, 3});
    Parcel(u"5", dp, {1, 2, 3});
    Parcel(u"6", Plan(u"DP2"), {1, 2, 3});
    CopyTextBounded(lot, kLotRoom, u"3");
    // The number is raised before it is tested: from 3 the search passes 4 and 5, both taken in
    // DP1, and stops at 6. Lot 6 of DP2 does not count, since a lot is unique within its plan.
    EXPECT_EQ(MakeUniqueLot(lot, u"DP1"), 0);
    EXPECT_TRUE(TextEquals(lot, u"6"));
}

TEST_F(ParcelQueriesTest, RemovingAPointJoinsTheNeighbouringLines) {
    ParcelRecord* p = Parcel(u"1", Plan(u"DP1"), {5, 7, 9});
    EXPECT_EQ(RemovePointFromParcel(p, 7), 0);
    EXPECT_EQ(Lines(p), (std::vector<std::pair<int32_t, int32_t>>{{5, 9}, {9, 5}}));
    EXPECT_EQ(RemovePointFromParcel(p, 7), 1);
    // Removing every use of a corner of a two-line parcel removes the parcel.
    EXPECT_EQ(RemovePointFromParcelAll(&job, p, 5), 1);
    // Only the job's list is looked at from here on, as p has left it.
    EXPECT_EQ(job.parcels(), nullptr);
}

TEST_F(ParcelQueriesTest, LinePointsAndOrdinaryLines) {
    ParcelRecord* p = Parcel(u"1", Plan(u"DP1"), {3, 4});
    LineAt(p, 2)->category = 2;  // 4-3 is a connection
    EXPECT_EQ(AddLinePoint(p, 3, 4, 8), 1);
    EXPECT_EQ(AddLinePoint(p, 3, 5, 8), 0);
    EXPECT_EQ(AddLinePoint(p, 5, 3, 8), 1);
    ParcelRecord* found = nullptr;
    // The search covers the job and also hands back the parcel that owns the record.
    EXPECT_NE(FindLinePointRecord(&job, 8, &found), nullptr);
    EXPECT_EQ(found, p);
    // A line point counts as a use of 8, although no line starts or ends there.
    EXPECT_EQ(ParcelUsesPoint(p, 8), 1);
    EXPECT_EQ(ParcelHasOrdinaryLineAtPoint(8, p), 0);
    EXPECT_EQ(ParcelHasOrdinaryLineAtPoint(4, p), 0);  // 3-4 is ordinary
    LineAt(p, 1)->category = 1;
    EXPECT_EQ(ParcelHasOrdinaryLineAtPoint(4, p), 1);
    RemoveLinePoints(p);
    EXPECT_EQ(CountLines(p), 2);
}

// Points 1 to 3 are held by the joined parcel, 4 by the string and 5 by the control point. Points
// 8 and 9 belong just to an unjoined parcel, so they go along with 6 and 7, which nothing names.
TEST_F(ParcelQueriesTest, DeleteUnusedPointsKeepsEveryUse) {
    for (int32_t n = 1; n <= 9; ++n) Put(n, n, n);
    PlanRecord* plan = Plan(u"DP1");
    Parcel(u"1", plan, {1, 2, 3});
    Parcel(u"2", plan, {8, 9, 1}, false);  // not joined: no use
    StringRecord s;
    s.name = const_cast<char16_t*>(u"Kerb");
    StringSegment g;
    g.from = 4;
    g.to = 1;
    s.segments = &g;
    ASSERT_NE(AddString(&job, s), nullptr);
    ControlPointRecord c;
    c.name = const_cast<char16_t*>(u"C5");
    c.number = 5;
    ASSERT_NE(AddControlPoint(&job, &c), nullptr);
    DeleteUnusedPoints(&job);
    std::vector<int32_t> left;
    for (int32_t n = 1; n <= 9; ++n)
        if (GetPoint(&job, n) != nullptr) left.push_back(n);
    EXPECT_EQ(left, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // Bit 1 of the flags must not stay set on a point that survives.
    EXPECT_EQ(GetPoint(&job, 1)->flags & (1u << 1), 0u);
}

TEST_F(ParcelQueriesTest, PointInParcelNeedsTheLocationStrictlyInsideALine) {
    // A square standing on a corner: the ray from its centre meets the two
    // lines at the top corner, neither of which counts.
    Put(1, 0, -10);
    Put(2, -10, 0);
    Put(3, 0, 10);
    Put(4, 10, 0);
    ParcelRecord* p = Parcel(u"1", Plan(u"DP1"), {1, 2, 3, 4});
    EXPECT_EQ(PointInParcel(&job, p, Vec2{0, 0}), 0);
    EXPECT_EQ(PointInParcel(&job, p, Vec2{1, 1}), 1);
    EXPECT_EQ(PointInParcel(&job, p, Vec2{9, 9}), 0);
}

TEST_F(ParcelQueriesTest, StatisticsAndChecks) {
    LineStatistics s;
    // A job without parcels still answers 0, with shortest unset and longest at 0, so a caller has
    // to test for that.
    EXPECT_EQ(ParcelLineStatistics(&job, s), 0);
    EXPECT_EQ(s.shortest, kUnset);
    EXPECT_EQ(s.longest, 0.0);
    EXPECT_EQ(s.shortestFrom, 0);
    ParcelRecord* p = Parcel(u"1", Plan(u"DP1"), {1, 2, 3});
    LineAt(p, 2)->distance = 4.0;
    // Category 4 is counted as a radial, which leaves two other lines. The distances are now 1, 4
    // and 1, so the longest starts at point 2.
    LineAt(p, 3)->category = 4;
    ParcelLineStatistics(&job, s);
    EXPECT_EQ(s.other, 2);
    EXPECT_EQ(s.radials, 1);
    EXPECT_EQ(s.longest, 4.0);
    EXPECT_EQ(s.longestFrom, 2);
    int32_t at = 0;
    EXPECT_EQ(CheckParcelLines(p, at), 0);
    EXPECT_EQ(at, -1);
    LineAt(p, 3)->category = 0;
    LineAt(p, 3)->to = 7;  // no longer closes
    EXPECT_EQ(CheckParcelLines(p, at), 8);
    EXPECT_EQ(at, 3);
    // The end at 7 is still open, but the answer moves from 8 to 3: the category 2 line is
    // reported ahead of the closure.
    LineAt(p, 2)->category = 2;
    EXPECT_EQ(CheckParcelLines(p, at), 3);
    EXPECT_EQ(at, 1);
}

TEST_F(ParcelQueriesTest, CopiesAndPlans) {
    PlanRecord* plan = Plan(u"DP1");
    ParcelRecord* p = Parcel(u"7", plan, {1, 2, 3});
    // The copy has its own lines but no plan, and it is not in the job's list, so the test frees
    // it.
    ParcelRecord* copy = CopyParcel(p);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(TextEquals(copy->name, u"7"));
    EXPECT_EQ(copy->plan, nullptr);
    EXPECT_EQ(CountLines(copy), 3);
    FreeParcelRecord(copy);
    // Plan names match whatever their case, so dp1 finds DP1 and creates nothing.
    EXPECT_EQ(FindOrCreatePlan(u"dp1"), plan);
    PlanRecord* fresh = FindOrCreatePlan(u"DP9");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, plan);
    // A plan can go only once no parcel points to it, which is why p is removed before the last
    // call.
    EXPECT_EQ(RemovePlan(&job, plan), 1);  // in use
    EXPECT_EQ(RemovePlan(&job, fresh), 0);
    EXPECT_EQ(RemoveParcel(&job, p), 0);
    EXPECT_EQ(RemovePlan(&job, plan), 0);
}

TEST_F(ParcelQueriesTest, LocationQueries) {
    // Two lots of 10 by 10 share the side x = 10, west covering x from 0 to 10 and east from 10 to
    // 20.
    Put(1, 0, 0);
    Put(2, 0, 10);
    Put(3, 10, 10);
    Put(4, 10, 0);
    Put(5, 20, 10);
    Put(6, 20, 0);
    PlanRecord* plan = Plan(u"DP1");
    ParcelRecord* west = Parcel(u"1", plan, {1, 2, 3, 4});
    ParcelRecord* east = Parcel(u"2", plan, {4, 3, 5, 6});
    west->centroidX = west->centroidY = 5;
    east->centroidX = 15, east->centroidY = 5;
    EXPECT_EQ(ParcelAtLocation(&job, Vec2{12, 3}, 1.0, false), east);
    // Half a unit north of east's top side is a miss even with tolerance 1, so the tolerance is
    // not measured from the sides.
    EXPECT_EQ(ParcelAtLocation(&job, Vec2{15.5, 10.5}, 1.0, false), nullptr);
    // East lies closer, yet west wins because it stands earlier in the list.
    EXPECT_EQ(ParcelAtLocation(&job, Vec2{25, 5.5}, 20.0, false), west);  // the first within the tolerance
    LineRecord* line = nullptr;
    // Side 5-6 at x = 20 is 0.3 away, inside the 0.5 allowed.
    EXPECT_EQ(NearestParcelLine(&job, Vec2{19.7, 5}, 0.5, &line, false), east);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->from, 5);
    EXPECT_EQ(NearestParcelLine(&job, Vec2{30, 5}, 0.5, &line, false), nullptr);
    EXPECT_TRUE(ParcelIntersectsRectangle(&job, west, Vec2{9, 4}, Vec2{11, 6}));    // crosses a side
    EXPECT_TRUE(ParcelIntersectsRectangle(&job, west, Vec2{2, 2}, Vec2{3, 3}));     // inside it
    EXPECT_TRUE(ParcelIntersectsRectangle(&job, west, Vec2{-1, -1}, Vec2{11, 11}));  // around it
    EXPECT_FALSE(ParcelIntersectsRectangle(&job, west, Vec2{12, 2}, Vec2{13, 3}));
    // A line point between the lines does not end the outline.
    Put(7, 0, 5);
    // The side that the rectangle crosses, 3-4, comes after this record in the list, so a walk
    // that stopped at the line point would miss it.
    InsertLineAfter(1, west, CopyLineRecord(LineRecord{.from = 1, .to = 2, .linePoint = 7, .flags = lineflag::kLinePoint}));
    EXPECT_TRUE(ParcelIntersectsRectangle(&job, west, Vec2{9, 4}, Vec2{11, 6}));
    east->flags &= ~parcelflag::kJoined;
    ControlPointRecord c;
    c.name = const_cast<char16_t*>(u"T");
    // This is the label of east, so the control point is deleted together with that parcel.
    c.lotPlan = const_cast<char16_t*>(u"2/DP1");
    AddControlPoint(&job, &c);
    DeleteUnjoinedParcels(&job);
    EXPECT_EQ(job.parcels(), west);
    EXPECT_EQ(west->next, nullptr);
    EXPECT_EQ(job.controlPoints(), nullptr);
}

}  // namespace
}  // namespace cadastral::test
