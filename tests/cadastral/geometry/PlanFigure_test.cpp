/*
 * Feeds hand-made legs to the plan figure code and compares the results with numbers worked out by
 * hand. A figure is computed from a start position and the lines' bearings and distances; it
 * leaves point copies, a misclose record and rewritten internal angles on the parcel, which the
 * area, corner and shape checks then read. Bearings run clockwise from north, so 0 adds to y and
 * 90 to x. The centroid and the distance reduction work instead from the job's own points and
 * control records.
 */
#include "cadastral/geometry/PlanFigure.h"

#include <cmath>
#include <vector>

#include "cadastral/geometry/FigureFit.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

// One second of arc in radians, pi / 648000.
constexpr double kSecond = 4.848136811095368e-6;

// Bearings are in degrees here and become normalised radians in Parcel. A leg without a radius is
// straight.
struct Leg {
    int32_t from, to;
    double bearingDegrees, distance;
    double radius = kUnset;
};

class PlanFigureTest : public JobTest {
protected:
    ParcelRecord* Parcel(const std::vector<Leg>& legs) {
        ParcelRecord* p = StoreParcelCopy(ParcelRecord{});
        for (const Leg& g : legs) {
            LineRecord l;
            l.from = g.from;
            l.to = g.to;
            l.bearing = NormalizeAngle(g.bearingDegrees * kPi / 180.0);
            l.distance = g.distance;
            l.radius = g.radius;
            AppendLineCopy(p, l);
        }
        AppendParcel(&job, p);
        return p;
    }
    // Reads the figure's copies, not the job's points, so ComputePlanFigure has to run first. A
    // number without a copy gives kUnset.
    static Vec2 Corner(const ParcelRecord* p, int32_t n) {
        const PointRecord* r = FindPointCopy(p->pointCopies, n);
        return r != nullptr ? Vec2{r->x, r->y} : Vec2{kUnset, kUnset};
    }
};

TEST_F(PlanFigureTest, SquareBothWaysHasAreaHundred) {
    ParcelRecord* cw = Parcel({{1, 2, 0, 10}, {2, 3, 90, 10}, {3, 4, 180, 10}, {4, 1, 270, 10}});
    ParcelRecord* ccw = Parcel({{1, 2, 0, 10}, {2, 3, 270, 10}, {3, 4, 180, 10}, {4, 1, 90, 10}});
    EXPECT_EQ(ParcelOrientation(cw), 1);
    EXPECT_EQ(ParcelOrientation(ccw), 0);
    for (ParcelRecord* p : {cw, ccw}) {
        ASSERT_EQ(ComputePlanFigure(&job, p, {0, 0}), 0);
        ASSERT_NE(p->misclose, nullptr);
        EXPECT_EQ(p->misclose->next, nullptr);
        EXPECT_NEAR(p->misclose->distance, 0.0, 1e-12);
        EXPECT_DOUBLE_EQ(p->misclose->perimeter, 40.0);
        // Counted from 0, so 3 is the fourth line, the one that returns to point 1.
        EXPECT_EQ(p->misclose->lineIndex, 3);
        EXPECT_NEAR(ParcelArea(p), 100.0, 1e-9);
    }
    EXPECT_NEAR(Corner(cw, 3).x, 10.0, 1e-12);
    EXPECT_NEAR(Corner(ccw, 3).x, -10.0, 1e-12);
    // Internal angles were rewritten from the bearings.
    EXPECT_NEAR(cw->lines->next->internalAngle, -kPi / 2, 1e-12);
    EXPECT_NEAR(ccw->lines->next->internalAngle, kPi / 2, 1e-12);
    // This parcel is never appended to the job, so the test frees it.
    ParcelRecord* empty = StoreParcelCopy(ParcelRecord{});
    EXPECT_EQ(ParcelOrientation(empty), 1);
    FreeParcelRecord(empty);
}

TEST_F(PlanFigureTest, CompassRuleSpreadsTheMisclose) {
    // The last leg is 0.03 short, so the walk ends at x = 0.03. Each corner moves back by its
    // share of the distance walked: 10, 20 and 30 of 39.97, or about 0.0075, 0.0150 and 0.0225.
    ParcelRecord* p = Parcel({{1, 2, 0, 10}, {2, 3, 90, 10}, {3, 4, 180, 10}, {4, 1, 270, 9.97}});
    ASSERT_EQ(ComputePlanFigure(&job, p, {0, 0}), 0);
    EXPECT_NEAR(p->misclose->bearing, kPi / 2, 1e-9);
    EXPECT_NEAR(p->misclose->distance, 0.03, 1e-12);
    double P = 39.97;
    EXPECT_NEAR(Corner(p, 2).x, -0.03 * 10 / P, 1e-12);
    EXPECT_NEAR(Corner(p, 3).x, 10 - 0.03 * 20 / P, 1e-12);
    EXPECT_NEAR(Corner(p, 4).x, 10 - 0.03 * (P - 9.97) / P, 1e-12);
    EXPECT_NEAR(Corner(p, 4).y, 0.0, 1e-12);
}

TEST_F(PlanFigureTest, AngularMiscloseIsSpreadOverTheLoop) {
    for (double sense : {-1.0, 1.0}) {
        ParcelRecord* p = Parcel({{1, 2, 0, 10}, {2, 3, 0, 10}, {3, 4, 0, 10}, {4, 1, 0, 10}, {1, 5, 0, 5}});
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) l->internalAngle = sense * kPi / 2 + kSecond;
        p->backsightBearing = kUnset;
        ASSERT_EQ(BearingsFromAngles(p), 0);
        std::vector<double> b;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) b.push_back(l->bearing);
        // c = -1": the four corrected angles close the loop.
        double turn = sense * kPi / 2;
        EXPECT_NEAR(b[0], NormalizeAngle(kPi + turn), 1e-12);
        EXPECT_NEAR(b[1], NormalizeAngle(b[0] + turn + kPi), 1e-12);
        EXPECT_NEAR(b[3], NormalizeAngle(b[0] + 3 * (turn + kPi)), 1e-12);
        // The line after the loop gets no correction.
        EXPECT_NEAR(b[4], NormalizeAngle(b[3] + turn + kSecond + kPi), 1e-12);
    }
    ParcelRecord* tri = Parcel({{1, 2, 0, 10}, {2, 3, 120, 10}, {3, 1, 240, 10}});
    // Three angles of 60 degrees make the 180 that a triangle needs.
    for (LineRecord* l = tri->lines; l != nullptr; l = l->next) l->internalAngle = kPi / 3;
    double misclose = -1;
    ASSERT_EQ(AngularMisclosePerAngle(tri, misclose), 0);
    EXPECT_NEAR(misclose, 0.0, 1e-12);
}

TEST_F(PlanFigureTest, SemicircleNeedsARadiusAboveHalfTheChord) {
    // The straight line and the arc share one chord, so the area is that of the arc's segment
    // alone. A radius of exactly half the chord gives no area.
    ParcelRecord* p = Parcel({{1, 2, 90, 20}, {2, 1, 270, 20, 10.0}});
    ASSERT_EQ(ComputePlanFigure(&job, p, {0, 0}), 0);
    EXPECT_EQ(ParcelArea(p), kUnset);
    p->lines->next->radius = 10.0001;
    double a = ParcelArea(p);
    // Almost a half disc: the centre lies just off the chord.
    double r = 10.0001, h = std::sqrt(r * r - 100.0), theta = kPi - 2.0 * std::atan(h / 10.0);
    EXPECT_NEAR(std::fabs(a), (theta - std::sin(theta)) * r * r / 2, 1e-9);
    // The segment is about 156.19 against 157.08 for the half disc, which the tolerance of 1
    // allows.
    EXPECT_NEAR(std::fabs(a), kPi * 100 / 2, 1.0);
}

TEST_F(PlanFigureTest, CentroidAndReducedDistance) {
    Put(1, 0, 0);
    Put(2, 0, 10);
    Put(3, 10, 10);
    Put(4, 10, 0);
    ParcelRecord* p = Parcel({{1, 2, 0, 10}, {2, 3, 90, 10}, {3, 4, 180, 10}, {4, 1, 270, 10}});
    Vec2 c;
    ASSERT_EQ(ComputeParcelCentroid(&job, p, c), 0);
    EXPECT_NEAR(c.x, 5.0, 1e-12);
    EXPECT_NEAR(c.y, 5.0, 1e-12);
    // The centroid is taken from the job's points, so one missing corner makes it fail with 1.
    RemovePoint(&job, 3);
    EXPECT_EQ(ComputeParcelCentroid(&job, p, c), 1);

    EXPECT_EQ(ReducedLineDistance({0, 0}, {100, 0}, 100.0), 100.0);
    auto* high = new ControlPointRecord;
    high->x = 50;
    high->y = 0;
    high->z = 6000.0;  // out of range: not used
    job.lists[listkind::kControlPoints] = high;
    EXPECT_EQ(ReducedLineDistance({0, 0}, {100, 0}, 100.0), 100.0);
    high->z = 100.0;
    // The distance is scaled by R / (R + h): with h at 100 it drops from 100 to about 99.9984.
    EXPECT_NEAR(ReducedLineDistance({0, 0}, {100, 0}, 100.0), 100.0 * 6378160.0 / 6378260.0, 1e-12);
    // The record is taken off the list before it is deleted, so the fixture's TearDown cannot meet
    // it.
    job.lists[listkind::kControlPoints] = nullptr;
    delete high;
}

TEST_F(PlanFigureTest, ShapeErrorsOfAOnePointFitAreUnset) {
    Put(1, 0, 0);
    Put(2, 10, 0);
    Put(3, 5, 0.01);
    ParcelRecord* p = Parcel({{1, 2, 90, 10}});
    LineRecord lp;
    lp.from = 1;
    lp.to = 2;
    lp.linePoint = 3;
    lp.flags = lineflag::kLinePoint;
    // Point 3 is no corner, but as a line point it still gets a copy in the figure.
    AppendLineCopy(p, lp);
    p->flags |= parcelflag::kJoined;
    ASSERT_EQ(ComputePlanFigure(&job, p, {0, 0}), 0);
    EXPECT_NE(FindPointCopy(p->pointCopies, 3), nullptr);
    double east = 0, north = 0;
    // The call answers 0 even though both errors are unset, so a caller must test the values and
    // not just the answer.
    ASSERT_EQ(FigureShapeErrors(p, east, north), 0);
    EXPECT_EQ(east, kUnset);
    EXPECT_EQ(north, kUnset);
}

}  // namespace
}  // namespace cadastral::test
