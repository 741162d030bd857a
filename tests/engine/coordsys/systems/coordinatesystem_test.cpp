// Coordinate-system objects, their class records and the creation functions.
#include "engine/coordsys/systems/CoordinateSystem.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/coordsys/systems/PrjFile.h"
#include "tests/engine/coordsys/test_util.h"
#include "tests/support/TempDir.h"

using coordsys_test::ArchiveCause;
using coordsys_test::CMemoryStream;
using coordsys_test::DataPath;
using coordsys_test::ThrownCode;
using std::u16string;

namespace {


// The unit goes through a local, so callers may leave it out, and a caller's own value is
// overwritten only once the file has been read without an exception.
CMyUnkPtr<CCoordinateSystem> FromFile(const std::string& relative, SUnitInfo* unit = nullptr) {
    CMyUnkPtr<CCoordinateSystem> cs;
    SUnitInfo u{};
    CreateCSFromPrjFile(cs, DataPath("coordsys/" + relative).c_str(), u);
    if (unit) *unit = u;
    return cs;
}

// Looks the class up by its exact name and lets the class record build the object. An unknown name
// gives an empty pointer, so callers that use the result directly must pass a name from the table.
CMyUnkPtr<CCoordinateSystem> Default(const char16_t* className) {
    for (int i = 0; i < kCoordSysClassCount; ++i) {
        const CCoordSysClass& c = GetCoordSysClasses()[i];
        if (u16string(c.className) != className) continue;
        CMyUnkPtr<CCoordinateSystem> h;
        c.createDefault(h);
        return h;
    }
    return {};
}

}  // namespace

TEST(CoordinateSystemTest, CreatedFromProjectionFiles) {
    SUnitInfo unit{};
    CMyUnkPtr<CCoordinateSystem> geo = FromFile("datasets/world.prj", &unit);
    EXPECT_EQ(u16string(geo->GetClassName()), u"CGeographicCS");
    EXPECT_TRUE(IsGeographicCS(*geo));
    EXPECT_EQ(unit.kind, 0);
    EXPECT_EQ(unit.factor, 0.0174532925199433);

    // Transverse Mercator has no maths here: an unknown system whose units
    // still come from the file.
    CCoordSys foot;
    CMyUnkPtr<CCoordinateSystem> utm = FromFile("projinfo/epsg_32617.prj", &unit);
    EXPECT_TRUE(IsUnknownCS(*utm));
    // The object itself reports no usable unit (kind 2). The metre is found only in the SUnitInfo
    // filled while the file was read, so code that needs the unit of an unknown system has to keep
    // that value.
    EXPECT_EQ(GetCSUnitInfo(*utm).kind, 2);
    EXPECT_EQ(unit.kind, 1);
    EXPECT_EQ(unit.factor, 1.0);
    CMyUnkPtr<CCoordinateSystem> nybb = FromFile("datasets/nybb.prj", &unit);  // Lambert, US feet
    EXPECT_TRUE(IsUnknownCS(*nybb));
    // The US survey foot is 1200/3937 m, slightly longer than the international foot of 0.3048 m.
    EXPECT_EQ(unit.factor, 0.3048006096012192);

    // Albers on NAD83: the datum's GRS 1980 reaches the projection. PROJ
    // (+proj=aea +ellps=GRS80 +lat_0=37.5 +lat_1=29.5 +lat_2=45.5
    // +lon_0=-96) puts Ottawa and Toronto at these metres.
    CMyUnkPtr<CCoordinateSystem> albers = FromFile("projinfo/esri_102003.prj", &unit);
    EXPECT_EQ(u16string(albers->GetClassName()), u"CAlbersCS");
    EXPECT_EQ(unit.kind, 1);
    // Points are longitude, latitude in degrees and are converted in place. After ForwardArray the
    // first one holds metres, and it is then the input for Inverse, so these steps depend on their
    // order.
    CDoublePoint places[2] = {{-75.7, 45.4}, {-79.38, 43.65}};
    ASSERT_TRUE(albers->ForwardArray(places, 2));
    EXPECT_NEAR(places[0].x, 1576926.661374, 1e-3);
    EXPECT_NEAR(places[0].y, 1052490.918992, 1e-3);
    EXPECT_NEAR(places[1].x, 1328227.440017, 1e-3);
    EXPECT_NEAR(places[1].y, 804930.947651, 1e-3);
    ASSERT_TRUE(albers->Inverse(places[0]));
    EXPECT_NEAR(places[0].x, -75.7, 1e-9);
    EXPECT_NEAR(places[0].y, 45.4, 1e-9);

    CMyUnkPtr<CCoordinateSystem> robin = FromFile("projinfo/esri_54030.prj");
    CDoublePoint p{-75.7, 45.4};
    ASSERT_TRUE(robin->Forward(p));
    // The tolerance is relative, 0.0005 of the value or about 3.2 km, where the other projections
    // here are held to a millimetre.
    EXPECT_NEAR(p.x, -6394151.121961, 0.0005 * 6394151);  // PROJ robin: its cubic fit, see projection_test
    CMyUnkPtr<CCoordinateSystem> eqc = FromFile("projinfo/esri_54002.prj");
    p = {-75.7, 45.4};
    ASSERT_TRUE(eqc->Forward(p));
    // The true scale at latitude 60 halves x: 6378137 * cos(60°) * 75.7° in radians is about
    // 4213443, while y is simply the radius times the latitude in radians.
    EXPECT_NEAR(p.x, -4213442.726525, 1e-3);  // PROJ eqc +R=6378137 +lat_ts=60
    EXPECT_NEAR(p.y, 5053904.882015, 1e-3);
}

TEST(CoordinateSystemTest, ClassRecords) {
    const CCoordSysClass* classes = GetCoordSysClasses();
    // The position in the table matters here: Albers is expected at index 1 and the unknown class
    // at index 3.
    const CCoordSysClass& albers = classes[1];
    EXPECT_TRUE(albers.IsNamed(u"CAlbersEACProjection"));
    EXPECT_TRUE(albers.IsNamed(u"CAlbersCS"));
    // Class names are compared with case, unlike the parameter names of a description.
    EXPECT_FALSE(albers.IsNamed(u"CALBERSCS"));
    CCoordSys cs;
    LoadPrjFile(DataPath("coordsys/projinfo/epsg_5070.prj").c_str(), cs);
    // Exactly one class accepts the description, so which class gets to build the object does not
    // depend on the order of the table.
    for (int i = 0; i < kCoordSysClassCount; ++i) EXPECT_EQ(classes[i].AcceptsDescription(cs), i == 1) << i;
    LoadPrjFile(DataPath("coordsys/datasets/nybb.prj").c_str(), cs);  // Lambert: nobody
    for (int i = 0; i < kCoordSysClassCount; ++i) EXPECT_FALSE(classes[i].AcceptsDescription(cs)) << i;
    ParsePrjText(u"PROJCS['x',GEOGCS['g',DATUM['d',SPHEROID['s',1,2]],PRIMEM['p',0],UNIT['Degree',1]],"
                 u"PROJECTION['Mercator'],UNIT['Meter',1]]",
                 cs);
    for (int i = 0; i < kCoordSysClassCount; ++i) EXPECT_FALSE(classes[i].AcceptsDescription(cs)) << i;
    // No class accepts this text, and creation from a description then throws. Creation from a
    // .prj file behaves differently: for the Lambert file above it hands back an unknown system.
    EXPECT_EQ(ArchiveCause([&] {
                  CMyUnkPtr<CCoordinateSystem> h;
                  CreateCSFromDescription(h, cs);
              }),
              5);
    // The unknown class builds nothing from a description or a parameter set.
    CMyUnkPtr<CCoordinateSystem> h;
    EXPECT_TRUE(coordsys_test::Throws<CNotSupportedException>([&] { classes[3].createFromDescription(h, cs); }));
}

TEST(CoordinateSystemTest, StreamsRoundTripAndOlderNames) {
    for (const char16_t* name : {u"CGeographicCS", u"CUnknownCS", u"CEqDistCylCS", u"CAlbersCS", u"CRobinsonCS"}) {
        CMyUnkPtr<CCoordinateSystem> a = Default(name);
        ASSERT_FALSE(a.IsEmpty());
        // The unknown system may refuse a unit code, so its failure is let through; the others
        // must accept theirs, an angular code for the geographic system and a linear one for the
        // rest.
        ASSERT_TRUE(a->SetUnitCode(IsGeographicCS(*a) ? 32002 : 1) || IsUnknownCS(*a));
        CMemoryStream s;
        // Save writes the body without the class name, but CreateCSFromStream reads the name first
        // to pick the class, so the name has to be put in front. The copy narrows each unit to a
        // char, which suits these ASCII names.
        s.PutName(std::string(name, name + u16string(name).size()));
        ASSERT_TRUE(a->Save(s, nullptr));
        CMyUnkPtr<CCoordinateSystem> b;
        CreateCSFromStream(b, s);
        EXPECT_TRUE(b->IsEqual(*a)) << u16string(name).size();
        // Loading must use up exactly the bytes that Save wrote; otherwise whatever follows in a
        // longer stream would be read from the wrong place.
        EXPECT_EQ(s.position, s.bytes.size());
    }
    // An older name: the Albers projection's oldest layout alone.
    CMemoryStream old;
    old.PutName("CAlbersEACProjection");
    // Only four doubles follow the name, with nothing about a datum. The loaded system still has
    // one, which answers to code 2, so loading this layout has to supply it.
    for (double v : {29.5, 45.5, -96.0, 23.0}) old.PutDouble(v);
    CMyUnkPtr<CCoordinateSystem> albers;
    CreateCSFromStream(albers, old);
    EXPECT_EQ(u16string(albers->GetClassName()), u"CAlbersCS");
    CMyUnkPtr<CDatum> datum;
    ASSERT_TRUE(albers->GetDatum(datum));
    EXPECT_TRUE(datum->IsCode(2));

    CMemoryStream unknownName;
    unknownName.PutName("CMercatorCS");
    EXPECT_EQ(ArchiveCause([&] { CreateCSFromStream(albers, unknownName); }), 5);
    // The 15 bytes are the 11 characters of the name and 4 more that go with it.
    EXPECT_EQ(unknownName.position, 15u);  // nothing read beyond the name

    CMyUnkPtr<CCoordinateSystem> geo = Default(u"CGeographicCS");
    CMemoryStream empty;
    // The geographic class also answers to this older name, which has no body, so an empty stream
    // is enough.
    EXPECT_TRUE(geo->LoadNamed(u"CNullProjection", empty, nullptr));
    CIMErrorInfo errors;
    // A name of another class is reported through the return value and the error object, not by an
    // exception.
    EXPECT_FALSE(geo->LoadNamed(u"CAlbersCS", empty, &errors));
    EXPECT_EQ(errors.Code(), -9);
    CMemoryStream wrongTag;
    wrongTag.PutDouble(0);
    EXPECT_FALSE(geo->Load(wrongTag, &errors));
    EXPECT_NE(errors.Code(), -1);

    // A free datum has no code that could be loaded: not saved.
    SDatumDescription free;
    free.name = u"D_Elsewhere";
    SSpheroidDescription s;
    s.name = u"Elsewhere";
    s.semiMajorAxis = 6378000;
    s.flattening = 0.003;
    CreateSpheroidFromDescription(free.spheroid, s, 1);
    CMyUnkPtr<CDatum> d;
    CreateDatumByName(d, free, true);
    // The system takes the free datum without complaint and can be used with it; only Save
    // refuses.
    ASSERT_TRUE(geo->SetDatum(*d));
    CMemoryStream out;
    EXPECT_FALSE(geo->Save(out, &errors));
    EXPECT_EQ(errors.Code(), -9);
}

TEST(CoordinateSystemTest, DistancesEqualityAndNotification) {
    CMyUnkPtr<CCoordinateSystem> geo = Default(u"CGeographicCS");
    double d = -1;
    ASSERT_TRUE(geo->Distance({0, 0}, {90, 0}, d));
    // On the geographic system distances are angles in degrees along the sphere: a quarter of the
    // equator is 90. Longitudes 10 and 370 are the same meridian, so the next distance is 0 up to
    // rounding.
    EXPECT_NEAR(d, 90, 1e-12);
    ASSERT_TRUE(geo->Distance({10, 20}, {370, 20}, d));
    EXPECT_NEAR(d, 0, 1e-6);
    CMyUnkPtr<CCoordinateSystem> eqc = Default(u"CEqDistCylCS");
    ASSERT_TRUE(eqc->Distance({0, 0}, {3, 4}, d));
    // Projected systems measure in the plane, here the 3-4-5 triangle.
    EXPECT_EQ(d, 5);
    CCoordSys cs;
    LoadPrjFile(DataPath("coordsys/projinfo/epsg_5070.prj").c_str(), cs);
    // The parameter must be set before the system is created from the description. With a scale
    // factor of 2 the same triangle measures 10 instead of 5.
    cs.SetParameter(u"Scale_Factor", 2);
    CMyUnkPtr<CCoordinateSystem> albers;
    CreateCSFromDescription(albers, cs);
    ASSERT_TRUE(albers->Distance({0, 0}, {3, 4}, d));
    EXPECT_EQ(d, 10);

    CMyUnkPtr<CCoordinateSystem> robin = Default(u"CRobinsonCS");
    EXPECT_FALSE(eqc->IsEqual(*robin));
    EXPECT_TRUE(Default(u"CUnknownCS")->IsEqual(*Default(u"CUnknownCS")));
    CMyUnkPtr<CCoordinateSystem> copy;
    ASSERT_TRUE(robin->Clone(copy, nullptr));
    EXPECT_TRUE(copy->IsEqual(*robin));

    // The geographic side's new spheroid reaches the projection at once.
    CMyUnkPtr<CGeographicCS> side;
    ASSERT_TRUE(robin->GetGeographicCS(side));
    CMyUnkPtr<CDatum> nad27;
    CreateDatumByCode(nad27, 0);
    // The geographic side is shared with the Robinson system and is not a copy, so a datum set
    // through it changes the system it came from.
    ASSERT_TRUE(side->SetDatum(*nad27));
    CMyUnkPtr<CProjectionBase> projection;
    robin->GetProjection(projection);
    // 6378206.4 is the semi-major axis of Clarke 1866, the ellipsoid of NAD27. The downcast relies
    // on the system having been created as CRobinsonCS.
    EXPECT_EQ(static_cast<CRobinsonProjection*>(projection.Object())->SemiMajorAxis(), 6378206.4);

    CMyUnkPtr<CGeographicCS> self;
    const LONG before = geo.Get()->GetCount();
    // A geographic system is its own geographic side: it returns the same object with one more
    // reference, which the smart pointer gives back when it goes.
    ASSERT_TRUE(geo->GetGeographicCS(self));
    EXPECT_EQ(static_cast<CCoordinateSystem*>(self.Object()), geo.Object());
    EXPECT_EQ(geo.Get()->GetCount(), before + 1);
}

TEST(CoordinateSystemTest, DataSetCoordinateSystem) {
    const testsupport::TempDir scratch("coordsys-dataset-test");
    const std::filesystem::path dir = scratch.Path();
    const u16string data = win32::FromHostPath((dir / "streets.kvo").string());
    CMyUnkPtr<CCoordinateSystem> cs;
    // The sevens are markers: when no projection file is found, the unit must come back untouched
    // and the pointer empty.
    SUnitInfo unit{7, 7};
    EXPECT_FALSE(GetDataSetCoordSys(data.c_str(), cs, &unit));
    EXPECT_TRUE(cs.IsEmpty());
    EXPECT_EQ(unit.kind, 7);
    std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/coordsys/datasets/nc.prj", dir / "streets.prj");
    ASSERT_TRUE(GetDataSetCoordSys(data.c_str(), cs, &unit));
    EXPECT_TRUE(IsGeographicCS(*cs));
    EXPECT_EQ(unit.kind, 0);
    // This file wins over streets.prj, which is still there and valid. Its inverse flattening of 0
    // is refused by the parser with -9, but a caller of GetDataSetCoordSys sees -16. The temporary
    // stream is closed at the end of the statement, so the text is on disk before it is read.
    std::ofstream(dir / "streets.kvo.prj") << "GEOGCS['g',DATUM['d',SPHEROID['s',6378137,0]],PRIMEM['p',0],UNIT['Degree',1]]";
    EXPECT_EQ(ThrownCode([&] { GetDataSetCoordSys(data.c_str(), cs, &unit); }), -16);
}
