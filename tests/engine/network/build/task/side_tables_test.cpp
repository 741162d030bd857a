// The side tables of the settings reaching a whole build through the task:
// signposts, one-way time domains and time zones over berlin_adlershof.
// The signposts are synthetic (no real signpost data is at hand): exits
// named after the berlin streets of their paths, each path a walk the
// test makes along the streets' own end nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/network/weights/weightfiles/WeightsFiles.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/engine/network/build/signposts/SyntheticSignposts.h"
#include "tests/engine/network/build/task/BerlinBuild.h"

namespace {

namespace fs = std::filesystem;
using tasktest::BerlinBuild;
using tasktest::kData;

struct Street {
    std::string id, name;
    int from = 0, to = 0;
};

std::vector<Street> ReadStreets() {
    std::vector<Street> out;
    DBFHandle dbf = DBFOpen((kData + "berlin_adlershof/streets.dbf").c_str(), "rb");
    EXPECT_TRUE(dbf);
    if (!dbf) return out;
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r)
        out.push_back({DBFReadStringAttribute(dbf, r, DBFGetFieldIndex(dbf, "id")),
                       DBFReadStringAttribute(dbf, r, DBFGetFieldIndex(dbf, "name")),
                       DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "fnode")),
                       DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "tnode"))});
    DBFClose(dbf);
    return out;
}

// A walk of n named streets along the streets' own end nodes.
signtest::Walk MakeWalk(const std::vector<Street>& streets, std::size_t first, std::size_t n) {
    return signtest::MakeWalk(
        static_cast<std::uint32_t>(streets.size()), static_cast<std::uint32_t>(first), n,
        [&](std::uint32_t e) { return streets[e].from; }, [&](std::uint32_t e) { return streets[e].to; },
        [&](std::uint32_t e) { return !streets[e].name.empty(); });
}

// The edges whose named attribute of the weights file is not 0.
std::vector<std::uint32_t> Flagged(const std::string& wt2Path, const char16_t* name) {
    CMyUnkPtr<netweights::CWeightsFileI> wt2;
    std::vector<std::uint32_t> flagged;
    netweights::OpenWeightsFile(win32::FromHostPath(wt2Path), wt2);
    std::uint32_t flag = 0;
    if (!wt2 || !wt2->FindAttribute(name, &flag)) {
        ADD_FAILURE() << "no attribute in " << wt2Path;
        return flagged;
    }
    CMyUnkPtr<netweights::CWeightsBlockI> block;
    std::uint32_t current = ~0u;
    for (std::uint32_t j = 0; j < wt2->GetRecordCount(); ++j) {
        std::uint32_t b = 0, slot = 0;
        wt2->SplitRecord(j, &b, &slot);
        if (b != current) wt2->OpenBlock(current = b, block);
        float v = 0;
        if (block->GetValue(slot, flag, &v) && v != 0) flagged.push_back(j);
    }
    return flagged;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(NetworkBuildTaskSideTables, SignpostsOneWayPeriodsAndZonesReachTheBuild) {
    BerlinBuild b;
    const std::vector<Street> streets = ReadStreets();
    ASSERT_GT(streets.size(), 100u);
    signtest::Walk three, two;
    for (std::size_t e = 0; e < streets.size() && three.streets.empty(); ++e) three = MakeWalk(streets, e, 3);
    for (std::size_t e = streets.size() / 2; e < streets.size() && two.streets.empty(); ++e) two = MakeWalk(streets, e, 2);
    ASSERT_EQ(three.streets.size(), 3u);
    ASSERT_EQ(two.streets.size(), 2u);

    // Signposts: 1001 an exit with two branches and a toward, 1002 two
    // branches; 1003 names a street no table has (dropped).
    signtest::SSignpostTables tables;
    tables.Element("1001", 1, 0, "Exit " + streets[three.streets[0]].name, "");
    tables.Element("1001", 2, 1, streets[three.streets[1]].name, "N");
    tables.Element("1001", 3, 1, streets[three.streets[2]].name, "S");
    tables.Element("1001", 4, 2, "Adlershof", "");
    tables.Element("1002", 1, 1, streets[two.streets[0]].name, "E");
    tables.Element("1002", 2, 1, streets[two.streets[1]].name, "W");
    tables.Element("1003", 1, 0, "unknown street", "");
    for (std::size_t k = 0; k < 3; ++k) tables.Path("1001", static_cast<int>(k + 1), streets[three.streets[k]].id);
    for (std::size_t k = 0; k < 2; ++k) tables.Path("1002", static_cast<int>(k + 1), streets[two.streets[k]].id);
    tables.Path("1003", 1, streets[two.streets[0]].id);
    tables.Path("1003", 2, "999999999");
    tables.Write(b.dir, "sign_attributes", "sign_paths");
    netcfg::SSignpostSettings signs;
    signs.signsTable = b.dir.Win("sign_attributes.kvo");
    signs.signsFields = {u"SIGN_ID", u"SEQ_NUM", u"ELEM_TYPE", u"TEXT", u"LNG", u"DIR", u"TOW_TYP"};
    signs.segmentsTable = b.dir.Win("sign_paths.kvo");
    signs.segmentsFields = {u"SIGN_ID", u"SEQ", u"SEG_ID"};
    signs.objectIdField = u"id";
    ASSERT_TRUE(b.dd->SetSignposts(signs));

    // One-way periods on two streets (one of them in two periods), and a
    // row of a street no table has.
    buildtest::WriteTable(b.dir, "oneway_td",
                          {{"id", false, {streets[5].id, streets[2].id, "987654321", streets[5].id}},
                           {"SEQ", false, {"1", "1", "1", "2"}},
                           {"TD", true, {"[(h7){h2}]", "[(h16){h3}]", "[(h7){h2}]", "[(M6){M3}]"}},
                           {"OW", true, {"1", "2", "1", "3"}}});
    ASSERT_TRUE(b.s->SetOneWayTimeDomain(b.dir.Win("oneway_td.kvo"), {u"id", u"SEQ", u"TD", u"OW"}));
    ASSERT_TRUE(b.s->SetTimeDomains({{u"oneway", u"", u"streets_owtd.kvr", u""}}));

    // Time zones by object id: three zones, 999 unused.
    buildtest::SColumn objects{"ObjectID", false, {}}, zoneIds{"ZoneID", false, {}};
    for (std::size_t i = 0; i < streets.size(); ++i) {
        objects.values.push_back(std::to_string(i));
        zoneIds.values.push_back(std::to_string(300 + i % 3));
    }
    buildtest::WriteTable(b.dir, "objectzones", {objects, zoneIds}, 64);
    buildtest::WriteTable(b.dir, "zones", {{"Zone_ID", false, {"302", "300", "999", "301"}},
                                           {"Shift", false, {"120", "-300", "0", "60"}}});
    ASSERT_TRUE(b.s->SetStringTriple(b.dir.Win("objectzones.kvo"), b.dir.Win("zones.kvo"), u"usedzones.kvo"));

    ASSERT_EQ(b.Run(), 1) << b.Posts();

    // The path table in the work folder: 3 + 2 rows by sequence, whole
    // streets, so a street walked forward runs from 0 to 1.
    const shptable::ReadTableData paths = shptable::ReadTable(b.Work("signpostsq.kvr"));
    ASSERT_EQ(paths.rows, 5);
    ASSERT_EQ(paths.fields.size(), 8u);
    struct Expected {
        int sign, sequence;
        std::size_t street;
        bool forward;
    };
    std::vector<Expected> expected;
    for (int s = 1; s <= 3; ++s) {
        std::vector<Expected> at = {{0, s, three.streets[s - 1], three.forward[s - 1]}};
        if (s <= 2) at.push_back({1, s, two.streets[s - 1], two.forward[s - 1]});
        std::sort(at.begin(), at.end(), [](const Expected& x, const Expected& y) { return x.street < y.street; });
        expected.insert(expected.end(), at.begin(), at.end());
    }
    for (std::size_t r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const Expected& e = expected[r];
        EXPECT_EQ(paths.fields[0].integers[r], e.sign);
        EXPECT_EQ(paths.fields[1].integers[r], e.sequence);
        EXPECT_EQ(paths.fields[2].integers[r], 0);
        EXPECT_EQ(paths.fields[3].integers[r], static_cast<std::int64_t>(e.street));
        for (std::size_t f : {4u, 6u}) EXPECT_EQ(paths.fields[f].doubles[r], e.forward ? 0.0 : 1.0);
        for (std::size_t f : {5u, 7u}) EXPECT_EQ(paths.fields[f].doubles[r], e.forward ? 1.0 : 0.0);
    }
    EXPECT_EQ(Bytes(b.Work("signpostsq.idi")),
              "<?xml version=\"1.0\"?>\r\n<KVOINDEXDESCRIPTORFILE>\r\n  <ATTRIBUTEINDEXES>\r\n"
              "    <ATTRIBUTEINDEX path=\"signpostsqedgefid.ixx\"/>\r\n"
              "    <ATTRIBUTEINDEX path=\"signpostsqsequence.ixx\"/>\r\n"
              "    <ATTRIBUTEINDEX path=\"signpostsqedgefcid.ixx\"/>\r\n"
              "    <ATTRIBUTEINDEX path=\"signpostsqsignpostid.ixx\"/>\r\n"
              "  </ATTRIBUTEINDEXES>\r\n</KVOINDEXDESCRIPTORFILE> ");
    // The feature table: the two kept signposts, 2 branches and 1 toward.
    const shptable::ReadTableData features = shptable::ReadTable(b.Work("signposts.kvr"));
    ASSERT_EQ(features.rows, 2);
    std::vector<std::string> names;
    for (const auto& f : features.fields) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ExitName", "Branch1", "Branch1Dir", "Branch2", "Branch2Dir", "Toward1",
                                               "Branch1Lng", "Branch2Lng", "Toward1Lng", "Toward1Typ", "Shape"}));
    EXPECT_EQ(shptable::Utf8(features.fields[0].texts[0]), "Exit " + streets[three.streets[0]].name);
    EXPECT_EQ(shptable::Utf8(features.fields[3].texts[1]), streets[two.streets[1]].name);
    EXPECT_EQ(shptable::Utf8(features.fields[5].texts[0]), "Adlershof");
    EXPECT_EQ(Bytes(b.Work("signposts.prj")), Bytes(kData + "berlin_adlershof/streets.prj"));

    std::vector<std::uint32_t> signFlags = {static_cast<std::uint32_t>(three.streets[0]),
                                            static_cast<std::uint32_t>(two.streets[0])};
    std::sort(signFlags.begin(), signFlags.end());
    EXPECT_EQ(Flagged(b.Work("streets.wt2"), u"SignpostFlag"), signFlags);
    // The descriptor names the signposts built, for a rebuild to find them.
    EXPECT_NE(Bytes(b.dir.File("streets.rs")).find("id = \"signposts\" href = \"streets.rsx\\signposts.kvr\""),
              std::string::npos);

    // The one-way periods: the table of edge periods beside the output,
    // three rows (street 987654321 is no street), and the edges flagged.
    const shptable::ReadTableData periods = shptable::ReadTable(b.dir.File("streets_owtd.kvr"));
    ASSERT_EQ(periods.rows, 3);
    ASSERT_FALSE(periods.fields.empty());
    EXPECT_EQ(periods.fields[0].name, "EID");
    EXPECT_EQ(periods.fields[0].integers, (std::vector<std::int64_t>{2, 5, 5}));
    EXPECT_EQ(Flagged(b.Work("streets.wt2"), u"onewaytdflag"), (std::vector<std::uint32_t>{2, 5}));

    // The zones used, beside the output, with their shifts in days.
    const shptable::ReadTableData used = shptable::ReadTable(b.dir.File("usedzones.kvo"));
    ASSERT_EQ(used.fields.size(), 2u);
    EXPECT_EQ(used.fields[0].integers, (std::vector<std::int64_t>{300, 301, 302}));
    ASSERT_EQ(used.fields[1].doubles.size(), 3u);
    EXPECT_NEAR(used.fields[1].doubles[0], -300.0 / 1440, 1e-8);
    EXPECT_NEAR(used.fields[1].doubles[1], 60.0 / 1440, 1e-8);
    EXPECT_NEAR(used.fields[1].doubles[2], 120.0 / 1440, 1e-8);
}
