/*
 * Checks how a job gets coordinates from parcel bearings and distances, and the curve, closure,
 * unit and averaging steps around that. Some tests give only dimensions and let the propagation
 * create the points; others place points by hand and then merge close points or curve centres
 * inside a box. Merging has to renumber lines and renew radial lines as well as move points, so
 * those tests look at the parcels afterwards too. Expected values come from simple figures such as
 * 3-4-5 triangles and known circles.
 */
#include "cadastral/geometry/ParcelCoordinates.h"

#include <cmath>
#include <vector>

#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

class ParcelCoordinatesTest : public JobTest {
protected:
    // A side without a fifth value keeps the unset radius and is a straight line. The sign of a
    // radius tells on which side of the line the centre lies.
    struct Side {
        int32_t from, to;
        double bearing, distance;
        double radius = kUnset;
    };
    ParcelRecord* Parcel(const std::vector<Side>& sides, bool joined = true) {
        ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
        if (joined) parcel->flags |= parcelflag::kJoined;
        for (const Side& s : sides) {
            LineRecord l;
            l.from = s.from;
            l.to = s.to;
            l.bearing = s.bearing;
            l.distance = s.distance;
            l.radius = s.radius;
            AppendLineCopy(parcel, l);
        }
        AppendParcel(&job, parcel);
        return parcel;
    }
    Vec2 At(int32_t n) {
        PointRecord* p = GetPoint(&job, n);
        // A missing point yields unset coordinates, so a comparison fails with a message instead
        // of reading through a null pointer.
        return p == nullptr ? Vec2{kUnset, kUnset} : Vec2{p->x, p->y};
    }
};

TEST_F(ParcelCoordinatesTest, PropagationReachesOnlyConnectedParcels) {
    const double e = M_PI / 2, s = M_PI, w = 3 * M_PI / 2;
    // Out of order: 3-4 comes before 2-3 is known.
    ParcelRecord* a = Parcel({{1, 2, 0.0, 10.0}, {3, 4, s, 10.0}, {2, 3, e, 10.0}, {4, 1, w, 10.0}});
    ParcelRecord* b = Parcel({{7, 8, 0.0, 5.0}, {8, 9, e, 5.0}, {9, 7, 5 * M_PI / 4, std::sqrt(50.0)}});
    ASSERT_EQ(PropagateCoordinates(&job), 0);
    EXPECT_NEAR(At(3).x, 10.0, 1e-9);
    EXPECT_NEAR(At(3).y, 10.0, 1e-9);
    EXPECT_NEAR(At(4).x, 10.0, 1e-9);
    EXPECT_NEAR(At(4).y, 0.0, 1e-9);
    EXPECT_EQ(GetPoint(&job, 7), nullptr);
    EXPECT_NEAR(a->centroidX, 5.0, 1e-9);
    EXPECT_NEAR(a->centroidY, 5.0, 1e-9);
    EXPECT_EQ(b->centroidX, kUnset);
}

TEST_F(ParcelCoordinatesTest, CurveCentresTakeNumbersAboveTheParcels) {
    // A half disc: a chord of 20 north, then a semicircle of radius 10 back.
    ParcelRecord* p = Parcel({{1, 2, 0.0, 20.0}, {2, 1, M_PI, 20.0, 10.0}, {5, 6, kUnset, kUnset}});
    // The third line is rebuilt as a second arc over the same chord, which leaves 2 as the highest
    // point number in use. The radius is slightly over 10 because exactly 10 would put the centre
    // on the chord, where its side could not be told. Here it lies sqrt(10.0001 * 10.0001 - 100),
    // about 0.045, off the chord.
    LineAt(p, 3)->from = 1;
    LineAt(p, 3)->to = 2;
    LineAt(p, 3)->bearing = 0.0;
    LineAt(p, 3)->distance = 20.0;
    LineAt(p, 3)->radius = -10.0001;
    ASSERT_EQ(PropagateCoordinates(&job), 0);
    // The highest point of the parcels is 2.
    EXPECT_EQ(LineAt(p, 2)->centrePoint, 3);
    EXPECT_EQ(LineAt(p, 3)->centrePoint, 4);
    // A semicircle has its centre on the chord's middle; the negative radius
    // of a line going north puts its centre to the west.
    EXPECT_NEAR(At(3).x, 0.0, 1e-9);
    EXPECT_NEAR(At(3).y, 10.0, 1e-9);
    EXPECT_LT(At(4).x, 0.0);
    EXPECT_NEAR(At(4).y, 10.0, 1e-9);
    AddRadialLines(&job, p);
    int radials = 0;
    for (const LineRecord* l = p->lines; l != nullptr; l = l->next) radials += l->category == 4 ? 1 : 0;
    // Each of the two arcs gets two radial lines, one for either end.
    EXPECT_EQ(radials, 4);
}

TEST_F(ParcelCoordinatesTest, MissingDimensions) {
    // A right triangle whose third line has neither bearing nor distance.
    ParcelRecord* t = Parcel({{1, 2, 0.0, 3.0}, {2, 3, M_PI / 2, 4.0}, {3, 1, kUnset, kUnset}});
    // The known lines end at (4, 3), so the closing line is (-4, -3): length 5, with the bearing
    // left as atan2 gives it, about -2.214, not lifted to a positive angle.
    ASSERT_EQ(SolveMissingDimensions(&job, t), 0);
    EXPECT_NEAR(LineAt(t, 3)->distance, 5.0, 1e-12);
    EXPECT_NEAR(LineAt(t, 3)->bearing, std::atan2(-4.0, -3.0), 1e-12);
    // Two bearings and no distances.
    ParcelRecord* d = Parcel({{1, 2, 0.0, 3.0}, {2, 3, M_PI / 2, kUnset}, {3, 1, M_PI + std::atan2(4.0, 3.0), kUnset}});
    // The same triangle, with the two lengths found from where the known directions meet.
    ASSERT_EQ(SolveMissingDimensions(&job, d), 0);
    EXPECT_NEAR(LineAt(d, 2)->distance, 4.0, 1e-9);
    EXPECT_NEAR(LineAt(d, 3)->distance, 5.0, 1e-9);
    // Parallel bearings cannot be solved.
    ParcelRecord* q = Parcel({{1, 2, 0.0, 3.0}, {2, 3, M_PI / 2, kUnset}, {3, 1, M_PI / 2, kUnset}});
    // Both open lines run east, so no lengths can make up the 3 to the north.
    EXPECT_EQ(SolveMissingDimensions(&job, q), 1);
    // Two distances and no bearings.
    ParcelRecord* r = Parcel({{1, 2, 0.0, 3.0}, {2, 3, kUnset, 4.0}, {3, 1, kUnset, 5.0}});
    ASSERT_EQ(SolveMissingDimensions(&job, r), 0);
    EXPECT_NEAR(std::fabs(std::sin(LineAt(r, 2)->bearing)), 1.0, 1e-9);
}

TEST(ArcToChord, ArcOfOneRadian) {
    LineRecord l;
    l.radius = 10.0;
    l.distance = 10.0;
    // An arc of 10 on radius 10 turns through 1 radian. The chord is 2 * 10 * sin(0.5) = 9.5885,
    // and its bearing is the tangent 0.25 plus half the angle.
    ASSERT_EQ(ArcToChord(0.25, &l, nullptr), 0);
    EXPECT_NEAR(l.distance, 9.588510772084060, 1e-12);
    EXPECT_NEAR(l.bearing, 0.75, 1e-12);
    LineRecord none;
    EXPECT_EQ(ArcToChord(0.25, &none, nullptr), 1);
    LineRecord next;
    next.radius = 10.0;
    next.distance = 10.0;
    // The first line must already hold its chord here. Its bearing 0.75 plus half its angle gives
    // an end tangent of 1.25, and half of the second arc's angle makes 1.75.
    ASSERT_EQ(ArcToChord(kUnset, &next, &l), 0);  // the tangent at the end of the first arc
    EXPECT_NEAR(next.bearing, 0.75 + 0.5 + 0.5, 1e-12);
}

TEST_F(ParcelCoordinatesTest, RescaleFromFeet) {
    ParcelRecord* p = Parcel({{1, 2, 0.0, 10.0, 20.0}});
    PlanRecord plan;
    plan.distanceUnit = u'F';
    p->plan = &plan;
    RescaleParcelDistances(p, u'M');
    EXPECT_NEAR(LineAt(p, 1)->distance, 3.048, 1e-12);
    EXPECT_NEAR(LineAt(p, 1)->radius, 6.096, 1e-12);
    // The plan lives on the stack, so the parcel must let go of it before the fixture tears the
    // job down.
    p->plan = nullptr;
}

TEST_F(ParcelCoordinatesTest, CloseMeanMovesToTheMergedPointsOnly) {
    Put(1, 10.0, 10.0);
    Put(2, 10.02, 10.0);
    Put(3, 14.0, 14.0);  // in the box but apart
    char16_t message[200] = {};
    // Points 1 and 2 are 0.02 apart, under the 0.05 limit, so they become one at x = 10.01 under
    // the lower number.
    ASSERT_EQ(MeanClosePoints(&job, Vec2{0, 0}, Vec2{20, 20}, 0.05, message, 200), 0);
    EXPECT_EQ(GetPoint(&job, 2), nullptr);
    EXPECT_NEAR(At(1).x, 10.01, 1e-9);
    EXPECT_NEAR(At(1).y, 10.0, 1e-9);
    EXPECT_NEAR(At(3).x, 14.0, 1e-12);
}

TEST_F(ParcelCoordinatesTest, CircleFit) {
    const Vec2 c{3.0, -2.0};
    // Angles run clockwise from north, as bearings do, hence sine for x and cosine for y.
    auto on = [&](double degrees) {
        const double t = degrees * M_PI / 180.0;
        return Vec2{c.x + 5.0 * std::sin(t), c.y + 5.0 * std::cos(t)};
    };
    struct Case {
        std::vector<Vec2> points;
        int answer;
    } cases[] = {
        {{on(0), on(90), on(180)}, 0},
        {{on(10), on(20), on(30), on(40), on(50)}, 0},  // a short arc
        {{on(0), on(0), on(90)}, 1},                    // two of three coincide
        {{Vec2{0, 0}, Vec2{1, 1}, Vec2{2, 2}, Vec2{5, 5}}, 1},
        {{on(0), on(90)}, 1},
    };
    for (const Case& k : cases) {
        Vec2 centre{};
        double radius = 0.0;
        ASSERT_EQ(FitCircle(k.points.data(), k.points.size(), centre, radius), k.answer) << k.points.size();
        if (k.answer != 0) continue;
        EXPECT_NEAR(centre.x, 3.0, 1e-9);
        EXPECT_NEAR(centre.y, -2.0, 1e-9);
        EXPECT_NEAR(radius, 5.0, 1e-9);
    }
}

TEST_F(ParcelCoordinatesTest, CurveCentresOfAChainTakeTheFittedCircle) {
    // Three arcs of radius 20 about (100, 100) running clockwise through the
    // corners 1..4 of one lot, the first of them back in the next lot; each
    // arc has its own centre a few centimetres off.
    const Vec2 c{100.0, 100.0};
    for (int i = 0; i < 4; ++i) {
        const double t = i * M_PI / 6.0;
        Put(1 + i, c.x + 20.0 * std::sin(t), c.y + 20.0 * std::cos(t));
    }
    Put(11, 100.02, 99.99);
    Put(12, 99.98, 100.01);
    Put(13, 100.01, 100.03);
    Put(14, 99.97, 99.98);
    Put(30, 150.0, 150.0);  // outside the box
    Put(31, 170.0, 150.0);
    Put(32, 150.0, 170.0);
    // The bearings 0 and distances 1 do not match the placed points; the radial lines checked
    // below must get their lengths from the coordinates.
    ParcelRecord* a = Parcel({{1, 2, 0, 1, 20.0}, {2, 3, 0, 1, 20.0}, {3, 4, 0, 1, 20.0}, {4, 1, 0, 1}, {1, 11, 0, 1}});
    LineAt(a, 1)->centrePoint = 11;
    LineAt(a, 2)->centrePoint = 12;
    LineAt(a, 3)->centrePoint = 13;
    LineAt(a, 5)->category = 4;
    ParcelRecord* b = Parcel({{2, 1, 0, 1, -20.0}, {1, 2, 0, 1}});
    LineAt(b, 1)->centrePoint = 14;
    ParcelRecord* far = Parcel({{31, 32, 0, 1, 20.0}, {32, 31, 0, 1}});
    LineAt(far, 1)->centrePoint = 30;

    // The plain mean of the four centres would be (99.995, 100.0025). The expected (100, 100) can
    // only come from fitting a circle through the arcs' corners.
    ASSERT_EQ(MeanCurveCentres(&job, Vec2{99.0, 99.0}, Vec2{101.0, 101.0}), 0);
    EXPECT_EQ(GetPoint(&job, 12), nullptr);
    EXPECT_EQ(GetPoint(&job, 13), nullptr);
    EXPECT_EQ(GetPoint(&job, 14), nullptr);
    EXPECT_NEAR(At(11).x, 100.0, 1e-9);
    EXPECT_NEAR(At(11).y, 100.0, 1e-9);
    EXPECT_NEAR(At(30).x, 150.0, 0.0);
    // Every arc keeps its side: its centre from its ends is the fitted one.
    for (LineRecord* l : {LineAt(a, 1), LineAt(a, 2), LineAt(a, 3), LineAt(b, 1)}) {
        EXPECT_EQ(l->centrePoint, 11);
        EXPECT_NEAR(std::fabs(l->radius), 20.0, 1e-9);
        Vec2 centre;
        ASSERT_EQ(CurveCentre(At(l->from), At(l->to), l->radius, centre), 0);
        EXPECT_NEAR(centre.x, 100.0, 1e-9);
        EXPECT_NEAR(centre.y, 100.0, 1e-9);
        // The chain mark must not remain on a line once the call is done.
        EXPECT_EQ(l->flags & lineflag::kChain, 0u);
    }
    EXPECT_LT(LineAt(b, 1)->radius, 0.0);
    // The radial lines are renewed: two per arc, to the common centre.
    int radials = 0;
    for (const LineRecord* l = a->lines; l != nullptr; l = l->next) {
        if (l->category != 4) continue;
        ++radials;
        EXPECT_EQ(l->to, 11);
        EXPECT_NEAR(l->distance, 20.0, 1e-9);
    }
    // Three arcs give six; the old radial line from 1 to 11 must be gone, or there would be seven.
    EXPECT_EQ(radials, 6);
    EXPECT_EQ(LineAt(far, 1)->radius, 20.0);
}

TEST_F(ParcelCoordinatesTest, CurveCentresOfFewArcsMeetAtTheirMean) {
    Put(1, 80.0, 100.0);
    Put(2, 120.0, 100.0);
    Put(21, 100.02, 100.0);
    Put(22, 99.98, 100.04);
    ParcelRecord* a = Parcel({{1, 2, 0, 1, 20.0}, {2, 1, 0, 1}});
    LineAt(a, 1)->centrePoint = 21;
    ParcelRecord* b = Parcel({{2, 1, 0, 1, -20.0}, {1, 2, 0, 1}});
    LineAt(b, 1)->centrePoint = 22;
    // The two arcs share just two corners, too few to fit a circle, so the centres meet at their
    // mean (100, 100.02) and the radii stay as they were.
    ASSERT_EQ(MeanCurveCentres(&job, Vec2{90.0, 90.0}, Vec2{110.0, 110.0}), 0);
    EXPECT_EQ(GetPoint(&job, 22), nullptr);
    EXPECT_NEAR(At(21).x, 100.0, 1e-12);
    EXPECT_NEAR(At(21).y, 100.02, 1e-12);
    EXPECT_EQ(LineAt(b, 1)->centrePoint, 21);
    EXPECT_EQ(LineAt(a, 1)->radius, 20.0);
    EXPECT_NEAR(LineAt(b, 3)->distance, std::hypot(20.0, 0.02), 1e-12);  // from the arc's start to the centre
    EXPECT_EQ(LineAt(b, 3)->category, 4);
}

}  // namespace
}  // namespace cadastral::test
