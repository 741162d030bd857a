/*
 * Checks the step that turns sorted junction files into the edge file s.tpl and orients the weight
 * records to match. Build runs the steps in the order they depend on each other: junction files
 * and weights from the streets, then the sort, then the topology. The tests afterwards read the
 * results either as raw bytes, to pin the file layout, or through CTopologyFile and CWeightsFile.
 * The last test leaves the streets aside and compares single with bulk access to the edge file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/junctions/JunctionStep.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/StreetList.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector, which the size checks of the callers then catch.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Steps 1-3 over the streets in the folder; the junction files are left.
void Build(buildtest::StreetList& streets, testsupport::TempDir& dir, int blocks = 2) {
    // The separator at the end is needed because the junction file names are formed from this text
    // and a number.
    const std::u16string work = dir.Win() + u"\\";
    ASSERT_TRUE(BuildJunctions(&streets, dir.Win("s.wts"), work, blocks, blocks, nullptr));
    std::vector<std::u16string> files;
    // A grid of blocks by blocks cells has one junction file per cell, so the default of 2 gives
    // four files, numbered 0 to 3.
    for (int i = 0; i < blocks * blocks; ++i) files.push_back(JunctionFileName(work, i));
    ASSERT_TRUE(SortJunctionFiles(files, nullptr));
    // Only the first file is named here, and it must have been through the sort: BuildTopology
    // refuses an unsorted one, as ValidationFailures shows.
    ASSERT_TRUE(BuildTopology(dir.Win("s.tpl"), files[0], dir.Win("s.wts"), nullptr, nullptr));
}

// Read failures are recorded without stopping, so the result has one entry per edge in the file
// even when a read fails, and the caller can index it by street number.
std::vector<STopologyEdge> ReadTopology(testsupport::TempDir& dir, std::uint32_t* junctions) {
    CTopologyFile t;
    EXPECT_TRUE(t.OpenRead(dir.Win("s.tpl")));
    *junctions = t.GetJunctionCount();
    std::vector<STopologyEdge> out(t.GetEdgeCount());
    for (std::uint32_t i = 0; i < out.size(); ++i) EXPECT_TRUE(t.ReadEdge(i, out[i]));
    return out;
}

}  // namespace

TEST(Topology, KeysAndNumbers) {
    EXPECT_EQ(ChooseJunctionKey({4, 4, 9}), 4u);
    EXPECT_EQ(ChooseJunctionKey({2, 4}), 2u);  // equally close: the first
    // The position in the list does not matter: 5 stands last but lies midway between 1 and 9.
    EXPECT_EQ(ChooseJunctionKey({9, 1, 5}), 5u);
    // The numbers are ranks by ascending key, one for each entry. Key 3 gets 0, and the two
    // entries with key 7 get 1 and 2 in the order they stand, so equal keys do not share a number.
    EXPECT_EQ(RenumberJunctions({7, 3, 7}), (std::vector<std::uint32_t>{1, 0, 2}));
    EXPECT_EQ(RenumberJunctions({}), std::vector<std::uint32_t>{});
}

TEST(Topology, FileLayoutsAndCounts) {
    buildtest::LogScope log;
    testsupport::TempDir dir("topo");
    buildtest::StreetList streets;
    // A star of five spokes around (0, 0), the lower-left corner, and a loop.
    streets.Add({0, 0}, {100, 0});
    // The spokes are digitised alternately towards and away from the centre, so the checks below
    // must accept junction 0 at either end of an edge.
    streets.Add({100, 100}, {0, 0});
    streets.Add({0, 0}, {0, 100});
    streets.Add({50, 100}, {0, 0});
    streets.Add({0, 0}, {100, 50});
    streets.Add({100, 0}, {100, 50});
    Build(streets, dir);
    EXPECT_TRUE(log.sink.posts.empty());
    const std::vector<unsigned char> tpl = Bytes(dir.File("s.tpl"));
    // A 12-byte header and 8 bytes per edge make 60 bytes for six streets. The six streets also
    // touch six different positions, so the edge count and the junction count are both 6.
    ASSERT_EQ(tpl.size(), 12u + 8 * 6);
    EXPECT_EQ(decore::LoadUInt32(tpl.data()), 0x291297u);
    EXPECT_EQ(decore::LoadUInt32(tpl.data() + 4), 6u);
    EXPECT_EQ(decore::LoadUInt32(tpl.data() + 8), 6u);
    std::uint32_t j = 0;
    const auto edges = ReadTopology(dir, &j);
    // The centre is junction 0 and has five ends: the value file counts it.
    for (std::uint32_t e = 0; e < 5; ++e)
        EXPECT_TRUE(edges[e].from == 0 || edges[e].to == 0) << e;
    // No call in Build names s.val; it appears in the folder under the base name of the other
    // files. The centre is the only position where more than two street ends meet.
    const std::vector<unsigned char> val = Bytes(dir.File("s.val"));
    ASSERT_EQ(val.size(), 20u);
    EXPECT_EQ(std::string(val.begin(), val.begin() + 4), "VALN");
    EXPECT_EQ(decore::LoadUInt32(val.data() + 4), 1u);
    EXPECT_EQ(decore::LoadUInt32(val.data() + 8), 20u);
    EXPECT_EQ(decore::LoadUInt32(val.data() + 12), 0u);
    EXPECT_EQ(decore::LoadUInt32(val.data() + 16), 0u);
}

TEST(Topology, WeightRecordsRunFromTheLowerJunction) {
    buildtest::LogScope log;
    testsupport::TempDir dir("topoorient");
    buildtest::StreetList streets;
    // One-way codes 1 and 2 on streets digitised both ways, and a loop.
    streets.Add({0, 0}, {100, 0}, 1);
    streets.Add({100, 0}, {0, 0}, 1);
    streets.Add({0, 0}, {100, 100}, 2);
    streets.Add({100, 100}, {0, 0}, 2);
    streets.Add({100, 100}, {100, 0}, 3);
    streets.Add({0, 0}, {50, 50}, 0);
    // Moving the end back to the start makes this a loop at (0, 0). The point (50, 50) then is no
    // junction, which is why only 3 are expected below.
    streets.edges.back().last = {0, 0};  // a loop through (50, 50)
    std::vector<SWeightRecord> before(streets.edges.size());
    {
        // BuildTopology rewrites the weight records, so the state before it is taken from a
        // separate run of the first step in its own folder. That run works on a copy of the list,
        // which leaves streets untouched for Build.
        buildtest::StreetList copy = streets;
        testsupport::TempDir first("topoorient1");
        ASSERT_TRUE(BuildJunctions(&copy, first.Win("s.wts"), first.Win() + u"\\", 2, 2, nullptr));
        CWeightsFile w;
        ASSERT_TRUE(w.OpenRead(first.Win("s.wts")));
        for (std::uint32_t i = 0; i < before.size(); ++i) ASSERT_TRUE(w.ReadRecord(i, before[i]));
    }
    Build(streets, dir);
    std::uint32_t j = 0;
    const auto edges = ReadTopology(dir, &j);
    EXPECT_EQ(j, 3u);
    CWeightsFile w;
    ASSERT_TRUE(w.OpenRead(dir.Win("s.wts")));
    // Maps a position to the first junction number seen there.
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> junctionAt;
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
        SCOPED_TRACE(i);
        SWeightRecord r;
        ASSERT_TRUE(w.ReadRecord(i, r));
        const SWeightRecord& b = before[i];
        // The loop, with equal ends, falls into the other branch: it counts as turned around, and
        // its code 0 stays as it is.
        if (edges[i].from < edges[i].to) {
            // Kept in digitised order, bit 2 set.
            EXPECT_EQ(r.flags, b.flags | 4);
            EXPECT_EQ(r.x1, b.x1);
            EXPECT_EQ(r.sector1, b.sector1);
        } else {
            // Turned around: codes 1 and 2 exchanged, bit 2 clear.
            const int code = b.flags == 1 ? 2 : b.flags == 2 ? 1 : b.flags;
            EXPECT_EQ(r.flags, code);
            EXPECT_EQ(r.x1, b.x2);
            EXPECT_EQ(r.y1, b.y2);
            EXPECT_EQ(r.x2, b.x1);
            EXPECT_EQ(r.sector1, b.sector2);
            EXPECT_EQ(r.sector2, b.sector1);
            EXPECT_EQ(r.azimuth1, b.azimuth2);
            EXPECT_EQ(r.azimuth2, b.azimuth1);
        }
        // One junction number per position, whichever way the edge runs.
        const std::uint32_t lo = std::min(edges[i].from, edges[i].to), hi = std::max(edges[i].from, edges[i].to);
        // After orientation the first point of a record belongs to the lower junction number and
        // the second to the higher. emplace leaves an existing entry alone, so a later edge at the
        // same position is compared with the number found first.
        for (auto [x, y, n] : {std::tuple{r.x1, r.y1, lo}, std::tuple{r.x2, r.y2, hi}}) {
            auto [it, fresh] = junctionAt.emplace(std::pair{x, y}, n);
            EXPECT_EQ(it->second, n);
            (void)fresh;
        }
    }
    // Streets 0 and 1 join the same two junctions, digitised opposite ways:
    // one kept (bit 2), one turned, and both passable from the same end.
    SWeightRecord r0, r1;
    ASSERT_TRUE(w.ReadRecord(0, r0));
    ASSERT_TRUE(w.ReadRecord(1, r1));
    // Both streets carry code 1. The one kept ends up with 1 | 4 = 5, the one turned with 2, so
    // they differ in bit 2 and in the code. Which street is kept depends on the junction numbers,
    // so only the difference is checked.
    EXPECT_NE(r0.flags & 4, r1.flags & 4);
    EXPECT_NE(r0.flags & 3, r1.flags & 3);
    EXPECT_EQ(edges[5].from, edges[5].to);  // the loop
}

TEST(Topology, ValidationFailures) {
    testsupport::TempDir dir("topofail");
    buildtest::StreetList streets;
    streets.Add({0, 0}, {100, 0});
    streets.Add({100, 0}, {100, 100});
    const std::u16string work = dir.Win() + u"\\";
    {
        // Each case has a log scope of its own, so its posts are counted from an empty list.
        buildtest::LogScope log;
        ASSERT_TRUE(BuildJunctions(&streets, dir.Win("s.wts"), work, 2, 2, nullptr));
        // Not sorted yet.
        EXPECT_FALSE(BuildTopology(dir.Win("s.tpl"), JunctionFileName(work, 0), dir.Win("s.wts"), nullptr, nullptr));
        ASSERT_EQ(log.sink.posts.size(), 2u);
        // The specific cause is posted first and the failure of the whole step after it.
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 140);
        EXPECT_EQ(std::get<1>(log.sink.posts[1]), 215);
    }
    {
        buildtest::LogScope log;
        EXPECT_FALSE(BuildTopology(dir.Win("s.tpl"), dir.Win("none.jnc"), dir.Win("s.wts"), nullptr, nullptr));
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 33);
    }
}

// Edges written in one call are the bytes of edges written one by one, and
// read back in one call; a range past the last edge is refused.
TEST(Topology, EdgesInOneCall) {
    testsupport::TempDir dir("topoedges");
    constexpr std::uint32_t n = 70000;  // more than one piece of a bulk call
    std::vector<STopologyEdge> edges(n);
    // Each edge has its own values, so one stored at the wrong index shows up. The second number
    // counts down from the largest value, which covers words with the top bit set.
    for (std::uint32_t i = 0; i < n; ++i) edges[i] = {i * 7919u, 0xFFFFFFFFu - i};
    {
        // The inner scope ends both writers before their files are read back and compared.
        CTopologyFile one, bulk;
        ASSERT_TRUE(one.Create(dir.Win("one.tpl"), n));
        for (std::uint32_t i = 0; i < n; ++i) ASSERT_TRUE(one.WriteEdge(i, edges[i]));
        ASSERT_TRUE(bulk.Create(dir.Win("bulk.tpl"), n));
        ASSERT_TRUE(bulk.WriteEdges(0, 3, edges.data()));
        // Starting at edge 3 keeps the large write from lining up with the start of the data. The
        // refused call after it would need edges n - 1 and n; the comparison below also shows that
        // it changed nothing.
        ASSERT_TRUE(bulk.WriteEdges(3, n - 3, &edges[3]));
        EXPECT_FALSE(bulk.WriteEdges(n - 1, 2, edges.data()));
    }
    EXPECT_EQ(Bytes(dir.File("bulk.tpl")), Bytes(dir.File("one.tpl")));
    CTopologyFile f;
    ASSERT_TRUE(f.OpenRead(dir.Win("bulk.tpl")));
    STopologyEdge e;
    ASSERT_TRUE(f.ReadEdge(5, e));  // loads the window
    std::vector<STopologyEdge> back(n);
    ASSERT_TRUE(f.ReadEdges(0, n, back.data()));
    EXPECT_EQ(back, edges);
    // Starting at 1, n edges would end one past the last, so the whole call is refused instead of
    // being cut short.
    EXPECT_FALSE(f.ReadEdges(1, n, back.data()));
}
