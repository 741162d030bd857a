/*
 * Exercises two separate unit schemes. One is a small table of unit words whose codes cover
 * lengths and times, used to convert single values and scale coordinate units. The other is CUnit,
 * which picks a linear or angular row by code, name or factor and converts values, points and
 * rectangles between units of one kind. Much of the checking concerns refusals: a failed call
 * returns false and leaves the caller's value or the unit as it was. The last test stops and
 * restarts the library, which the name lookup depends on.
 */
#include "engine/coordsys/systems/Units.h"
#include "engine/core/runtime/Startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// ---- Unit words ---------------------------------------------------------------------

TEST(UnitWords, TableConvertsAsDescribed) {
    struct Case {
        const char* name;
        LONG from;
        double value;
        LONG to;
        bool ok;
        double expected;
    };
    // Codes 2 and 11 are gaps in the unit table, so the last two rows test an unknown source and
    // an unknown target separately. LengthAgainstTime uses two known codes of different kinds.
    const Case cases[] = {
        {"KilometersToMeters", 10, 2.5, 9, true, 2500.0},
        {"DaysToHours", 23, 1, 22, true, 24.0},
        {"MilesToFeet", 5, 1, 3, true, 5280.0},
        {"FeetToInches", 3, 1, 1, true, 12.0},
        {"YardsToFeet", 4, 1, 3, true, 3.0},
        {"MetersToMillimeters", 9, 1, 7, true, 1000.0},
        {"DecimetersToCentimeters", 12, 1, 8, true, 10.0},
        {"MinutesToSeconds", 21, 2, 20, true, 120.0},
        // 1852 m, not 1853 m.
        {"NauticalMileIs1852Meters", 6, 1, 9, true, 1852.0},
        {"NauticalMileInMiles", 6, 1, 5, true, 1852.0 * 0.0006213699494949485},
        {"LengthAgainstTime", 5, 1, 20, false, 0},
        {"UnknownFrom", 2, 1, 5, false, 0},
        {"UnknownTo", 5, 1, 11, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -7, so a refused conversion that still wrote a result would show up.
        double out = -7;
        EXPECT_EQ(ConvertUnits(c.from, c.value, c.to, &out), c.ok);
        // The tolerance is relative: about 5.3e-6 for 5280 feet, 3e-9 for 3 feet. An expected
        // value of 0 occurs only in refused rows, which are compared with -7 instead.
        if (c.ok)
            EXPECT_NEAR(out, c.expected, 1e-9 * std::fabs(c.expected));
        else
            EXPECT_EQ(out, -7);
    }
}

TEST(UnitWords, NamesAreFoundIgnoringCase) {
    struct Case {
        const WCHAR* name;
        bool found;
        LONG code;
    };
    // Apart from case the whole word must match, so the singular "meter" and the spaced "nautical
    // miles" are not found. Null and empty names are plain misses.
    const Case cases[] = {
        {u"Meters", true, 9},        {u"INCHES", true, 1},  {u"nauticalMiles", true, 6},
        {u"days", true, 23},         {u"meter", false, 0},  {u"", false, 0},
        {u"nautical miles", false, 0}, {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        LONG code = -1;
        EXPECT_EQ(LookupLengthUnit(c.name, &code), c.found);
        EXPECT_EQ(code, c.found ? c.code : -1);
    }
    std::set<LONG> codes;
    for (int i = 0; i < kUnitRowCount; ++i) codes.insert(GetUnitTable()[i].code);
    EXPECT_EQ(codes, (std::set<LONG>{1, 3, 4, 5, 6, 7, 8, 9, 10, 12, 20, 21, 22, 23}));
}

TEST(UnitWords, CoordinateUnitsScaleToDegreesMilesAndInternalUnits) {
    // The first member gives the kind, 1 for lengths and 0 for angles; the second is the size of
    // one unit in metres or radians. Kind 2 is neither, so its factor of 1.0 must not be used.
    const SUnitInfo meters{1, 1.0}, degrees{0, 0.017453292519943295}, unknown{2, 1.0};
    double v = 0;
    // Here v is output only: 0 goes in, and the number of internal units in one coordinate unit
    // comes out. At 1100000 per degree and 9.94192 per metre, a degree counts as about 110643 m.
    EXPECT_TRUE(ToInternalDistanceUnits(meters, &v));
    EXPECT_NEAR(v, 9.94192, 1e-5);
    EXPECT_TRUE(ToInternalDistanceUnits(degrees, &v));
    EXPECT_NEAR(v, 1100000.0, 1e-6);
    v = 5;
    EXPECT_FALSE(ToInternalDistanceUnits(unknown, &v));
    EXPECT_EQ(v, 5);

    // The next two functions convert v in place instead, so it is set before each successful call
    // and must survive each refused one.
    v = 2;
    EXPECT_TRUE(AngleToDegrees(degrees, &v));
    EXPECT_NEAR(v, 2.0, 1e-12);
    EXPECT_FALSE(AngleToDegrees(meters, &v));
    v = 1000;
    EXPECT_TRUE(LengthToMiles(meters, &v));
    EXPECT_NEAR(v, 0.6213699494949485, 1e-15);
    EXPECT_FALSE(LengthToMiles(degrees, &v));
    EXPECT_NEAR(v, 0.6213699494949485, 1e-15);
}

// ---- Coordinate-system units ----------------------------------------------------------

TEST(CUnitTest, CodesGiveTheirRowsAndOthersTheMetre) {
    struct Case {
        LONG code;
        LONG expectedCode;
        double factor;
    };
    // Valid codes are 0 to 44 and 32000 to 32009. The rows at 45, 31999, 32010 and -1 probe just
    // outside both ranges, where the constructor falls back to code 0.
    const Case cases[] = {
        {0, 0, 1.0},     {5, 5, 1852.0},          {9, 9, 1609.34721869444},         {44, 44, 3.125},
        {45, 0, 1.0},    {31999, 0, 1.0},         {32001, 32001, 0.0174532925199433}, {32009, 32009, 0.000981747704246809},
        {32010, 0, 1.0}, {-1, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const CUnit u(c.code);
        EXPECT_EQ(u.Code(), c.expectedCode);
        EXPECT_EQ(u.Factor(), c.factor);
    }
    CUnit u;
    EXPECT_EQ(u.Code(), 0);
    EXPECT_EQ(u.Factor(), 1.0);
    // Unlike the constructor, SetByCode does not fall back: an unknown code returns false and
    // keeps the current unit, here 32004 after the attempt with 45.
    EXPECT_FALSE(u.SetByCode(32010));
    EXPECT_TRUE(u.SetByCode(32004));
    EXPECT_FALSE(u.SetByCode(45));
    EXPECT_EQ(u.Code(), 32004);
    for (int i = 0; i < kLinearUnitCount; ++i) EXPECT_EQ(GetLinearUnitTable()[i].code, i);
    for (int i = 0; i < kAngularUnitCount; ++i) EXPECT_EQ(GetAngularUnitTable()[i].code, 32000 + i);
}

TEST(CUnitTest, NamesAndFactorsFindTheFirstRow) {
    struct NameCase {
        const WCHAR* name;
        bool found;
        LONG code;
    };
    const NameCase names[] = {
        {u"Meter", true, 0},           {u"METRE", true, 0},        {u"foot_us", true, 2},
        {u"Statute mile", true, 35},   {u"Degree", true, 32001},   {u"gon", true, 32005},
        {u"bin width 3.125 metres", true, 44}, {u"", false, 0},    {u"Mile", false, 0},
        {nullptr, false, 0},
    };
    for (const NameCase& c : names) {
        // None of the names above yields 32009, so a unit kept after a miss cannot be mistaken for
        // one that was set.
        CUnit u(32009);
        EXPECT_EQ(u.SetByName(c.name), c.found);
        EXPECT_EQ(u.Code(), c.found ? c.code : 32009);
    }

    CUnit u;
    EXPECT_TRUE(u.SetAngularByFactor(0.0157079632679489));
    EXPECT_EQ(u.Code(), 32004);  // grad, never gon
    EXPECT_TRUE(u.SetLinearByFactor(0.3048000000000001));
    EXPECT_EQ(u.Code(), 1);
    EXPECT_EQ(u.Factor(), 0.3048);  // the row's factor
    EXPECT_FALSE(u.SetLinearByFactor(0.3049));
    EXPECT_EQ(u.Code(), 1);
    const SCoordUnitRow* row = nullptr;
    // Foot lies 0.0052 from 0.31, and the US foot at code 2 is also within 0.01, so the order of
    // the search decides.
    EXPECT_TRUE(FindUnitRowByFactor(0.31, 0.01, GetLinearUnitTable(), kLinearUnitCount, &row));
    EXPECT_EQ(row->code, 1);  // first in code order within the tolerance
    EXPECT_FALSE(FindUnitRowByFactor(1.5, -1, GetLinearUnitTable(), kLinearUnitCount, &row));
}

TEST(CUnitTest, ConversionsBetweenUnitsOfOneKind) {
    // The object is the source unit and the argument the target: 1 degree becomes 0.01745 radians.
    double v[2] = {1, 2};
    EXPECT_TRUE(CUnit(32001).ConvertValues(CUnit(32000), v, 2));
    EXPECT_DOUBLE_EQ(v[0], 0.0174532925199433);
    EXPECT_DOUBLE_EQ(v[1], 2 * 0.0174532925199433);
    double m = 1;
    EXPECT_TRUE(CUnit(9).ConvertValues(CUnit(0), &m, 1));
    EXPECT_DOUBLE_EQ(m, 1609.34721869444);
    EXPECT_TRUE(CUnit(9).ConvertValues(CUnit(9), &m, 1));
    EXPECT_DOUBLE_EQ(m, 1609.34721869444);

    CDoublePoint p[1] = {{3, 4}};
    EXPECT_FALSE(CUnit(0).ConvertPoints(CUnit(32001), p, 1));
    EXPECT_EQ(p[0].x, 3);
    EXPECT_EQ(p[0].y, 4);
    EXPECT_TRUE(CUnit(10).ConvertPoints(CUnit(0), p, 1));
    EXPECT_EQ(p[0].x, 3000);
    EXPECT_EQ(p[0].y, 4000);

    // A default rectangle has left 1, which would turn into 1000 if empty rectangles were scaled
    // like the first one.
    CDoubleRect r[2] = {CDoubleRect(1, 2, 3, 0), CDoubleRect()};
    EXPECT_TRUE(CUnit(10).ConvertRects(CUnit(0), r, 2));
    EXPECT_EQ(r[0].left, 1000);
    EXPECT_EQ(r[0].top, 2000);
    EXPECT_EQ(r[0].right, 3000);
    EXPECT_EQ(r[1].left, 1);  // empty: unchanged
    EXPECT_FALSE(CUnit(32000).ConvertRects(CUnit(1), r, 2));
}

}  // namespace

TEST(CUnitTest, ModuleUnitsAreTheMetreAndNamesComeBackAfterARestart) {
    for (const CUnit& u : g_moduleUnits) {
        EXPECT_EQ(u.Code(), 0);
        EXPECT_EQ(u.Factor(), 1.0);
    }
    // Both calls are needed: stopping drops the name index, and later name lookups in this process
    // rely on the restart.
    StopLibrary();
    StartLibrary();
    CUnit unit;
    EXPECT_TRUE(unit.SetByName(u"Foot"));  // the unit name index is back
}
