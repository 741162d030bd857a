// Transformation chains and distance calculators.
//
// Expected figures: PROJ 9 (Debian proj-bin), computed once.
//   places in Albers: proj +proj=aea +ellps=GRS80 +lat_0=37.5 +lat_1=29.5
//                     +lat_2=45.5 +lon_0=-96 (no datum shift, as here)
//   places in Robinson: proj +proj=robin +R=6378137
//   distances: geod +ellps=WGS84 -I +units=m
#include "engine/coordsys/systems/Transform.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/coordsys/systems/Distance.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "tests/engine/coordsys/test_util.h"

using coordsys_test::DataPath;
using coordsys_test::ThrownCode;
using coordsys_test::Throws;

namespace {

CMyUnkPtr<CCoordinateSystem> FromFile(const std::string& relative) {
    CMyUnkPtr<CCoordinateSystem> cs;
    SUnitInfo unit{};
    CreateCSFromPrjFile(cs, DataPath("coordsys/" + relative).c_str(), unit);
    return cs;
}

struct SPlace {
    const char* name;
    CDoublePoint lonLat, albers, robinson;
};

const SPlace kPlaces[] = {
    {"New York", {-74.006, 40.7128}, {1826303.968856, 572325.766022}, {-6420021.652406, 4352047.953965}},
    {"London", {-0.1278, 51.5074}, {5726232.098300, 4716375.330182}, {-10365.252883, 5482345.142129}},
    {"Tokyo", {139.6503, 35.6762}, {-8234796.553448, 6111141.660981}, {12403164.890589, 3815559.764328}},
    {"Sydney", {151.2093, -33.8688}, {-13932699.707011, 2693490.989744}, {13527834.129606, -3622401.795761}},
    {"Ottawa", {-75.6972, 45.4215}, {1576634.109270, 1054873.132964}, {-6393085.603858, 4849372.254950}},
    {"Toronto", {-79.3832, 43.6532}, {1327912.196525, 805237.867602}, {-6775021.973502, 4663218.964758}},
    {"Kingston", {-76.4860, 44.2312}, {1543277.675394, 912316.570653}, {-6505716.933960, 4724154.981388}},
    {"Montreal", {-73.5673, 45.5017}, {1737015.184466, 1100698.302054}, {-6210195.054133, 4857795.542883}},
};

// Robinson: this second-order interpolation and PROJ's cubic fit of the
// same table part between the table's rows (up to 0.08 % of a coordinate,
// near 80 degrees; see projection_test).
constexpr double kRobinsonTolerance = 0.0005;

}  // namespace

TEST(TransformTest, ChainsBetweenProjectionFiles) {
    CMyUnkPtr<CCoordinateSystem> world = FromFile("datasets/world.prj");
    CMyUnkPtr<CCoordinateSystem> albers = FromFile("projinfo/esri_102003.prj");
    CMyUnkPtr<CCoordinateSystem> robinson = FromFile("projinfo/esri_54030.prj");

    // WGS 84 degrees to NAD83 Albers: the same datum family, one step.
    CMyUnkPtr<ITransformFilter> toAlbers;
    CreateTransformation(toAlbers, *world, *albers);
    EXPECT_NE(dynamic_cast<CToSystemFilter*>(toAlbers.Object()), nullptr);
    // Albers to Robinson: from the source system, then to the target.
    CMyUnkPtr<ITransformFilter> albersToRobinson;
    CreateTransformation(albersToRobinson, *albers, *robinson);
    auto* chain = dynamic_cast<CFilterChain*>(albersToRobinson.Object());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->StepCount(), 2u);

    for (const SPlace& place : kPlaces) {
        SCOPED_TRACE(place.name);
        CDoublePoint p = place.lonLat;
        ASSERT_TRUE(toAlbers->Forward(p));
        EXPECT_NEAR(p.x, place.albers.x, 1e-3);
        EXPECT_NEAR(p.y, place.albers.y, 1e-3);
        ASSERT_TRUE(albersToRobinson->Forward(p));
        EXPECT_NEAR(p.x, place.robinson.x, kRobinsonTolerance * std::fabs(place.robinson.x) + 1);
        EXPECT_NEAR(p.y, place.robinson.y, kRobinsonTolerance * std::fabs(place.robinson.y) + 1);
        // Back through Robinson, whose inverse stops at 1e-5 miles.
        ASSERT_TRUE(albersToRobinson->Inverse(p));
        EXPECT_NEAR(p.x, place.albers.x, 1e-2);
        EXPECT_NEAR(p.y, place.albers.y, 1e-2);
        p = place.albers;
        ASSERT_TRUE(toAlbers->Inverse(p));
        EXPECT_NEAR(p.x, place.lonLat.x, 1e-9);
        EXPECT_NEAR(p.y, place.lonLat.y, 1e-9);
    }
}

TEST(TransformTest, StepsChosen) {
    CMyUnkPtr<CCoordinateSystem> world = FromFile("datasets/world.prj");
    CMyUnkPtr<CCoordinateSystem> cities = FromFile("datasets/naturalearth_cities.prj");
    CMyUnkPtr<ITransformFilter> f;
    CreateTransformation(f, *world, *cities);
    EXPECT_NE(dynamic_cast<CIdentityFilter*>(f.Object()), nullptr);

    // The same projected system in metres and in feet: a unit step.
    CMyUnkPtr<CCoordinateSystem> metres = FromFile("projinfo/epsg_5070.prj");
    CMyUnkPtr<CCoordinateSystem> feet;
    ASSERT_TRUE(metres->Clone(feet, nullptr));
    ASSERT_TRUE(feet->SetUnitCode(1));
    CreateTransformation(f, *metres, *feet);
    ASSERT_NE(dynamic_cast<CUnitFilter*>(f.Object()), nullptr);
    CDoublePoint p{0.3048, 3.048};
    ASSERT_TRUE(f->Forward(p));
    EXPECT_NEAR(p.x, 1, 1e-12);
    EXPECT_NEAR(p.y, 10, 1e-12);

    // NAD27 to NAD83: no datum shift exists.
    CMyUnkPtr<CCoordinateSystem> nad27 = FromFile("datasets/nc.prj");
    EXPECT_TRUE(Throws<CNotSupportedException>([&] { CreateTransformation(f, *nad27, *metres); }));
    CMyUnkPtr<CCoordinateSystem> unknown = FromFile("datasets/nybb.prj");
    EXPECT_TRUE(Throws<CNotSupportedException>([&] { CreateTransformation(f, *world, *unknown); }));

    // The checked inverse refuses results spanning 100 degrees or more.
    CToSystemFilter to(*world);
    CDoublePoint wide[2] = {{-60, 0}, {60, 0}};
    EXPECT_FALSE(to.InverseArrayChecked(wide, 2));
    CDoublePoint offMap[1] = {{0, 95}};
    EXPECT_FALSE(to.ForwardArrayChecked(offMap, 1));

    CEqDistCylProjection e(1);
    EXPECT_EQ(GetProjectionScaleFactor(e), 1.0);
    EXPECT_EQ(GetDatumFamily(32002), 1);
    EXPECT_EQ(ThrownCode([] { GetDatumFamily(7); }), -9);
}

TEST(DistanceTest, CityPairsAgainstGeod) {
    struct Pair {
        CDoublePoint a, b;
        double metres;
    } pairs[] = {
        {{-74.0060, 40.7128}, {-0.1278, 51.5074}, 5585233.579},
        {{139.6503, 35.6762}, {151.2093, -33.8688}, 7792174.827},
        {{-78.4678, -0.1807}, {103.8198, 1.3521}, 19743445.681},
        {{10.7522, 59.9139}, {24.9384, 60.1699}, 789580.218},
        {{-75.6972, 45.4215}, {-79.3832, 43.6532}, 352697.068},
        {{18.4241, -33.9249}, {-58.3816, -34.6037}, 6884647.871},
        {{-149.9003, 61.2181}, {-21.9426, 64.1466}, 5438984.492},
        {{37.6173, 55.7558}, {116.4074, 39.9042}, 5809150.567},
        {{-75.6972, 45.4215}, {-75.7013, 45.4765}, 6121.139},
        {{0, 0}, {90, 0}, 10018754.171},
        {{10, 0}, {10, 1}, 110574.389},
    };
    CMyUnkPtr<CCoordinateSystem> world = FromFile("datasets/world.prj");
    CMyUnkPtr<CDistanceCalcI> calc;
    ASSERT_EQ(CreateDistanceCalculator(kDefaultDistanceVersion, world, calc), 1);
    for (const Pair& p : pairs) {
        double miles = 0;
        ASSERT_TRUE(calc->Distance(p.a, p.b, miles));
        const double expected = p.metres / 1609.34721869444;
        EXPECT_NEAR(miles, expected, 0.005 * expected) << p.a.x << " " << p.a.y;
        EXPECT_NEAR(miles, expected, 0.0001 * expected) << p.a.x << " " << p.a.y;  // Lambert's formula: 0.01 %
    }
    double zero = 1;
    ASSERT_TRUE(calc->Distance({5, 5}, {5, 5}, zero));
    EXPECT_EQ(zero, 0);
}

TEST(DistanceTest, StoredVersionsAndMilesScaler) {
    CMyUnkPtr<CCoordinateSystem> world = FromFile("datasets/world.prj");
    CMyUnkPtr<CDistanceCalcI> v1, v2, bad;
    ASSERT_EQ(CreateDistanceCalculator(1, world, v1), 1);
    ASSERT_EQ(CreateDistanceCalculator(2, world, v2), 1);
    EXPECT_EQ(CreateDistanceCalculator(3, world, bad), 0);
    EXPECT_TRUE(bad.IsEmpty());
    // Version 1 measures on the cylinder at 37.5 degrees north: one degree
    // of longitude on the equator is cos 37.5 of its length there.
    double d1 = 0, d2 = 0;
    ASSERT_TRUE(v1->Distance({0, 0}, {1, 0}, d1));
    ASSERT_TRUE(v2->Distance({0, 0}, {1, 0}, d2));
    EXPECT_NEAR(d1 / d2, std::cos(37.5 * kRadiansPerDegree), 1e-9);
    // Version 1 over projected data in feet answers feet.
    CMyUnkPtr<CCoordinateSystem> feet = FromFile("projinfo/epsg_5070.prj");
    ASSERT_TRUE(feet->SetUnitCode(1));
    ASSERT_EQ(CreateDistanceCalculator(1, feet, v1), 1);
    ASSERT_TRUE(v1->Distance({0, 0}, {3, 4}, d1));
    EXPECT_EQ(d1, 5);
    CMyUnkPtr<CDistanceCalcI> def;
    ASSERT_EQ(CreateDistanceCalculator(kDefaultDistanceVersion, feet, def), 1);
    ASSERT_TRUE(def->Distance({0, 0}, {5280 * 1609.34721869444 / 1609.344, 0}, d1));
    EXPECT_NEAR(d1, 1, 1e-5);  // international feet to survey miles

    CCoordSys cs;
    ASSERT_TRUE(cs.SetSemiMajorAxis(3963.19 * 1609.34721869444));
    CMyUnkPtr<CDistanceCalcI> miles;
    ASSERT_EQ(CreateMilesScaler(cs, SUnitInfo{0, 0.0174532925199433}, miles), 1);
    ASSERT_TRUE(miles->Distance({0, 0}, {0, 1}, d1));
    EXPECT_NEAR(d1, 69.17, 0.01);
    // The radius in miles of 1609.33 m; short segments keep their precision
    // (the law of cosines' arccosine measures 5 cm as 0 and 1 m 0.5 % off).
    CCoordSys wgs;
    ASSERT_TRUE(wgs.SetSemiMajorAxis(6378137.0));
    ASSERT_EQ(CreateMilesScaler(wgs, SUnitInfo{0, 0.0174532925199433}, miles), 1);
    const double radius = 6378137.0 / 1609.33, rad = 0.0174532925199433 * 57.29577951308232 * 0.017453292519943295;
    for (const double dy : {1.0, 1e-5, 4.5e-7}) {
        const double y = 52.4 + dy;
        ASSERT_TRUE(miles->Distance({13.5, 52.4}, {13.5, y}, d1));
        EXPECT_NEAR(d1, radius * (y - 52.4) * rad, 1e-9 * radius * dy) << dy;
    }
    ASSERT_EQ(CreateMilesScaler(cs, SUnitInfo{1, 1.0}, miles), 1);
    ASSERT_TRUE(miles->Distance({0, 0}, {1609.34721869444, 0}, d1));
    EXPECT_NEAR(d1, 1.0, 1e-12);
    CCoordSys noAxis;
    EXPECT_EQ(CreateMilesScaler(noAxis, SUnitInfo{1, 1.0}, miles), 0);
}
