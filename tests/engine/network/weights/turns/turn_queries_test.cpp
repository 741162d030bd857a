// The turn queries over turn files written by the build's turn table
// writer: start lists and their look-up, the cursors' walk, positions on
// higher levels and the tolerance of their comparisons.
#include <gtest/gtest.h>

#include <vector>

#include "engine/network/build/turntable/TurnTableWriter.h"
#include "engine/network/weights/turns/TurnData.h"
#include "engine/network/weights/turns/TurnQueries.h"
#include "tests/support/TempDir.h"

using namespace netturns;
using netbuild::SLevelSlot;
using netbuild::SLevelTurn;

namespace {

SLevelTurn LevelTurn(std::vector<SLevelSlot> slots, bool reversed, std::uint32_t turn, std::int32_t below = -1) {
    return {std::move(slots), reversed, turn, below};
}

// A turn file written from level turns, opened as a network's turn data.
struct Turns {
    testsupport::TempDir dir{"turnqueries"};
    CMyUnkPtr<CTurnData> data;

    explicit Turns(std::vector<std::vector<SLevelTurn>> levels) {
        const auto count = static_cast<std::uint32_t>(levels.size());
        netbuild::CTurnTableWriter writer(std::move(levels), [](std::int32_t e) { return static_cast<std::uint32_t>(e) / 100; });
        writer.Write(dir.Win("net.tur"));
        CreateCounted<CTurnData>(data);
        EXPECT_TRUE(data->Load(dir.Win("net.tpc"), count));
    }
    CLevelTurnQueries Level(std::uint32_t l) {
        CMyUnkPtr<CLevelTurnData> level;
        EXPECT_TRUE(data->GetLevelTurnData(l, level));
        return CLevelTurnQueries(level);
    }
};

// A two-edge turn over 10 then 20, in travel order and reversed, and a
// three-edge one over 5, 6, 7.
TEST(TurnQueries, StartListsAndTheirCursors) {
    Turns t({{LevelTurn({{10}, {20}}, false, 0), LevelTurn({{20}, {10}}, true, 0),
              LevelTurn({{5}, {6}, {7}}, false, 1), LevelTurn({{7}, {6}, {5}}, true, 1)}});
    CLevelTurnQueries q = t.Level(0);
    bool found = false;
    CMyUnkPtr<CTurnStartList> list;
    ASSERT_TRUE(q.FindTurnStarts(20, 1, &found, list));
    EXPECT_FALSE(found);  // the travel-order turn has flag 0
    ASSERT_TRUE(q.FindTurnStarts(20, 0, &found, list));
    ASSERT_TRUE(found);
    int kind = -1;
    CMyUnkPtr<CTurnSequenceI> cursor;
    ASSERT_TRUE(list->Lookup(11, &kind, cursor));
    EXPECT_EQ(kind, 0);
    ASSERT_TRUE(list->Lookup(10, &kind, cursor));
    ASSERT_EQ(kind, 1);
    int state = -1;
    std::uint32_t item = 99;
    EXPECT_FALSE(cursor->GetItemWhenDone(&item));
    ASSERT_TRUE(cursor->Advance(20, &state));
    EXPECT_EQ(state, kTurnComplete);
    ASSERT_TRUE(cursor->GetItemWhenDone(&item));
    std::int32_t edge = -1;
    ASSERT_TRUE(cursor->GetCurrentEdge(&edge));
    EXPECT_EQ(edge, 10);
    int moved = 0;
    EXPECT_FALSE(cursor->NextItem(&moved));  // level 0

    // 5, 6 then 7 completes the three-edge turn; 5, 6 then 9 does not: it
    // is one ban, not two pair bans.
    ASSERT_TRUE(q.FindTurnStarts(6, 0, &found, list));
    ASSERT_TRUE(found);
    for (const auto& [last, expected] : {std::pair{7, kTurnComplete}, std::pair{9, kTurnNoMatch}}) {
        ASSERT_TRUE(list->Lookup(5, &kind, cursor));
        ASSERT_EQ(kind, 2);
        ASSERT_TRUE(cursor->Advance(6, &state));
        EXPECT_EQ(state, kTurnContinues);
        ASSERT_TRUE(cursor->Advance(last, &state));
        EXPECT_EQ(state, expected) << last;
    }
    // Start walks an item from an edge, backward against its flag.
    ASSERT_TRUE(cursor->Start(7, 0, &state));
    EXPECT_EQ(state, kTurnComplete);
    ASSERT_TRUE(cursor->Start(7, 1, &state));
    EXPECT_EQ(state, kTurnContinues);
    ASSERT_TRUE(cursor->Advance(7, &state));  // the walk stands on the start edge
    EXPECT_EQ(state, kTurnContinues);
    ASSERT_TRUE(cursor->Advance(6, &state));
    EXPECT_EQ(state, kTurnContinues);
    ASSERT_TRUE(cursor->Advance(5, &state));
    EXPECT_EQ(state, kTurnComplete);
    EXPECT_FALSE(cursor->Start(8, 0, &state));
    std::vector<std::int32_t> ends;
    ASSERT_TRUE(cursor->GetEdgeSet(ends));
    EXPECT_EQ(ends, (std::vector<std::int32_t>{5}));

    // Table 2: the reversed turns list their edges.
    TurnSequenceList sequences;
    ASSERT_TRUE(q.GetSequencesOfElement(6, &found, sequences));
    EXPECT_TRUE(found);
    EXPECT_EQ(sequences.size(), 1u);
    ASSERT_TRUE(q.GetSequencesOfElement(99, &found, sequences));
    EXPECT_FALSE(found);
    // Without a next level there is nothing at a position.
    ASSERT_TRUE(q.GetSequencesAtPosition(10, 50, 1, &state, sequences));
    EXPECT_EQ(state, kTurnNoMatch);
    EXPECT_TRUE(sequences.empty());
}

// Level-1 turns on one edge: table 1 records with their positions.
TEST(TurnQueries, PositionsOnTheNextLevel) {
    Turns t({{LevelTurn({{10}, {20}}, false, 0), LevelTurn({{20}, {10}}, true, 0)},
             {LevelTurn({{130, 20, 50}, {130, 50, 50}}, false, 0, 0),
              LevelTurn({{140, 50, 50}, {140, 50, 20}}, true, 0, 1)}});
    CLevelTurnQueries base = t.Level(0);
    // Edge 140 has a record of side 1 whose second position is 50.
    struct Case {
        double position;
        int direction, state;
        std::size_t count;
    };
    for (const Case& c : {Case{49.99, 1, kTurnContinues, 1}, Case{49.99995, 1, kTurnNoMatch, 0},
                          Case{49.99, 0, kTurnNoMatch, 0}}) {
        int state = -1;
        TurnSequenceList sequences;
        ASSERT_TRUE(base.GetSequencesAtPosition(140, c.position, c.direction, &state, sequences));
        EXPECT_EQ(state, c.state) << c.position;
        ASSERT_EQ(sequences.size(), c.count) << c.position;
        if (!c.count) continue;
        // Stepped down to the turn's item on level 0: the reversed turn.
        std::int32_t edge = -1;
        ASSERT_TRUE(sequences[0]->GetCurrentEdge(&edge));
        EXPECT_EQ(edge, 20);
    }
    // Positions outside 0 to 100 are refused.
    bool found = false;
    TurnSequenceList sequences;
    CLevelTurnQueries upper = t.Level(1);
    ASSERT_TRUE(upper.GetSequencesOfElement(140, &found, sequences));
    ASSERT_TRUE(found);
    int state = -1;
    EXPECT_FALSE(sequences[0]->MatchPosition(-0.5, &state));
    EXPECT_FALSE(sequences[0]->MatchPosition(100.5, &state));
    EXPECT_TRUE(sequences[0]->MatchPosition(50, &state));
    // Table 1 of level 1 lists the one-edge turn that 140 completes.
    ASSERT_TRUE(upper.GetSequencesFromEdge(140, 1, &found, sequences));
    EXPECT_TRUE(found);
    EXPECT_EQ(sequences.size(), 1u);
    ASSERT_TRUE(upper.GetSequencesFromEdge(140, 0, &found, sequences));
    EXPECT_FALSE(found);
}

// A network without a turn file answers every query with nothing.
TEST(TurnQueries, NetworkWithoutTurnFile) {
    testsupport::TempDir dir("noturns");
    CMyUnkPtr<CTurnData> data;
    CreateCounted<CTurnData>(data);
    EXPECT_FALSE(data->Load(dir.Win("net.tpc"), 1));
    CMyUnkPtr<CLevelTurnData> level;
    ASSERT_TRUE(data->GetLevelTurnData(0, level));
    CLevelTurnQueries q(level);
    bool found = true;
    CMyUnkPtr<CTurnStartList> list;
    ASSERT_TRUE(q.FindTurnStarts(1, 0, &found, list));
    EXPECT_FALSE(found);
    TurnSequenceList sequences;
    found = true;
    ASSERT_TRUE(q.GetSequencesFromEdge(1, 0, &found, sequences));
    EXPECT_FALSE(found);
}

}  // namespace
