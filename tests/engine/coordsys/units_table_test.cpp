// The coordinate-system unit table, row for row, against an independent copy
// of its rows and against PROJ's unit table (proj.db unit_of_measure,
// conv_factor of the EPSG code).
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/coordsys/systems/Units.h"

namespace {

// One expected row. The code doubles as the row's position: linear codes count from 0, angular
// codes from 32000, and the test turns them into table indexes.
struct SRow {
    LONG code;
    LONG epsg;
    const char16_t* epsgName;
    // Empty for codes 35 to 44, which have no such name; the test then skips the lookup by this
    // name.
    const char16_t* prjName;
    // Metres per unit for linear rows, radians per unit for angular ones. It is compared with the
    // engine's value for exact equality, so changing a single digit here or there fails the test.
    double factor;
    // Held apart from factor because the two are not the same in all rows: Clarke's foot has
    // 0.304797265 there and 0.3047972654 here.
    double proj;  // PROJ's conv_factor
};

// Holds 45 linear rows, codes 0 to 44, and 10 angular rows, codes 32000 to 32009. A unit added to
// the engine needs a row here as well, since the test compares the total with the engine's counts.
const SRow kRows[] = {
    {0, 9001, u"metre", u"Meter", 1.0, 1.0},
    {1, 9002, u"foot", u"Foot", 0.3048, 0.3048},
    {2, 9003, u"US survey foot", u"Foot_US", 0.304800609601219, 0.304800609601219},
    {3, 9005, u"Clarke's foot", u"Foot_Clarke", 0.304797265, 0.3047972654},
    {4, 9014, u"fathom", u"Fathom", 1.8288, 1.8288},
    {5, 9030, u"nautical mile", u"Nautical_Mile", 1852.0, 1852.0},
    {6, 9031, u"German legal metre", u"Meter_German", 1.0000135965, 1.0000135965},
    {7, 9033, u"US survey chain", u"Chain_US", 20.1168402336805, 20.1168402336805},
    {8, 9034, u"US survey link", u"Link_US", 0.201168402336805, 0.201168402336805},
    {9, 9035, u"US survey mile", u"Mile_US", 1609.34721869444, 1609.34721869444},
    {10, 9036, u"kilometre", u"Kilometer", 1000.0, 1000.0},
    {11, 9037, u"Clarke's yard", u"Yard_Clarke", 0.914391795, 0.9143917962},
    {12, 9038, u"Clarke's chain", u"Chain_Clarke", 20.11661949, 20.1166195164},
    {13, 9039, u"Clarke's link", u"Link_Clarke", 0.2011661949, 0.201166195164},
    {14, 9040, u"British yard (Sears 1922)", u"Yard_Sears", 0.914398414616029, 0.914398414616029},
    {15, 9041, u"British foot (Sears 1922)", u"Foot_Sears", 0.304799471538676, 0.304799471538676},
    {16, 9042, u"British chain (Sears 1922)", u"Chain_Sears", 20.1167651215526, 20.1167651215526},
    {17, 9043, u"British link (Sears 1922)", u"Link_Sears", 0.201167651215526, 0.201167651215526},
    {18, 9050, u"British yard (Benoit 1895 A)", u"Yard_Benoit_1895_A", 0.9143992, 0.9143992},
    {19, 9051, u"British foot (Benoit 1895 A)", u"Foot_Benoit_1895_A", 0.304799733333333, 0.304799733333333},
    {20, 9052, u"British chain (Benoit 1895 A)", u"Chain_Benoit_1895_A", 20.1167824, 20.1167824},
    {21, 9053, u"British link (Benoit 1895 A)", u"Link_Benoit_1895_A", 0.201167824, 0.201167824},
    {22, 9060, u"British yard (Benoit 1895 B)", u"Yard_Benoit_1895_B", 0.914399204289812, 0.914399204289812},
    {23, 9061, u"British foot (Benoit 1895 B)", u"Foot_Benoit_1895_B", 0.304799734763271, 0.304799734763271},
    {24, 9062, u"British chain (Benoit 1895 B)", u"Chain_Benoit_1895_B", 20.1167824943759, 20.1167824943759},
    {25, 9063, u"British link (Benoit 1895 B)", u"Link_Benoit_1895_B", 0.201167824943759, 0.201167824943759},
    {26, 9070, u"British foot (1865)", u"Foot_1865", 0.304800833333333, 0.304800833333333},
    {27, 9080, u"Indian foot", u"Foot_Indian", 0.304799510248147, 0.304799510248147},
    {28, 9081, u"Indian foot (1937)", u"Foot_Indian_1937", 0.30479841, 0.30479841},
    {29, 9082, u"Indian foot (1962)", u"Foot_Indian_1962", 0.3047996, 0.3047996},
    {30, 9083, u"Indian foot (1975)", u"Foot_Indian_1975", 0.3047995, 0.3047995},
    {31, 9084, u"Indian yard", u"Yard_Indian", 0.914398530744441, 0.914398530744441},
    {32, 9085, u"Indian yard (1937)", u"Yard_Indian_1937", 0.91439523, 0.91439523},
    {33, 9086, u"Indian yard (1962)", u"Yard_Indian_1962", 0.9143988, 0.9143988},
    {34, 9087, u"Indian yard (1975)", u"Yard_Indian_1975", 0.9143985, 0.9143985},
    {35, 9093, u"Statute mile", u"", 1609.344, 1609.344},
    {36, 9094, u"Gold Coast foot", u"", 0.304799710181509, 0.304799710181509},
    {37, 9204, u"Bin width 330 US survey feet", u"", 100.584201168402, 100.584201168402},
    {38, 9205, u"Bin width 165 US survey feet", u"", 50.2921005842012, 50.2921005842012},
    {39, 9206, u"Bin width 82.5 US survey feet", u"", 25.1460502921006, 25.1460502921006},
    {40, 9207, u"Bin width 37.5 metres", u"", 37.5, 37.5},
    {41, 9208, u"Bin width 25 metres", u"", 25.0, 25.0},
    {42, 9209, u"Bin width 12.5 metres", u"", 12.5, 12.5},
    {43, 9210, u"Bin width 6.25 metres", u"", 6.25, 6.25},
    {44, 9211, u"Bin width 3.125 metres", u"", 3.125, 3.125},
    {32000, 9101, u"radian", u"Radian", 1.0, 1.0},
    {32001, 9102, u"degree", u"Degree", 0.0174532925199433, 0.0174532925199433},
    {32002, 9103, u"arc-minute", u"Minute", 0.000290888208665721, 0.000290888208665721},
    {32003, 9104, u"arc-second", u"Second", 4.84813681109535e-06, 4.84813681109535e-06},
    {32004, 9105, u"grad", u"Grad", 0.0157079632679489, 0.0157079632679489},
    {32005, 9106, u"gon", u"Gon", 0.0157079632679489, 0.0157079632679489},
    {32006, 9109, u"microradian", u"Microradian", 1e-06, 1e-06},
    {32007, 9112, u"centesimal minute", u"Minute_Centesimal", 0.000157079632679489, 0.000157079632679489},
    {32008, 9113, u"centesimal second", u"Second_Centesimal", 1.57079632679489e-06, 1.57079632679489e-06},
    {32009, 9114, u"mil_6400", u"Mil_6400", 0.000981747704246809, 0.000981747704246809},
};

}  // namespace

TEST(UnitTableTest, RowsAndProjFactors) {
    // Stops the test at once on a different total, before any row is used to index the engine's
    // tables.
    ASSERT_EQ(std::size(kRows), static_cast<size_t>(kLinearUnitCount + kAngularUnitCount));
    const SCoordUnitRow* linear = GetLinearUnitTable();
    const SCoordUnitRow* angular = GetAngularUnitTable();
    for (const SRow& r : kRows) {
        SCOPED_TRACE(r.code);
        // A linear code is its own index, so code 44 reads linear[44]; an angular code is first
        // reduced by kFirstAngularUnit.
        const SCoordUnitRow& row = r.code < kFirstAngularUnit ? linear[r.code] : angular[r.code - kFirstAngularUnit];
        // Proves that position and code agree in the engine's table. Reordering its rows would
        // break this lookup.
        EXPECT_EQ(row.code, r.code);
        EXPECT_EQ(row.epsgCode, r.epsg);
        // Building a string makes this a comparison of characters, not of pointers.
        EXPECT_EQ(std::u16string(row.epsgName), r.epsgName);
        EXPECT_EQ(std::u16string(row.prjName), r.prjName);
        EXPECT_EQ(row.factor, r.factor);
        // PROJ carries one more digit for the four Clarke units (their
        // factors differ by 1.3e-9 of themselves); every other row agrees.
        const double tolerance = (r.epsg >= 9037 && r.epsg <= 9039) || r.epsg == 9005 ? 2e-9 : 1e-15;
        // The quotient makes the tolerance relative, so one limit suits both 1609.344 and 4.8e-06.
        // For Clarke's foot 0.304797265 / 0.3047972654 is about 1 - 1.3e-9, inside 2e-9 but far
        // outside 1e-15.
        EXPECT_NEAR(row.factor / r.proj, 1.0, tolerance);

        CUnit byName;
        // The name must lead back to the same code, so no two rows may share a name that the
        // search would confuse. The assertion ends the test on a failed search, before its code is
        // read.
        ASSERT_TRUE(byName.SetByName(r.epsgName));
        EXPECT_EQ(byName.Code(), r.code);
        if (r.prjName[0]) {
            CUnit byPrjName;
            ASSERT_TRUE(byPrjName.SetByName(r.prjName));
            EXPECT_EQ(byPrjName.Code(), r.code);
        }
        // The first row of equal factor answers a factor search.
        CUnit byFactor;
        // Linear and angular factors are searched separately because they overlap: 1.0 is both the
        // metre and the radian. The search must also tell close neighbours apart: the two Benoit
        // links, codes 21 and 25, differ by only about 9.4e-10.
        const bool found = r.code < kFirstAngularUnit ? byFactor.SetLinearByFactor(r.factor)
                                                       : byFactor.SetAngularByFactor(r.factor);
        ASSERT_TRUE(found);
        // Grad (32004) and gon (32005) have the same factor, so a search with gon's factor answers
        // grad. The other rows must find themselves, so a new row repeating an earlier factor of
        // its kind needs its own exception here.
        EXPECT_EQ(byFactor.Code(), r.code == 32005 ? 32004 : r.code);
    }
}
