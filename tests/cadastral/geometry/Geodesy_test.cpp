/*
 * Holds the geodesy routines against tabulated reference values and the plane primitives against
 * cases worked by hand. The conversions take no job argument and work from the system that Project
 * selected, so Project has to run first in each test that needs one. Angles in the tables are in
 * degrees, while the routines work in radians. The table loops keep the worst deviation, test it
 * once after the loop and record it, so that the margin left can be read from the test report.
 */
#include "cadastral/geometry/Geodesy.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/GridTables.h"

namespace cadastral::test {
namespace {

constexpr double kRad = 0.017453292519943295;
constexpr double kArcSec = 4.848136811095368e-06;

std::string FileText(const std::string& name) {
    std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/cadastral/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Folds the difference into half a turn either way, so 359.9999 and 0.0001 degrees differ by
// 0.0002 and not by almost a full circle.
double AngleDiff(double a, double b) { return std::remainder(a - b, 2 * M_PI); }

// Ground distances of a projected fabric (geodesic on the ellipsoid, lifted
// to the mean height) come back to the grid within a millimetre.
TEST_F(JobTest, ReducedLineDistanceGivesBackTheGridDistance) {
    Project(kMga56);
    auto rows = Table("fabric56.txt");
    // The row count has to be asserted: with a missing or short table the loop would run little or
    // not at all, worst would stay near 0 and the test would pass.
    ASSERT_EQ(rows.size(), 300u);
    ControlPointRecord* control = new ControlPointRecord;
    control->name = DupText(u"H");
    job.lists[listkind::kControlPoints] = control;
    double worst = 0.0;
    for (const auto& r : rows) {
        Vec2 a{r[0], r[1]}, b{r[2], r[3]};
        // One control point serves all rows. It is moved to the middle of the line and given the
        // row's mean height before the reduction is called, so that the height found there is the
        // one belonging to this line.
        control->x = (a.x + b.x) / 2;
        control->y = (a.y + b.y) / 2;
        control->z = r[4];
        worst = std::fmax(worst, std::fabs(ReducedLineDistance(a, b, r[5]) - PlaneDistance(a, b)));
    }
    EXPECT_LT(worst, 0.001);
    RecordProperty("worst_grid_distance_m", std::to_string(worst));
}

TEST_F(JobTest, InverseAgreesWithGeodSolveAndGeod) {
    Project(kMga56);
    auto rows = Table("geodesic.txt");
    ASSERT_EQ(rows.size(), 10000u);
    double worstS = 0, worstAz = 0;
    for (const auto& r : rows) {
        double s, az12, az21;
        ASSERT_EQ(GeodesicInverse(r[0] * kRad, r[1] * kRad, r[2] * kRad, r[3] * kRad, s, az12, az21), 0);
        worstS = std::fmax(worstS, std::fabs(s - r[6]));
        // The table carries two independent sets of results for each line, and both must agree
        // with the routine.
        worstS = std::fmax(worstS, std::fabs(s - r[9]));
        worstAz = std::fmax(worstAz, std::fabs(AngleDiff(az12, r[4] * kRad)));
        // The azimuth at the second point back to the first.
        worstAz = std::fmax(worstAz, std::fabs(AngleDiff(az21, (r[5] + 180.0) * kRad)));
        // This column already points back to the first point, so it needs no half turn, unlike
        // column 5.
        worstAz = std::fmax(worstAz, std::fabs(AngleDiff(az21, r[8] * kRad)));
        // Checked separately because AngleDiff ignores full turns and would accept an azimuth of
        // -0.1 or 2 pi.
        ASSERT_GE(az12, 0.0);
        ASSERT_LT(az12, 2 * M_PI);
    }
    EXPECT_LT(worstS, 0.001);
    EXPECT_LT(worstAz, 0.001 * kArcSec);
    RecordProperty("worst_distance_m", std::to_string(worstS));
    RecordProperty("worst_azimuth_arcsec", std::to_string(worstAz / kArcSec));
}

TEST_F(JobTest, InverseSpecialCases) {
    Project(kMga56);
    double s = 9, a = 9, b = 9;
    // 1e-11 radians of latitude is about 0.06 mm on the ground. Points this close count as one:
    // the distance is exactly zero and the azimuths are fixed at 0 and pi, so callers still get
    // usable directions.
    ASSERT_EQ(GeodesicInverse(-0.5, 2.6, -0.5 + 1e-11, 2.6, s, a, b), 0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(a, 0.0);
    EXPECT_DOUBLE_EQ(b, M_PI);
    // Both points lie on one southern parallel. The geodesic bows towards the pole, so a line
    // going east sets out slightly south of east, just above a quarter turn, and one going west
    // just below three quarters.
    GeodesicInverse(-0.5, 2.6, -0.5, 2.6001, s, a, b);
    EXPECT_GT(a, M_PI / 2);
    EXPECT_LT(a, M_PI / 2 + 1e-3);
    GeodesicInverse(-0.5, 2.6, -0.5, 2.5999, s, a, b);
    EXPECT_LT(a, 1.5 * M_PI);
    EXPECT_GT(a, 1.5 * M_PI - 1e-3);
    GeodesicInverse(-0.5, 2.6, -0.4999, 2.6, s, a, b);
    EXPECT_EQ(a, 0.0);
    EXPECT_DOUBLE_EQ(b, M_PI);
    GeodesicInverse(-0.5, 2.6, -0.5001, 2.6, s, a, b);
    EXPECT_DOUBLE_EQ(a, M_PI);
    EXPECT_NEAR(b, 0.0, 1e-15);
}

TEST_F(JobTest, GridConversionsAndScaleFactorsAgreeWithTransverseMercatorProj) {
    Project(kMga56);
    EXPECT_EQ(JobHasProjection(), 1);
    EXPECT_EQ(JobIsTransverseMercator(), 1);
    double fe = 0;
    EXPECT_EQ(GetJobFalseEasting(fe), 0);
    EXPECT_EQ(fe, 500000.0);
    double worstGrid = 0, worstGeo = 0, worstK = 0;
    for (const auto& r : Table("tm56.txt")) {
        double lat, lon, e, n;
        ASSERT_EQ(GridToGeographic(r[2], r[3], lat, lon), 0);
        // 6.37e6 turns radians into rough metres. Longitude is not shortened by the cosine of the
        // latitude, so the east part is overstated and the check is on the strict side.
        worstGeo = std::fmax(worstGeo, std::hypot((lat - r[0] * kRad) * 6.37e6, (lon - r[1] * kRad) * 6.37e6));
        ASSERT_EQ(GeographicToGrid(r[0] * kRad, r[1] * kRad, e, n), 0);
        worstGrid = std::fmax(worstGrid, std::hypot(e - r[2], n - r[3]));
        worstK = std::fmax(worstK, std::fabs(PointScaleFactor(Vec2{r[2], r[3]}) - r[5]));
    }
    EXPECT_LT(worstGrid, 0.001);
    EXPECT_LT(worstGeo, 0.001);
    EXPECT_LT(worstK, 1e-7);
    RecordProperty("worst_grid_m", std::to_string(worstGrid));
    RecordProperty("worst_geographic_m", std::to_string(worstGeo));
    RecordProperty("worst_point_scale", std::to_string(worstK));
}

TEST_F(JobTest, LineScaleFactorsAndArcToChord) {
    Project(kMga56);
    // Lines between neighbouring table points: grid distance over the
    // geodesic distance, and the chord's grid bearing less the geodesic's
    // grid direction at the start (azimuth less convergence).
    auto tm = Table("tm56.txt");
    double worstK = 0, worstT = 0;
    // The angle grows by 0.7 radians per row, so the lines run in many directions. The condition
    // also holds for an empty table, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < tm.size(); ++i) {
        const auto& p = tm[i];
        // A point about 5 km away, on the grid, and its geographic position.
        Vec2 a{p[2], p[3]}, b{p[2] + 3000.0 * std::cos(i * 0.7), p[3] + 4000.0 * std::sin(i * 0.7)};
        double la, oa, lb, ob, s, az12, az21;
        ASSERT_EQ(GridToGeographic(a.x, a.y, la, oa), 0);
        ASSERT_EQ(GridToGeographic(b.x, b.y, lb, ob), 0);
        ASSERT_EQ(GeodesicInverse(la, oa, lb, ob, s, az12, az21), 0);
        worstK = std::fmax(worstK, std::fabs(LineScaleFactor(a, b) - PlaneDistance(a, b) / s));
        // With x first, atan2 gives a bearing clockwise from grid north: a point due east gives a
        // quarter turn.
        double chord = std::atan2(b.x - a.x, b.y - a.y);
        double gridStart = az12 - p[4] * kRad;  // convergence of the start from the table
        double t = AngleDiff(chord, gridStart);
        worstT = std::fmax(worstT, std::fabs(ArcToChordCorrection(a.x, a.y, b.x, b.y) - t));
    }
    EXPECT_LT(worstK, 1e-9);
    EXPECT_LT(worstT, 0.05 * kArcSec);
    RecordProperty("worst_arc_to_chord_arcsec", std::to_string(worstT / kArcSec));
    // The ends are about 0.07 mm apart. Such a line is treated as having no length and gets
    // exactly 1, not a ratio of two tiny numbers.
    EXPECT_EQ(LineScaleFactor(Vec2{500000, 6.2e6}, Vec2{500000.00005, 6.2e6 + 0.00005}), 1.0);
}

TEST_F(JobTest, ConicSystemInUsFeet) {
    Project(FileText("nybb.prj"));
    EXPECT_EQ(JobIsTransverseMercator(), 0);
    // This name has no zone part to split off, so all of it counts as the datum.
    // GDA_1994_MGA_Zone_56, by contrast, splits into GDA_1994_MGA and Zone_56.
    EXPECT_EQ(std::u16string(GetJobDatumName()), u"NAD_1983_StatePlane_New_York_Long_Island_FIPS_3104_Feet");
    EXPECT_EQ(std::u16string(GetJobZoneName()), u"");
    // The US survey foot, 1200/3937 m. The table is in feet while the grid functions work in
    // metres, so coordinates are converted on the way in and for the comparison.
    const double ft = 0.3048006096012192;
    double worst = 0;
    for (const auto& r : Table("nybb_conic.txt")) {
        double lat, lon, e, n;
        ASSERT_EQ(GridToGeographic(r[2] * ft, r[3] * ft, lat, lon), 0);
        // 0.76 is about the cosine of the latitude near New York and shortens the longitude
        // difference to ground length.
        worst = std::fmax(worst, std::hypot((lat - r[0] * kRad) * 6.37e6, (lon - r[1] * kRad) * 6.37e6 * 0.76));
        ASSERT_EQ(GeographicToGrid(r[0] * kRad, r[1] * kRad, e, n), 0);
        worst = std::fmax(worst, std::hypot(e - r[2] * ft, n - r[3] * ft));
    }
    EXPECT_LT(worst, 0.001);
    RecordProperty("worst_conic_m", std::to_string(worst));
}

TEST_F(JobTest, NamesAndTheArbitraryGrid) {
    EXPECT_EQ(JobIsArbitraryGrid(), 1);
    EXPECT_EQ(std::u16string(GetJobDatumName()), u"None");
    double e, ep2, c, e2;
    EXPECT_EQ(GetJobEllipsoid(e, ep2, c, e2), 1);
    // This answers 1 even without a projection, so it cannot stand in for JobHasProjection.
    EXPECT_EQ(JobIsTransverseMercator(), 1);
    EXPECT_EQ(LineScaleFactor(Vec2{0, 0}, Vec2{100, 100}), 1.0);
    EXPECT_EQ(ArcToChordCorrection(0, 0, 100, 100), 0.0);
    EXPECT_EQ(MeanRadius(0.3), 6378160.0);
    // Without a projection the corrections are neutral: the scale is 1, the arc-to-chord term 0,
    // and the distance returns unchanged even when a height of 5 is given.
    EXPECT_EQ(GroundDistanceFromGrid(Vec2{1, 1}, 5, 42.0), 42.0);
    Project(FileText("nc.prj"));  // geographic: no projected system
    EXPECT_EQ(JobHasProjection(), 0);
    EXPECT_EQ(std::u16string(GetJobZoneName()), u"None");
    Project(kMga56);
    const char16_t* first = GetJobDatumName();
    EXPECT_EQ(std::u16string(first), u"GDA_1994_MGA");
    EXPECT_EQ(std::u16string(GetJobZoneName()), u"Zone_56");
    // This compares addresses, not text: a repeated call returns the same pointer although the
    // zone name was fetched in between.
    EXPECT_EQ(GetJobDatumName(), first);
    char16_t name[64];
    EXPECT_EQ(std::u16string(GetJobProjectionName(name, 64)), u"GDA_1994_MGA_Zone_56");
    ASSERT_EQ(GetJobEllipsoid(e, ep2, c, e2), 0);
    // The squared first eccentricity of the GRS80 ellipsoid, on which GDA94 is based.
    EXPECT_NEAR(e2, 0.00669438002290, 1e-14);
}

TEST_F(JobTest, GroundDistanceTakesTheNearestHeight) {
    Project(kMga56);
    Put(1, 500000, 6200000, 100.0);
    // Leaving the height unset takes it from the nearest point, here point 1 at 100 m only 10 m
    // away, so the result must equal the call that passes 100 outright.
    double d0 = GroundDistanceFromGrid(Vec2{499990, 6200000}, kUnset, 1000.0);
    double d1 = GroundDistanceFromGrid(Vec2{499990, 6200000}, 100.0, 1000.0);
    EXPECT_DOUBLE_EQ(d0, d1);
    // Near the central meridian the scale is 0.9996, so 1000 m on the grid is about 1000.4 m on
    // the ellipsoid. Lifting it to 100 m adds some 16 mm more.
    EXPECT_GT(d1, 1000.0 / 0.9996);
}

TEST(PlanePrimitives, Cases) {
    EXPECT_EQ(GuardedAtan2(0, 0), kQuarterTurn);
    // A second argument within 1e-6 of zero gives the exact quarter turn with the sign of the
    // first.
    EXPECT_EQ(GuardedAtan2(-1, 0.0000005), -kQuarterTurn);
    Vec2 u;
    double d;
    // Coinciding points have no direction. The unit vector is set to north with distance 0, which
    // avoids dividing by a zero length.
    EXPECT_EQ(BearingDistance(Vec2{3, 4}, Vec2{3, 4}, u, d), 0);
    EXPECT_EQ(u.x, 0.0);
    EXPECT_EQ(u.y, 1.0);
    EXPECT_EQ(d, 0.0);
    Vec2 x;
    // Start points within 0.001: their midpoint, even for parallel lines.
    EXPECT_EQ(IntersectLines(Vec2{0, 0}, Vec2{0, 1}, Vec2{0.0005, 0.0005}, Vec2{0, 1}, x), 1);
    EXPECT_DOUBLE_EQ(x.x, 0.00025);
    EXPECT_EQ(IntersectLines(Vec2{0, 0}, Vec2{0, 1}, Vec2{5, 0}, Vec2{0, 1}, x), 0);
    EXPECT_EQ(IntersectLines(Vec2{0, 0}, Vec2{1, 0}, Vec2{5, -5}, Vec2{0, 1}, x), 1);
    EXPECT_NEAR(x.x, 5, 1e-9);
    EXPECT_NEAR(x.y, 0, 1e-9);
    // A tangent line misses; a crossing takes the end nearer the reference.
    EXPECT_EQ(LineCircleIntersection(Vec2{-10, 5}, Vec2{1, 0}, Vec2{0, 0}, 5, Vec2{0, 0}, x), 1);
    // The return value runs opposite to IntersectLines: 0 means a point was found and 1 a miss.
    // The line meets the circle at x -5 and 5, and the reference at x 9 selects 5.
    EXPECT_EQ(LineCircleIntersection(Vec2{-10, 0}, Vec2{1, 0}, Vec2{0, 0}, 5, Vec2{9, 0}, x), 0);
    EXPECT_NEAR(x.x, 5, 1e-9);
    EXPECT_EQ(SegmentsIntersect(Vec2{0, 0}, Vec2{2, 2}, Vec2{0, 2}, Vec2{2, 0}), 1);
    EXPECT_EQ(SegmentsIntersect(Vec2{0, 0}, Vec2{1, 1}, Vec2{3, 0}, Vec2{3, 5}), 0);
    // Arc of the unit circle from (1,0) to (0,1) about the origin; a tangent
    // segment at its middle counts its point twice.
    Vec2 a{1, 0}, b{0, 1}, c{0, 0};
    double h = std::sqrt(0.5);
    EXPECT_EQ(ArcSegmentCrossings(a, b, c, Vec2{h - 1, h + 1}, Vec2{h + 1, h - 1}), 2);
    EXPECT_EQ(ArcSegmentCrossings(a, b, c, Vec2{0, 0}, Vec2{2, 2}), 1);
    EXPECT_EQ(ArcRayCrossings(a, b, c, Vec2{0, 0}, Vec2{h, h}), 1);
    EXPECT_EQ(ArcRayCrossings(a, b, c, Vec2{0, 0}, Vec2{-h, -h}), 0);
    EXPECT_EQ(LineCrossesSegment(Vec2{0, -5}, Vec2{0, 1}, Vec2{-1, 0}, Vec2{1, 0}, x), 1);
    // The first line is unbounded but the segment is not: at x 3 the line passes beyond the
    // segment's end at x 1.
    EXPECT_EQ(LineCrossesSegment(Vec2{3, -5}, Vec2{0, 1}, Vec2{-1, 0}, Vec2{1, 0}, x), 0);
    Vec2 r = TurnRight(Vec2{0, 1});
    EXPECT_NEAR(r.x, 1, 1e-12);
    EXPECT_NEAR(r.y, 0, 1e-12);
}

TEST(PlanePrimitives, SimilarityFit) {
    Vec2 src[3] = {{0, 0}, {10, 0}, {0, 10}};
    PlaneTransform m;
    // A leftover value goes in first, so a fit that failed to overwrite the result would show.
    m.t[0] = 2.0;  // a rotation by 30 degrees, scale 2, shift (5, 7)
    double ca = 2 * std::cos(M_PI / 6), sa = 2 * std::sin(M_PI / 6);
    Vec2 dst[3];
    for (int i = 0; i < 3; ++i) dst[i] = Vec2{ca * src[i].x - sa * src[i].y + 5, sa * src[i].x + ca * src[i].y + 7};
    ASSERT_EQ(FitSimilarityToPairs(src, dst, 3, m), 0);
    EXPECT_NEAR(m.t[0], ca, 1e-12);
    EXPECT_NEAR(m.t[3], sa, 1e-12);
    EXPECT_NEAR(m.t[2], 5, 1e-9);
    // With ca 1.732 and sa 1, x is 1.732 * 3 - 4 + 5 = 6.196 and y is 3 + 6.928 + 7 = 16.928.
    Vec2 y = ApplyTransform(Vec2{3, 4}, m);
    EXPECT_NEAR(y.x, ca * 3 - sa * 4 + 5, 1e-9);
    // One pair cannot fix rotation and scale. The result is then all zeros, whereas
    // FitFigureSimilarity answers its failures with the identity.
    EXPECT_EQ(FitSimilarityToPairs(src, dst, 1, m), 1);
    for (double v : m.t) EXPECT_EQ(v, 0.0);
    Vec2 same[2] = {{1, 1}, {1, 1}};
    // Two equal sources have no spread to divide by; the call must report this without leaving
    // infinities or NaN behind.
    EXPECT_EQ(FitSimilarityToPairs(same, dst, 2, m), 1);
    for (double v : m.t) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(JobTest, ExtentsAndLineTests) {
    Put(1, 0, 0);
    Put(2, 10, 0);
    Put(3, 10, 10);
    ParcelRecord p;
    LineRecord l1, l2;
    l1.from = 1, l1.to = 2;
    l2.from = 2, l2.to = 3;
    l1.next = &l2;
    p.lines = &l1;
    Vec2 lo, hi;
    ASSERT_EQ(ParcelExtent(&job, &p, lo, hi), 0);
    EXPECT_EQ(hi.x, 10);
    EXPECT_EQ(hi.y, 10);
    ASSERT_EQ(LineExtent(&job, &l1, lo, hi), 0);
    EXPECT_EQ(hi.y, 0);
    // Point 9 is not in the job. The extent then fails as a whole and does not report a box from
    // the corners it could find.
    l2.to = 9;
    EXPECT_EQ(ParcelExtent(&job, &p, lo, hi), 1);
    l2.to = 3;
    EXPECT_EQ(LineTouchesRectangle(&job, &l1, Vec2{4, -1}, Vec2{6, 1}), 1);
    EXPECT_EQ(LineTouchesRectangle(&job, &l1, Vec2{4, 1}, Vec2{6, 2}), 0);
    EXPECT_NEAR(DistanceToLine(&l1, Vec2{5, 0.5}, 1.0), 0.5, 1e-9);
    // The last argument is a search limit: 0.5 is within 1.0 and is returned, while 2 is beyond it
    // and gives kUnset, which must not be used as a distance.
    EXPECT_EQ(DistanceToLine(&l1, Vec2{5, 2}, 1.0), kUnset);
    // The lines are locals declared after p and are destroyed before it, so p must not still point
    // to them.
    p.lines = nullptr;
}

}  // namespace
}  // namespace cadastral::test
