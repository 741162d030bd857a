/*
 * Writes small text tables to a temporary folder and checks how they are read back as road classes
 * and shield rows, including what happens to the caller's list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/config/settings/TableText.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextTable.h"
#include "tests/support/Text.h"

using namespace netcfg;
using testsupport::TempDir;


TEST(TableText, RoadClassesSkipOtherRoads) {
    TempDir dir("tabletext");
    // Each inner list is one field, not one row. Ramp is the third entry of each, giving 35, 2 and
    // 3, and the class holds the speed last.
    testsupport::WriteTextTable(dir.File("speeds"), {{u"Highway", u"OtherRoads", u"Ramp"}, {u"55", u"25", u"35"},
                                   {u"1", u"9", u"2"}, {u"1", u"9", u"3"}});
    std::vector<SSpeedClass> classes;
    ASSERT_TRUE(ReadRoadClasses(dir.Win("speeds.kvo"), classes));
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0], (SSpeedClass{u"Highway", u"1", u"1", u"55"}));
    EXPECT_EQ(classes[1], (SSpeedClass{u"Ramp", u"2", u"3", u"35"}));
    EXPECT_FALSE(ReadRoadClasses(dir.Win("missing.kvo"), classes));
    // A failed read keeps the two classes already held.
    EXPECT_EQ(classes.size(), 2u);
    // A table written again is read again.
    testsupport::WriteTextTable(dir.File("speeds"), {{u"Ferry"}, {u"10"}, {u"7"}, {u"7"}});
    ASSERT_TRUE(ReadRoadClasses(dir.Win("speeds.kvo"), classes));
    // A successful read replaces the list; appending would give three.
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].description, u"Ferry");
}

TEST(TableText, ShieldRowsWithoutTheTerminator) {
    TempDir dir("tabletext");
    testsupport::WriteTextTable(dir.File("shields"), {{u"I", u"US", u"*"}, {u"Interstate", u"US Route", u""}});
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    ASSERT_TRUE(ReadShieldRows(dir.Win("shields.kvo"), rows));
    EXPECT_EQ(rows, (std::vector<std::pair<std::u16string, std::u16string>>{{u"I", u"Interstate"}, {u"US", u"US Route"}}));
    ASSERT_TRUE(ReadTextPairs(dir.Win("shields.kvo"), rows));
    // The plain reader keeps the "*" row, hence three pairs.
    EXPECT_EQ(rows.size(), 3u);
}
