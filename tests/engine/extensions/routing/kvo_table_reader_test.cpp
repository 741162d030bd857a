/*
 * Writes a small two-column table to a temporary folder and reads it back through the reader.
 * Calls have an order: Open must succeed before ReadNext or Reset does, and Reset returns to the
 * first row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/extensions/routing/KvoTableReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextTable.h"

using routingext::CExKVOReader;
using testsupport::TempDir;

namespace {

std::u16string Text(const decore::gis_variant_t& v) { return v.GetString().w_str(); }

}  // namespace

TEST(KvoTableReader, RowsOfTheRequestedColumnsAcrossBlocks) {
    TempDir dir("kvoreader");
    testsupport::WriteTextTable(dir.File("signs"), {{u"1", u"2", u"3", u"4", u"5"}, {u"A", u"B", u"C", u"D", u"E"}}, 2);
    CExKVOReader reader;
    std::vector<decore::gis_variant_t> row;
    EXPECT_FALSE(reader.ReadNext(row));
    EXPECT_FALSE(reader.Reset());
    ASSERT_TRUE(reader.Open(dir.Win("signs.kvo"), {u"f1", u"F0"}));
    int index = -1;
    ASSERT_TRUE(reader.FindColumn(u"f0", &index));
    // The index is the position in the request, not in the table: f0 was asked for second.
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(reader.FindColumn(u"F2", &index));
    // Each row adds its f1 value before its f0 value, so the string shows both column order and
    // row order.
    std::u16string seen;
    while (reader.ReadNext(row)) seen += Text(row[0]) + Text(row[1]);
    EXPECT_EQ(seen, u"A1B2C3D4E5");
    ASSERT_TRUE(reader.Reset());
    ASSERT_TRUE(reader.ReadNext(row));
    EXPECT_EQ(Text(row[0]), u"A");
    // Every column without names; a missing column or table fails.
    CExKVOReader all;
    ASSERT_TRUE(all.Open(dir.Win("signs.kvo"), {}));
    ASSERT_TRUE(all.ReadNext(row));
    EXPECT_EQ(row.size(), 2u);
    EXPECT_FALSE(all.Open(dir.Win("signs.kvo"), {u"F9"}));
    // A failed Open leaves nothing to read, even though the same reader had a table open before.
    EXPECT_FALSE(all.ReadNext(row));
    EXPECT_FALSE(all.Open(dir.Win("none.kvo"), {}));
}
