/*
 * Joins turn records to identifier entries by a shared 64-bit key, then writes the joined rows as
 * an indexed table and reads them back. The small helpers split such a key into the low and high
 * words that both tables take. The first test checks the join alone in memory; the others run the
 * whole path to files in a temporary directory, covering row order, block limits, index lookups,
 * the optional source column, an empty join and a stop request. Both tables must be filled before
 * the write, since the join reads them there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/network/build/eid/EidTable.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

namespace fs = std::filesystem;

// The edge is widened before the shift so its top bits are not lost, and the level fills the freed
// low bits: edge 2 on level 1 with one bit gives 2 * 2 + 1 = 5. The level must fit in those bits,
// or it would run into the edge number.
std::uint64_t Key(std::uint32_t edge, std::uint32_t level, int bits) {
    return static_cast<std::uint64_t>(edge) << bits | level;
}

void AddRecord(CTurnEdgeTable& t, std::uint64_t key, std::uint32_t start, std::uint32_t stop, std::uint32_t value) {
    t.Add(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), start, stop, value);
}

void AddEdge(CIdRecordTable& t, std::uint64_t key, std::int32_t level, std::int32_t edge) {
    t.Add(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), level, edge);
}

// A missing column is reported as a failure and answered with a static empty field, which keeps
// the returned reference valid after the call.
const shptable::ReadField& Field(const shptable::ReadTableData& t, const char* name) {
    for (const auto& f : t.fields)
        if (f.name == name) return f;
    ADD_FAILURE() << name;
    static shptable::ReadField none;
    return none;
}

}  // namespace

TEST(EidTable, CollectsPerIdentifierRecordInTableOrder) {
    CTurnEdgeTable records;
    AddRecord(records, 11, 100, 200, 5);
    AddRecord(records, 7, 1, 2, 3);
    AddRecord(records, 11, 300, 400, 6);
    CIdRecordTable edges;
    AddEdge(edges, 11, 1, 5);
    AddEdge(edges, 99, 0, 49);  // no record: no row
    AddEdge(edges, 11, 1, 5);   // the same key twice: its rows twice
    AddEdge(edges, 7, 0, 3);
    std::vector<SEidRow> rows;
    CollectEidRows(records, edges, rows);
    ASSERT_EQ(rows.size(), 5u);
    // Columns are level, edge, value, start, stop, ordinal and key. The ordinal counts rows across
    // the whole join: key 11 yields 0 and 1, then 2 and 3 on its second entry, and key 7 yields 4.
    const std::vector<std::vector<std::uint64_t>> want = {
        {1, 5, 5, 100, 200, 0, 11}, {1, 5, 6, 300, 400, 1, 11}, {1, 5, 5, 100, 200, 2, 11},
        {1, 5, 6, 300, 400, 3, 11}, {0, 3, 3, 1, 2, 4, 7}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SEidRow& r = rows[i];
        EXPECT_EQ((std::vector<std::uint64_t>{r.level, r.edge, r.value, r.start, r.stop,
                                              static_cast<std::uint64_t>(r.ordinal), r.key}),
                  want[i])
            << i;
    }
}

TEST(EidTable, WritesSortedBlocksOfOneLevelAndAnIndexOnEid) {
    testsupport::TempDir dir("eid");
    CTurnEdgeTable records;
    CIdRecordTable edges;
    // 250 rows on level 0 (edges 0..249, collected backwards), then 3 on
    // level 1; a time word with the top bit set keeps its bits.
    for (std::uint32_t e = 250; e-- > 0;) {
        AddRecord(records, Key(e, 0, 1), 0x80000000u + e, 0x7F000000u, 1);
        AddEdge(edges, Key(e, 0, 1), 0, static_cast<std::int32_t>(e));
    }
    for (std::uint32_t e : {9u, 2u}) {
        AddRecord(records, Key(e, 1, 1), 10 * e, 10 * e + 1, 4 + (e & 3));
        AddEdge(edges, Key(e, 1, 1), 1, static_cast<std::int32_t>(e));
    }
    // Key 5 again, so edge 2 on level 1 has two records and the level gets three rows from two
    // edges.
    AddRecord(records, Key(2, 1, 1), 77, 78, 7);
    const std::u16string path = dir.Win("OneWayTD.kvr");
    WriteEidTable(path, records, edges, {}, nullptr, false);

    const shptable::ReadTableData t = shptable::ReadTable(dir.File("OneWayTD.kvr"));
    ASSERT_EQ(t.rows, 253);
    EXPECT_EQ(t.blocks, 4);  // 100, 100, 50 on level 0; 3 on level 1
    std::vector<std::string> names;
    for (const auto& f : t.fields) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"EID", "Level", "Value", "Start", "Stop"}));
    const auto& eid = Field(t, "EID");
    const auto& level = Field(t, "Level");
    const auto& value = Field(t, "Value");
    const auto& start = Field(t, "Start");
    for (int r = 0; r < 250; ++r) {
        EXPECT_EQ(eid.integers[static_cast<std::size_t>(r)], r);
        EXPECT_EQ(level.integers[static_cast<std::size_t>(r)], 0);
        // The cast compares the low 32 bits only, so a start above 0x7FFFFFFF matches whether it
        // was widened as signed or unsigned.
        EXPECT_EQ(static_cast<std::uint32_t>(start.integers[static_cast<std::size_t>(r)]), 0x80000000u + r);
    }
    // Level 1: edge 2 before 9; edge 2's two records in collected order.
    EXPECT_EQ(std::vector<std::int64_t>(eid.integers.begin() + 250, eid.integers.end()),
              (std::vector<std::int64_t>{2, 2, 9}));
    EXPECT_EQ(std::vector<std::int64_t>(value.integers.begin() + 250, value.integers.end()),
              (std::vector<std::int64_t>{6, 7, 5}));

    // The descriptor lists the index, which answers like a scan.
    EXPECT_EQ(dir.Read("OneWayTD.idi"),
              "<?xml version=\"1.0\"?>\r\n<KVOINDEXDESCRIPTORFILE>\r\n  <ATTRIBUTEINDEXES>\r\n"
              "    <ATTRIBUTEINDEX path=\"OneWayTD.ixx\"/>\r\n"
              "  </ATTRIBUTEINDEXES>\r\n</KVOINDEXDESCRIPTORFILE> ");
    kvo2x0ixx::CIxxFileReader reader;
    ASSERT_TRUE(reader.Open(dir.Win("OneWayTD.ixx").c_str()));
    std::map<std::int64_t, std::set<std::uint32_t>> scan;
    // Identifiers repeat across levels: edge 2 owns row 2 on level 0 and rows 250 and 251 on level
    // 1, so its lookup must return three row numbers.
    for (int r = 0; r < t.rows; ++r) scan[eid.integers[static_cast<std::size_t>(r)]].insert(static_cast<std::uint32_t>(r));
    for (const auto& [e, ids] : scan) {
        const decore::gis_variant_t v = decore::gis_variant_t::FromInt32(static_cast<std::int32_t>(e));
        std::set<std::uint32_t> got;
        std::uint32_t id = 0;
        const int n = reader.Search(&v, 1);
        for (bool more = n > 0 && reader.First(&id); more; more = reader.Next(&id)) got.insert(id);
        EXPECT_EQ(got, ids) << e;
    }
    // Only the table, its index (with its parameter file) and descriptor.
    std::set<std::string> files;
    for (const auto& f : fs::directory_iterator(dir.File(""))) files.insert(f.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"OneWayTD.kvr", "OneWayTD.ixx", "OneWayTD.xml", "OneWayTD.idi"}));
}

TEST(EidTable, SourceIdColumnNoRowsAndStop) {
    testsupport::TempDir dir("eid");
    CTurnEdgeTable records;
    CIdRecordTable edges;
    // Needs more than 32 bits: a key cut to its low word would read 591751049 instead of
    // 4886718345.
    const std::uint64_t big = 0x123456789ull;
    AddRecord(records, big, 1, 2, 3);
    AddEdge(edges, big, 1, 7);
    WriteEidTable(dir.Win("turns.kvr"), records, edges, {}, nullptr, true);
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("turns.kvr"));
    ASSERT_EQ(t.fields.size(), 6u);
    EXPECT_EQ(Field(t, "SourceID").texts, (std::vector<std::u16string>{u"4886718345"}));

    CIdRecordTable other;
    AddEdge(other, 5, 0, 5);
    WriteEidTable(dir.Win("none.kvr"), records, other, {}, nullptr, false);
    EXPECT_FALSE(fs::exists(dir.File("none.kvr")));
    EXPECT_FALSE(fs::exists(dir.File("none.idi")));

    // A stop callback that answers true makes the write raise, and no table may remain under the
    // target name.
    EXPECT_TRUE(buildtest::Raises(
        [&] { WriteEidTable(dir.Win("stopped.kvr"), records, edges, [] { return true; }, nullptr, false); }));
    EXPECT_FALSE(fs::exists(dir.File("stopped.kvr")));
}
