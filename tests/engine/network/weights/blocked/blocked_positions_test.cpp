// Points blocked on edges, kept per level on both directed edges and
// carried to the levels above.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "engine/network/weights/blocked/BlockedPositions.h"
#include "platform/mfc/exceptions.h"

namespace {

// Edge e of level 0 has the directed edges 2e (along) and 2e + 1
// (against), except edge 3, whose record is turned around: 7 runs along
// its digitised direction and 6 against it. `up` maps a level's directed
// edges to {next edge, first, second} of the level above.
class Level final : public CBlockedLevelI {
public:
    explicit Level(std::map<std::uint32_t, std::tuple<std::uint32_t, double, double>> up) : m_up(std::move(up)) {}
    bool GetDirectedEdges(std::uint32_t edge, std::uint32_t* along, std::uint32_t* against) override {
        if (edge >= 10) return false;
        *along = edge == 3 ? 7 : 2 * edge;
        *against = edge == 3 ? 6 : 2 * edge + 1;
        return true;
    }
    bool MapToNextLevel(std::uint32_t d, std::uint32_t* next, double* first, double* second) override {
        const auto it = m_up.find(d);
        if (it == m_up.end()) return false;
        std::tie(*next, *first, *second) = it->second;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Level> m_member{this, FALSE};
    std::map<std::uint32_t, std::tuple<std::uint32_t, double, double>> m_up;
};

class Levels final : public CBlockedLevelSourceI {
public:
    std::vector<std::map<std::uint32_t, std::tuple<std::uint32_t, double, double>>> maps;
    bool refuseAbove0 = false;
    std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(maps.size()); }
    bool GetLevel(std::uint32_t i, CMyUnkPtr<CBlockedLevelI>& out) override {
        if (i >= maps.size() || (refuseAbove0 && i > 0)) return false;
        out = CMyUnkPtr<CBlockedLevelI>(new Level(maps[i]));
        return true;
    }
};

using Entries = std::vector<std::tuple<std::uint32_t, float, std::uint32_t>>;

Entries EntriesOf(const CBlockedPositionSet& set, std::uint32_t level) {
    CMyUnkPtr<CBlockedPositionList> list;
    EXPECT_TRUE(set.GetLevelList(level, list));
    Entries out;
    for (const SBlockedPosition& e : list->Entries()) out.emplace_back(e.edge, e.position, e.key);
    return out;
}

}  // namespace

// A point at 30 % lies at 30 along and 70 against the digitised
// direction, also on a turned-around record; the half of a level-1 edge
// from 50 to 100 holds it at 65, the first half at 35; the third level
// carries only one direction, the fourth none.
TEST(BlockedPositions, BothDirectionsCarriedUpTheLevels) {
    Levels levels;
    levels.maps = {{{7, {11, 50.0, 100.0}}, {6, {10, 0.0, 50.0}}, {4, {21, 20.0, 40.0}}},
                   {{11, {3, 0.0, 10.0}}},
                   {},
                   {}};
    CBlockedPositionSet set;
    set.Init(&levels);
    ASSERT_EQ(set.GetLevelCount(), 4u);
    CMyUnkPtr<CBlockedPositionList> none;
    EXPECT_FALSE(set.GetLevelList(4, none));

    EXPECT_TRUE(set.AddPosition(3, 30.0f, 5));
    EXPECT_EQ(EntriesOf(set, 0), (Entries{{6, 70.0f, 5}, {7, 30.0f, 5}}));
    EXPECT_EQ(EntriesOf(set, 1), (Entries{{10, 35.0f, 5}, {11, 65.0f, 5}}));
    EXPECT_EQ(EntriesOf(set, 2), (Entries{{3, 6.5f, 5}}));
    EXPECT_TRUE(EntriesOf(set, 3).empty());

    // An edge not carried up stays on level 0; entries stay sorted by edge,
    // then position, an equal one before the one already there.
    EXPECT_TRUE(set.AddPosition(2, 75.0f, 6));
    EXPECT_TRUE(set.AddPosition(3, 10.0f, 7));
    EXPECT_TRUE(set.AddPosition(3, 30.0f, 8));
    EXPECT_EQ(EntriesOf(set, 0), (Entries{{4, 75.0f, 6},
                                          {5, 25.0f, 6},
                                          {6, 70.0f, 8},
                                          {6, 70.0f, 5},
                                          {6, 90.0f, 7},
                                          {7, 10.0f, 7},
                                          {7, 30.0f, 8},
                                          {7, 30.0f, 5}}));
    EXPECT_EQ(EntriesOf(set, 1), (Entries{{10, 35.0f, 8}, {10, 35.0f, 5}, {10, 45.0f, 7},
                                          {11, 55.0f, 7}, {11, 65.0f, 8}, {11, 65.0f, 5}, {21, 35.0f, 6}}));
}

// The stretch test on an empty list, and around a point at 40 %.
TEST(BlockedPositions, StretchFree) {
    CBlockedPositionList list;
    EXPECT_TRUE(list.IsStretchFree(4, 0.0f, 100.0f));
    list.Insert({4, 40.0f, 1});
    list.Insert({9, 5.0f, 1});
    struct Case {
        std::uint32_t edge;
        float from, to;
        bool free;
    } const cases[] = {{4, 10, 39, true}, {4, 10, 40, false}, {4, 40, 40, false}, {4, 41, 90, true},
                       {3, 0, 100, true}, {5, 0, 100, true},  {9, 0, 5, false},   {9, 6, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge << " " << c.from << "-" << c.to);
        EXPECT_EQ(list.IsStretchFree(c.edge, c.from, c.to), c.free);
    }
}

// Removing a key added twice removes both entries on every level; Clear
// empties every level; a missing edge or level raises.
TEST(BlockedPositions, RemoveClearAndFailures) {
    Levels levels;
    levels.maps = {{{0, {8, 0.0, 100.0}}, {1, {9, 0.0, 100.0}}}, {}};
    CBlockedPositionSet set;
    set.Init(&levels);
    set.AddPosition(0, 20.0f, 3);
    set.AddPosition(0, 60.0f, 3);
    set.AddPosition(1, 60.0f, 4);
    EXPECT_EQ(EntriesOf(set, 1).size(), 4u);
    EXPECT_TRUE(set.RemoveKey(3));
    EXPECT_EQ(EntriesOf(set, 0), (Entries{{2, 60.0f, 4}, {3, 40.0f, 4}}));
    EXPECT_TRUE(EntriesOf(set, 1).empty());
    EXPECT_FALSE(set.RemoveKey(3));
    set.Clear();
    EXPECT_TRUE(EntriesOf(set, 0).empty());
    EXPECT_FALSE(set.RemoveKey(4));

    auto raises = [](CBlockedPositionSet& s, std::uint32_t edge) {
        try {
            s.AddPosition(edge, 50.0f, 1);
        } catch (CException* e) {
            e->Delete();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(raises(set, 10));
    levels.refuseAbove0 = true;
    EXPECT_TRUE(raises(set, 0));
    CBlockedPositionSet empty;
    empty.Init(nullptr);
    EXPECT_TRUE(raises(empty, 0));
}
