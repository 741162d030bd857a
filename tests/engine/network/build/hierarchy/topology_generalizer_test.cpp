/*
 * Checks how candidate edges are merged into handles, the edges of the next level, and how maps
 * and turns follow them. Candidate writes the input files from its edges, records, rows and pairs,
 * runs TopoGen and reads the results back from disk. Tests fill these members before Run, because
 * Run writes the files first. Later tests call single steps, such as BuildLevelMap and
 * RemapTurnPairs, on files already in place, and the turn test drives CRouteBuildContext directly
 * with a map it wrote itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/hierarchy/TopologyGeneralizer.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "shapefil.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/hierarchy/FileWords.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

struct SRow {
    // Two default rows agree in each field, so a test changes just the field it is about. Left and
    // right differ, so that swapped sides can be told apart.
    std::string name = "A", route = "1", left = "a", right = "b", type = "street";
};

using buildtest::ReadWords;
using buildtest::Words;

// Positions and valencies are derived from the street number and differ between the two ends.
// Street 1 gives x1 10, x2 15, valencies 2 and 102, so a merged record shows which edge and which
// end each value came from.
SWeightRecord Record(double length, std::uint8_t code, std::uint32_t street) {
    SWeightRecord r;
    r.length = length;
    r.time = 2 * length;
    r.objectId = street;
    // The low two bits are the travel code: 0 both ways, 1 from the first end to the second, 2 the
    // other way.
    r.flags = static_cast<std::uint8_t>(4 | code);
    r.x1 = static_cast<std::int32_t>(street * 10);
    r.x2 = static_cast<std::int32_t>(street * 10 + 5);
    r.valency1 = static_cast<std::uint16_t>(street + 1);
    r.valency2 = static_cast<std::uint16_t>(street + 101);
    return r;
}

// A candidate level: edges, their weight records (street record = edge
// number unless set) and street rows; turn pairs as candidate numbers.
struct Candidate {
    testsupport::TempDir dir{"topogen"};
    buildtest::ParameterScope params;
    SGeneralizationFiles files;
    std::vector<STopologyEdge> edges;
    std::vector<SWeightRecord> records;
    std::vector<SRow> rows;
    std::vector<std::uint32_t> pairs;
    std::uint32_t junctions = 0;

    Candidate() {
        // The names are assigned by position, so their order must follow the members of
        // SGeneralizationFiles.
        files = {dir.Win("_2.tpl"), dir.Win("_2.wts"), dir.Win("2.tpl"), dir.Win("2.wts"), dir.Win("1.ilm"),
                 dir.Win("_2.tns"), dir.Win("2.tns"), dir.Win("streets.kvo"), dir.Win("_2.ulj"), dir.Win("2.ulj")};
        params.set.SetParam(u"RoadClass1", u"Class", u"Roundabout");
        params.set.SetParam(u"RoadClass1", u"Value", u"type = 'roundabout'");
    }

    void Write() {
        const std::string stem = dir.File("streets_src");
        SHPHandle shp = SHPCreate(stem.c_str(), SHPT_ARC);
        DBFHandle dbf = DBFCreate(stem.c_str());
        ASSERT_TRUE(shp && dbf);
        for (const char* f : {"NAME", "ROUTE", "L", "R", "type"}) DBFAddField(dbf, f, FTString, 20, 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The shapes are plain diagonals by row number and do not follow the junctions of the
            // edges.
            double x[2] = {static_cast<double>(i), static_cast<double>(i) + 1}, y[2] = {0, 1};
            SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
            const int id = SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            const SRow& r = rows[i];
            int f = 0;
            for (const std::string* v : {&r.name, &r.route, &r.left, &r.right, &r.type})
                DBFWriteStringAttribute(dbf, id, f++, v->c_str());
        }
        SHPClose(shp);
        DBFClose(dbf);
        auto table = shptable::Load(stem, 0x200);
        shptable::Write(table, dir.File("streets"), 0x200, 100);

        CTopologyFile t;
        ASSERT_TRUE(t.Create(files.candidateTopology, static_cast<std::uint32_t>(edges.size())));
        for (std::uint32_t e = 0; e < edges.size(); ++e) ASSERT_TRUE(t.WriteEdge(e, edges[e]));
        // The count is the highest junction number in use plus one, so gaps in the numbering count
        // as junctions too.
        for (const STopologyEdge& e : edges) junctions = std::max({junctions, e.from + 1, e.to + 1});
        t.SetJunctionCount(junctions);
        t.Close();
        CWeightsFile w;
        ASSERT_TRUE(w.Create(files.candidateWeights, 0, 1, 2, 3));
        for (const SWeightRecord& r : records) {
            BYTE bytes[kWeightRecordBytes];
            EncodeWeightRecord(r, bytes);
            ASSERT_TRUE(w.AppendRecord(bytes));
        }
        w.Close();
        std::vector<std::uint32_t> list;
        // Junction j is listed as 100 + j, so the lists written later cannot be confused with the
        // candidate numbers.
        for (std::uint32_t j = 0; j < junctions; ++j) list.push_back(100 + j);
        ASSERT_TRUE(CJunctionListFile::Write(files.candidateJunctions, list));
        // The low byte of the third word is the sorted flag, 0 here. The other bytes must come
        // through unchanged.
        std::string tns = Words({kTurnPairFileTag, static_cast<std::uint32_t>(pairs.size() / 2), 0x00AABB00u});
        for (std::uint32_t p : pairs) tns += Words({p});
        dir.Write("_2.tns", tns);
    }

    bool Run() {
        // The input is written anew on each call, so a file changed by hand before Run would be
        // overwritten.
        Write();
        TopoGen g;
        g.Init(files, 2);
        return g.Run(nullptr);
    }

    // The level n+1 edges as (lower, higher) level-2 junctions.
    std::vector<STopologyEdge> Handles() {
        CTopologyFile t;
        EXPECT_TRUE(t.OpenRead(files.topology));
        std::vector<STopologyEdge> out(t.GetEdgeCount());
        for (std::uint32_t i = 0; i < out.size(); ++i) EXPECT_TRUE(t.ReadEdge(i, out[i]));
        return out;
    }
    SWeightRecord HandleRecord(std::uint32_t h) {
        CWeightsFile w;
        EXPECT_TRUE(w.OpenRead(files.weights));
        SWeightRecord r;
        EXPECT_TRUE(w.ReadRecord(h, r));
        return r;
    }
    std::vector<SInterLevelMapEntry> Map() { return ReadInterLevelMap(files.interLevelMap); }
};

// Two edges 0-1 and 1-2 of the given codes; the second's record and row
// changed by `change`.
template <class F>
std::size_t HandlesOfTwo(std::uint8_t c1, std::uint8_t c2, F&& change) {
    // The edges share only junction 1, so there is a single place to merge: one handle means they
    // were joined, two that they were kept apart.
    Candidate c;
    c.edges = {{0, 1}, {1, 2}};
    c.records = {Record(30, c1, 0), Record(10, c2, 1)};
    c.rows = {SRow(), SRow()};
    change(c);
    EXPECT_TRUE(c.Run());
    return c.Handles().size();
}

}  // namespace

TEST(TopologyGeneralizer, MergeTestsAtAJunctionOfTwoEdges) {
    auto none = [](Candidate&) {};
    EXPECT_EQ(HandlesOfTwo(0, 0, none), 1u);
    EXPECT_EQ(HandlesOfTwo(1, 1, none), 1u);  // 0 -> 1 -> 2
    EXPECT_EQ(HandlesOfTwo(2, 2, none), 1u);
    // Codes 1 and 2 run 0 -> 1 and 2 -> 1, so both lead into junction 1 and neither leaves it.
    EXPECT_EQ(HandlesOfTwo(1, 2, none), 2u);  // opposite senses
    EXPECT_EQ(HandlesOfTwo(0, 1, none), 2u);
    EXPECT_EQ(HandlesOfTwo(3, 3, none), 1u);
    // Each change alone must stop a merge that works without it, as the first check above shows.
    const struct {
        const char* what;
        std::function<void(Candidate&)> change;
    } breaks[] = {
        {"name under the condition",
         [](Candidate& c) {
             c.params.set.SetParam(u"Level2", u"Generalizer", u"'NAME' == \"NAME\"");
             c.rows[1].name = "B";
         }},
        {"route under the condition",
         [](Candidate& c) {
             c.params.set.SetParam(u"Level2", u"Generalizer", u"'NAME' == \"NAME\" && 'ROUTE' == \"ROUTE\"");
             c.rows[1].route = "2";
         }},
        {"time zone", [](Candidate& c) { c.records[1].timeZone = 5; }},
        {"time domains", [](Candidate& c) { c.records[0].timeDomains = 1; }},
        {"pair fields", [](Candidate& c) {
             // Row 0 has "a" on the left and row 1 now "b", while both edges are stored in the
             // same sense.
             c.params.set.SetParam(u"Level2", u"PairFields", u"'L':'R'");
             c.rows[1].left = "b";
         }},
        {"roundabout", [](Candidate& c) { c.rows[0].type = "roundabout"; }},
    };
    for (const auto& b : breaks) EXPECT_EQ(HandlesOfTwo(0, 0, b.change), 2u) << b.what;
    // The counterpart of the list above: differences that must not stop a merge.
    const struct {
        const char* what;
        std::function<void(Candidate&)> change;
    } holds[] = {
        {"name differs without a condition", [](Candidate& c) { c.rows[1].name = "B"; }},
        {"equal names under the condition",
         [](Candidate& c) { c.params.set.SetParam(u"Level2", u"Generalizer", u"'NAME' == \"NAME\""); }},
        {"pair fields swapped with the digitizing flag",
         [](Candidate& c) {
             // The sides are exchanged in row 1, and so is the sense in which its edge is stored,
             // so the left of one edge is compared with the right of the other.
             c.params.set.SetParam(u"Level2", u"PairFields", u"'L':'R'");
             c.rows[1].left = "b";
             c.rows[1].right = "a";
             c.records[1].flagByte = 0;
         }},
        {"an empty pair names no field",
         [](Candidate& c) {
             c.params.set.SetParam(u"Level2", u"PairFields", u"\"\":\"\"");
             c.rows[1].left = "b";
         }},
    };
    for (const auto& h : holds) EXPECT_EQ(HandlesOfTwo(0, 0, h.change), 1u) << h.what;
}

TEST(TopologyGeneralizer, ChainRecordMapEntriesAndRenumbering) {
    // 0-1-2 merge (two-way); at 2 three edges meet; 3-4 one-way from 4,
    // then 4-5 one-way from 5: 5 -> 4 -> 3 in one handle.
    Candidate c;
    // Junction 3 also has just two edges, but edge 2 is two-way and edge 4 one-way, so they stay
    // apart and the junction is kept.
    c.edges = {{1, 2}, {0, 1}, {2, 3}, {2, 6}, {3, 4}, {4, 5}};
    c.records = {Record(10, 0, 0), Record(30, 0, 1), Record(5, 0, 2), Record(7, 0, 3), Record(4, 2, 4),
                 Record(12, 2, 5)};
    c.rows.resize(6);
    ASSERT_TRUE(c.Run());
    // The inner junctions 1 and 4 go: 0, 2, 3, 5, 6 become 0 .. 4.
    const auto handles = c.Handles();
    ASSERT_EQ(handles.size(), 4u);  // {1, 0}, {2}, {3}, {4, 5}
    // Edge 1 comes before edge 0 in this handle, as the walk starts at the lower end, junction 0,
    // and not at the lower edge number.
    EXPECT_EQ(handles[0], (STopologyEdge{0, 1}));
    const SWeightRecord h0 = c.HandleRecord(0);
    EXPECT_DOUBLE_EQ(h0.length, 40);
    EXPECT_DOUBLE_EQ(h0.time, 80);
    EXPECT_EQ(h0.flags, 4);
    EXPECT_EQ(h0.objectId, 1u);  // the first member, from junction 0
    EXPECT_EQ(h0.x1, 10);        // edge 1's first end (junction 0)
    EXPECT_EQ(h0.x2, 5);         // edge 0's second end (junction 2)
    EXPECT_EQ(h0.valency1, 2);
    EXPECT_EQ(h0.valency2, 101);
    const auto map = c.Map();
    ASSERT_EQ(map.size(), 6u);
    EXPECT_EQ(map[1].handle, 0u);
    EXPECT_FLOAT_EQ(map[1].from, 0);
    // Map positions are percentages of the handle's length: edge 1 covers 30 of 40, which is 75.
    EXPECT_FLOAT_EQ(map[1].to, 75);
    EXPECT_EQ(map[1].direction, 1);
    EXPECT_EQ(map[0].handle, 0u);
    EXPECT_FLOAT_EQ(map[0].from, 75);
    EXPECT_FLOAT_EQ(map[0].to, 100);
    // The one-way chain 3-4-5 runs from 3 to 5 stored; travel goes 5 -> 3,
    // code 2 from the lower end.
    std::uint32_t oneWay = map[4].handle;
    EXPECT_EQ(map[5].handle, oneWay);
    EXPECT_EQ(handles[oneWay], (STopologyEdge{2, 3}));
    EXPECT_EQ(c.HandleRecord(oneWay).flags, 4 | 2);
    EXPECT_DOUBLE_EQ(c.HandleRecord(oneWay).length, 16);
    // Counted from the lower end and not along the travel: edge 4 is 4 of 16 long, so it ends at
    // 25.
    EXPECT_FLOAT_EQ(map[4].to, 25);
    EXPECT_EQ(ReadWords(c.dir.Read("2.ulj")),
              (std::vector<std::uint32_t>{kJunctionListTag, kJunctionListVersion, 5, 100, 102, 103, 105, 106}));
}

TEST(TopologyGeneralizer, RingsLoopsZeroLengthsAndRenumbering) {
    {
        Candidate c;  // a ring 0-1-2-0: one closed handle
        // Each junction has exactly two edges, so no junction gives a natural start or end for the
        // chain.
        c.edges = {{0, 1}, {1, 2}, {0, 2}};
        c.records = {Record(1, 0, 0), Record(1, 0, 1), Record(2, 0, 2)};
        c.rows.resize(3);
        ASSERT_TRUE(c.Run());
        const auto handles = c.Handles();
        ASSERT_EQ(handles.size(), 1u);
        // Only the closure is checked; which junction the ring is cut at is left open.
        EXPECT_EQ(handles[0].from, handles[0].to);
        // A closed handle gets code 3 although its members have code 0.
        EXPECT_EQ(c.HandleRecord(0).flags & 3, 3);
        float sum = 0;
        for (const auto& e : c.Map()) sum += e.to - e.from;
        // The shares of 1, 1 and 2 out of 4 are 25, 25 and 50.
        EXPECT_FLOAT_EQ(sum, 100);
    }
    {
        Candidate c;  // a loop at junction 5, apart from a one-way chain 7-9-11 of length 0
        c.edges = {{5, 5}, {7, 9}, {9, 11}};
        c.records = {Record(3, 0, 0), Record(0, 1, 1), Record(0, 1, 2)};
        c.rows.resize(3);
        ASSERT_TRUE(c.Run());
        const auto handles = c.Handles();
        ASSERT_EQ(handles.size(), 2u);
        // An edge from a junction to itself is a closed handle of its own.
        EXPECT_EQ(handles[0], (STopologyEdge{0, 0}));
        EXPECT_EQ(c.HandleRecord(0).flags & 3, 3);
        EXPECT_EQ(handles[1], (STopologyEdge{1, 2}));  // junctions 5, 7, 11 renumbered 0..2
        // With a total length of 0 there are no shares to work out, so each member covers the
        // whole handle.
        for (std::uint32_t m : {1u, 2u}) {
            EXPECT_FLOAT_EQ(c.Map()[m].from, 0);
            EXPECT_FLOAT_EQ(c.Map()[m].to, 100);
        }
        // Junctions without edges, such as 0 to 4, are left out, and so is the inner junction 9.
        EXPECT_EQ(ReadWords(c.dir.Read("2.ulj")),
                  (std::vector<std::uint32_t>{kJunctionListTag, kJunctionListVersion, 3, 105, 107, 111}));
        CTopologyFile t;
        ASSERT_TRUE(t.OpenRead(c.files.topology));
        EXPECT_EQ(t.GetJunctionCount(), 3u);
    }
}

TEST(TopologyGeneralizer, TurnPairsBecomeSortedHandlePairs) {
    // Handles: 0 = {0, 1}, 1 = {2}, 2 = {3} (apart).
    Candidate c;
    c.edges = {{0, 1}, {1, 2}, {3, 4}, {5, 6}};
    c.records = {Record(1, 0, 0), Record(1, 0, 1), Record(1, 0, 2), Record(1, 0, 3)};
    c.rows.resize(4);
    // As handles these are (2,1), (0,0) and (1,0), and the file holds them sorted. A turn between
    // two edges of one handle stays, as (0,0).
    c.pairs = {3, 2, 0, 1, 2, 0};
    ASSERT_TRUE(c.Run());
    EXPECT_EQ(c.dir.Read("2.tns"), Words({kTurnPairFileTag, 3, 0x00AABB01u, 0, 0, 1, 0, 2, 1}));

    Candidate empty;
    empty.edges = {{0, 1}};
    empty.records = {Record(1, 0, 0)};
    empty.rows.resize(1);
    ASSERT_TRUE(empty.Run());
    // Even without pairs the sorted flag is set and the other bytes of the word are copied.
    EXPECT_EQ(empty.dir.Read("2.tns"), Words({kTurnPairFileTag, 0, 0x00AABB01u}));
}

TEST(TopologyGeneralizer, FailuresAreReported) {
    {
        Candidate c;
        buildtest::LogScope log;
        // The street table has one record but the candidate level has no edges, which is reported
        // as 175.
        c.rows.resize(1);
        EXPECT_FALSE(c.Run());
        EXPECT_EQ(std::get<1>(log.sink.posts.at(0)), 175);
    }
    {
        Candidate c;
        c.edges = {{0, 1}, {1, 2}};
        c.records = {Record(1, 0, 0), Record(1, 0, 1)};
        c.rows.resize(2);
        // The edges meet at junction 1, so the condition is really evaluated there and the unknown
        // field comes to light.
        c.params.set.SetParam(u"Level2", u"Generalizer", u"'NOFIELD' == [x]");
        buildtest::LogScope log;
        EXPECT_FALSE(c.Run());
        std::vector<int> codes;
        for (const auto& p : log.sink.posts) codes.push_back(std::get<1>(p));
        // The comparison posts its own code first, and the generalizer then adds 176.
        EXPECT_EQ(codes, (std::vector<int>{159, 176}));
    }
}

TEST(TopologyGeneralizer, LevelMapGivesLevelNumbersAndTheSegmentMap) {
    Candidate c;
    c.edges = {{0, 1}, {1, 2}, {3, 4}};
    c.records = {Record(30, 0, 0), Record(10, 0, 1), Record(5, 0, 2)};
    c.rows.resize(3);
    ASSERT_TRUE(c.Run());
    // Level n edges 4, 9 and 20; edge 9 stored against its handle.
    c.dir.Write("1.lm", Words({kLevelMapTag, 3, 4, 9, 20}));
    CWeightsFile w;
    ASSERT_TRUE(w.Create(c.dir.Win("1.wts"), 0, 1, 2, 3));
    // Weights are looked up by level n edge number, so the file needs records up to 20.
    for (std::uint32_t e = 0; e < 21; ++e) {
        SWeightRecord r = Record(1, 0, e);
        if (e == 9) r.flags = 0;
        BYTE bytes[kWeightRecordBytes];
        EncodeWeightRecord(r, bytes);
        ASSERT_TRUE(w.AppendRecord(bytes));
    }
    w.Close();
    // A fresh object is enough, because this step takes its input from files and not from the
    // earlier run.
    TopoGen g;
    g.Init(c.files, 2);
    ASSERT_TRUE(g.BuildLevelMap(c.files.interLevelMap, c.dir.Win("1.lm"), c.dir.Win("1.lsm"), c.dir.Win("1.wts"),
                                nullptr));
    const auto map = c.Map();
    ASSERT_EQ(map.size(), 3u);
    // The map has been rewritten in place: its entries now name level n edges instead of
    // candidates.
    EXPECT_EQ(map[0].edge, 4u);
    EXPECT_EQ(map[1].edge, 9u);
    EXPECT_EQ(map[2].edge, 20u);
    const auto smap = ReadWords(c.dir.Read("1.lsm"));
    // SMAP, 3 entries, 2 handles; entries (edge, handle, from, to, same).
    ASSERT_EQ(smap.size(), 3u + 15u + 2u);
    EXPECT_EQ(smap[0], kSegmentMapTag);
    EXPECT_EQ(smap[2], 2u);
    EXPECT_EQ(smap[3], 4u);
    // Only the low byte of the entry's last word is compared. It is 1 for edge 4 and 0 for edge 9.
    EXPECT_EQ(smap[7] & 0xFF, 1u);
    EXPECT_EQ(smap[8], 9u);
    EXPECT_EQ(smap[12] & 0xFF, 0u);
    EXPECT_EQ(smap[13], 20u);
    // The closing words give the first entry of each handle: handle 0 starts at entry 0, and
    // handle 1 at entry 2 after the two members of handle 0.
    EXPECT_EQ(smap[18], 0u);
    EXPECT_EQ(smap[19], 2u);

    c.dir.Write("bad.lm", Words({0x12345u, 3, 4, 9, 20}));
    buildtest::LogScope log;
    EXPECT_FALSE(g.BuildLevelMap(c.files.interLevelMap, c.dir.Win("bad.lm"), c.dir.Win("1.lsm"),
                                 c.dir.Win("1.wts"), nullptr));
    EXPECT_EQ(std::get<1>(log.sink.posts.at(0)), 58);
}

TEST(LevelHierarchy, TurnsCarriedUpToTheHandles) {
    testsupport::TempDir dir("remapturns");
    // Edges 0 and 1 in handle 3 (1 walked against its lower end), 2 in handle 4.
    WriteInterLevelMap(dir.Win("1.ilm"), {{0, 3, 0, 50, 1}, {1, 3, 50, 100, 0}, {2, 4, 0, 100, 1}});
    // Builds a turn from pairs of edge number and direction. A segment without an edge is -1 with
    // direction 255.
    auto turn = [](std::vector<std::pair<std::int32_t, std::uint8_t>> segments) {
        CMyUnkPtr<CTurnPath> t(new CTurnPath);
        EXPECT_TRUE(t->SetSegmentCount(segments.size()));
        for (std::size_t i = 0; i < segments.size(); ++i) {
            t->SetRecord(i, segments[i].first);
            t->SetDirection(i, segments[i].second);
        }
        return t;
    };
    CTurnPathList list;
    ASSERT_TRUE(list.Add(turn({{0, 1}, {1, 1}})));   // both in one handle
    ASSERT_TRUE(list.Add(turn({{7, 0}, {2, 0}})));   // one edge stayed below
    ASSERT_TRUE(list.Add(turn({{7, 0}, {-1, 255}})));  // nothing went up: dropped
    CTurnFileIO io;
    ASSERT_TRUE(io.WriteTurns(dir.Win("1.ftn"), list));
    CRouteBuildContext context;
    ASSERT_TRUE(context.RemapTurnFeatures(dir.Win("1.ftn"), dir.Win("2.ftn"), dir.Win("1.ilm")));
    CMyUnkPtr<CTurnPathList> up;
    ASSERT_TRUE(io.ReadTurns(dir.Win("2.ftn"), up));
    ASSERT_EQ(up->GetCount(), 2u);
    CMyUnkPtr<CTurnPath> t;
    up->GetAt(0, t);
    EXPECT_EQ(t->GetRecord(0), 3);
    EXPECT_EQ(t->GetDirection(0), 1);
    EXPECT_EQ(t->GetRecord(1), 3);
    // Edge 1 was walked with direction 1 but lies against its handle, so the direction turns to 0.
    EXPECT_EQ(t->GetDirection(1), 0);
    up->GetAt(1, t);
    // Edge 7 is not in the map. Its segment keeps its place as -1 and 255, so the turn still has
    // two segments.
    EXPECT_EQ(t->GetRecord(0), -1);
    EXPECT_EQ(t->GetDirection(0), 255);
    EXPECT_EQ(t->GetRecord(1), 4);
    EXPECT_EQ(t->GetDirection(1), 0);

    // Without a turn file the next level's is empty; a mapped segment without
    // a direction fails.
    ASSERT_TRUE(context.RemapTurnFeatures(dir.Win("none.ftn"), dir.Win("3.ftn"), dir.Win("1.ilm")));
    ASSERT_TRUE(io.ReadTurns(dir.Win("3.ftn"), up));
    // `up` held two turns from the first read, so the 0 shows that reading replaces the list.
    EXPECT_EQ(up->GetCount(), 0u);
    CTurnPathList bad;
    // Edge 0 has a handle, so its direction is needed and 255 cannot be carried over.
    ASSERT_TRUE(bad.Add(turn({{0, 255}})));
    ASSERT_TRUE(io.WriteTurns(dir.Win("bad.ftn"), bad));
    EXPECT_FALSE(context.RemapTurnFeatures(dir.Win("bad.ftn"), dir.Win("4.ftn"), dir.Win("1.ilm")));
}

TEST(TopologyGeneralizer, TurnPairsThroughAGivenMap) {
    Candidate c;
    std::vector<SInterLevelMapEntry> map(6);
    // Edges 3 and 5 share handle 7, so pair (3,5) becomes (7,7). Pair (1,2) becomes (2,4) and is
    // sorted to the front.
    const std::uint32_t handles[] = {0, 2, 4, 7, 1, 7};
    for (std::uint32_t k = 0; k < 6; ++k) map[k] = {k, handles[k], 0, 100, 1};
    WriteInterLevelMap(c.files.interLevelMap, map);
    c.dir.Write("_2.tns", Words({kTurnPairFileTag, 2, 0, 3, 5, 1, 2}));
    TopoGen g;
    g.Init(c.files, 2);
    // Called without Run: the step reads the map and the candidate pairs from disk.
    ASSERT_TRUE(g.RemapTurnPairs());
    EXPECT_EQ(c.dir.Read("2.tns"), Words({kTurnPairFileTag, 2, 1, 2, 4, 7, 7}));

    // Only the map is spoiled, by a wrong first word. The pair file is still good, so 179 belongs
    // to the map.
    c.dir.Write("1.ilm", Words({0x12345u, 0, 0, 2000, 24, 24}));
    buildtest::LogScope log;
    EXPECT_FALSE(g.RemapTurnPairs());
    EXPECT_EQ(std::get<1>(log.sink.posts.at(0)), 179);
}
