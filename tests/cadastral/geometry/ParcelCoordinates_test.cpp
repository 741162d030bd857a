#include "cadastral/geometry/ParcelCoordinates.h"

#include <cmath>
#include <vector>

#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

class ParcelCoordinatesTest : public JobTest {
protected:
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
    EXPECT_EQ(radials, 4);
}

TEST_F(ParcelCoordinatesTest, MissingDimensions) {
    // A right triangle whose third line has neither bearing nor distance.
    ParcelRecord* t = Parcel({{1, 2, 0.0, 3.0}, {2, 3, M_PI / 2, 4.0}, {3, 1, kUnset, kUnset}});
    ASSERT_EQ(SolveMissingDimensions(&job, t), 0);
    EXPECT_NEAR(LineAt(t, 3)->distance, 5.0, 1e-12);
    EXPECT_NEAR(LineAt(t, 3)->bearing, std::atan2(-4.0, -3.0), 1e-12);
    // Two bearings and no distances.
    ParcelRecord* d = Parcel({{1, 2, 0.0, 3.0}, {2, 3, M_PI / 2, kUnset}, {3, 1, M_PI + std::atan2(4.0, 3.0), kUnset}});
    ASSERT_EQ(SolveMissingDimensions(&job, d), 0);
    EXPECT_NEAR(LineAt(d, 2)->distance, 4.0, 1e-9);
    EXPECT_NEAR(LineAt(d, 3)->distance, 5.0, 1e-9);
    // Parallel bearings cannot be solved.
    ParcelRecord* q = Parcel({{1, 2, 0.0, 3.0}, {2, 3, M_PI / 2, kUnset}, {3, 1, M_PI / 2, kUnset}});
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
    ASSERT_EQ(ArcToChord(0.25, &l, nullptr), 0);
    EXPECT_NEAR(l.distance, 9.588510772084060, 1e-12);
    EXPECT_NEAR(l.bearing, 0.75, 1e-12);
    LineRecord none;
    EXPECT_EQ(ArcToChord(0.25, &none, nullptr), 1);
    LineRecord next;
    next.radius = 10.0;
    next.distance = 10.0;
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
    p->plan = nullptr;
}

TEST_F(ParcelCoordinatesTest, CloseMeanMovesToTheMergedPointsOnly) {
    Put(1, 10.0, 10.0);
    Put(2, 10.02, 10.0);
    Put(3, 14.0, 14.0);  // in the box but apart
    char16_t message[200] = {};
    ASSERT_EQ(MeanClosePoints(&job, Vec2{0, 0}, Vec2{20, 20}, 0.05, message, 200), 0);
    EXPECT_EQ(GetPoint(&job, 2), nullptr);
    EXPECT_NEAR(At(1).x, 10.01, 1e-9);
    EXPECT_NEAR(At(1).y, 10.0, 1e-9);
    EXPECT_NEAR(At(3).x, 14.0, 1e-12);
}

}  // namespace
}  // namespace cadastral::test
