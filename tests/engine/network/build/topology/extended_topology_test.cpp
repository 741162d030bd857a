/*
 * Checks the step that turns an edge file, a weights file and a turn pair file into an adjacency
 * table, a block file and a turn participation file. Write lays a Net down as the input files in a
 * temporary folder, Extend runs the whole step on them, and Check gives the same paths to the
 * block file checker. The helpers are tied together only by the shared names s.*, so a test that
 * wants a damaged input replaces it between Write and Extend. Other tests drive the adjacency,
 * block and participation builders by themselves; the adjacency table must then be built before
 * the block builder runs, which takes it as input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/topology/Adjacency.h"
#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "tests/engine/network/build/BlockFileCheck.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

struct Net {
    // Junctions are numbered from 0 to junctions - 1. The edges do not determine the count: a
    // junction may have no edge at all, as most of the 5000 in Blocks5000 do.
    std::uint32_t junctions = 0;
    std::vector<STopologyEdge> edges;
    // Pairs of indexes into edges, not junction numbers. The two edges need not meet; such a pair
    // is valid input, which the block builder reports and leaves out.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> turns;
    // False leaves s.tns out of the folder altogether, which is a different input from a turn pair
    // file with a count of 0.
    bool withTurns = true;
};

// The ASSERT macros return from this helper only, so after a failure here the calling test still
// runs on, with whatever files were finished.
void Write(testsupport::TempDir& dir, const Net& net) {
    CTopologyFile t;
    ASSERT_TRUE(t.Create(dir.Win("s.tpl"), static_cast<std::uint32_t>(net.edges.size())));
    for (std::uint32_t i = 0; i < net.edges.size(); ++i) ASSERT_TRUE(t.WriteEdge(i, net.edges[i]));
    t.SetJunctionCount(net.junctions);
    t.Close();
    CWeightsFile w;
    ASSERT_TRUE(w.Create(dir.Win("s.wts"), static_cast<std::uint32_t>(net.edges.size()), 0, 0, 0));
    w.Close();
    if (!net.withTurns) return;
    std::string bytes(12, '\0');
    // Takes an offset and looks up the address on each call, because the string may move when it
    // is resized for the next pair.
    auto put = [&](std::size_t at, std::uint32_t v) { decore::StoreUInt32(reinterpret_cast<BYTE*>(&bytes[at]), v); };
    put(0, kTurnPairFileTag);
    put(4, static_cast<std::uint32_t>(net.turns.size()));
    // The file is a 12-byte header, with the tag at 0, the pair count at 4 and a zero word at 8,
    // followed by 8 bytes per pair. Five pairs make 12 + 5 * 8 = 52 bytes.
    for (const auto& [p, q] : net.turns) {
        bytes.resize(bytes.size() + 8);
        put(bytes.size() - 8, p);
        put(bytes.size() - 4, q);
    }
    dir.Write("s.tns", bytes);
}

bool Extend(testsupport::TempDir& dir, std::uint32_t blockSize) {
    // Write makes no s.ftn, and the step succeeds without one, just as BuildTurnParticipation does
    // when its turn file is absent.
    return BuildExtendedTopology(dir.Win("s.tpl"), dir.Win("s.tns"), dir.Win("s.tps"), dir.Win("s.tpb"),
                                 dir.Win("s.wts"), dir.Win("s.ftn"), dir.Win("s.tpt"), blockSize, u"", nullptr);
}

buildtest::BlockFileCheck Check(testsupport::TempDir& dir) {
    return buildtest::BlockFileCheck(dir.File("s.tpl"), dir.File("s.wts"), dir.File("s.tns"), dir.File("s.tps"),
                                     dir.File("s.tpb"));
}

// Records the slices the builder asks for.
class SliceRecorder final : public CAdjacencyBuilder {
public:
    bool BuildSlice(std::uint32_t first, std::uint32_t end, CBuildProgress* progress) override {
        // Noted before the call is passed on, so the list shows the order of the requests and
        // would include a slice whose build fails.
        slices.push_back({first, end});
        return CAdjacencyBuilder::BuildSlice(first, end, progress);
    }
    std::vector<SJunctionSlice> slices;
};

std::vector<SJunctionSlice> Steps(std::uint32_t step, std::uint32_t junctions) {
    std::vector<SJunctionSlice> out;
    // There are 32 slices whatever the junction count: 31 of equal width and a last one that takes
    // the rest. For 64 junctions and step 2 the last is {62, 64}. For 10 junctions and step 1 it
    // is {31, 10}, whose start lies past its end and which therefore holds nothing.
    for (std::uint32_t i = 0; i < 31; ++i) out.push_back({i * step, (i + 1) * step});
    out.push_back({31 * step, junctions});
    return out;
}

}  // namespace

// J = 10: one junction per slice, slices 10 .. 31 empty; J = 64: two per
// slice, the last 62 and 63; a loop gives two records; J = 0 none.
TEST(AdjacencyTable, SlicesAndRecords) {
    struct Case {
        std::uint32_t junctions, step;
    } cases[] = {{10, 1}, {64, 2}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.junctions);
        buildtest::LogScope log;
        testsupport::TempDir dir("adjacency");
        Net net;
        net.junctions = c.junctions;
        // A chain in which edge j runs from junction j + 1 down to j. The condition adds to j
        // instead of subtracting from the unsigned count, which would wrap round for 0 junctions
        // and never end the loop in time.
        for (std::uint32_t j = 0; j + 1 < c.junctions; ++j) net.edges.push_back({j + 1, j});
        if (c.junctions) net.edges.push_back({c.junctions / 2, c.junctions / 2});  // a loop
        Write(dir, net);
        EXPECT_EQ(AdjacencySlices(c.junctions), Steps(c.step, c.junctions));
        SliceRecorder builder;
        builder.SetFiles(dir.Win("s.tpl"), dir.Win("s.tps"));
        ASSERT_TRUE(builder.Run(nullptr));
        // The builder is asked for the empty slices too, so the full list of 32 is expected even
        // for 0 junctions, where each one is {0, 0}.
        EXPECT_EQ(builder.slices, Steps(c.step, c.junctions));
        EXPECT_TRUE(log.sink.posts.empty());
        EXPECT_FALSE(dir.Exists("s.tps.tmp"));
        CTableFile table;
        ASSERT_TRUE(table.Open(dir.Win("s.tps"), 0));
        // Each edge is entered once from either end. Ten junctions give 9 chain edges and the
        // loop, so 20 records.
        EXPECT_EQ(table.GetCount(), 2 * net.edges.size());
        std::vector<SAdjacencyRecord> records(table.GetCount());
        for (std::uint32_t k = 0; k < records.size(); ++k) {
            BYTE r[12];
            ASSERT_TRUE(table.Get(k, r));
            records[k] = DecodeAdjacencyRecord(r);
        }
        if (c.junctions == 10) {
            // The loop was added last, so its index is 9 for ten junctions. Both its ends lie at
            // junction 5, which makes its two records identical. The front record shows the sort
            // order: junction 0 comes first, with neighbour 1 over edge 0, although that edge is
            // stored as {1, 0}.
            const std::uint32_t loop = static_cast<std::uint32_t>(net.edges.size() - 1);
            const SAdjacencyRecord twice{5, 5, loop};
            EXPECT_EQ(std::count(records.begin(), records.end(), twice), 2);
            EXPECT_EQ(records.front(), (SAdjacencyRecord{0, 1, 0}));
        }
    }
}

TEST(AdjacencyTable, TurnParticipationOfEachSegment) {
    testsupport::TempDir dir("participation");
    CTurnPathList list;
    auto add = [&](std::vector<std::pair<std::int32_t, std::uint8_t>> segments) {
        CMyUnkPtr<CTurnPath> t(new CTurnPath);
        ASSERT_TRUE(t->SetSegmentCount(segments.size()));
        for (std::size_t k = 0; k < segments.size(); ++k) {
            t->SetRecord(k, segments[k].first);
            t->SetDirection(k, segments[k].second);
        }
        ASSERT_TRUE(list.Add(t));
    };
    add({{4, 1}});                            // one segment: first and last
    add({{7, 1}, {8, 0}, {-1, 1}, {9, 0}});  // a middle segment both ways; -1 skipped
    add({{3, 255}, {12, 255}, {3, 1}});
    CTurnFileIO io;
    ASSERT_TRUE(io.WriteTurns(dir.Win("s.ftn"), list));
    ASSERT_TRUE(BuildTurnParticipation(dir.Win("s.ftn"), dir.Win("s.tpt")));
    // The expected file is built by hand from record, direction and a third value, 2 for a first
    // or last segment and 1 for a middle one. The single segment 4 is both first and last and so
    // is added twice. Segment 8, in the middle with direction 0, is entered for 0 and 1, whereas
    // segment 12 with direction 255 is entered once, as 255.
    CTurnParticipationBuilder expected;
    for (auto [r, d, k] : std::vector<std::tuple<std::int32_t, std::uint8_t, std::int32_t>>{
             {4, 1, 2}, {4, 1, 2}, {7, 1, 2}, {9, 0, 2}, {8, 0, 1}, {8, 1, 1}, {3, 255, 2}, {3, 1, 2}, {12, 255, 1}})
        ASSERT_TRUE(expected.Add(r, d, k));
    ASSERT_TRUE(expected.Save(dir.Win("expected.tpt")));
    EXPECT_EQ(dir.Read("s.tpt"), dir.Read("expected.tpt"));
    // No turn file: no turns; a damaged one fails.
    ASSERT_TRUE(BuildTurnParticipation(dir.Win("none.ftn"), dir.Win("empty.tpt")));
    CTurnParticipationMap map;
    ASSERT_TRUE(map.Load(dir.Win("empty.tpt")));
    EXPECT_TRUE(map.Entries().empty());
    dir.Write("bad.ftn", "FTUR");
    EXPECT_FALSE(BuildTurnParticipation(dir.Win("bad.ftn"), dir.Win("bad.tpt")));
}

namespace {

// J = 5000 in blocks of 2048: an edge across blocks 0 and 1, an inner edge,
// a loop, an edge at junction 0; turns at junctions 0, 3 and 3000, and one
// whose edges share no junction.
Net Blocks5000() {
    Net net;
    net.junctions = 5000;
    net.edges = {{10, 3000}, {7, 3}, {5, 5}, {4100, 4999}, {2047, 2048}, {0, 3}, {3000, 2049}, {0, 1}};
    // Traced through the edges: {6, 0} and {0, 6} meet at junction 3000, {5, 1} at junction 3 and
    // {7, 5} at junction 0. Edges 1 and 3, {7, 3} and {4100, 4999}, have no junction in common.
    net.turns = {{6, 0}, {5, 1}, {0, 6}, {1, 3}, {7, 5}};
    return net;
}

}  // namespace

TEST(BlockFile, BlocksOf2048Over5000Junctions) {
    buildtest::LogScope log;
    testsupport::TempDir dir("blocks");
    Write(dir, Blocks5000());
    ASSERT_TRUE(Extend(dir, 2048));
    const buildtest::BlockFileSummary s = Check(dir).Run(2048);
    // Blocks cover junctions 0 to 2047, 2048 to 4095 and 4096 to 4999. The 8 edges give 10 edge
    // records, because the two that cross a block border are stored on both sides.
    EXPECT_EQ(s.blocks, 3u);
    EXPECT_EQ(s.firstBlock, 68u);
    // Block 0: {0,1} {0,3} {3,7} {5,5} {10,3000} {2047,2048}; block 1: the
    // two edges across and {2048,..}, {2049,3000}; block 2: {4100,4999}.
    EXPECT_EQ(s.edgeRecords, (std::vector<std::uint32_t>{6, 3, 1}));
    EXPECT_EQ(s.turns, 4u);  // the unconnected turn is in no block
    const std::string tpb = dir.Read("s.tpb");
    const BYTE* b = reinterpret_cast<const BYTE*>(tpb.data());
    EXPECT_EQ(decore::LoadUInt32(b + 32), 68u);
    // Block 0's turns: {5,1} at junction 3 and {7,5} at junction 0.
    const std::uint32_t turns0 = 68 + 20 + 4 * 2048 + 12 * 6;
    EXPECT_EQ(decore::LoadUInt32(b + 68 + 16), 2u);
    EXPECT_EQ(decore::LoadUInt32(b + turns0), 5u);
    EXPECT_EQ(decore::LoadUInt32(b + turns0 + 8), 7u);
    // Junction 5's loop counts twice: junction 6 starts two after junction 5.
    EXPECT_EQ(decore::LoadUInt32(b + 68 + 20 + 4 * 6) - decore::LoadUInt32(b + 68 + 20 + 4 * 5), 2u);
    CWeightsFile w;
    ASSERT_TRUE(w.OpenRead(dir.Win("s.wts")));
    SWeightRecord r;
    ASSERT_TRUE(w.ReadRecord(0, r));
    // The builder writes a block number back into the weights record. Edge 0 lies across blocks 0
    // and 1 and gets the higher one; edge 3 lies wholly in block 2.
    EXPECT_EQ(r.edgeValue, 1u);
    ASSERT_TRUE(w.ReadRecord(3, r));
    EXPECT_EQ(r.edgeValue, 2u);
    // Code 2024 names the two edges, 2017 counts them among all turns.
    ASSERT_EQ(log.sink.posts.size(), 2u);
    EXPECT_EQ(log.sink.posts[0], (buildtest::RecordingSink::Post{1, 2024,
                                                                 u"Simple turns: Two street segments are not connected. "
                                                                 u"From streets object ID=1, To streets object ID=3"}));
    EXPECT_EQ(std::get<1>(log.sink.posts[1]), 2017);
    EXPECT_NE(std::get<2>(log.sink.posts[1]).find(u"1 of 5"), std::u16string::npos);
    EXPECT_FALSE(dir.Exists("s.tpb.tmp"));
}

TEST(BlockFile, WithoutTurnsAndWithUnavailableEdges) {
    buildtest::LogScope log;
    testsupport::TempDir dir("blockavail");
    Net net;
    net.junctions = 40;
    // Since 7 and 40 have no common factor, every junction is the start of one edge and the end of
    // one other, and no edge is a loop. Blocks of 16 over 40 junctions make three.
    for (std::uint32_t i = 0; i < 40; ++i) net.edges.push_back({i, (i * 7 + 3) % 40});
    net.withTurns = false;
    Write(dir, net);
    CAdjacencyBuilder adjacency;
    adjacency.SetFiles(dir.Win("s.tpl"), dir.Win("s.tps"));
    ASSERT_TRUE(adjacency.Run(nullptr));
    CExtRoutBuilder blocks;
    ASSERT_TRUE(blocks.Configure(dir.Win("s.tps"), dir.Win("s.tpl"), dir.Win("s.tns"), dir.Win("s.tpb"),
                                 dir.Win("s.wts"), 16, u""));
    // Without a predicate edge 12 counts as available. The predicate has to be set before Run, and
    // the checker must be told the same two edges, 0 and 12.
    EXPECT_TRUE(blocks.IsEdgeAvailable(12));
    blocks.SetAvailability([](std::uint32_t e) { return e != 12 && e != 0; });
    ASSERT_TRUE(blocks.Run(nullptr));
    buildtest::BlockFileCheck check = Check(dir);
    check.unavailable = {0, 12};
    const buildtest::BlockFileSummary s = check.Run(16);
    EXPECT_EQ(s.blocks, 3u);
    EXPECT_EQ(s.turns, 0u);
    EXPECT_TRUE(log.sink.posts.empty());
}

// A damaged turn pair file fails the step (17, 14, 219) and leaves the
// older block file as it was, with no temporary file beside it.
TEST(BlockFile, DamagedTurnPairsKeepTheOlderFile) {
    struct Case {
        const char* name;
        std::string tns;
    } cases[] = {
        {"tag", std::string("\x79\x56\x34\x12\0\0\0\0\0\0\0\0", 12)},
        {"count beyond the file", std::string("\x78\x56\x34\x12\x09\0\0\0\0\0\0\0", 12) + std::string(64, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildtest::LogScope log;
        testsupport::TempDir dir("blockbad");
        Write(dir, Blocks5000());
        dir.Write("s.tns", c.tns);
        dir.Write("s.tpb", "older");
        EXPECT_FALSE(Extend(dir, 2048));
        std::vector<int> codes;
        for (const auto& p : log.sink.posts) codes.push_back(std::get<1>(p));
        EXPECT_EQ(codes, (std::vector<int>{17, 14, 219}));
        EXPECT_EQ(dir.Read("s.tpb"), "older");
        EXPECT_FALSE(dir.Exists("s.tpb.tmp"));
    }
}

namespace {

// Raises the cancel signal at the n-th position it is given (never for 0).
class CancelAt final : public CBuildProgress {
public:
    explicit CancelAt(int n) : m_n(n) {}
    void SetText(std::u16string) override {}
    void SetPosition(double) override {
        // The count is raised before the comparison, so the first update is number 1 and n = 0
        // matches none. The signal is a thrown int, which the test expects to come out of the step
        // unchanged.
        if (++positions == m_n) throw 119;
    }
    void Show(int) override {}
    int positions = 0;

private:
    int m_n;
};

}  // namespace

// A cancel at any progress update leaves the older block file (or, after
// the last block, the whole new one) and no temporary.
TEST(BlockFile, CancelLeavesTheOlderFiles) {
    buildtest::LogScope log;
    testsupport::TempDir dir("blockcancel");
    Write(dir, Blocks5000());
    // A first run without a cancel counts the updates and yields the complete block file for
    // comparison. The loop then cancels once at each of these positions, with both outputs reset
    // to known old contents beforehand.
    CancelAt count(0);
    ASSERT_TRUE(BuildExtendedTopology(dir.Win("s.tpl"), dir.Win("s.tns"), dir.Win("s.tps"), dir.Win("s.tpb"),
                                      dir.Win("s.wts"), dir.Win("s.ftn"), dir.Win("s.tpt"), 2048, u"", &count));
    // Guards the loop below, which would pass without testing anything if the step gave no
    // progress updates.
    ASSERT_GT(count.positions, 10);
    const std::string complete = dir.Read("s.tpb");
    for (int n = 1; n <= count.positions; ++n) {
        SCOPED_TRACE(n);
        dir.Write("s.tps", "older tps");
        dir.Write("s.tpb", "older tpb");
        CancelAt cancel(n);
        EXPECT_THROW(BuildExtendedTopology(dir.Win("s.tpl"), dir.Win("s.tns"), dir.Win("s.tps"), dir.Win("s.tpb"),
                                           dir.Win("s.wts"), dir.Win("s.ftn"), dir.Win("s.tpt"), 2048, u"", &cancel),
                     int);
        const std::string tpb = dir.Read("s.tpb");
        EXPECT_TRUE(tpb == "older tpb" || tpb == complete);
        EXPECT_FALSE(dir.Exists("s.tpb.tmp"));
        EXPECT_FALSE(dir.Exists("s.tps.tmp"));
    }
}

// The whole-record sort gives the quicksort's bytes, duplicates and all; a
// sort on some of the words keeps to the quicksort.
TEST(AdjacencyTable, WholeRecordSortMatchesTheQuicksort) {
    // The fixed seed gives the same records on every run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Case {
        std::uint32_t size;
        std::initializer_list<int> words;
    } cases[] = {{12, {0, 1, 2}}, {8, {0, 1}}, {12, {1, 0, 2}}, {12, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CRecordBuffer fast, slow;
        constexpr std::uint32_t n = 5000;
        ASSERT_TRUE(fast.Init(n, c.size, 0));
        ASSERT_TRUE(slow.Init(n, c.size, 0));
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t w[3];
            for (std::uint32_t& v : w) v = random() % 40;  // many equal words and records
            // As signed numbers these would be negative and sort first; compared unsigned they
            // belong at the end.
            if (i % 7 == 0) w[0] = 0xFFFFFFF0u + i % 3;    // compared unsigned
            // Copies the record size, not the whole array, so the 8-byte records leave out the
            // third word.
            std::memcpy(fast.At(i), w, c.size);
            std::memcpy(slow.At(i), w, c.size);
        }
        CWordSort(fast, c.words).Sort();
        CWordSort(slow, c.words).SortAll();
        // Equal bytes alone would also result if both sorts were wrong in the same way, so the
        // order itself is checked too.
        EXPECT_TRUE(CWordSort(fast, c.words).IsSorted());
        for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(fast.At(i), slow.At(i), c.size), 0) << i;
    }
}
