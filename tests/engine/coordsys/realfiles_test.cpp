// Real projection files, and texts that PROJ's projinfo writes, against what
// projinfo reports for the same systems.
//
// Expected figures: `projinfo -o PROJJSON -q <code>` (PROJ 9, Debian
// proj-bin): datum and ellipsoid names, semi-major axis, inverse flattening
// (Clarke 1866: a / (a - b) from its semi-minor axis), unit conversion
// factors and the conversion's parameter values. The files' method and
// parameter names are the WKT names projinfo writes for the same codes.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/coordsys/systems/CsTables.h"
#include "engine/coordsys/systems/Datum.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "engine/coordsys/systems/Spheroid.h"
#include "engine/coordsys/systems/Units.h"
#include "tests/engine/coordsys/test_util.h"

using coordsys_test::DataPath;
using coordsys_test::ThrownCode;
using std::u16string;

namespace {

struct SParam {
    const char16_t* name;
    double value;
};

struct SSystem {
    const char* file;
    const char16_t* datum;     // EPSG datum name (PROJ adds " ensemble" to WGS 84's)
    const char16_t* ellipsoid;  // EPSG ellipsoid name
    double axis;
    double inverseFlattening;
    const char16_t* method;  // "" for a geographic system
    double linearFactor;     // metres per unit; 0 for a geographic system
    std::vector<SParam> params;
};

constexpr double kDegree = 0.0174532925199433;  // PROJ's EPSG:9102
constexpr double kClarke1866 = 6378206.4 / (6378206.4 - 6356583.8);
const char16_t* const kWgs84 = u"World Geodetic System 1984";
const char16_t* const kNad83 = u"North American Datum 1983";

const SSystem kSystems[] = {
    {"projinfo/epsg_4326.prj", kWgs84, u"WGS 84", 6378137, 298.257223563, u"", 0, {}},
    {"projinfo/epsg_4267.prj", u"North American Datum 1927", u"Clarke 1866", 6378206.4, kClarke1866, u"", 0, {}},
    {"projinfo/epsg_4269.prj", kNad83, u"GRS 1980", 6378137, 298.257222101, u"", 0, {}},
    {"projinfo/epsg_32617.prj", kWgs84, u"WGS 84", 6378137, 298.257223563, u"Transverse_Mercator", 1,
     {{u"False_Easting", 500000}, {u"False_Northing", 0}, {u"Central_Meridian", -81}, {u"Scale_Factor", 0.9996},
      {u"Latitude_Of_Origin", 0}}},
    {"projinfo/epsg_26918.prj", kNad83, u"GRS 1980", 6378137, 298.257222101, u"Transverse_Mercator", 1,
     {{u"False_Easting", 500000}, {u"False_Northing", 0}, {u"Central_Meridian", -75}, {u"Scale_Factor", 0.9996},
      {u"Latitude_Of_Origin", 0}}},
    {"projinfo/epsg_2263.prj", kNad83, u"GRS 1980", 6378137, 298.257222101, u"Lambert_Conformal_Conic",
     0.304800609601219,
     {{u"False_Easting", 984250}, {u"False_Northing", 0}, {u"Central_Meridian", -74},
      {u"Standard_Parallel_1", 41.0333333333333}, {u"Standard_Parallel_2", 40.6666666666667},
      {u"Latitude_Of_Origin", 40.1666666666667}}},
    {"projinfo/epsg_5070.prj", kNad83, u"GRS 1980", 6378137, 298.257222101, u"Albers", 1,
     {{u"False_Easting", 0}, {u"False_Northing", 0}, {u"Central_Meridian", -96}, {u"Standard_Parallel_1", 29.5},
      {u"Standard_Parallel_2", 45.5}, {u"Latitude_Of_Origin", 23}}},
    {"projinfo/esri_102003.prj", kNad83, u"GRS 1980", 6378137, 298.257222101, u"Albers", 1,
     {{u"False_Easting", 0}, {u"False_Northing", 0}, {u"Central_Meridian", -96}, {u"Standard_Parallel_1", 29.5},
      {u"Standard_Parallel_2", 45.5}, {u"Latitude_Of_Origin", 37.5}}},
    {"projinfo/epsg_4087.prj", kWgs84, u"WGS 84", 6378137, 298.257223563, u"Equidistant_Cylindrical", 1,
     {{u"False_Easting", 0}, {u"False_Northing", 0}, {u"Central_Meridian", 0}, {u"Standard_Parallel_1", 0}}},
    {"projinfo/esri_54002.prj", kWgs84, u"WGS 84", 6378137, 298.257223563, u"Equidistant_Cylindrical", 1,
     {{u"False_Easting", 0}, {u"False_Northing", 0}, {u"Central_Meridian", 0}, {u"Standard_Parallel_1", 60}}},
    {"projinfo/esri_54030.prj", kWgs84, u"WGS 84", 6378137, 298.257223563, u"Robinson", 1,
     {{u"False_Easting", 0}, {u"False_Northing", 0}, {u"Central_Meridian", 0}}},
    // The data sets' own files: world and cities are EPSG:4326, nc is
    // EPSG:4267, nybb EPSG:2263 (its file names the two standard parallels
    // the other way round, which gives the same 2SP conic) and the Ontario
    // files EPSG:3978.
    {"datasets/world.prj", kWgs84, u"WGS 84", 6378137, 298.257223563, u"", 0, {}},
    {"datasets/naturalearth_cities.prj", kWgs84, u"WGS 84", 6378137, 298.257223563, u"", 0, {}},
    {"datasets/nc.prj", u"North American Datum 1927", u"Clarke 1866", 6378206.4, kClarke1866, u"", 0, {}},
    {"datasets/nybb.prj", kNad83, u"GRS 1980", 6378137, 298.257222101, u"Lambert_Conformal_Conic", 0.304800609601219,
     {{u"False_Easting", 984250}, {u"False_Northing", 0}, {u"Central_Meridian", -74},
      {u"Standard_Parallel_1", 40.6666666666667}, {u"Standard_Parallel_2", 41.0333333333333},
      {u"Latitude_Of_Origin", 40.1666666666667}}},
    {"datasets/ontario_roads.prj", kNad83, u"GRS 1980", 6378137, 298.257222101, u"Lambert_Conformal_Conic", 1,
     {{u"False_Easting", 0}, {u"False_Northing", 0}, {u"Central_Meridian", -95}, {u"Standard_Parallel_1", 49},
      {u"Standard_Parallel_2", 77}, {u"Latitude_Of_Origin", 49}}},
};

}  // namespace

TEST(RealPrjFilesTest, DescriptionsMatchProjinfo) {
    for (const SSystem& sys : kSystems) {
        SCOPED_TRACE(sys.file);
        CCoordSys cs;
        LoadPrjFile(DataPath("coordsys/" + std::string(sys.file)).c_str(), cs);

        // Datum and spheroid: rows of the tables with PROJ's names and figures.
        CMyUnkPtr<CDatum> datum;
        CreateDatumFromWkt(datum, cs, false);
        EXPECT_EQ(u16string(datum->GetEpsgName().GetString()), sys.datum);
        CMyUnkPtr<CSpheroid> spheroid;
        datum->GetSpheroid(spheroid);
        EXPECT_EQ(u16string(spheroid->GetEpsgName().GetString()), sys.ellipsoid);
        EXPECT_EQ(spheroid->GetSemiMajorAxis(), sys.axis);
        EXPECT_NEAR(1 / spheroid->GetFlattening(), sys.inverseFlattening, 1e-7);
        double f = 0;
        ASSERT_TRUE(cs.GetFlattening(f));
        EXPECT_NEAR(1 / f, sys.inverseFlattening, 1e-7);

        // Angular unit: the degree, by name and by factor.
        CWideString name;
        ASSERT_TRUE(cs.GetAngularUnitName(name));
        CUnit angular;
        ASSERT_TRUE(angular.SetByName(name.GetString()));
        EXPECT_EQ(angular.Code(), 32001);
        EXPECT_EQ(angular.Factor(), kDegree);
        ASSERT_TRUE(cs.GetAngularUnitFactor(f));
        EXPECT_NEAR(f, kDegree, 1e-16);
        double pm = 1;
        ASSERT_TRUE(cs.GetPrimeMeridian(name, pm));
        EXPECT_EQ(pm, 0);

        const u16string method = sys.method;
        if (method.empty()) {
            EXPECT_FALSE(cs.GetProjectionName(name));
            EXPECT_EQ(cs.GetUnitInfo().kind, 0);
            continue;
        }
        ASSERT_TRUE(cs.GetProjectionName(name));
        EXPECT_EQ(u16string(name.GetString()), method);
        LONG methodId = -1;
        EXPECT_TRUE(FindProjectionMethod(name.GetString(), methodId));
        // Linear unit: the row of the name has PROJ's factor, and so has the file.
        ASSERT_TRUE(cs.GetLinearUnitName(name));
        CUnit linear;
        ASSERT_TRUE(linear.SetByName(name.GetString())) << u16string(name.GetString()).size();
        EXPECT_EQ(linear.Factor(), sys.linearFactor);
        const SUnitInfo unit = cs.GetUnitInfo();
        EXPECT_EQ(unit.kind, 1);
        EXPECT_NEAR(unit.factor, sys.linearFactor, 1e-15);
        for (const SParam& p : sys.params) {
            double v = 0;
            ASSERT_TRUE(cs.GetParameter(p.name, v));
            EXPECT_NEAR(v, p.value, 1e-12);
        }
    }
}

TEST(RealPrjFilesTest, AuthorityElementsAreRefused) {
    // projinfo's WKT1_GDAL form carries AUTHORITY elements.
    CCoordSys cs;
    EXPECT_EQ(ThrownCode([&] { LoadPrjFile(DataPath("coordsys/projinfo/epsg_4326_gdal.prj").c_str(), cs); }), -9);
}
