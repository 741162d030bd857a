/*
 * Checks the unit, direction and value type tables against fixed figures, and the accuracy class
 * that a parcel gets from its date and flags. Only the last test needs a job, which holds the
 * accuracy classes.
 */
#include "cadastral/textjob/Units.h"

#include <gtest/gtest.h>

#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

TEST(Units, AreaTexts) {
    // With unit 1 the form follows the size, from sqm through ha to sq km. Its hectares are cut,
    // not rounded: 12345678 is 1234.5678 ha and gives 1234.56.
    struct Case {
        double m2;
        int32_t unit;
        const char16_t* want;
    } cases[] = {
        {5000, 1, u"5000 sqm"},         {25000, 1, u"2.500 ha"},      {0.5, 1, u"0.5000 sqm"},
        {12345678, 1, u"1234.56 ha"},  {2e10, 1, u"20000.000 sq km"}, {10000, 4, u"2.471 Acres"},
        {10000, 3, u"1.0000 Ha"},       {10000, 2, u"10000.000 Sqm"},   {4046.8564224, 0, u"1a 0r  0.00p"},
        {1011.7141056, 6, u"0a 1r  0.00p"}, {100, 8, u"1076.391 Sq Ft"}, {2589988.110336, 11, u"1.0000 Sections"},
    };
    for (const Case& c : cases) EXPECT_EQ(AreaText(c.m2, c.unit, 9001), c.want) << c.m2 << " " << c.unit;
}

TEST(Units, Tables) {
    EXPECT_DOUBLE_EQ(ConvertFromMetres(1.0, 109004), 4.970969537898672);
    // An unknown unit code leaves the value as it is.
    EXPECT_EQ(ConvertFromMetres(2.0, 12345), 2.0);
    EXPECT_EQ(MetresPerUnit(u'C'), 20.1168);
    EXPECT_EQ(MetresPerUnit(u'R'), 5.0292);
    EXPECT_EQ(MetresPerUnit(u'L'), 0.201168);
    EXPECT_EQ(IsBadDirectionFormatCode(5), 1);
    EXPECT_EQ(std::u16string(DirectionFormatName(5)), u"North Azimuth");
    EXPECT_EQ(DirectionFormatCode(u"quadrant"), 4);
    // An unknown name gives a default code instead of an error, as do value type 6 and category 9
    // below.
    EXPECT_EQ(AreaUnitCode(u"nonsense"), 9);
    EXPECT_EQ(ValueTypeFromText(u"vt_r8"), 5);
    EXPECT_EQ(ValueTypeFromText(u"7"), 7);
    EXPECT_EQ(ValueTypeFromText(u"6"), 1);
    EXPECT_EQ(LinearUnitCode(LinearUnitLetter(u"link_us")), 9034);
    EXPECT_EQ(std::u16string(LineCategoryName(9)), u"Boundary");
    EXPECT_EQ(LineTypeIndex(u"DeltaAndRadius"), 3);
}

TEST_F(JobTest, AccuracyClassesByYear) {
    SetDefaultAccuracyClasses(&job);
    EXPECT_EQ(PlanYear(u"1950-03-12"), 1950);
    EXPECT_EQ(PlanYear(u"12-03-1950"), 1950);
    // Too short to hold a year, which gives 0.
    EXPECT_EQ(PlanYear(u"195"), 0);
    ParcelRecord p;
    EXPECT_EQ(ParcelAccuracyClass(&job, &p, u"1950-03-12"), 3);
    EXPECT_EQ(ParcelAccuracyClass(&job, &p, u"xx-xx-1234"), 3);
    EXPECT_EQ(ParcelAccuracyClass(&job, &p, u"1990-01-01"), 2);
    p.flags |= parcelflag::kCompiled;
    // The compiled flag outweighs the year: the same date gave 2 without it.
    EXPECT_EQ(ParcelAccuracyClass(&job, &p, u"1990-01-01"), 5);
    // An unknown class number still gives a class, so the result can be used here without a null
    // test.
    EXPECT_EQ(FindAccuracyClass(&job, 99)->category, 3);
    EXPECT_EQ(FindAccuracyClass(&job, 6)->bearingSD, 3600.0);
}

}  // namespace
}  // namespace cadastral::test
