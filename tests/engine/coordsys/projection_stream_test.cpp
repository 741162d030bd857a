// Saved states of the projection objects: round trips, the older layouts,
// and damaged streams.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/coordsys/projections/AlbersProjection.h"
#include "engine/coordsys/projections/EqDistCylProjection.h"
#include "engine/coordsys/projections/GeographicProjection.h"
#include "engine/coordsys/projections/RobinsonProjection.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "tests/engine/coordsys/test_util.h"

using coordsys_test::ArchiveCause;
using coordsys_test::CMemoryStream;
using coordsys_test::ThrownCode;

namespace {

// Offsets are in bytes and are not checked, so tests first assert the stream's size. The copy
// avoids reading a double through a pointer that may not be aligned for it.
double DoubleAt(const CMemoryStream& s, size_t offset) {
    double v;
    std::memcpy(&v, s.bytes.data() + offset, 8);
    return v;
}

LONG IntAt(const CMemoryStream& s, size_t offset) {
    LONG v;
    std::memcpy(&v, s.bytes.data() + offset, 4);
    return v;
}

}  // namespace

TEST(ProjectionStreamTest, EqDistCylLayouts) {
    CCoordSys cs;
    ParsePrjText(u"PROJCS['p',GEOGCS['g',DATUM['d',SPHEROID['s',6378137,298.257223563]],PRIMEM['Greenwich',0],"
                 u"UNIT['Degree',0.0174532925199433]],PROJECTION['Equidistant_Cylindrical'],"
                 u"PARAMETER['False_Easting',10],PARAMETER['Central_Meridian',-96],PARAMETER['Standard_Parallel_1',37.5],"
                 u"UNIT['Foot',0.3048]]",
                 cs);
    CEqDistCylProjection p(cs, 1);
    CMemoryStream s;
    p.Save(s);
    // Five doubles and a four-byte integer: 5 * 8 + 4. The first double marks the layout, and the
    // last four bytes hold the unit.
    ASSERT_EQ(s.bytes.size(), 44u);
    EXPECT_EQ(DoubleAt(s, 0), -9999999.45678);
    EXPECT_EQ(DoubleAt(s, 8), -96);
    EXPECT_EQ(DoubleAt(s, 16), 37.5);
    // The text gives 10 in feet, and 10 * 0.3048 is 3.048.
    EXPECT_NEAR(DoubleAt(s, 24), 3.048, 1e-12);  // false easting in metres
    EXPECT_EQ(IntAt(s, 40), 1);
    CEqDistCylProjection q(1);
    // No rewind is needed after Save: writing does not move the read position.
    EXPECT_EQ(q.Load(s, nullptr), 1);
    EXPECT_TRUE(q.IsEqual(p));
    EXPECT_EQ(q.GetUnit(), 1);

    CMemoryStream old;  // the oldest layout: λ0, φ1
    old.PutDouble(12);
    old.PutDouble(-20);
    EXPECT_EQ(q.Load(old, nullptr), 1);
    EXPECT_EQ(q.CentralMeridian(), 12);
    EXPECT_EQ(q.StandardParallel(), -20);
    // This layout carries no unit, so Load sets 9 instead of leaving the 1 from the previous load.
    EXPECT_EQ(q.GetUnit(), 9);

    CMemoryStream builtIn;
    // Another marker selects a layout that stores an index in place of a spheroid. Load then
    // returns 0 rather than 1 and hands the matching datum code to the caller.
    builtIn.PutDouble(-9999999.12345);
    builtIn.PutInt(0);
    builtIn.PutDouble(0);
    builtIn.PutDouble(10);
    LONG datum = -1;
    EXPECT_EQ(q.Load(builtIn, &datum), 0);
    EXPECT_EQ(datum, 1);
    EXPECT_EQ(q.SemiMajorAxis(), 6378137.0);
    EXPECT_EQ(q.Flattening(), 1 / 298.257222101);

    CMemoryStream badIndex;
    badIndex.PutDouble(-9999999.12345);
    // The index is outside the accepted range. Nothing follows it in the stream, so it has to be
    // refused before any further value is read.
    badIndex.PutInt(1);
    EXPECT_EQ(ArchiveCause([&] { q.Load(badIndex, &datum); }), 5);
    CMemoryStream pole;  // a standard parallel at the pole is refused
    pole.PutDouble(0);
    pole.PutDouble(90);
    EXPECT_EQ(ArchiveCause([&] { q.Load(pole, &datum); }), 5);
}

TEST(ProjectionStreamTest, AlbersAndRobinsonRoundTrips) {
    CAlbersEACProjection a(1);
    ASSERT_TRUE(a.SetUnit(1));
    a.SetSpheroid(6378206.4, 1 / 294.9786982);
    CMemoryStream s;
    a.Save(s);
    ASSERT_EQ(s.bytes.size(), 68u);
    EXPECT_EQ(DoubleAt(s, 0), -1234989.2378);
    CAlbersEACProjection b(1);
    EXPECT_EQ(b.Load(s, nullptr), 1);
    // Equality holds although a was given another spheroid and b has WGS 84, so it does not
    // compare spheroids.
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_EQ(b.GetUnit(), 1);
    EXPECT_EQ(b.Flattening(), 1 / 298.257223563);  // WGS 84 whatever was saved

    CMemoryStream builtIn;
    builtIn.PutDouble(-1234989.1237);
    // Index 2 selects datum 3 and its axis, so the index in the stream and the datum code are
    // different numberings.
    builtIn.PutInt(2);
    for (double v : {30.0, 50.0, -90.0, 40.0}) builtIn.PutDouble(v);
    LONG datum = -1;
    EXPECT_EQ(b.Load(builtIn, &datum), 0);
    EXPECT_EQ(datum, 3);
    EXPECT_EQ(b.SemiMajorAxis(), 6378260.2421499);

    CRobinsonProjection r(1);
    CMemoryStream rs;
    r.Save(rs);
    ASSERT_EQ(rs.bytes.size(), 36u);
    CRobinsonProjection r2(1);
    EXPECT_EQ(r2.Load(rs, nullptr), 1);
    EXPECT_TRUE(r2.IsEqual(r));
    CMemoryStream truncated;
    // The data ends one value after the marker, so Load has to throw instead of using what it has
    // read so far.
    truncated.PutDouble(-3997990.23549);
    truncated.PutDouble(0);
    EXPECT_EQ(ThrownCode([&] { r2.Load(truncated, nullptr); }) < 0, true);
}

TEST(ProjectionStreamTest, GeographicAndUnknown) {
    CNullProjection p(1);
    CMemoryStream s;
    s.PutInt(-18527010);
    s.PutDouble(-70);
    s.PutInt(32002);
    EXPECT_EQ(p.Load(s, nullptr), 1);
    EXPECT_EQ(p.PrimeMeridian(), -70);
    EXPECT_EQ(p.GetUnit(), 32002);
    CMemoryStream out;
    p.Save(out);
    // Saving must give back the loaded bytes exactly: the integer marker, the prime meridian and
    // the unit.
    EXPECT_EQ(out.bytes, s.bytes);

    CMemoryStream unknown;
    CUnknownProjection u;
    u.Save(unknown);
    ASSERT_EQ(unknown.bytes.size(), 4u);
    EXPECT_EQ(IntAt(unknown, 0), 585452760);
    // An unknown projection saves nothing but its marker, and the geographic class refuses a
    // marker that is not its own.
    EXPECT_EQ(ArchiveCause([&] { p.Load(unknown, nullptr); }), 5);
    // The refused Load had already read the marker, so the stream is rewound before the matching
    // class reads it.
    unknown.position = 0;
    EXPECT_EQ(u.Load(unknown, nullptr), 1);
}
