#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/config/settings/TableText.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace netcfg;
using testsupport::TempDir;

namespace {

// A table of text columns written by the container writer.
void WriteTextTable(const TempDir& dir, const std::string& name, const std::vector<std::vector<std::u16string>>& columns,
                    int blockRows = 2) {
    shptable::Source s;
    s.name = name;
    s.rows = static_cast<int>(columns.front().size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        shptable::Column col = shptable::MakeColumn(("F" + std::to_string(c)).c_str(), "STRING", "STRING",
                                                    kvodb_utils::CdfKind::Word, shptable::ValueForm::Text);
        col.texts = columns[c];
        col.nulls.assign(columns[c].size(), 0);
        s.columns.push_back(col);
    }
    s.shapes.resize(static_cast<std::size_t>(s.rows));  // no shapes: empty bounds
    shptable::Write(s, dir.File(name), 0x900, blockRows);
}

}  // namespace

TEST(TableText, RoadClassesSkipOtherRoads) {
    TempDir dir("tabletext");
    WriteTextTable(dir, "speeds", {{u"Highway", u"OtherRoads", u"Ramp"}, {u"55", u"25", u"35"},
                                   {u"1", u"9", u"2"}, {u"1", u"9", u"3"}});
    std::vector<SSpeedClass> classes;
    ASSERT_TRUE(ReadRoadClasses(dir.Win("speeds.kvo"), classes));
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0], (SSpeedClass{u"Highway", u"1", u"1", u"55"}));
    EXPECT_EQ(classes[1], (SSpeedClass{u"Ramp", u"2", u"3", u"35"}));
    EXPECT_FALSE(ReadRoadClasses(dir.Win("missing.kvo"), classes));
    EXPECT_EQ(classes.size(), 2u);
}

TEST(TableText, ShieldRowsWithoutTheTerminator) {
    TempDir dir("tabletext");
    WriteTextTable(dir, "shields", {{u"I", u"US", u"*"}, {u"Interstate", u"US Route", u""}});
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    ASSERT_TRUE(ReadShieldRows(dir.Win("shields.kvo"), rows));
    EXPECT_EQ(rows, (std::vector<std::pair<std::u16string, std::u16string>>{{u"I", u"Interstate"}, {u"US", u"US Route"}}));
    ASSERT_TRUE(ReadTextPairs(dir.Win("shields.kvo"), rows));
    EXPECT_EQ(rows.size(), 3u);
}
