/*
 * Checks tracing the outer boundary of joined parcels and adding offset points, lines and
 * corridors to a parcel. The fixture lays numbered points on a ten-unit grid and derives parcel
 * lines from them, so points must be placed before a parcel uses them. Traced walks are flattened
 * to lists of start points and compared with outlines worked out by hand. Bearings are in radians
 * clockwise from north, with y pointing north.
 */
#include "cadastral/geometry/JobBoundary.h"

#include <cmath>
#include <vector>

#include "cadastral/store/Drawing.h"
#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

class JobBoundaryTest : public JobTest {
protected:
    // Point of grid corner (i, j), 0 <= i, j <= 3.
    static int32_t Corner(int i, int j) { return 1 + i + 4 * j; }
    // The argument counts squares, so the default 3 lays four rows of points and Grid(1) lays two.
    // Corner (1, 2) gets number 1 + 1 + 4 * 2 = 10 and lies at (10, 20).
    void Grid(int rows = 3) {
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= 3; ++i) Put(Corner(i, j), i * 10.0, j * 10.0);
    }
    // A joined parcel through the points in order, closed, with bearings and
    // distances from the job's coordinates.
    ParcelRecord* Parcel(const std::vector<int32_t>& corners, bool joined = true) {
        ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
        if (joined) parcel->flags |= parcelflag::kJoined;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            PointRecord* a = GetPoint(&job, corners[k]);
            // The modulo runs the last line back to the first corner, so a test that wants an open
            // figure has to remove that line itself.
            PointRecord* b = GetPoint(&job, corners[(k + 1) % corners.size()]);
            LineRecord l;
            l.from = a->number;
            l.to = b->number;
            // With dx first, atan2 measures clockwise from north. A line going west, dx = -10 and
            // dy = 0, gives -pi / 2, which the next step lifts to 3 * pi / 2.
            l.bearing = std::atan2(b->x - a->x, b->y - a->y);
            if (l.bearing < 0) l.bearing += 2 * M_PI;
            l.distance = std::hypot(b->x - a->x, b->y - a->y);
            AppendLineCopy(parcel, l);
        }
        AppendParcel(&job, parcel);
        return parcel;
    }
    // Grid square (i, j) clockwise, or counter-clockwise.
    ParcelRecord* Square(int i, int j, bool clockwise = true, bool joined = true) {
        std::vector<int32_t> c{Corner(i, j), Corner(i, j + 1), Corner(i + 1, j + 1), Corner(i + 1, j)};
        if (!clockwise) c = {Corner(i, j), Corner(i + 1, j), Corner(i + 1, j + 1), Corner(i, j + 1)};
        return Parcel(c, joined);
    }
    std::vector<int32_t> Trace(int& answer) {
        StringRecord s;
        answer = TraceJobBoundary(&job, &s);
        std::vector<int32_t> v;
        // A segment gives its start point, so a closed walk names its first corner once. The
        // numbers must be copied out before the segments are freed.
        for (StringSegment* g = s.segments; g != nullptr; g = g->next) v.push_back(g->from);
        FreeStringSegments(s.segments);
        return v;
    }
};

TEST_F(JobBoundaryTest, RingAroundAHoleFollowsTheOuterEdgeOnly) {
    Grid();
    // Neighbouring squares are drawn in opposite directions, so the walk must not depend on a
    // parcel's own direction. The unjoined middle square is the hole.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) Square(i, j, (i + j) % 2 == 0, !(i == 1 && j == 1));
    int answer = -1;
    std::vector<int32_t> walk = Trace(answer);
    ASSERT_EQ(answer, 0);
    // Clockwise from the top edge over the middle.
    std::vector<int32_t> expected{Corner(1, 3), Corner(2, 3), Corner(3, 3), Corner(3, 2), Corner(3, 1), Corner(3, 0),
                                  Corner(2, 0), Corner(1, 0), Corner(0, 0), Corner(0, 1), Corner(0, 2), Corner(0, 3)};
    EXPECT_EQ(walk, expected);
}

TEST_F(JobBoundaryTest, PassesThroughALinePointOnTheOuterLine) {
    Grid(1);
    Square(0, 0);
    ParcelRecord* right = Square(1, 0);
    Put(50, 15.0, 0.0);  // on the bottom of the right square
    // The line point is an extra record beside the closing line from 3 to 2, which stays whole.
    // The walk has to expand that one step into 3, 50, 2.
    LineRecord lp;
    lp.from = Corner(2, 0);
    lp.to = Corner(1, 0);
    lp.linePoint = 50;
    lp.flags = lineflag::kLinePoint;
    AppendLineCopy(right, lp);
    int answer = -1;
    std::vector<int32_t> walk = Trace(answer);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(walk, (std::vector<int32_t>{Corner(1, 1), Corner(2, 1), Corner(2, 0), 50, Corner(1, 0), Corner(0, 0),
                                          Corner(0, 1)}));
}

TEST_F(JobBoundaryTest, NoJoinedParcelGivesNoStart) {
    Grid();
    Square(0, 0, true, false);
    int answer = -1;
    EXPECT_TRUE(Trace(answer).empty());
    EXPECT_EQ(answer, 1);
}

TEST_F(JobBoundaryTest, OffsetPointLiesLeftOfBothBearings) {
    Put(1, 0.0, 0.0);
    ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
    AppendParcel(&job, parcel);
    // Five to the left of north is x = -5 and five to the left of east is y = 5. The corner (-5,
    // 5) lies sqrt(50) from point 1 at 315 degrees, or 7 * pi / 4.
    ASSERT_EQ(AddOffsetPoint(&job, parcel, 1, 0.0, 5.0, 5.0, M_PI / 2), 0);
    ASSERT_NE(parcel->lines, nullptr);
    const LineRecord* l = parcel->lines;
    EXPECT_EQ(l->from, 1);
    EXPECT_EQ(l->category, 3);
    PointRecord* x = GetPoint(&job, l->to);
    ASSERT_NE(x, nullptr);
    EXPECT_NEAR(x->x, -5.0, 1e-9);
    EXPECT_NEAR(x->y, 5.0, 1e-9);
    EXPECT_NEAR(l->distance, std::sqrt(50.0), 1e-9);
    EXPECT_NEAR(l->bearing, 7 * M_PI / 4, 1e-9);
    EXPECT_EQ(AddOffsetPoint(&job, parcel, 1, kUnset, 5.0, 5.0, 0.0), 1);
    EXPECT_EQ(AddOffsetPoint(&job, parcel, 99, 0.0, 5.0, 5.0, 1.0), 1);
}

TEST_F(JobBoundaryTest, OffsetLinesRunRightOfTheFrontage) {
    // A frontage north then east: 1 (0, 0), 2 (0, 10), 3 (10, 10).
    Put(1, 0, 0);
    Put(2, 0, 10);
    Put(3, 10, 10);
    ParcelRecord* p = Parcel({1, 2, 3});
    RemoveLine(p, LineAt(p, 3));  // no closing line
    // The end bearings point east at 1 and south at 3, both to the right of the frontage. The new
    // lines start at 3 and return to 1, closing the strip.
    ASSERT_EQ(AddOffsetLines(&job, p, M_PI / 2, M_PI, 2.0), 0);
    struct Expect {
        int32_t from, to;
        double x, y;  // of the to point
    } expected[] = {{3, 4, 10, 8}, {4, 5, 2, 8}, {5, 6, 2, 0}, {6, 1, 0, 0}};
    const LineRecord* l = LineAt(p, 3);
    for (const Expect& e : expected) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->from, e.from);
        EXPECT_EQ(l->to, e.to);
        EXPECT_EQ(l->type, 21);
        EXPECT_EQ(l->category, 5);
        PointRecord* t = GetPoint(&job, l->to);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->x, e.x, 1e-9);
        EXPECT_NEAR(t->y, e.y, 1e-9);
        l = l->next;
    }
    EXPECT_EQ(l, nullptr);
}

TEST_F(JobBoundaryTest, CorridorsLieEitherSide) {
    Put(1, 0, 0);
    Put(2, 0, 10);
    Put(3, 10, 10);
    ParcelRecord* p = Parcel({1, 2, 3});
    RemoveLine(p, LineAt(p, 3));
    ASSERT_EQ(AddOffsetCorridor(&job, p, M_PI / 2, M_PI, 4.0, 7), 0);
    EXPECT_EQ(CountLines(p), 2 + 4 + 4);
    // The left side: (-2, 0) on the end bearing's line, (-2, 12), (10, 12).
    const double left[3][2] = {{-2, 0}, {-2, 12}, {10, 12}};
    // Two frontage lines and four lines of the first side come before these. A width of 4 puts
    // this side 2 away from the frontage, and at the bend both shifts apply, giving (-2, 12).
    for (int k = 7; k <= 9; ++k) {
        PointRecord* t = GetPoint(&job, LineAt(p, k)->to);
        EXPECT_NEAR(t->x, left[k - 7][0], 1e-9);
        EXPECT_NEAR(t->y, left[k - 7][1], 1e-9);
        EXPECT_EQ(LineAt(p, k)->category, 1);
        EXPECT_EQ(LineAt(p, k)->type, 7);
    }
}

}  // namespace
}  // namespace cadastral::test
