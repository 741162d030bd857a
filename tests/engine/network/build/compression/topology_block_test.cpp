// The compressed topology read back as the router's topology blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "tests/engine/network/build/BlockFileFixture.h"
#include "tests/engine/network/build/CompressedTopologyCheck.h"
#include "tests/engine/network/model/TpcBits.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// A ".tpc" over the edges and turn pairs.
void Compressed(testsupport::TempDir& dir, std::uint32_t junctions, const std::vector<STopologyEdge>& edges,
                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& turns, std::uint32_t blockSize) {
    // The turn pair file is laid out by hand: a 12-byte header with the tag at 0 and the pair
    // count at 4, then 8 bytes a pair. Bytes 8 to 11 stay zero from the string's fill.
    std::string tns(12 + 8 * turns.size(), '\0');
    auto put = [&](std::size_t at, std::uint32_t v) { decore::StoreUInt32(reinterpret_cast<BYTE*>(&tns[at]), v); };
    put(0, kTurnPairFileTag);
    put(4, static_cast<std::uint32_t>(turns.size()));
    for (std::size_t i = 0; i < turns.size(); ++i) {
        // Pair i takes two 4-byte numbers from 12 + 8 * i on; pair 1 has its from edge at 20 and
        // its to edge at 24.
        put(12 + 8 * i, turns[i].first);
        put(16 + 8 * i, turns[i].second);
    }
    // Neither call below is handed the pairs, so the file must be in the folder before them for
    // the pairs to reach the compressed topology.
    dir.Write("s.tns", tns);
    buildtest::BuildFixtureBlocks(dir, junctions, edges, blockSize);
    ASSERT_TRUE(CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
    buildtest::AppendValueTrailer(dir.File("s.tpc"));
}

using Step = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // other, edge, sense

}  // namespace

// Every junction's adjacency in both modes, with and without the filter,
// agrees with the edge list and with GetEdgeEnds; loops come twice; the
// walk over the open entries agrees with the filtered walk.
TEST(TopologyBlock, AdjacencyAndEdgeEndsOfEveryJunction) {
    // Two loops at junction 2: each gives one entry of either sense.
    const std::vector<STopologyEdge> edges = {{0, 1}, {1, 2}, {2, 2}, {3, 5}, {0, 5}, {4, 1}, {5, 3}, {2, 4}, {2, 2}};
    // With 2048 all six junctions share one block. With 2 there are three blocks, and an edge such
    // as {0, 5} has its ends in different ones and must be found from both.
    for (std::uint32_t blockSize : {2048u, 2u}) {
        testsupport::TempDir dir("topoblk");
        Compressed(dir, 6, edges, {}, blockSize);
        CExtRouteFile file;
        file.Open(dir.Win("s.tpc").c_str());
        CBlockCacheTable table;
        table.SetCapacity(2);
        for (std::uint32_t n = 0; n < file.GetBlockCount(); ++n) {
            CVirtualRef<CTopologyBlock> block(new CTopologyBlock(&file, n));
            SAdjacencyIterator it;
            // A block that has not been entered holds no data yet, so the walk is refused; Bind
            // and then Enter load it.
            EXPECT_FALSE(block->BeginAdjacency(n * blockSize, 1, it));
            block->Bind(&table, n);
            block->Enter();
            ASSERT_TRUE(block->IsLoaded());
            EXPECT_EQ(block->GetFirstJunction(), n * blockSize);
            // The last block may be short, so the bound is cut to the six junctions there are.
            for (std::uint32_t j = block->GetFirstJunction(); j < std::min(6u, (n + 1) * blockSize); ++j) {
                for (std::uint32_t mode : {0u, 1u}) {
                    for (bool filter : {false, true}) {
                        std::vector<Step> want, got;
                        for (std::uint32_t e = 0; e < edges.size(); ++e) {
                            const auto [a, b] = std::pair{edges[e].from, edges[e].to};
                            // A loop is met from both its ends at the one junction, so it is
                            // expected in both senses whatever the mode.
                            if (a == b && a == j) {
                                // Sense 1 first, then 0.
                                for (std::uint32_t s : {1u, 0u})
                                    if (!filter || (buildtest::FixtureCode(e) >> s & 1)) want.emplace_back(j, e, s);
                            } else if (a == j || b == j) {
                                const std::uint32_t other = a == j ? b : a;
                                // Sense 0 runs from the lower junction to the higher, 1 the other
                                // way. In mode 0 the step goes from other to j, so it has sense 1
                                // when j is the lower. Edge 5, {4, 1}, seen from junction 1 in
                                // mode 0 has sense 1; in mode 1 it has sense 0.
                                const std::uint32_t s = (mode == 0) == (j < other) ? 1 : 0;
                                // Bit s of the edge's code tells whether sense s is open; the
                                // shift binds tighter than the &.
                                if (!filter || (buildtest::FixtureCode(e) >> s & 1)) want.emplace_back(other, e, s);
                            }
                        }
                        ASSERT_TRUE(block->BeginAdjacency(j, mode, it));
                        SAdjacentEdge step;
                        bool end = false;
                        // The end of the walk comes as a true return with the flag set. A false
                        // return means failure and leaves the flag unset, which the ASSERT after
                        // the loop catches.
                        while (block->NextAdjacent(filter, step, it, &end) && !end) {
                            EXPECT_EQ(step.from, j);
                            got.emplace_back(step.to, step.directed >> 1, step.directed & 1);
                            // No junction is numbered 99, so ends that were left unwritten would
                            // fail the checks below.
                            SAdjacentEdge ends{99, 99, 0};
                            bool passable = false;
                            ASSERT_TRUE(block->GetEdgeEnds(step.directed, ends, &passable));
                            EXPECT_EQ(passable, (buildtest::FixtureCode(step.directed >> 1) >> (step.directed & 1) & 1) != 0);
                            // Both ends of a loop are j, so they cannot tell an arriving step from
                            // a leaving one.
                            if (step.to != j) {
                                // Mode 0 gives the edges arriving at j, mode 1 those leaving it.
                                EXPECT_EQ(mode == 0 ? ends.to : ends.from, j);
                                EXPECT_EQ(mode == 0 ? ends.from : ends.to, step.to);
                            }
                        }
                        ASSERT_TRUE(end);
                        // A loop's two entries come one after the other, the
                        // forward one first: sense 1 arriving, 0 leaving.
                        for (std::size_t i = 0; i + 1 < got.size(); ++i) {
                            if (std::get<0>(got[i]) == j && std::get<1>(got[i]) == std::get<1>(got[i + 1])) {
                                EXPECT_EQ(std::get<2>(got[i]), mode == 0 ? 1u : 0u) << "loop " << std::get<1>(got[i]);
                            }
                        }
                        // The order among different edges is not part of this check, so both lists
                        // are sorted. Duplicates still count, as the lists must have equal length.
                        std::sort(want.begin(), want.end());
                        std::sort(got.begin(), got.end());
                        EXPECT_EQ(got, want) << "junction " << j << " mode " << mode << " filter " << filter
                                             << " blocks of " << blockSize;
                    }
                }
            }
            // An edge the block does not hold: not passable, output untouched.
            SAdjacentEdge ends{7, 8, 9};
            bool passable = true;
            // The call returns true even for an edge the block lacks; only passable tells. It
            // starts as true so that the change to false can be seen.
            EXPECT_TRUE(block->GetEdgeEnds(2 * 500, ends, &passable));
            EXPECT_FALSE(passable);
            EXPECT_EQ(ends.from, 7u);
            // The walk over the open entries gives the filtered walk's steps
            // in its order, whichever junctions and modes come first (mode 1
            // first, the junctions from the last, each twice), and again after
            // the block is loaded anew, walked the other way round.
            const std::uint32_t first = block->GetFirstJunction(), last = std::min(6u, (n + 1) * blockSize);
            // Compares the two kinds of walk for each junction and mode of the block. The flag
            // turns round the order of both: over junctions 0 to 5 the first walk is junction 5 in
            // mode 1 when set, junction 0 in mode 0 otherwise.
            auto openWalks = [&](bool back) {
                // The second pass repeats walks already made, so a result that changed after its
                // first use would show.
                for (int pass = 0; pass < 2; ++pass)
                    for (std::uint32_t m = 0; m < 2; ++m)
                        for (std::uint32_t k = 0; k < last - first; ++k) {
                            const std::uint32_t mode = back ? 1 - m : m, j = back ? last - 1 - k : first + k;
                            std::vector<std::uint32_t> want, got;
                            SAdjacentEdge step;
                            bool end = false;
                            ASSERT_TRUE(block->BeginAdjacency(j, mode, it));
                            while (block->NextAdjacent(true, step, it, &end) && !end)
                                want.insert(want.end(), {step.from, step.to, step.directed});
                            // Any nonzero mode has to act as mode 1, hence the 7.
                            ASSERT_TRUE(block->BeginOpenAdjacency(j, mode == 0 ? 0 : 7, it));
                            while (block->NextOpen(step, it)) got.insert(got.end(), {step.from, step.to, step.directed});
                            // Not sorted, unlike the lists above: the order of the steps must
                            // match too.
                            EXPECT_EQ(got, want) << "junction " << j << " mode " << mode << " blocks of " << blockSize;
                        }
                // The first junction after the block's own is refused.
                EXPECT_FALSE(block->BeginOpenAdjacency(first + block->GetJunctionCount(), 1, it));
            };
            openWalks(true);
            // This walk is begun while the block is loaded and carried on after Leave, where
            // NextOpen must refuse it instead of reading entries that are gone.
            ASSERT_TRUE(block->BeginOpenAdjacency(first, 1, it));
            block->Leave();
            EXPECT_FALSE(block->BeginAdjacency(n * blockSize, 0, it));
            SAdjacentEdge step;
            EXPECT_FALSE(block->NextOpen(step, it));
            EXPECT_FALSE(block->BeginOpenAdjacency(first, 1, it));
            // After Leave the block is bound again before it is entered, as it was the first time.
            block->Bind(&table, n);
            block->Enter();
            openWalks(false);
            block->Leave();
        }
    }
}

// Turn pairs {from edge, to edge} answer -1 from either side in the block
// of their junction, 0 for any other pair.
TEST(TopologyBlock, TurnPairsFromBothSides) {
    testsupport::TempDir dir("topoturn");
    const std::vector<STopologyEdge> edges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}};
    // The pairs are given out of order, and each joins two edges that share a junction. Blocks of
    // two junctions put junctions 0 and 1 in block 0, and 2 and 3 in block 1.
    Compressed(dir, 4, edges, {{1, 4}, {0, 1}, {0, 4}, {2, 3}}, 2);
    CExtRouteFile file;
    file.Open(dir.Win("s.tpc").c_str());
    ASSERT_EQ(file.GetBlockCount(), 2u);
    CBlockCacheTable table;
    table.SetCapacity(2);
    CVirtualRef<CTopologyBlock> b0(new CTopologyBlock(&file, 0)), b1(new CTopologyBlock(&file, 1));
    b0->Bind(&table, 0);
    b1->Bind(&table, 1);
    b0->Enter();
    b1->Enter();
    // {0, 1}, {0, 4} and {1, 4} meet at junction 1 (block 0), {2, 3} at 3.
    EXPECT_EQ(b0->GetTurnPairCount(), 3u);
    EXPECT_EQ(b1->GetTurnPairCount(), 1u);
    // A turn is asked for in two steps: BeginTurns fixes one edge as the key, GetTurnCost takes
    // the other. With kind 1 the key is the from edge, with kind 0 the to edge.
    auto cost = [](CTopologyBlock& b, std::uint32_t kind, std::uint32_t key, std::uint32_t value) {
        STurnCursor c;
        EXPECT_TRUE(b.BeginTurns(key, kind, c));
        // Neither 0 nor -1, so a cost that was not written would show.
        double v = 7;
        EXPECT_TRUE(b.GetTurnCost(value, c, &v));
        return v;
    };
    for (std::uint32_t from = 0; from < 5; ++from)
        for (std::uint32_t to = 0; to < 5; ++to) {
            // The order within a pair matters: from 0 to 1 is listed and costs -1, while from 1 to
            // 0 costs 0.
            const bool in0 = (from == 0 && (to == 1 || to == 4)) || (from == 1 && to == 4);
            const bool in1 = from == 2 && to == 3;
            EXPECT_EQ(cost(*b0.Get(), 1, from, to), in0 ? -1.0 : 0.0) << from << " " << to;
            EXPECT_EQ(cost(*b0.Get(), 0, to, from), in0 ? -1.0 : 0.0) << from << " " << to;
            EXPECT_EQ(cost(*b1.Get(), 1, from, to), in1 ? -1.0 : 0.0) << from << " " << to;
        }
}

// Turn keys past the block's key filter (edges 1 and 65 share a filter
// bit with two pairs) and a block with many pairs answer exactly the pairs.
TEST(TopologyBlock, TurnPairsOfFarApartEdges) {
    std::vector<STopologyEdge> edges;
    // A chain over 71 junctions: edge e runs from junction e to e + 1, so edges e and e + 1 meet
    // at junction e + 1 and can form a turn.
    for (std::uint32_t e = 0; e < 70; ++e) edges.push_back({e, e + 1});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> many;
    // Gives 35 pairs, {0, 1}, {2, 3} and so on to {68, 69}, so each edge is in exactly one pair,
    // on one side only.
    for (std::uint32_t e = 0; e + 1 < 70; e += 2) many.emplace_back(e, e + 1);
    // In the first case edge 65 is in no pair but lies 64 above edge 1, which is in one; it must
    // still answer 0.
    const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> cases = {{{1, 2}, {66, 67}}, many};
    for (const auto& turns : cases) {
        testsupport::TempDir dir("topokeys");
        Compressed(dir, 71, edges, turns, 2048);
        CExtRouteFile file;
        file.Open(dir.Win("s.tpc").c_str());
        ASSERT_EQ(file.GetBlockCount(), 1u);
        CBlockCacheTable table;
        table.SetCapacity(1);
        CVirtualRef<CTopologyBlock> b(new CTopologyBlock(&file, 0));
        b->Bind(&table, 0);
        b->Enter();
        ASSERT_EQ(b->GetTurnPairCount(), turns.size());
        // Runs past the last edge, 69, so that numbers 70 and 71, which name no edge, are also
        // asked for; they too must be accepted and cost 0.
        for (std::uint32_t from = 0; from < 72; ++from)
            for (std::uint32_t to = 0; to < 72; ++to) {
                // The expected answer comes from a plain search of the list, independent of how
                // the block stores its pairs.
                const bool in = std::find(turns.begin(), turns.end(), std::pair{from, to}) != turns.end();
                for (std::uint32_t kind : {1u, 0u}) {
                    STurnCursor c;
                    ASSERT_TRUE(b->BeginTurns(kind == 1 ? from : to, kind, c));
                    double v = 7;
                    ASSERT_TRUE(b->GetTurnCost(kind == 1 ? to : from, c, &v));
                    EXPECT_EQ(v, in ? -1.0 : 0.0) << from << " " << to << " kind " << kind << " of " << turns.size();
                }
            }
    }
}

// Group starts that are negative, past the table or going back give empty
// groups; a group's entries past its end are dropped, the table's other
// entries untouched.
TEST(TopologyBlock, DamagedGroupStartsGiveEmptyGroups) {
    auto item = [](std::int32_t a, std::int32_t b, std::int32_t edge) {
        CExtRouteItem it;
        it.first = a;
        it.second = b;
        it.third = edge;
        it.bit = 1;
        it.value = 'B';
        return it;
    };
    // Junctions 0 .. 5 over 8 entries: groups 0 [0, 2) and 1 [2, 8), the
    // others empty.
    const std::vector<std::int32_t> starts = {0, 2, -1, 5, 3, 40};
    // Each item is entered at both its junctions, in this order, while their groups have room.
    // Junction 0 is named by edges 0, 1, 3 and 6 but has two places, so 0 and 1 stay. Junction 1
    // is named by edges 0, 2, 4, 5 twice, 6 and 7; its six places leave out 7. Edge 8 joins
    // junctions 3 and 4, whose groups are empty.
    const std::vector<CExtRouteItem> items = {item(0, 1, 0), item(0, 2, 1), item(1, 3, 2), item(0, 4, 3), item(1, 5, 4),
                                              item(1, 1, 5), item(1, 0, 6), item(1, 2, 7), item(3, 4, 8)};
    const std::vector<BYTE> bytes = tpcbits::TpcFile({tpcbits::TpcBlock(starts, items, {}, 128, true, 8)}, {});
    testsupport::TempDir dir("topostart");
    dir.Write("d.tpc", std::string(bytes.begin(), bytes.end()));
    CExtRouteFile file;
    file.Open(dir.Win("d.tpc").c_str());
    CBlockCacheTable table;
    table.SetCapacity(1);
    CVirtualRef<CTopologyBlock> block(new CTopologyBlock(&file, 0));
    block->Bind(&table, 0);
    block->Enter();
    ASSERT_TRUE(block->IsLoaded());
    // One list per junction, in the order walked. The loop, edge 5, stands twice in junction 1's
    // list.
    const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> want = {
        {{1, 0}, {2, 1}}, {{0, 0}, {3, 2}, {5, 4}, {1, 5}, {1, 5}, {0, 6}}, {}, {}, {}, {}};
    for (std::uint32_t j = 0; j < 6; ++j) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;  // other junction, edge
        SAdjacencyIterator it;
        // The walk still begins for a junction whose group is empty; it just ends at once with no
        // step.
        ASSERT_TRUE(block->BeginAdjacency(j, 1, it));
        SAdjacentEdge step;
        bool end = false;
        while (block->NextAdjacent(false, step, it, &end) && !end) got.emplace_back(step.to, step.directed >> 1);
        // Compared unsorted, so the kept entries must also come in the items' order.
        EXPECT_EQ(got, want[j]) << "junction " << j;
    }
    // Edges 7 and 8 have no entry left.
    for (std::uint32_t edge : {7u, 8u}) {
        SAdjacentEdge ends{7, 8, 9};
        bool passable = true;
        // An edge whose entries were all dropped answers just like one the block never had: true,
        // not passable, ends unwritten.
        EXPECT_TRUE(block->GetEdgeEnds(2 * edge, ends, &passable));
        EXPECT_FALSE(passable);
        EXPECT_EQ(ends.from, 7u);
    }
    block->Leave();
}
