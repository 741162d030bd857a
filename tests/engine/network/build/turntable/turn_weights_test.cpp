/*
 * Checks the weight files written for the turns of each level: one value for whether the turn is
 * restricted and, given a zone table, one for its time zone. Turn zones come from a fake source
 * through CTurnZoneTable, restrictions from CTurnEdgeTable, and CIdRecordTable says which record
 * of which level belongs to which turn id. WriteTurnWeights joins the three, and the tests read
 * the files back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/network/build/turntable/TurnWeights.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

CMyUnkPtr<CTurnRecordList> Turn(std::uint64_t id, std::int32_t first) {
    CMyUnkPtr<CTurnRecordList> t(new CTurnRecordList(id));
    t->AddRecord(first);
    t->AddRecord(first + 1);
    return t;
}

class Zones final : public CTurnZoneSourceI {
public:
    bool has = true;
    std::map<std::int32_t, double> values;  // missing: null
    bool HasZoneField() override { return has; }
    bool GetZone(std::int32_t record, double* value, bool* null) override {
        auto it = values.find(record);
        *null = it == values.end();
        // For a null zone the value is left untouched; the call itself still succeeds, since null
        // is an answer and not a failure.
        if (!*null) *value = it->second;
        return true;
    }
};

}  // namespace

TEST(TurnWeightFiles, RestrictionAndZoneOfEveryLevelTurn) {
    testsupport::TempDir dir("turnweights");
    CTurnList turns;
    turns.Add(Turn(7, 10));  // time domains R, R: restricted
    turns.Add(Turn(8, 20));  // T: not restricted
    turns.Add(Turn(9, 30));  // none: not restricted
    Zones source;
    // Zones are given just for the first record of each turn. Records 11, 21 and 31 are null, and
    // the load still succeeds.
    source.values = {{10, 3.7}, {20, -2.5}, {30, 0}};
    CTurnZoneTable zones;
    ASSERT_TRUE(zones.Load(source, turns));
    std::int32_t z = 0;
    ASSERT_TRUE(zones.Find(8, &z));
    // Cut toward zero: -2.5 gives -2, where rounding down would give -3.
    EXPECT_EQ(z, -2);  // the fraction cut off
    EXPECT_FALSE(zones.Find(6, &z));

    CTurnEdgeTable domains;
    domains.Add(7, 0, 0, 10, 1);
    domains.Add(8, 0, 0, 10, 0);
    domains.Add(7, 0, 20, 30, 1);
    CIdRecordTable index;
    // Level 0: turns 7 and 8 twice each and 9; level 1: turn 7 twice.
    const std::uint64_t level0[] = {8, 7, 9, 7, 8};
    for (std::int32_t n = 0; n < 5; ++n) index.Add(static_cast<std::uint32_t>(level0[n]), 0, 0, n);
    // The level 1 records are added in falling order; the record number decides the place in the
    // file, not the order of the calls.
    index.Add(7, 0, 1, 1);
    index.Add(7, 0, 1, 0);
    const std::vector<std::u16string> levels{dir.Win("net_1"), dir.Win("net_2"), dir.Win("net_3")};
    const auto error = buildtest::ErrorOf([&] { WriteTurnWeights(levels, index, {5, 2}, domains, &zones); });
    ASSERT_EQ(error.first, 0) << win32::HostPath(error.second);

    const buildtest::SFile l0(buildtest::FileBytes(dir.File("net_1tn.wt2")));
    ASSERT_EQ(l0.n, 5u);
    ASSERT_EQ(l0.fields.size(), 2u);
    EXPECT_EQ(l0.fields[0].name, "TurnRestriction");
    EXPECT_EQ(l0.fields[1].name, "TimeZoneID");
    // 0 marks a restricted turn and 1 an unrestricted one. Level 0 holds turns 8, 7, 9, 7, 8, so
    // the zeros stand at the two records of turn 7.
    EXPECT_EQ(l0.Values(0), (std::vector<std::int32_t>{1, 0, 1, 0, 1}));
    EXPECT_EQ(l0.Values(1), (std::vector<std::int32_t>{-2, 3, 0, 3, -2}));
    const buildtest::SFile l1(buildtest::FileBytes(dir.File("net_2tn.wt2")));
    EXPECT_EQ(l1.Values(0), (std::vector<std::int32_t>{0, 0}));
    // No level turns on level 3: no file.
    EXPECT_FALSE(std::ifstream(dir.File("net_3tn.wt2")).good());
}

TEST(TurnWeightFiles, NothingWithoutTimeDomainsAndFailuresRaise) {
    testsupport::TempDir dir("turnweightsnone");
    CTurnList turns;
    turns.Add(Turn(7, 10));
    CIdRecordTable index;
    index.Add(7, 0, 0, 0);
    CTurnEdgeTable none;
    // The index has a turn, but with an empty domain table no file is written at all.
    WriteTurnWeights({dir.Win("net_1")}, index, {1}, none, nullptr);
    EXPECT_FALSE(std::ifstream(dir.File("net_1tn.wt2")).good());

    // Without the zone field: no zone table; the file gets the restriction
    // alone.
    Zones source;
    source.has = false;
    CTurnZoneTable zones;
    EXPECT_FALSE(zones.Load(source, turns));
    CTurnEdgeTable domains;
    domains.Add(7, 0, 0, 10, 1);
    WriteTurnWeights({dir.Win("net_1")}, index, {1}, domains, nullptr);
    const buildtest::SFile f(buildtest::FileBytes(dir.File("net_1tn.wt2")));
    ASSERT_EQ(f.fields.size(), 1u);
    EXPECT_EQ(f.Values(0), (std::vector<std::int32_t>{0}));

    // A null zone on a first segment fails the load.
    source.has = true;
    // A missing field makes Load return false, but a field that is there and null for record 10
    // raises.
    EXPECT_EQ(buildtest::ErrorOf([&] { zones.Load(source, turns); }).first, -16);
    // A level turn past its level's records fails naming the file.
    CIdRecordTable past;
    // Record 4 on a level said to have one record, where 0 is the only valid number.
    past.Add(7, 0, 0, 4);
    const auto [code, text] = buildtest::ErrorOf([&] {
        WriteTurnWeights({dir.Win("net_1")}, past, {1}, domains, nullptr);
    });
    EXPECT_EQ(code, -16);
    EXPECT_NE(text.find(u"net_1tn.wt2"), std::u16string::npos);
    // The dot in a directory name is not taken for an extension; only one in the last part, as in
    // net.rs, is cut off.
    EXPECT_EQ(TurnWeightPath(u"C:\\a.b\\level"), u"C:\\a.b\\leveltn.wt2");
    EXPECT_EQ(TurnWeightPath(u"C:\\x\\net.rs"), u"C:\\x\\nettn.wt2");
}
