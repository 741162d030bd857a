// Projection objects against PROJ, round trips over their domains, and the
// cases of their edges.
//
// Expected planar figures were computed once with PROJ 9's `proj -f %.6f`
// (Debian proj-bin) on the same points:
//   eqc:   +proj=eqc +R=6378137 +lat_ts=<φ1> +lon_0=<λ0> [+x_0 +y_0] +units=m
//   aea:   +proj=aea +ellps=WGS84|GRS80 +lat_0 +lat_1 +lat_2 +lon_0 [+x_0 +y_0]
//   robin: +proj=robin +R=6378137
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/coordsys/projections/AlbersProjection.h"
#include "engine/coordsys/projections/EqDistCylProjection.h"
#include "engine/coordsys/projections/GeographicProjection.h"
#include "engine/coordsys/projections/RobinsonProjection.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "tests/engine/coordsys/test_util.h"

using coordsys_test::ThrownCode;

namespace {

const CDoublePoint kPoints[] = {{0, 0},        {10, 20},   {-75.7, 45.4}, {-179.999, -89.5}, {180, 90},
                                {-180, -90},   {179.5, 60}, {-96, 23},    {-120, 29.5},      {-70, 45.5},
                                {33.3, -33.3}, {100, 80},  {-45, -10}};
constexpr int kPointCount = sizeof kPoints / sizeof kPoints[0];

struct SExpected {
    const char* what;
    CDoublePoint xy[kPointCount];
};

const SExpected kEqc0 = {"eqc lat_ts=0 lon_0=0",
                         {{0.000000, 0.000000},
                          {1113194.907933, 2226389.815865},
                          {-8426885.453051, 5053904.882015},
                          {-20037397.023298, -9963094.425998},
                          {20037508.342789, 10018754.171395},
                          {-20037508.342789, -10018754.171395},
                          {19981848.597393, 6679169.447596},
                          {-10686671.116154, 2560348.288245},
                          {-13358338.895193, 3283924.978402},
                          {-7792364.355529, 5065036.831094},
                          {3706939.043416, -3706939.043416},
                          {11131949.079327, 8905559.263462},
                          {-5009377.085697, -1113194.907933}}};

const SExpected kEqc96 = {"eqc lat_ts=37.5 lon_0=-96 x_0=1000 y_0=-2000",
                          {{8479306.226595, -2000.000000},
                           {9362463.125198, 2224389.815865},
                           {1793808.504165, 5051904.882015},
                           {-7417429.632581, -9965094.425998},
                           {-7417517.948270, 10016754.171395},
                           {-7417517.948270, -10020754.171395},
                           {-7461675.793201, 6677169.447596},
                           {1000.000000, 2558348.288245},
                           {-2118576.556649, 3281924.978402},
                           {2297207.936369, 5063036.831094},
                           {11420218.698945, -3708939.043416},
                           {-14482773.137100, 8903559.263462},
                           {4505100.182879, -1115194.907933}}};

const SExpected kAeaDefault = {"aea WGS84 lat_0=lat_1=lat_2=45 lon_0=0",
                               {{0.000000, -4648133.154984},
                                {1119497.366661, -2636176.920996},
                                {-5101819.421324, 2617545.180025},
                                {-12239713.632105, 15705749.716682},
                                {2106655.160917, 7992472.389841},
                                {-12239712.726448, 15705987.609593},
                                {3792147.730240, 9238720.701965},
                                {-8135926.889186, 3082244.698398},
                                {-8058953.190048, 5662905.525626},
                                {-4815675.505031, 2275495.761076},
                                {5428559.777217, -6068244.907115},
                                {2795030.876817, 5410617.146602},
                                {-6275465.623459, -3724644.140163}}};

const SExpected kAeaConus = {"aea WGS84 lat_0=23 lat_1=29.5 lat_2=45.5 lon_0=-96 x_0=1000 y_0=-2000",
                             {{10408017.312183, 3393226.166513},
                              {9209128.466150, 5417454.499603},
                              {1577926.661361, 2657277.179611},
                              {-13066925.464456, -790675.946960},
                              {-3125300.836686, 7362967.430424},
                              {-13067156.575933, -790635.486964},
                              {-4561354.356288, 6225195.715676},
                              {1000.000000, -2000.000000},
                              {-2301532.305999, 1004220.340439},
                              {2007853.551564, 2775577.507430},
                              {14660629.075076, 6798988.558567},
                              {-4238451.068288, 10589002.182602},
                              {6750365.136834, -1418608.526996}}};

const SExpected kAeaGrs80 = {"aea GRS80 lat_0=23 lat_1=29.5 lat_2=45.5 lon_0=-96",
                             {{10407017.312143, 3395226.166561},
                              {9208128.466159, 5419454.499621},
                              {1576926.661374, 2659277.179570},
                              {-13067925.464396, -788675.946886},
                              {-3126300.836713, 7364967.430420},
                              {-13068156.575874, -788635.486889},
                              {-4562354.356336, 6227195.715656},
                              {0.000000, 0.000000},
                              {-2302532.306008, 1006220.340424},
                              {2006853.551581, 2777577.507390},
                              {14659629.074972, 6800988.558615},
                              {-4239451.068326, 10591002.182627},
                              {6749365.136798, -1416608.526912}}};

const SExpected kRobin = {"robin R=6378137",
                          {{0.000000, -0.000000},
                           {927951.663784, 2139038.321986},
                           {-6394151.121961, 4847113.836484},
                           {-9109245.137312, -8610285.352902},
                           {9050504.138465, 8625154.665100},
                           {-9050504.138465, -8625154.665100},
                           {13543134.196488, 6336038.681965},
                           {-8861007.422120, 2459899.537085},
                           {-10900772.115521, 3155069.981634},
                           {-5909121.567506, 4857617.013074},
                           {2985662.197146, -3561577.657484},
                           {5869846.635198, 8102470.441278},
                           {-4231901.673361, -1069519.160993}}};

CCoordSys Describe(const char16_t* wkt) {
    CCoordSys cs;
    ParsePrjText(wkt, cs);
    return cs;
}

const char16_t* const kGeog = u"GEOGCS['g',DATUM['d',SPHEROID['s',6378137,298.257223563]],PRIMEM['Greenwich',0],"
                              u"UNIT['Degree',0.0174532925199433]]";

CCoordSys Projected(const char16_t* method, const char16_t* params, const char16_t* unit = u"UNIT['Meter',1.0]") {
    std::u16string text = u"PROJCS['p'," + std::u16string(kGeog) + u",PROJECTION['" + method + u"']," + params + unit +
                          u"]";
    return Describe(text.c_str());
}

// Forward figures within tolerance metres of PROJ's; the unit is metres.
void ExpectForward(CProjectionBase& p, const SExpected& expected, double tolerance) {
    ASSERT_TRUE(p.SetUnit(0));
    for (int i = 0; i < kPointCount; ++i) {
        CDoublePoint q = kPoints[i];
        EXPECT_TRUE(p.Forward(q)) << expected.what << " point " << i;
        EXPECT_NEAR(q.x, expected.xy[i].x, tolerance) << expected.what << " point " << i;
        EXPECT_NEAR(q.y, expected.xy[i].y, tolerance) << expected.what << " point " << i;
    }
    // The array form gives the same figures.
    std::vector<CDoublePoint> all(kPoints, kPoints + kPointCount);
    EXPECT_TRUE(p.ForwardArray(all.data(), kPointCount));
    for (int i = 0; i < kPointCount; ++i) {
        EXPECT_NEAR(all[static_cast<size_t>(i)].x, expected.xy[i].x, tolerance) << expected.what << " array " << i;
        EXPECT_NEAR(all[static_cast<size_t>(i)].y, expected.xy[i].y, tolerance) << expected.what << " array " << i;
    }
}

// Longitude difference on the circle (180 and -180 are one meridian).
double LonDiff(double a, double b) {
    double d = std::fabs(a - b);
    return std::fmin(d, 360 - d);
}

// n points over the domain (poles, antimeridian and the given parallels
// included) forward and back.
void RoundTrip(CProjectionBase& p, double latMax, std::initializer_list<double> parallels, double tolerance) {
    std::mt19937 rng(1219);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-latMax, latMax);
    std::vector<CDoublePoint> pts;
    for (double l : {-180.0, 180.0, 0.0})
        for (double f : {-latMax, latMax, 0.0}) pts.push_back({l, f});
    for (double f : parallels)
        for (int k = 0; k < 10; ++k) pts.push_back({lon(rng), f});
    while (pts.size() < 100000) pts.push_back({lon(rng), lat(rng)});
    double worst = 0;
    for (const CDoublePoint& g : pts) {
        CDoublePoint q = g;
        ASSERT_TRUE(p.Forward(q)) << g.x << " " << g.y;
        ASSERT_TRUE(p.Inverse(q)) << g.x << " " << g.y;
        const double dy = std::fabs(q.y - g.y);
        // At a pole every longitude is the same point.
        const double dx = std::fabs(g.y) >= 90 - 1e-9 ? 0 : LonDiff(q.x, g.x);
        worst = std::fmax(worst, std::fmax(dx, dy));
        if (dx > tolerance || dy > tolerance) {
            ADD_FAILURE() << p.TypeCode() << ": " << g.x << " " << g.y << " -> " << q.x << " " << q.y;
            return;
        }
    }
    ::testing::Test::RecordProperty("worst_degrees", std::to_string(worst));
}

}  // namespace

TEST(EqDistCylTest, MatchesProj) {
    CEqDistCylProjection def(1);
    ExpectForward(def, kEqc0, 1e-3);
    CEqDistCylProjection p(Projected(u"Equidistant_Cylindrical",
                                     u"PARAMETER['False_Easting',1000],PARAMETER['False_Northing',-2000],"
                                     u"PARAMETER['Central_Meridian',-96],PARAMETER['Standard_Parallel_1',37.5],"),
                           1);
    ExpectForward(p, kEqc96, 1e-3);
    RoundTrip(p, 90, {37.5, -37.5}, 1e-9);
}

TEST(EqDistCylTest, WorkedExamplesAndDefinitions) {
    // Default object, US survey miles: 2 pi R / 360 = 69.170586 miles per degree.
    CEqDistCylProjection p(1);
    CDoublePoint q{10, 20};
    ASSERT_TRUE(p.Forward(q));
    EXPECT_NEAR(q.x, 691.70586, 1e-5);
    EXPECT_NEAR(q.y, 1383.41173, 1e-5);

    // Standard parallel 60: x scale half the y scale.
    CEqDistCylProjection sixty(Projected(u"Equidistant_Cylindrical",
                                         u"PARAMETER['Central_Meridian',170],PARAMETER['Standard_Parallel_1',60],"),
                               1);
    ASSERT_TRUE(sixty.SetUnit(9));
    q = {-175, 10};  // Δλ = 15 from the central meridian 170
    ASSERT_TRUE(sixty.Forward(q));
    EXPECT_NEAR(q.x, 15 * 69.170586 / 2, 1e-5);
    EXPECT_NEAR(q.y, 10 * 69.170586, 1e-5);

    // Central_Parallel stands in for Standard_Parallel_1; without either, -9.
    EXPECT_EQ(ThrownCode([] {
                  CEqDistCylProjection(
                      Projected(u"Equidistant_Cylindrical", u"PARAMETER['Central_Meridian',0],PARAMETER['Central_Parallel',30],"),
                      1);
              }),
              coordsys_test::kNothing);
    EXPECT_EQ(ThrownCode([] {
                  CEqDistCylProjection(Projected(u"Equidistant_Cylindrical", u"PARAMETER['Central_Meridian',0],"), 1);
              }),
              -9);
    // A standard parallel at a pole has no x scale: refused.
    EXPECT_EQ(ThrownCode([] {
                  CEqDistCylProjection(Projected(u"Equidistant_Cylindrical",
                                                 u"PARAMETER['Central_Meridian',0],PARAMETER['Standard_Parallel_1',90],"),
                                       1);
              }),
              -9);
    EXPECT_EQ(ThrownCode([] { CEqDistCylProjection(Projected(u"Albers", u"PARAMETER['Central_Meridian',0],"), 1); }), -9);
    CMyUnkPtr<CProjParamValue> phi1;
    ASSERT_TRUE(sixty.GetParam(1, phi1));
    EXPECT_FALSE(phi1->SetValue(-90));
    EXPECT_TRUE(phi1->SetValue(0));
    q = {-175, 10};
    ASSERT_TRUE(sixty.Forward(q));
    EXPECT_NEAR(q.x, 15 * 69.170586, 1e-5);
}

TEST(EqDistCylTest, PointsOffTheMapFail) {
    CEqDistCylProjection p(1);
    for (CDoublePoint q : {CDoublePoint{0, 90 * 69.2}, CDoublePoint{181 * 69.170586, 0}}) EXPECT_FALSE(p.Inverse(q));
    CDoublePoint pts[3] = {{1, 1}, {0, 1e9}, {2, 2}};
    EXPECT_FALSE(p.InverseArray(pts, 3));
    EXPECT_NEAR(pts[0].x, 1 / 69.170586, 1e-9);  // the first one was converted
}

TEST(AlbersTest, MatchesProj) {
    CAlbersEACProjection def(1);
    ExpectForward(def, kAeaDefault, 1e-3);
    // Within a tenth of a degree of the poles q hardly changes with the
    // latitude and its inverse loses digits (as in PROJ); there 1e-7.
    RoundTrip(def, 89.9, {45, -45}, 1e-9);
    RoundTrip(def, 90, {89.95, -89.95}, 1e-7);
    CAlbersEACProjection conus(Projected(u"Albers",
                                         u"PARAMETER['False_Easting',1000],PARAMETER['False_Northing',-2000],"
                                         u"PARAMETER['Central_Meridian',-96],PARAMETER['Standard_Parallel_1',29.5],"
                                         u"PARAMETER['Standard_Parallel_2',45.5],PARAMETER['Latitude_Of_Origin',23],"),
                               1);
    ExpectForward(conus, kAeaConus, 1e-3);
    RoundTrip(conus, 89.9, {29.5, 45.5, 23}, 1e-9);
    RoundTrip(conus, 90, {89.95, -89.95}, 1e-7);
    conus.SetSpheroid(6378137.0, 1 / 298.257222101);
    CMyUnkPtr<CProjParamValue> fe;
    ASSERT_TRUE(conus.GetParam(4, fe));
    ASSERT_TRUE(fe->SetValue(0));
    ASSERT_TRUE(conus.GetParam(5, fe));
    ASSERT_TRUE(fe->SetValue(0));
    ExpectForward(conus, kAeaGrs80, 1e-3);
}

TEST(AlbersTest, EdgeCases) {
    // Parallels symmetric about the equator: n from φ1 = 1e-5 - φ2, small but
    // not zero; round trips still hold.
    CAlbersEACProjection sym(Projected(u"Albers",
                                       u"PARAMETER['Central_Meridian',0],PARAMETER['Standard_Parallel_1',30],"
                                       u"PARAMETER['Standard_Parallel_2',-30],"),
                             1);
    EXPECT_GT(std::fabs(sym.ConeConstant()), 0);
    EXPECT_LT(std::fabs(sym.ConeConstant()), 1e-4);
    // Such a cone (|n| below 1e-5) has no inverse: it fails cleanly.
    CDoublePoint flat{10, 10};
    ASSERT_TRUE(sym.Forward(flat));
    EXPECT_FALSE(sym.Inverse(flat));
    // A cone opening south (n < 0).
    CAlbersEACProjection south(Projected(u"Albers",
                                         u"PARAMETER['Central_Meridian',135],PARAMETER['Standard_Parallel_1',-18],"
                                         u"PARAMETER['Standard_Parallel_2',-36],PARAMETER['Latitude_Of_Origin',0],"),
                               1);
    EXPECT_LT(south.ConeConstant(), 0);
    RoundTrip(south, 89.9, {-18, -36}, 1e-9);
    CAlbersEACProjection def(1);
    EXPECT_NEAR(def.ConeConstant(), std::sin(45 * kRadiansPerDegree), 1e-15);
    // y = ρ0 gives θ = ±π/2 by the sign of x; (1, ρ0) lies a mile from the
    // cone's apex, beyond the pole's circle: off the map.
    CDoublePoint q{1, def.Rho0()};
    EXPECT_FALSE(def.Inverse(q));
    // Non-numbers fail instead of looping or reporting success.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CDoublePoint bad{nan, 10};
    EXPECT_FALSE(def.Forward(bad));
    bad = {0, nan};
    EXPECT_FALSE(def.Inverse(bad));
    // Far outside the projected disc.
    bad = {0, 1e7};
    EXPECT_FALSE(def.Inverse(bad));
    // A sphere: the authalic functions take their limits instead of dividing by e = 0.
    def.SetSpheroid(6371000, 0);
    RoundTrip(def, 89.9, {45}, 1e-9);
    RoundTrip(def, 90, {89.95}, 1e-7);
}

TEST(RobinsonTest, MatchesProj) {
    CRobinsonProjection def(1);
    // At the table's latitudes (multiples of 5) this interpolation gives the
    // table's values; PROJ's cubic fit meets them within 4e-8 of themselves.
    ASSERT_TRUE(def.SetUnit(0));
    for (int i : {0, 1, 4, 5, 6, 11, 12}) {
        CDoublePoint q = kPoints[i];
        ASSERT_TRUE(def.Forward(q));
        EXPECT_NEAR(q.x, kRobin.xy[i].x, 5e-8 * 9050504.138465) << i;
        EXPECT_NEAR(q.y, kRobin.xy[i].y, 5e-8 * 9050504.138465) << i;
    }
    // Between them this interpolation (second order) and PROJ's (cubic) part:
    // over the whole map by up to 8.6 km in x and 2.3 km in y (near 80
    // degrees; measured on 10 M points against proj_trans_generic), at these
    // points by less than 4.5 km.
    ExpectForward(def, kRobin, 0.0005 * 9050504.138465);
    // The refinement stops at 1e-5 miles in y: about 1.5e-7 degrees of
    // latitude, which near the poles costs a few 1e-6 degrees of longitude.
    ASSERT_TRUE(def.SetUnit(9));
    RoundTrip(def, 90, {}, 5e-6);
}

TEST(RobinsonTest, WorkedExamplesAndOutline) {
    CRobinsonProjection p(1);
    const double a = p.ScaleA(), b = p.ScaleB();
    CDoublePoint q{0, 90};
    ASSERT_TRUE(p.Forward(q));
    EXPECT_NEAR(q.y, b, 1e-9);
    EXPECT_EQ(q.x, 0);
    q = {180, 0};
    ASSERT_TRUE(p.Forward(q));
    EXPECT_NEAR(q.x, 180 * a, 1e-9);
    // 37.5 degrees: band 7, t = 0.5.
    q = {100, 37.5};
    ASSERT_TRUE(p.Forward(q));
    const double x6 = 0.9600, x7 = 0.9427, x8 = 0.9216;  // X at 30, 35 and 40 degrees
    EXPECT_NEAR(q.x, (x7 + 0.5 * (0.5 * (x8 - 2 * x7 + x6) + (x8 - x6)) * 0.5) * a * 100, 1e-9);
    q = {0, 1.01 * b};
    EXPECT_FALSE(p.Inverse(q));
    // Inside the bounding box but outside the outline: no folding back.
    q = {179 * a, 0.9 * b};
    EXPECT_FALSE(p.Inverse(q));
    // A central meridian other than 0 is refused.
    EXPECT_EQ(ThrownCode([] { CRobinsonProjection(Projected(u"Robinson", u"PARAMETER['Central_Meridian',10],"), 1); }),
              -9);
}

TEST(GeographicProjectionTest, PrimeMeridianAndUnits) {
    CNullProjection p(Describe(u"GEOGCS['g',DATUM['d',SPHEROID['s',6378137,298.257223563]],PRIMEM['Ten',10],"
                               u"UNIT['Degree',0.0174532925199433]]"),
                      1);
    CDoubleRect r(-175, 10, 175, -10);
    ASSERT_TRUE(p.ForwardRect(r));
    EXPECT_EQ(r.left, -180);
    EXPECT_EQ(r.right, 180);
    CDoublePoint q{20, 5};
    ASSERT_TRUE(p.Forward(q));
    EXPECT_EQ(q.x, 10);
    ASSERT_TRUE(p.Inverse(q));
    EXPECT_EQ(q.x, 20);
    q = {0, 90.5};
    EXPECT_FALSE(p.Inverse(q));
    EXPECT_FALSE(p.SetUnit(0));
    ASSERT_TRUE(p.SetUnit(32000));
    q = {10, 0};
    ASSERT_TRUE(p.Forward(q));
    EXPECT_EQ(q.x, 0);
    EXPECT_FALSE(p.IsProjected());
    CDoubleRect empty(0, 0, -1, -1);
    EXPECT_TRUE(p.ForwardRect(empty));
    EXPECT_TRUE(p.InverseRect(empty));
    EXPECT_EQ(empty.left, 0);
    EXPECT_EQ(empty.right, -1);

    CUnknownProjection u;
    EXPECT_TRUE(u.IsProjected());
    q = {123, 456};
    EXPECT_TRUE(u.Forward(q));
    EXPECT_TRUE(u.Inverse(q));
    EXPECT_EQ(q.x, 123);
    EXPECT_TRUE(coordsys_test::Throws<CNotSupportedException>([] { CUnknownProjection x(CCoordSys{}); }));
}

TEST(ProjectionTest, RectanglesAndSinglePoints) {
    CAlbersEACProjection p(1);
    // A single-point rectangle whose inverse fails reports the failure.
    CDoubleRect point(0, 1e7, 0, 1e7);
    EXPECT_FALSE(p.InverseRect(point));
    // Around λ0 = -90 over -100..-80: the listed longitude 0 is inside.
    CAlbersEACProjection west(Projected(u"Albers",
                                        u"PARAMETER['Central_Meridian',-90],PARAMETER['Standard_Parallel_1',30],"
                                        u"PARAMETER['Standard_Parallel_2',50],"),
                              1);
    CDoubleRect r(-100, 50, -80, 30);
    ASSERT_TRUE(west.ForwardRect(r));
    // On the central meridian a parallel is lowest: the bottom edge is
    // ρ0 - ρ(bottom) there, below the corners.
    CDoublePoint bottom{-90, 30}, corner{-100, 30};
    ASSERT_TRUE(west.Forward(bottom));
    ASSERT_TRUE(west.Forward(corner));
    EXPECT_NEAR(r.bottom, bottom.y, 1e-9);
    EXPECT_LT(r.bottom, corner.y);
    ASSERT_TRUE(west.InverseRect(r));
    EXPECT_LE(r.left, -100 + 1e-6);
    EXPECT_GE(r.right, -80 - 1e-6);
}

TEST(ProjectionTest, FittedToRectangles) {
    const CDoubleRect usa(-125, 50, -65, 20);
    CEqDistCylProjection e(usa, 1);
    EXPECT_EQ(e.CentralMeridian(), -95);
    EXPECT_EQ(e.StandardParallel(), 35);
    CAlbersEACProjection a(usa, 1);
    double v = 0;
    ASSERT_TRUE(FindSetParam(a, 12, v));
    EXPECT_EQ(v, 45);  // 50 - 30 / 6
    ASSERT_TRUE(FindSetParam(a, 13, v));
    EXPECT_EQ(v, 25);
    ASSERT_TRUE(FindSetParam(a, 8, v));
    EXPECT_EQ(v, 35);
    CRobinsonProjection r(usa, 1);
    EXPECT_EQ(r.GetUnit(), 9);
    const CDoubleRect bad(-190, 10, 0, 0);
    EXPECT_EQ(ThrownCode([&] { CAlbersEACProjection x(bad, 1); }), -9);
    EXPECT_EQ(ThrownCode([&] { CRobinsonProjection x(bad, 1); }), -9);
    EXPECT_EQ(ThrownCode([] { CEqDistCylProjection x(CDoubleRect(0, 90, 0, 90), 1); }), -9);
}

TEST(ProjectionTest, CloneEqualityAndParameters) {
    CAlbersEACProjection p(1);
    CMyUnkPtr<CProjectionBase> c;
    ASSERT_TRUE(p.Clone(c, nullptr));
    EXPECT_TRUE(c->IsEqual(p));
    CMyUnkPtr<CProjParamValue> k;
    ASSERT_TRUE(c->GetParam(6, k));
    EXPECT_FALSE(k->SetValue(0));  // kind positive
    EXPECT_TRUE(k->SetValue(2));
    EXPECT_FALSE(c->IsEqual(p));
    EXPECT_FALSE(p.SetUnit(32001));
    EXPECT_EQ(p.GetUnit(), 9);
    CAlbersEACProjection fixed(0);
    ASSERT_TRUE(fixed.GetParam(0, k));
    EXPECT_FALSE(k->SetValue(10));
    // A parameter set of another object builds the same projection.
    CAlbersEACProjection fromSet(*c, 1);
    EXPECT_TRUE(fromSet.IsEqual(*c));
    EXPECT_EQ(ThrownCode([&] { CEqDistCylProjection x(*c, 1); }), -9);
}
