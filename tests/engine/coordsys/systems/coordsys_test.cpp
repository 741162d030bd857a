/*
 * Checks the coordinate-system description as a plain store of names, factors and parameters, and
 * then the free functions that validate and normalise longitudes and latitudes. The description
 * remembers which items have been set: a getter for an unset item returns false and leaves its
 * output alone, and Reset brings that state back. Setters refuse bad values in two ways, some by
 * returning false and some by throwing -9. The geographic helpers change their argument in place
 * and work in degrees, with -180 to 180 and -90 to 90 as closed ranges.
 */
#include "engine/coordsys/systems/CoordSys.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/coordsys/geometry/GeoValues.h"
#include "tests/engine/coordsys/test_util.h"

using coordsys_test::kNothing;
using coordsys_test::ThrownCode;
using std::u16string;

TEST(CoordSysTest, NewAndResetDescriptionsAnswerNothing) {
    CCoordSys cs;
    // The first pass looks at a new object, the second at one that was filled and then reset, so
    // both must pass the same checks.
    for (int pass = 0; pass < 2; ++pass) {
        CWideString s;
        // A marker value: it must still be 42 after the failed getters below, which shows that
        // they do not write to their output.
        double d = 42;
        EXPECT_FALSE(cs.GetProjectionName(s));
        EXPECT_FALSE(cs.GetDatumName(s));
        EXPECT_FALSE(cs.GetSpheroidName(s));
        EXPECT_FALSE(cs.GetLinearUnitName(s));
        EXPECT_FALSE(cs.GetAngularUnitName(s));
        EXPECT_FALSE(cs.GetLinearUnitFactor(d));
        EXPECT_FALSE(cs.GetAngularUnitFactor(d));
        EXPECT_FALSE(cs.GetPrimeMeridian(s, d));
        EXPECT_FALSE(cs.GetSemiMajorAxis(d));
        EXPECT_FALSE(cs.GetFlattening(d));  // -1.0 is stored, but means unset
        EXPECT_FALSE(cs.GetParameter(u"false_easting", d));
        EXPECT_EQ(d, 42);
        EXPECT_EQ(cs.Flags(), 0u);
        // Fill everything, then reset for the second pass.
        cs.SetProjectedName(u"p");
        cs.SetProjectionName(u"Albers");
        cs.SetGeographicName(u"g");
        cs.SetDatumName(u"d");
        cs.SetSpheroidName(u"s");
        cs.SetLinearUnitName(u"Meter");
        cs.SetLinearUnitFactor(1);
        cs.SetAngularUnitName(u"Degree");
        cs.SetAngularUnitFactor(0.0174532925199433);
        cs.SetPrimeMeridian(u"Greenwich", 0);
        EXPECT_TRUE(cs.SetSemiMajorAxis(6378137));
        EXPECT_TRUE(cs.SetFlattening(0.003));
        cs.SetParameter(u"False_Easting", 1);
        // Seen before Reset, so that the 0 expected at the start of the second pass is known to
        // come from clearing.
        EXPECT_EQ(cs.Flags(), 0x6FFu);
        cs.Reset();
    }
}

TEST(CoordSysTest, SettersCheckTheirValues) {
    CCoordSys cs;
    double d = 0;
    EXPECT_FALSE(cs.SetSemiMajorAxis(0));
    EXPECT_FALSE(cs.GetSemiMajorAxis(d));
    EXPECT_FALSE(cs.SetFlattening(-0.1));
    EXPECT_TRUE(cs.SetFlattening(0));  // a sphere
    EXPECT_TRUE(cs.GetFlattening(d));
    EXPECT_EQ(d, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Unit names and factors throw on bad input, whereas the axis and the flattening above only
    // return false, so callers of those two must look at the result.
    EXPECT_EQ(ThrownCode([&] { cs.SetLinearUnitName(u""); }), -9);
    EXPECT_EQ(ThrownCode([&] { cs.SetAngularUnitName(u""); }), -9);
    // NaN needs a case of its own because each ordered comparison with it is false; a check
    // written as factor <= 0 would let it through.
    for (double bad : {0.0, -1.0, nan}) {
        EXPECT_EQ(ThrownCode([&] { cs.SetLinearUnitFactor(bad); }), -9);
        EXPECT_EQ(ThrownCode([&] { cs.SetAngularUnitFactor(bad); }), -9);
    }
    // The flattening was set successfully above and the mask is still 0, so the mask cannot be
    // used to tell whether a flattening is present.
    EXPECT_EQ(cs.Flags(), 0u);

    CWideString name;
    EXPECT_EQ(ThrownCode([&] { cs.SetPrimeMeridian(u"Greenwich", 180); }), kNothing);
    EXPECT_EQ(ThrownCode([&] { cs.SetPrimeMeridian(u"Far", 180.5); }), -9);
    // The refused meridian must not have replaced the earlier one; 180 itself is still allowed.
    EXPECT_TRUE(cs.GetPrimeMeridian(name, d));
    EXPECT_EQ(u16string(name.GetString()), u"Greenwich");
    EXPECT_EQ(d, 180);
}

TEST(CoordSysTest, ParametersIgnoreCaseAndReplace) {
    CCoordSys cs;
    double d = 0;
    cs.SetParameter(u"Central_Meridian", 10);
    EXPECT_TRUE(cs.GetParameter(u"CENTRAL_MERIDIAN", d));
    EXPECT_EQ(d, 10);
    cs.SetParameter(u"central_meridian", -96);
    EXPECT_TRUE(cs.GetParameter(u"Central_Meridian", d));
    EXPECT_EQ(d, -96);
    // Enough names to put several in one bucket.
    for (int i = 0; i < 100; ++i) {
        CWideString key;
        key.Format(u"P%d", i);
        cs.SetParameter(key.GetString(), i);
    }
    // Stored as "P7" and looked up as "p7": the hash has to ignore case just as the comparison
    // does, or the lookup would search the wrong bucket.
    for (int i = 0; i < 100; ++i) {
        CWideString key;
        key.Format(u"p%d", i);
        ASSERT_TRUE(cs.GetParameter(key.GetString(), d));
        EXPECT_EQ(d, i);
    }
    EXPECT_FALSE(cs.GetParameter(u"p100", d));
}

TEST(CoordSysTest, UnitSummary) {
    CCoordSys cs;
    SUnitInfo u = cs.GetUnitInfo();
    // Kind 2 with factor 0 stands for no unit at all. An angular factor gives kind 0, and once a
    // linear factor is present it takes precedence and gives kind 1.
    EXPECT_EQ(u.kind, 2);
    EXPECT_EQ(u.factor, 0);
    cs.SetAngularUnitFactor(0.0174532925199433);
    u = cs.GetUnitInfo();
    EXPECT_EQ(u.kind, 0);
    EXPECT_EQ(u.factor, 0.0174532925199433);
    cs.SetLinearUnitFactor(0.3048);
    u = cs.GetUnitInfo();
    EXPECT_EQ(u.kind, 1);
    EXPECT_EQ(u.factor, 0.3048);
}

TEST(GeoValuesTest, ComparisonsAndRanges) {
    // A difference of 5e-11 counts as equal and one of 2e-10 does not; the sign tells which
    // argument is smaller. PointsEqual below still tells 2 from 2.0000001.
    EXPECT_EQ(CompareWithTolerance(1.0, 1.0 + 5e-11), 0);
    EXPECT_EQ(CompareWithTolerance(1.0, 1.0 + 2e-10), -1);
    EXPECT_EQ(CompareWithTolerance(1.0 + 2e-10, 1.0), 1);
    EXPECT_TRUE(PointsEqual({1, 2}, {1, 2}));
    EXPECT_FALSE(PointsEqual({1, 2}, {1, 2.0000001}));

    EXPECT_TRUE(IsValidGeographicPoint({180, -90}));
    EXPECT_FALSE(IsValidGeographicPoint({180.000001, 0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is neither valid nor invalid, so the two predicates are not opposites and one must not
    // be replaced by the negation of the other.
    EXPECT_FALSE(IsValidLongitude(nan));
    EXPECT_FALSE(IsInvalidLongitude(nan));
    EXPECT_FALSE(IsValidLatitude(nan));
    EXPECT_FALSE(IsInvalidLatitude(nan));
    EXPECT_TRUE(IsInvalidLatitude(-90.5));

    const CDoublePoint pts[] = {{0, 0}, {10, 10}, {-181, 0}};
    // No points count as valid. The bad longitude is the third point, so it matters only when the
    // count reaches 3.
    EXPECT_TRUE(AreValidGeographicPoints(pts, 0));
    EXPECT_TRUE(AreValidGeographicPoints(pts, 2));
    EXPECT_FALSE(AreValidGeographicPoints(pts, 3));

    // The arguments are left, top, right, bottom. An empty rectangle passes without its
    // coordinates being held to the ranges.
    EXPECT_TRUE(IsValidGeographicRect(CDoubleRect(500, 0, 400, 1)));  // empty
    EXPECT_TRUE(IsValidGeographicRect(CDoubleRect(-180, 90, 180, -90)));
    EXPECT_FALSE(IsValidGeographicRect(CDoubleRect(-180, 91, 180, -90)));

    const CDoublePoint wide[] = {{-50, 0}, {49.9, 89.9}};
    // The longitudes span 99.9 degrees here and exactly 100 in the next case, which is already too
    // wide.
    EXPECT_TRUE(IsSmallGeographicExtent(wide, 2));
    const CDoublePoint wider[] = {{-50, 0}, {50, 10}};
    EXPECT_FALSE(IsSmallGeographicExtent(wider, 2));
    EXPECT_TRUE(IsSmallGeographicExtent(wide, 0));
}

TEST(GeoValuesTest, NormalizeAndFold) {
    struct Case {
        double in, out;
    } lon[] = {{540, 180}, {-540, -180}, {190, -170}, {180, 180}, {-180, -180}, {-190, 170}, {720, 0}, {45, 45}};
    for (const Case& c : lon) {
        double x = c.in;
        // Whole turns are removed: 540 - 360 = 180 and 190 - 360 = -170. Both ends of the range
        // are kept as they are, so 180 does not turn into -180.
        NormalizeLongitude(x);
        EXPECT_EQ(x, c.out) << c.in;
    }

    struct PointCase {
        CDoublePoint in, out;
    } fold[] = {
        {{10, 100}, {-170, 80}},
        {{-100, -95}, {80, -85}},
        {{5, 45}, {5, 45}},
    };
    for (const PointCase& c : fold) {
        CDoublePoint p = c.in;
        // Going over a pole mirrors the latitude and moves to the opposite meridian: latitude 100
        // becomes 180 - 100 = 80 and longitude 10 becomes -170.
        FoldLatitude(p);
        EXPECT_TRUE(PointsEqual(p, c.out)) << c.in.x << " " << c.in.y << " -> " << p.x << " " << p.y;
    }

    CDoublePoint p{0, 270};
    NormalizeGeographicPoint(p);
    // 270 degrees is a full turn minus 90, so the point ends at the south pole and keeps longitude
    // 0.
    EXPECT_TRUE(PointsEqual(p, {0, -90}));

    CDoublePoint w{-200, 0};
    WrapLongitude(w);
    EXPECT_EQ(w.x, 160);
}

// A rectangle whose left exceeds its right cannot describe a range across the 180th meridian, so
// such a range is widened to -180..180. The same is done for 0..360, which would otherwise shrink
// to a single meridian.
TEST(GeoValuesTest, LongitudeRanges) {
    struct Case {
        CDoubleRect in;
        bool normalize;
        double left, right;
    } cases[] = {
        {{170, 5, 190, 0}, false, -180, 180},   // wraps to 170..-170: reversed
        {{0, 5, 360, 0}, false, -180, 180},     // collapses to 0..0
        {{200, 5, 200, 0}, false, -160, -160},  // a single longitude stays single
        {{10, 5, 20, 0}, false, 10, 20},
        {{530, 5, 560, 0}, true, -180, 180},  // normalised to 170..-160: reversed
        {{-720, 5, -710, 0}, true, 0, 10},
    };
    for (const Case& c : cases) {
        CDoubleRect r = c.in;
        // The cases for NormalizeLongitudeRange lie more than one turn out: 530 - 360 = 170 and
        // 560 - 720 = -160, or -710 + 720 = 10.
        if (c.normalize)
            NormalizeLongitudeRange(r);
        else
            WrapLongitudeRange(r);
        EXPECT_EQ(r.left, c.left) << c.in.left << ".." << c.in.right;
        EXPECT_EQ(r.right, c.right) << c.in.left << ".." << c.in.right;
        EXPECT_EQ(r.top, c.in.top);
        EXPECT_EQ(r.bottom, c.in.bottom);
    }
    CDoubleRect empty(500, 0, 400, 1);
    WrapLongitudeRange(empty);
    // An empty rectangle is left as it is, even with a longitude of 500.
    EXPECT_EQ(empty.left, 500);
}
