// The turn enumerator: its table of turn kinds, the clock sectors of
// bearings, and every junction of a real level walked through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <tuple>

#include "engine/core/values/FieldValue.h"
#include "engine/network/weights/attributes/LevelAttributeSets.h"
#include "engine/network/weights/attributes/TurnEnumerator.h"
#include "engine/network/weights/attributes/WeightedAttributes.h"
#include "engine/network/weights/levels/LevelData.h"
#include "tests/engine/network/weights/CrossLevel.h"
#include "tests/engine/network/weights/ElementValues.h"
#include "tests/engine/network/weights/RealLevel.h"

using weightstest::kNull;
using weightstest::ValueList;

namespace {

CMyUnkPtr<CValueAccessorI> List(std::vector<float> v) { return CMyUnkPtr<CValueAccessorI>(new ValueList(std::move(v))); }

// The cross level (junction 0 with four open edges) behind a block loader,
// and an enumerator set up without an edge set.
struct CrossWalk {
    explicit CrossWalk(const char* name) : dir(name) {
        weightstest::WriteCrossLevel(dir, 0x5u);
        CMyUnkPtr<weightstest::CrossSource> source(new weightstest::CrossSource);
        level->Open(dir.Win("s.tpc"), u"", {}, CMyUnkPtr<CLevelSourceI>(source.Object()), true);
        cache->Setup(100, 1);
        loader->Attach(level.Get(), cache, 0);
        ready = t->Setup(nullptr, false, CMyUnkPtr<CCountedFlags>(new CCountedFlags(false, false, false, false)),
                         CMyUnkPtr<CTurnWeights>(new CTurnWeights), {}, {}, {});
    }
    testsupport::TempDir dir;
    CVirtualRef<CLevelData> level{new CLevelData};
    CMyUnkPtr<CLevelBlockCache> cache{new CLevelBlockCache};
    CVirtualRef<CLevelBlockLoader> loader{new CLevelBlockLoader};
    CMyUnkPtr<CTurnEnumerator> t{new CTurnEnumerator};
    bool ready = false;
};

}  // namespace

// The table is circulant: U-turn at 0, right at +1..+4, straight on at
// +5..+7, left at +8..+11 (sectors counter-clockwise); sector 0 is unknown.
TEST(TurnEnumerator, TurnKindTable) {
    EXPECT_EQ(TurnKindOf(3, 12), 1);  // arriving from the north, leaving east: left
    EXPECT_EQ(TurnKindOf(3, 6), 2);
    EXPECT_EQ(TurnKindOf(3, 9), 0);
    EXPECT_EQ(TurnKindOf(7, 7), 3);
    for (std::uint32_t r = 0; r <= 12; ++r)
        for (std::uint32_t c = 0; c <= 12; ++c) {
            int want = 4;
            if (r && c) {
                const std::uint32_t k = (c + 12 - r) % 12;
                want = k == 0 ? 3 : k <= 4 ? 2 : k <= 7 ? 0 : 1;
            }
            EXPECT_EQ(TurnKindOf(r, c), want) << r << " " << c;
        }
}

// Bearings to clock sectors (north 3, east 12, south 9, west 6, -45 read as
// 315: 5, null 0); the end is chosen by the direction bits, the search
// direction and the flag; an angle of 480 or more is no sector.
TEST(TurnEnumerator, SectorsOfBearings) {
    CTurnEnumerator t;
    CMyUnkPtr<CCountedFlags> options(new CCountedFlags(false, false, true, false));
    const std::vector<float> second = {0, 90, 180, 270, -45, kNull, 480};
    ASSERT_TRUE(t.Setup(nullptr, false, options, CMyUnkPtr<CTurnWeights>(new CTurnWeights),
                        List({4, 4, 4, 4, 4, 4, 4, 0, kNull}), List({180, 270, 0, 90, 135, 1, 1, 90, 0}),
                        List(second)));
    const std::uint16_t want[] = {3, 12, 9, 6, 5, 0};
    for (std::uint32_t e = 0; e < 6; ++e) {
        std::uint16_t s = 99;
        ASSERT_TRUE(t.GetSector(2 * e, true, true, &s));
        EXPECT_EQ(s, want[e]) << e;
    }
    std::uint16_t s = 0;
    ASSERT_TRUE(t.GetSector(12, true, true, &s));
    EXPECT_GE(s, 13);
    // The other directed edge, a backward search or the flag pick the first.
    for (auto [d, f, g] : {std::tuple{1u, true, true}, std::tuple{0u, false, true}, std::tuple{0u, true, false}}) {
        ASSERT_TRUE(t.GetSector(d, f, g, &s));
        EXPECT_EQ(s, 9);  // first azimuth 180
    }
    ASSERT_TRUE(t.GetSector(14, true, true, &s));  // bit 2 clear: the first
    EXPECT_EQ(s, 12);
    EXPECT_FALSE(t.GetSector(16, true, true, &s));  // null direction
    EXPECT_FALSE(t.GetSector(40, true, true, &s));  // past the values
}

// Every junction of kirchberg: each offered edge joins the junction and the
// other end of its record, each edge is offered once from each end; a turn
// back onto the arriving edge costs the U-turn weight, any other 0, a
// listed pair -1; an edge set that selects nothing offers nothing.
TEST(TurnEnumerator, RealLevelJunctions) {
    testsupport::TempDir dir("turnenum");
    weightstest::SRealLevelOptions o;
    o.blockSize = 64;
    const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, "kirchberg/streets", o);
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(real.tpc, u"", true);
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(100, 1);
    CVirtualRef<CLevelBlockLoader> loader(new CLevelBlockLoader);
    loader->Attach(level.Get(), cache, 0);

    std::vector<float> lengths(real.edges.size());
    for (std::size_t e = 0; e < lengths.size(); ++e) lengths[e] = static_cast<float>(e) + 0.5f;
    CMyUnkPtr<CValueAccessorI> cost = List(lengths);
    CMyUnkPtr<CTurnEnumerator> t(new CTurnEnumerator);
    ASSERT_TRUE(t->Setup(nullptr, false, CMyUnkPtr<CCountedFlags>(new CCountedFlags(false, false, false, false)),
                         CMyUnkPtr<CTurnWeights>(new CTurnWeights), {}, {}, {}));
    std::map<std::uint32_t, int> offered;
    std::uint32_t junctions = 0, forbidden = 0;
    for (std::uint32_t b = 0;; ++b) {
        CVirtualRef<CTopologyBlock> block = loader->LoadAs<CTopologyBlock>(ELevelBlock::Topology, b);
        if (!block) break;
        for (std::uint32_t j = block->GetFirstJunction(); j < block->GetFirstJunction() + block->GetJunctionCount();
             ++j) {
            ++junctions;
            ASSERT_TRUE(t->Begin({j, 1, 0}, block.Get()));
            bool end = false;
            ASSERT_TRUE(t->Start(&end));
            std::vector<std::uint32_t> here;
            while (t->Next(&end)) {
                std::uint32_t d = 0, other = 0;
                ASSERT_TRUE(t->GetEdge(&d));
                ASSERT_TRUE(t->GetOtherJunction(&other));
                ASSERT_LT(d / 2, real.edges.size());
                const netbuild::STopologyEdge& r = real.edges[d / 2];
                EXPECT_EQ(std::minmax(j, other), std::minmax(r.from, r.to)) << "edge " << d / 2;
                float v = 0;
                EXPECT_FALSE(t->GetEdgeValue(&v));  // no arriving edge
                ++offered[d / 2];
                here.push_back(d);
            }
            ASSERT_TRUE(end) << j;
            if (here.empty()) continue;
            // Arriving on each offered edge in turn.
            for (std::uint32_t arriving : here) {
                ASSERT_TRUE(t->BeginFrom({j, 1, 0}, arriving, block.Get(), cost, false));
                ASSERT_TRUE(t->Start(&end));
                while (t->Next(&end)) {
                    std::uint32_t d = 0, same = 0;
                    float c = 0, v = 0;
                    ASSERT_TRUE(t->GetEdge(&d));
                    ASSERT_TRUE(t->IsSameEdge(&same));
                    EXPECT_EQ(same, d / 2 == arriving / 2 ? 1u : 0u);
                    ASSERT_TRUE(t->GetEdgeValue(&v));
                    EXPECT_EQ(v, lengths[d / 2]);
                    ASSERT_TRUE(t->GetCost(&c));
                    if (c == -1.0f) ++forbidden;
                    else EXPECT_EQ(c, same ? 15.0f : 0.0f);
                }
            }
        }
        t->ReleaseBlock();
    }
    EXPECT_GE(junctions, real.junctions);  // the last block has free slots
    ASSERT_EQ(offered.size(), real.edges.size());
    for (auto [e, n] : offered) EXPECT_EQ(n, 2) << "edge " << e;
    std::cout << "kirchberg: " << junctions << " junctions, " << offered.size() << " edges, " << forbidden
              << " forbidden turns\n";

    // An edge set that selects nothing: the walk ends without an edge.
    CVirtualRef<weightstest::ListProvider> none(new weightstest::ListProvider);
    none->select = false;
    ASSERT_TRUE(t->Setup(none.Get(), false, {}, {}, {}, {}, {}));
    CVirtualRef<CTopologyBlock> block = loader->LoadAs<CTopologyBlock>(ELevelBlock::Topology, 0);
    ASSERT_TRUE(t->Begin({block->GetFirstJunction(), 1, 0}, block.Get()));
    bool end = false;
    ASSERT_TRUE(t->Start(&end));
    EXPECT_FALSE(t->Next(&end));
    EXPECT_TRUE(end);
    std::uint32_t d = 0;
    EXPECT_FALSE(t->GetEdge(&d));
    t->Clear();
}


// A cross at junction 0 with arms north, east, south and west (edges 0-3,
// each stored from the centre outward). Arriving from the north arm:
// leaving east is a left turn (10.0), west a right turn (5.0), south
// straight on (0) and back north a U-turn (15.0). The bearings are the
// derived azimuths of the edges' shapes, the digitising direction the
// stored "Direction" bit 2; each arm is digitised both towards and away
// from the centre. The left turn is a prohibited pair: -1, or its weight
// when all turns are enabled. A backward search reads the table the other
// way round and gives the same kinds; plain turns cost nothing.
TEST(TurnEnumerator, CrossThroughDerivedAzimuths) {
    for (const std::uint32_t pattern : {0x5u, 0xAu, 0x0u, 0xFu}) {
        SCOPED_TRACE(pattern);
        testsupport::TempDir dir("turncross");
        weightstest::WriteCrossLevel(dir, pattern);
        auto along = [&](std::uint32_t e) { return ((pattern >> e) & 1) != 0; };  // digitised outward
        CMyUnkPtr<weightstest::CrossSource> source(new weightstest::CrossSource);
        CVirtualRef<CLevelData> level(new CLevelData);
        level->Open(dir.Win("s.tpc"), u"", {}, CMyUnkPtr<CLevelSourceI>(source.Object()), true);
        weightstest::SetCrossShapes(*source.Object(), *level.Get(), pattern);
        CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
        cache->Setup(100, 1);
        CVirtualRef<CLevelBlockLoader> loader(new CLevelBlockLoader);
        loader->Attach(level.Get(), cache, 0);
        CVirtualRef<CAttributeSet> edges = BuildEdgeAttributeSet(*level.Get(), nullptr, {}, loader.Get());
        CVirtualRef<CWeightedAttributeSet> derived(new CWeightedAttributeSet);
        derived->Init(level.Get(), {}, loader.Get());
        std::uint32_t n = 0, from = 0, to = 0;
        ASSERT_TRUE(edges->FindAttribute(u"Direction", &n));
        ASSERT_TRUE(derived->FindAttribute(u"FromAzimuth", &from));
        ASSERT_TRUE(derived->FindAttribute(u"ToAzimuth", &to));
        CMyUnkPtr<CValueAccessorI> direction, first, second;
        ASSERT_TRUE(edges->CreateAccessor(n, direction));
        ASSERT_TRUE(derived->CreateAccessor(from, first));
        ASSERT_TRUE(derived->CreateAccessor(to, second));
        CVirtualRef<CTopologyBlock> block = loader->LoadAs<CTopologyBlock>(ELevelBlock::Topology, 0);
        ASSERT_TRUE(block);

        CMyUnkPtr<CTurnEnumerator> t(new CTurnEnumerator);
        CMyUnkPtr<CValueAccessorI> cost = List({1, 2, 3, 4});
        auto costs = [&](std::uint32_t forward, std::uint32_t arriving) {
            std::map<std::uint32_t, float> out;  // by edge
            EXPECT_TRUE(t->BeginFrom({0, forward, 1}, arriving, block.Get(), cost, false));
            bool end = false;
            EXPECT_TRUE(t->Start(&end));
            while (t->Next(&end)) {
                std::uint32_t d = 0, travel = 0;
                float c = 0;
                EXPECT_TRUE(t->GetEdge(&d));
                EXPECT_TRUE(t->GetCost(&c));
                EXPECT_TRUE(t->GetTravelDirection(&travel));
                // Leaving (forward) or entering (backward) the centre runs outward or inward.
                EXPECT_EQ(travel, (forward == 1) == along(d / 2) ? 1u : 0u) << d;
                out[d / 2] = c;
            }
            EXPECT_TRUE(end);
            return out;
        };
        for (const bool allTurns : {false, true}) {
            SCOPED_TRACE(allTurns);
            ASSERT_TRUE(t->Setup(edges.Get(), false,
                                 CMyUnkPtr<CCountedFlags>(new CCountedFlags(false, allTurns, true, false)),
                                 CMyUnkPtr<CTurnWeights>(new CTurnWeights), direction, first, second));
            const float left = allTurns ? 10.0f : -1.0f;  // the prohibited one
            // Forward: arriving on the north arm towards the centre (directed 1).
            const std::map<std::uint32_t, float> want = {{0, 15.0f}, {1, left}, {2, 0.0f}, {3, 5.0f}};
            EXPECT_EQ(costs(1, 1), want);
            // Backward: the search came over the edge leaving the centre to
            // the east; entering from the north before it is the same turn.
            const std::map<std::uint32_t, float> back = {{0, left}, {1, 15.0f}, {2, 5.0f}, {3, 0.0f}};
            EXPECT_EQ(costs(0, 2), back);
        }
        // Plain turns: no angles, no U-turn weight.
        ASSERT_TRUE(t->BeginFrom({0, 1, 1}, 1, block.Get(), cost, true));
        bool end = false;
        ASSERT_TRUE(t->Start(&end));
        while (t->Next(&end)) {
            float c = -2;
            ASSERT_TRUE(t->GetCost(&c));
            EXPECT_EQ(c, 0.0f);
        }
        t->Clear();
    }
}

// What the getters answer over a walk's life at the cross's centre: only
// an entry given by Next has an edge; the value needs an arriving walk with
// a cost accessor, the turn cost an arriving walk that holds its block;
// each step below changes some of them. Arriving on the south arm (no turn
// pair there), only the U-turn weighs, and not with plain turns.
TEST(TurnEnumerator, GettersFollowTheWalk) {
    CrossWalk cross("turnlife");
    CVirtualRef<CTopologyBlock> block = cross.loader->LoadAs<CTopologyBlock>(ELevelBlock::Topology, 0);
    ASSERT_TRUE(block);
    CMyUnkPtr<CTurnEnumerator>& t = cross.t;
    ASSERT_TRUE(cross.ready);
    const CMyUnkPtr<CValueAccessorI> cost = List({1, 2, 3, 4});
    bool end = false;
    auto walk = [&](bool arriving, bool withCost, bool plain) {
        if (arriving) EXPECT_TRUE(t->BeginFrom({0, 1, 1}, 5, block.Get(), withCost ? cost : CMyUnkPtr<CValueAccessorI>(), plain));
        else EXPECT_TRUE(t->Begin({0, 1, 1}, block.Get()));
        EXPECT_TRUE(t->Start(&end));
    };
    auto next = [&](bool want) { EXPECT_EQ(t->Next(&end), want); };
    struct Row {
        const char* step;
        std::function<void()> act;
        bool edge, value, turn;
    };
    const Row rows[] = {
        {"begin from", [&] { EXPECT_TRUE(t->BeginFrom({0, 1, 1}, 5, block.Get(), cost, false)); }, false, false, false},
        {"start", [&] { EXPECT_TRUE(t->Start(&end)); }, false, false, false},
        {"next", [&] { next(true); }, true, true, true},
        {"release the block", [&] { t->ReleaseBlock(); }, true, true, false},
        {"next without a block", [&] { next(false); EXPECT_FALSE(end); }, false, false, false},
        {"walk again", [&] { walk(true, true, false); next(true); }, true, true, true},
        {"to the end", [&] { while (t->Next(&end)) {} EXPECT_TRUE(end); }, false, false, false},
        {"not arriving", [&] { walk(false, false, false); next(true); }, true, false, false},
        {"start again", [&] { EXPECT_TRUE(t->Start(&end)); }, false, false, false},
        {"no cost accessor", [&] { walk(true, false, false); next(true); }, true, false, true},
        {"with a cost accessor", [&] { walk(true, true, false); next(true); }, true, true, true},
        {"plain turns", [&] { walk(true, true, true); next(true); }, true, true, true},
        {"release the plain walk's block", [&] { t->ReleaseBlock(); }, true, true, false},
        {"a walk on no block",
         [&] {
             EXPECT_TRUE(t->BeginFrom({0, 1, 1}, 5, nullptr, cost, false));
             next(false);
             EXPECT_FALSE(end);
             EXPECT_FALSE(t->Start(&end));
             next(false);
         },
         false, false, false},
        {"clear", [&] { t->Clear(); }, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        row.act();
        std::uint32_t d = 0, other = 0, same = 0;
        float v = 0, c = 0;
        EXPECT_EQ(t->GetEdge(&d), row.edge);
        EXPECT_EQ(t->GetOtherJunction(&other), row.edge);
        EXPECT_EQ(t->IsSameEdge(&same), row.edge);
        EXPECT_EQ(t->GetEdgeValue(&v), row.value);
        EXPECT_EQ(t->GetCost(&c), row.turn);
        if (row.value) {
            EXPECT_EQ(v, static_cast<float>(d / 2 + 1));
        }
    }

    ASSERT_TRUE(t->Setup(nullptr, false, CMyUnkPtr<CCountedFlags>(new CCountedFlags(false, false, false, false)),
                         CMyUnkPtr<CTurnWeights>(new CTurnWeights), {}, {}, {}));
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        walk(true, true, plain);
        std::uint32_t edges = 0;
        while (t->Next(&end)) {
            std::uint32_t d = 0, same = 0;
            float c = -2;
            ASSERT_TRUE(t->GetEdge(&d) && t->IsSameEdge(&same) && t->GetCost(&c));
            EXPECT_EQ(same, d / 2 == 2 ? 1u : 0u) << d;
            EXPECT_EQ(c, same && !plain ? 15.0f : 0.0f) << d;
            ++edges;
        }
        EXPECT_TRUE(end);
        EXPECT_EQ(edges, 4u);
    }
    t->Clear();
}

// A walk over a block that leaves its cache mid-walk ends without reaching
// the group's end; a walk begun anew on the reloaded block gives every step.
TEST(TurnEnumerator, WalkEndsWhenItsBlockLeaves) {
    CrossWalk cross("turnleave");
    CVirtualRef<CLevelBlockLoader>& loader = cross.loader;
    CMyUnkPtr<CTurnEnumerator>& t = cross.t;
    ASSERT_TRUE(cross.ready);
    bool end = true;
    {
        CVirtualRef<CTopologyBlock> block = loader->LoadAs<CTopologyBlock>(ELevelBlock::Topology, 0);
        ASSERT_TRUE(block);
        ASSERT_TRUE(t->Begin({0, 1, 1}, block.Get()));
        ASSERT_TRUE(t->Start(&end));
        ASSERT_TRUE(t->Next(&end));
        block->Leave();
        EXPECT_FALSE(t->Next(&end));
        EXPECT_FALSE(end);
        std::uint32_t d = 0;
        EXPECT_FALSE(t->GetEdge(&d));
        t->ReleaseBlock();
    }
    loader->DropLevelBlocks();
    CVirtualRef<CTopologyBlock> block = loader->LoadAs<CTopologyBlock>(ELevelBlock::Topology, 0);
    ASSERT_TRUE(block);
    ASSERT_TRUE(t->Begin({0, 1, 1}, block.Get()));
    ASSERT_TRUE(t->Start(&end));
    std::uint32_t steps = 0;
    while (t->Next(&end)) ++steps;
    EXPECT_TRUE(end);
    EXPECT_EQ(steps, 4u);
    t->Clear();
}
