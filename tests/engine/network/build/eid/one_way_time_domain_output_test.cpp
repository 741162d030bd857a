#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/build/eid/OneWayTimeDomainOutput.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/tables/OneWays.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

namespace fs = std::filesystem;
using Edge = SOneWayTimeDomainEdge;

// A level-1 weights work file of n records; the records listed have the
// direction bit (stored order) set.
void WriteWeights(const std::u16string& path, std::uint32_t n, const std::vector<std::uint32_t>& stored) {
    CWeightsFile w;
    ASSERT_TRUE(w.Create(path, n, 0, 0, 1));
    for (std::uint32_t r : stored) {
        SWeightRecord rec;
        rec.flags = 4 | 3;
        ASSERT_TRUE(w.WriteRecord(r, rec));
    }
    w.Close();
}

// A map of lower edges 0 .. n-1: entry i = {i, upper[i], same[i]}.
void WriteMap(const std::u16string& path, const std::vector<std::uint32_t>& upper, const std::vector<int>& same) {
    std::vector<SInterLevelMapEntry> entries;
    for (std::size_t i = 0; i < upper.size(); ++i)
        entries.push_back({static_cast<std::uint32_t>(i), upper[i], 0.0f, 1.0f, static_cast<std::uint8_t>(same[i])});
    WriteInterLevelMap(path, entries);
}

void WriteSet(const std::u16string& path, std::uint32_t n) {
    CPackedRecordSet s;
    ASSERT_TRUE(s.Create(path, n, 4));
    ASSERT_TRUE(s.Close());
}

std::vector<std::int32_t> FlagsOf(const testsupport::TempDir& dir, const char* file) {
    const buildtest::SFile f(dir.Read(file));
    for (std::size_t i = 0; i < f.fields.size(); ++i)
        if (f.fields[i].name == "onewaytdflag") return f.Values(i);
    return {};
}

struct Fixture {
    testsupport::TempDir dir{"owtdout"};
    std::u16string work = dir.Win("net.owtd"), weights = dir.Win("net.wts");
    std::vector<std::u16string> maps = {dir.Win("net2.ilm")};
    std::vector<std::u16string> sets = {dir.Win("net.wt2"), dir.Win("net2.wt2")};

    // Streets 0 .. 7; time domains on streets 1, 5 (two ranges) and 6.
    // Street 5 is stored against its digitised direction, 1 and 6 in it.
    // Level 2: street 1 -> upper 7, 5 -> 6 (reversed; edge 6 is also the
    // last edge of level 1), 6 -> 7 (the same upper edge, out of order).
    Fixture() {
        COneWayTimeDomainCollector c;
        c.Add(1, 100, 101, 3);
        c.Add(5, 200, 201, 1);
        c.Add(5, 300, 301, 2);
        c.Add(6, 400, 401, 2);
        c.Write(work);
        WriteWeights(weights, 8, {1, 6});
        WriteMap(maps[0], {0, 7, 0, 0, 0, 6, 7, 0}, {1, 1, 1, 1, 1, 0, 1, 1});
        // Streets 0, 2, 3, 4, 7 map to upper 0 in the map above but carry no
        // time domains, so upper edge 0 gets none.
        WriteSet(sets[0], 8);
        WriteSet(sets[1], 8);
    }
};

}  // namespace

TEST(OneWayTimeDomainOutput, KeysOfLevels) {
    EXPECT_EQ(LevelBits(0), 0);
    EXPECT_EQ(LevelBits(1), 1);
    EXPECT_EQ(LevelBits(2), 2);
    EXPECT_EQ(LevelBits(3), 2);
    EXPECT_EQ(EidKey(5, 1, LevelBits(1)), 11u);  // edge 5 on level 1 of two levels
    EXPECT_EQ(EidKey(5, 0, LevelBits(0)), 5u);   // one level: the edge number
}

TEST(OneWayTimeDomainOutput, CodesFollowTheWeightRecordAndEachLevelIsSortedAndKeepsItsOwnEdges) {
    Fixture f;
    const std::vector<Edge> records = LiftOneWayTimeDomains(f.work, f.maps, f.weights);
    // Level 0: street 5 is stored against its digitised direction, so its
    // code 1 becomes 2 (flags 0 + 2) and 2 becomes 1. Level 1: in edge
    // order, street 5's records reversed once more by the map.
    const std::vector<Edge> want = {
        {1, 0, 100, 101, 4 + 3}, {5, 0, 200, 201, 2},     {5, 0, 300, 301, 1},    {6, 0, 400, 401, 4 + 2},
        {6, 1, 200, 201, 4 + 1}, {6, 1, 300, 301, 4 + 2}, {7, 1, 100, 101, 4 + 3}, {7, 1, 400, 401, 4 + 2}};
    EXPECT_EQ(records, want);
}

TEST(OneWayTimeDomainOutput, WritesTheEidTableAndFlagsEveryLevel) {
    Fixture f;
    buildtest::ParameterScope params;
    params.set.SetParam(u"OneWaysTimeDomain", u"Output", u"netowtd.kvr");
    WriteOneWayTimeDomainOutput(f.dir.Win("net"), f.work, f.maps, f.weights, f.sets);
    const shptable::ReadTableData t = shptable::ReadTable(f.dir.File("netowtd.kvr"));
    ASSERT_EQ(t.rows, 8);
    std::vector<std::vector<std::int64_t>> rows;
    for (int r = 0; r < t.rows; ++r) {
        std::vector<std::int64_t> row;
        for (const auto& field : t.fields) row.push_back(field.integers[static_cast<std::size_t>(r)]);
        rows.push_back(row);
    }
    // EID, Level, Value, Start, Stop. Edge 6 is on both levels: both keep
    // their rows.
    const std::vector<std::vector<std::int64_t>> want = {
        {1, 0, 7, 100, 101}, {5, 0, 2, 200, 201}, {5, 0, 1, 300, 301}, {6, 0, 6, 400, 401},
        {6, 1, 5, 200, 201}, {6, 1, 6, 300, 301}, {7, 1, 7, 100, 101}, {7, 1, 6, 400, 401}};
    EXPECT_EQ(rows, want);
    EXPECT_TRUE(fs::exists(f.dir.File("netowtd.idi")));
    EXPECT_EQ(FlagsOf(f.dir, "net.wt2"), (std::vector<std::int32_t>{0, 1, 0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(FlagsOf(f.dir, "net2.wt2"), (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST(OneWayTimeDomainOutput, NothingWithoutAWorkFileAndOutputMustBeSet) {
    Fixture f;
    buildtest::ParameterScope params;
    const std::string before = f.dir.Read("net.wt2");
    WriteOneWayTimeDomainOutput(f.dir.Win("net"), f.dir.Win("none.owtd"), f.maps, f.weights, f.sets);
    EXPECT_EQ(f.dir.Read("net.wt2"), before);
    EXPECT_EQ(buildtest::ErrorOf([&] { WriteOneWayTimeDomainOutput(f.dir.Win("net"), f.work, f.maps, f.weights, f.sets); })
                  .first,
              -16);
    params.set.SetParam(u"OneWaysTimeDomain", u"Output", u"netowtd.kvr");
    // A level without its edge attribute file fails naming the field.
    EXPECT_EQ(buildtest::ErrorOf([&] {
                  WriteOneWayTimeDomainOutput(f.dir.Win("net"), f.work, f.maps, f.weights, {f.sets[0]});
              }).first,
              -16);
}
