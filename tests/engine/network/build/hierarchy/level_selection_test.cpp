/*
 * Checks how the edges of a level are chosen for the next one and written out as a numbered
 * candidate level. The fixture writes a small level n (streets, topology, weights, turn pairs,
 * include and exclude lists), and CLevelTopologyBuilder turns it into a level map, an exit map, a
 * junction list and candidate files. The tests change parameters or input files after the fixture
 * is built and before Run, then compare the output word by word. Failures are recognised by Run
 * returning false and by the first code in the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/network/build/hierarchy/LevelSelection.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "shapefil.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/hierarchy/FileWords.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

struct SStreet {
    const char* type;
    int elevFrom, elevTo;
    // Holds x and y in turn, so the length must be even.
    std::vector<double> xy;
};

// A line table of streets, one record per edge.
void WriteStreets(testsupport::TempDir& dir, const std::vector<SStreet>& streets) {
    const std::string stem = dir.File("streets_src");
    SHPHandle shp = SHPCreate(stem.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(stem.c_str());
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(shp && dbf);
    DBFAddField(dbf, "type", FTString, 20, 0);
    DBFAddField(dbf, "zfrom", FTInteger, 5, 0);
    DBFAddField(dbf, "zto", FTInteger, 5, 0);
    for (const SStreet& s : streets) {
        std::vector<double> x, y;
        for (std::size_t i = 0; i < s.xy.size(); i += 2) {
            x.push_back(s.xy[i]);
            y.push_back(s.xy[i + 1]);
        }
        SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
        // An index of -1 appends the shape. The returned number is then used as the attribute
        // record, which keeps shape and attributes of a street under one number.
        const int id = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(dbf, id, 0, s.type);
        DBFWriteIntegerAttribute(dbf, id, 1, s.elevFrom);
        DBFWriteIntegerAttribute(dbf, id, 2, s.elevTo);
    }
    // Both files must be closed before Load reads them back, as their headers are completed on
    // closing.
    SHPClose(shp);
    DBFClose(dbf);
    auto table = shptable::Load(stem, 0x200);
    shptable::Write(table, dir.File("streets"), 0x200, 100);
}

using buildtest::ReadWords;
using buildtest::Words;

// Level n: 6 edges over 7 junctions, edge e from junction e to e + 1,
// street record e. Edge 3 is a closed loop (zfrom 0, zto 1).
struct LevelFixture {
    testsupport::TempDir dir{"levelselect"};
    buildtest::ParameterScope params;
    SLevelSelectionFiles files;
    std::vector<SWeightRecord> records;

    LevelFixture() {
        // The loop of edge 3 exists only in its shape, which returns to (3, 0). In the topology it
        // runs from junction 3 to 4 like its neighbours.
        WriteStreets(dir, {{"primary", 0, 0, {0, 0, 1, 0}},
                           {"primary", 0, 0, {1, 0, 2, 0}},
                           {"residential", 0, 0, {2, 0, 3, 0}},
                           {"primary", 0, 1, {3, 0, 4, 1, 3, 0}},
                           {"residential", 0, 0, {4, 0, 5, 0}},
                           {"primary", 0, 0, {5, 0, 6, 0}}});
        files.topology = dir.Win("n.tpl");
        files.weights = dir.Win("n.wts");
        files.turnPairs = dir.Win("n.tns");
        files.candidateTopology = dir.Win("_2.tpl");
        files.candidateWeights = dir.Win("_2.wts");
        files.candidateTurnPairs = dir.Win("_2.tns");
        files.levelMap = dir.Win("n.lm");
        files.exitMap = dir.Win("n.xts");
        files.streets = dir.Win("streets.kvo");
        files.candidateJunctions = dir.Win("_2.ulj");
        CTopologyFile t;
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(t.Create(files.topology, 6));
        for (std::uint32_t e = 0; e < 6; ++e) EXPECT_TRUE(t.WriteEdge(e, {e, e + 1}));
        t.SetJunctionCount(7);
        t.Close();
        CWeightsFile w;
        EXPECT_TRUE(w.Create(files.weights, 0, 1.5, 2.5, 3.5));
        for (std::uint32_t e = 0; e < 6; ++e) {
            SWeightRecord r;
            r.objectId = e;
            r.length = 10.0 + e;
            // The low two bits run through 0, 1, 2, and length and time zone differ by edge, so a
            // record copied from the wrong edge is noticed.
            r.flags = static_cast<std::uint8_t>(4 | (e % 3));
            r.timeZone = static_cast<std::uint16_t>(100 + e);
            BYTE bytes[kWeightRecordBytes];
            EncodeWeightRecord(r, bytes);
            EXPECT_TRUE(w.AppendRecord(bytes));
            records.push_back(r);
        }
        w.Close();
        // Pairs (0,1), (1,2), (4,0), (5,4); reserved bytes AB CD EF.
        dir.Write("n.tns", Words({kTurnPairFileTag, 4, 0xEFCDAB01u, 0, 1, 1, 2, 4, 0, 5, 4}));
        params.set.SetParam(u"Level2", u"Filter", u"type = \"primary\"");
        // The lists are bare edge numbers without a header and need not be sorted.
        dir.Write("inc", Words({5, 4}));
        dir.Write("exc", Words({5}));
        files.include = dir.Win("inc");
        files.exclude = dir.Win("exc");
    }

    bool Run() {
        CLevelTopologyBuilder b;
        b.Init(files, 2);
        const bool ok = b.Run(nullptr);
        // Read even after a failed run, so `nothing` belongs to the last Run whatever it returned.
        nothing = b.FilterMatchedNothing();
        return ok;
    }

    std::vector<STopologyEdge> Candidates(std::uint32_t* junctions) {
        CTopologyFile t;
        EXPECT_TRUE(t.OpenRead(files.candidateTopology));
        std::vector<STopologyEdge> out(t.GetEdgeCount());
        for (std::uint32_t i = 0; i < out.size(); ++i) EXPECT_TRUE(t.ReadEdge(i, out[i]));
        *junctions = t.GetJunctionCount();
        return out;
    }

    bool nothing = false;
};

}  // namespace

TEST(LevelSelection, FilterIncludeExcludeGeometryAndRenumbering) {
    LevelFixture f;
    buildtest::LogScope log;
    ASSERT_TRUE(f.Run());
    EXPECT_FALSE(f.nothing);
    // Taken: 0 and 1 (filter), 4 (included); 3 is a closed loop at one
    // elevation, 5 is in both lists and excluded.
    EXPECT_EQ(ReadWords(f.dir.Read("n.lm")), (std::vector<std::uint32_t>{kLevelMapTag, 3, 0, 1, 4}));
    // One bit per junction of level n: 0x37 is 0011 0111, so bits 0, 1, 2, 4 and 5 are set, the
    // ends of edges 0, 1 and 4.
    EXPECT_EQ(f.dir.Read("n.xts"), Words({kExitMapTag, 7}) + std::string(1, '\x37'));
    EXPECT_EQ(ReadWords(f.dir.Read("_2.ulj")),
              (std::vector<std::uint32_t>{kJunctionListTag, kJunctionListVersion, 5, 0, 1, 2, 4, 5}));
    std::uint32_t junctions = 0;
    // Junction 3 is gone, so 4 and 5 move down to 3 and 4, and edge 4 becomes {3, 4}.
    EXPECT_EQ(f.Candidates(&junctions), (std::vector<STopologyEdge>{{0, 1}, {1, 2}, {3, 4}}));
    EXPECT_EQ(junctions, 5u);
    CWeightsFile w;
    ASSERT_TRUE(w.OpenRead(f.files.candidateWeights));
    ASSERT_EQ(w.GetRecordCount(), 3u);
    EXPECT_EQ(w.GetHeaderValue1(), 1.5);
    EXPECT_EQ(w.GetHeaderValue3(), 3.5);
    const std::uint32_t taken[] = {0, 1, 4};
    for (std::uint32_t k = 0; k < 3; ++k) {
        SWeightRecord r;
        ASSERT_TRUE(w.ReadRecord(k, r));
        EXPECT_EQ(r, f.records[taken[k]]) << k;
    }
    // Pairs between taken edges as candidate numbers, the sorted flag 0,
    // the reserved bytes copied.
    EXPECT_EQ(f.dir.Read("_2.tns"), Words({kTurnPairFileTag, 2, 0xEFCDAB00u, 0, 1, 2, 0}));
}

TEST(LevelSelection, ElevationsLetALoopBetweenTwoLevelsGoUp) {
    LevelFixture f;
    f.params.set.SetParam(u"Main", u"Elevations", u"1");
    f.params.set.SetParam(u"FieldNames", u"ElevationFrom", u"zfrom");
    f.params.set.SetParam(u"FieldNames", u"ElevationTo", u"zto");
    ASSERT_TRUE(f.Run());
    // Edge 3 starts at elevation 0 and ends at 1, so its equal end points no longer keep it out.
    EXPECT_EQ(ReadWords(f.dir.Read("n.lm")), (std::vector<std::uint32_t>{kLevelMapTag, 4, 0, 1, 3, 4}));

    f.params.set.SetParam(u"FieldNames", u"ElevationTo", u"nofield");
    buildtest::LogScope log;
    EXPECT_FALSE(f.Run());
    ASSERT_FALSE(log.sink.posts.empty());
    EXPECT_EQ(std::get<1>(log.sink.posts[0]), 53);
}

TEST(LevelSelection, AnEmptyFilterStillTakesTheIncludedEdges) {
    LevelFixture f;
    f.params.set.SetParam(u"Level2", u"Filter", u"");
    ASSERT_TRUE(f.Run());
    // The flag looks at the whole selection: the filter gave nothing, but edge 4 came in through
    // the include list.
    EXPECT_FALSE(f.nothing);
    EXPECT_EQ(ReadWords(f.dir.Read("n.lm")), (std::vector<std::uint32_t>{kLevelMapTag, 1, 4}));
}

// The filter names the table's field "type" in other letter cases; a field
// the table lacks fails the step instead of selecting nothing.
TEST(LevelSelection, FilterFieldsInAnyLetterCase) {
    for (const char16_t* filter : {u"TYPE = \"primary\"", u"Type = \"primary\""}) {
        LevelFixture f;
        f.params.set.SetParam(u"Level2", u"Filter", filter);
        ASSERT_TRUE(f.Run());
        EXPECT_FALSE(f.nothing);
        EXPECT_EQ(ReadWords(f.dir.Read("n.lm")), (std::vector<std::uint32_t>{kLevelMapTag, 3, 0, 1, 4}));
    }
    LevelFixture f;
    buildtest::LogScope log;
    f.params.set.SetParam(u"Level2", u"Filter", u"kind = \"primary\"");
    EXPECT_FALSE(f.Run());
}

TEST(LevelSelection, NothingSelectedGivesNoFeaturesAndEmptyFiles) {
    for (const char16_t* filter : {u"", u"type = \"none\""}) {
        LevelFixture f;
        f.params.set.SetParam(u"Level2", u"Filter", filter);
        // Without this, edge 4 would still be taken and the level would not be empty.
        f.files.include.clear();
        ASSERT_TRUE(f.Run());
        EXPECT_TRUE(f.nothing);
        EXPECT_EQ(ReadWords(f.dir.Read("n.lm")), (std::vector<std::uint32_t>{kLevelMapTag, 0}));
        // The exit map keeps the junction count of level n, here 7, even with no bit set.
        EXPECT_EQ(f.dir.Read("n.xts"), Words({kExitMapTag, 7}) + std::string(1, '\0'));
        // Starts at 1 so that the 0 expected below must come from the file.
        std::uint32_t junctions = 1;
        EXPECT_TRUE(f.Candidates(&junctions).empty());
        EXPECT_EQ(junctions, 0u);
        // The third word is 0 as a whole: the reserved bytes of n.tns are not carried over here.
        EXPECT_EQ(f.dir.Read("_2.tns"), Words({kTurnPairFileTag, 0, 0}));
    }
}

TEST(LevelSelection, FailuresAreReported) {
    {
        LevelFixture f;
        f.dir.Write("n.tns", Words({0x87654321u, 0, 0}));
        buildtest::LogScope log;
        EXPECT_FALSE(f.Run());
        ASSERT_EQ(log.sink.posts.size(), 1u);
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 57);
    }
    {
        LevelFixture f;
        // The header promises 9 pairs and one follows. This gives the same code as a wrong tag.
        f.dir.Write("n.tns", Words({kTurnPairFileTag, 9, 0, 1, 2}));  // shorter than its count
        buildtest::LogScope log;
        EXPECT_FALSE(f.Run());
        EXPECT_EQ(std::get<1>(log.sink.posts.at(0)), 57);
    }
    {
        LevelFixture f;
        f.files.topology = f.dir.Win("missing.tpl");
        buildtest::LogScope log;
        EXPECT_FALSE(f.Run());
        EXPECT_EQ(std::get<1>(log.sink.posts.at(0)), 51);
    }
    {
        // A missing include file is reported and counts as empty; a level n
        // without turn pairs gives a candidate file without pairs.
        LevelFixture f;
        f.files.include = f.dir.Win("missing.inc");
        f.files.turnPairs = f.dir.Win("missing.tns");
        buildtest::LogScope log;
        ASSERT_TRUE(f.Run());
        // at(0) throws on an empty log, so a missing report fails the test instead of reading past
        // the end.
        EXPECT_EQ(std::get<1>(log.sink.posts.at(0)), 48);
        EXPECT_EQ(ReadWords(f.dir.Read("n.lm")), (std::vector<std::uint32_t>{kLevelMapTag, 2, 0, 1}));
        EXPECT_EQ(f.dir.Read("_2.tns"), Words({kTurnPairFileTag, 0, 0}));
    }
}
