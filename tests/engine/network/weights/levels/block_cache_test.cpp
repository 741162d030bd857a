// The level block cache: table sizes, keys, least-recently-used
// replacement, the per-level loader and dropping a level's blocks.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "engine/network/weights/levels/BlockCache.h"
#include "platform/mfc/exceptions.h"

namespace {

// A block whose value is its block number times ten; counts its loads.
class CFakeBlock final : public CCachedBlock {
public:
    CFakeBlock(std::uint32_t n, int* loads) : m_n(n), m_loads(loads) {}
    std::uint32_t value = 0;

protected:
    void Load() override {
        ++*m_loads;
        value = m_n * 10;
    }
    void Unload() override { value = 0; }

private:
    std::uint32_t m_n;
    int* m_loads;
};

class CFakeLevel final : public CLevelBlockSourceI {
public:
    int loads = 0;
    bool failing = false;
    bool noTurnWeights = false;
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override {
        if (failing) AfxThrowNotSupportedException();
        if (noTurnWeights && kind == ELevelBlock::TurnWeights) return nullptr;
        return new CFakeBlock(n, &loads);
    }
};

CMyUnkPtr<CLevelBlockCache> NewCache(std::uint32_t size, std::uint32_t levels) {
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(size, levels);
    return cache;
}

std::uint32_t ValueOf(const CVirtualRef<CCachedBlock>& b) { return dynamic_cast<CFakeBlock&>(*b.Get()).value; }

TEST(LevelBlockCache, TableCapacitiesFromTheCacheSize) {
    struct Case {
        std::uint32_t size;
        std::uint32_t want[kLevelBlockKinds];
    } cases[] = {
        {65536, {328, 637, 637, 66, 164, 79, 164, 164}},
        {150, {1, 1, 1, 1, 1, 1, 1, 1}},
        {0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {1000, {6, 10, 10, 2, 3, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        CMyUnkPtr<CLevelBlockCache> cache = NewCache(c.size, 1);
        EXPECT_TRUE(cache->IsReady());
        for (std::uint32_t k = 0; k < kLevelBlockKinds; ++k)
            EXPECT_EQ(cache->Table(static_cast<ELevelBlock>(k)).GetCapacity(), c.want[k]) << c.size << " table " << k;
    }
}

TEST(LevelBlockCache, KeysCarryTheLevelInTheLowBits) {
    const std::pair<std::uint32_t, std::uint32_t> bits[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}};
    for (auto [levels, want] : bits) EXPECT_EQ(NewCache(65536, levels)->GetLevelBits(), want) << levels;
    CFakeLevel level;
    CLevelBlockLoader one, third;
    one.Attach(&level, NewCache(65536, 1), 0);
    third.Attach(&level, NewCache(65536, 3), 2);
    EXPECT_EQ(one.KeyOf(5), 5u);
    EXPECT_EQ(third.KeyOf(5), 22u);
}

TEST(LevelBlockCache, TableReplacesTheEntryUsedLongestAgo) {
    int loads = 0;
    CBlockCacheTable table;
    {
        CVirtualRef<CCachedBlock> b(new CFakeBlock(0, &loads));
        EXPECT_FALSE(table.Insert(b.Get()));  // no entries: refused
    }
    table.SetCapacity(3);
    auto make = [&](std::uint32_t key) {
        CVirtualRef<CCachedBlock> b(new CFakeBlock(key, &loads));
        b->Bind(&table, key);
        b->Enter();
        return b;
    };
    for (std::uint32_t k : {1u, 2u, 3u}) make(k);
    EXPECT_EQ(table.GetUsedCount(), 3u);
    ASSERT_TRUE(table.Find(1));  // 2 is now the oldest
    make(4);
    EXPECT_FALSE(table.Find(2));
    for (std::uint32_t k : {1u, 3u, 4u}) ASSERT_TRUE(table.Find(k)) << k;
    make(5);  // 1 is the oldest after the finds above
    EXPECT_FALSE(table.Find(1));
    EXPECT_EQ(ValueOf(table.Find(5)), 50u);
    // A block found stays usable after it is replaced.
    CVirtualRef<CCachedBlock> kept = table.Find(3);
    table.SetCapacity(1);
    EXPECT_EQ(ValueOf(kept), 30u);
    EXPECT_FALSE(table.Find(3));
}

TEST(LevelBlockCache, EmptyEntriesAreFilledFirstInOrder) {
    int loads = 0;
    CBlockCacheTable table;
    table.SetCapacity(3);
    CVirtualRef<CCachedBlock> a(new CFakeBlock(7, &loads));
    a->Bind(&table, 7);
    a->Enter();
    table.EvictMatching(0xFFFFFFFF, 7);  // entry 0 empty again
    EXPECT_EQ(table.GetUsedCount(), 0u);
    for (std::uint32_t k : {8u, 9u, 10u}) {
        CVirtualRef<CCachedBlock> b(new CFakeBlock(k, &loads));
        b->Bind(&table, k);
        b->Enter();
    }
    EXPECT_FALSE(table.Find(7));
    for (std::uint32_t k : {8u, 9u, 10u}) EXPECT_TRUE(table.Find(k));
}

// The table against a plain model of its entries (found by scanning in
// order, replaced least recently used first, stamps bumped by each find),
// over many keys that collide in the key index, with evictions and
// clears between; a watched word is cleared exactly by the steps that take
// a block out.
TEST(LevelBlockCache, TableAgreesWithAScanningModel) {
    struct SModel {
        std::uint32_t key = CBlockCacheTable::kEmpty, stamp = 0;
        bool used = false;
    };
    int loads = 0;
    for (const std::uint32_t capacity : {1u, 7u, 64u}) {
        SCOPED_TRACE(capacity);
        CBlockCacheTable table;
        table.SetCapacity(capacity);
        std::uint32_t word = 1, other = 1;
        table.Watch(&other);
        table.Watch(&word);
        table.Unwatch(&other);
        std::vector<SModel> model(capacity);
        std::uint32_t counter = 0;
        auto scan = [&](std::uint32_t key) {
            for (std::uint32_t i = 0; i < capacity; ++i)
                if (model[i].used && model[i].key == key) return i;
            return capacity;
        };
        std::mt19937 random(7);
        // Keys spaced by the index size and by the level bits: long probe runs.
        std::uniform_int_distribution<std::uint32_t> pick(0, 3 * capacity + 2);
        for (int step = 0; step < 4000; ++step) {
            const std::uint32_t key = pick(random) * 128 + (step % 3 == 0 ? 1 : 0);
            const int what = static_cast<int>(random() % 10);
            bool takenOut = false;
            word = 1;
            if (what < 6) {
                const std::uint32_t i = scan(key);
                CVirtualRef<CCachedBlock> b = table.Find(key);
                ASSERT_EQ(static_cast<bool>(b), i < capacity) << step;
                if (b) {
                    model[i].stamp = ++counter;
                    ASSERT_EQ(b->GetKey(), key);
                }
            } else if (what < 9) {
                if (scan(key) < capacity) continue;  // the loader inserts only on a miss
                std::uint32_t best = 0;
                for (std::uint32_t i = 1; i < capacity; ++i)
                    if (model[i].stamp < model[best].stamp) best = i;
                takenOut = model[best].used;
                model[best] = {key, ++counter, true};
                CVirtualRef<CCachedBlock> b(new CFakeBlock(key, &loads));
                b->Bind(&table, key);
                b->Enter();
            } else {
                const bool all = step % 7 == 0;
                const std::uint32_t mask = all ? 0 : 1, value = all ? 0 : key & 1;
                for (SModel& m : model)
                    if (m.used && (m.key & mask) == value) {
                        m = SModel{};
                        takenOut = true;
                    }
                if (all)
                    table.Clear();
                else
                    table.EvictMatching(mask, value);
            }
            std::uint32_t used = 0;
            for (const SModel& m : model) used += m.used;
            ASSERT_EQ(table.GetUsedCount(), used) << step;
            ASSERT_EQ(word, takenOut ? 0u : 1u) << step;
            ASSERT_EQ(other, 1u) << step;
        }
        // Every key the model holds is found, and no other.
        for (std::uint32_t k = 0; k < (3 * capacity + 3) * 128 + 2; ++k)
            ASSERT_EQ(static_cast<bool>(table.Find(k)), scan(k) < capacity) << k;
    }
}

// A key held twice (blocks entered by hand) is found at its first entry
// in order (unless the memo of the last key found holds the other), at the
// second once the first is replaced; taking blocks out moves the
// generation on, filling an empty entry does not.
TEST(LevelBlockCache, KeyHeldTwiceIsFoundInEntryOrder) {
    int loads = 0;
    CBlockCacheTable table;
    table.SetCapacity(3);
    auto enter = [&](std::uint32_t n, std::uint32_t key) {
        CVirtualRef<CCachedBlock> b(new CFakeBlock(n, &loads));
        b->Bind(&table, key);
        b->Enter();
    };
    enter(5, 9);
    enter(6, 9);
    const std::uint64_t before = table.GetGeneration();
    enter(2, 20);
    EXPECT_EQ(table.GetGeneration(), before);
    enter(3, 21);  // replaces the first key-9 block, the oldest
    EXPECT_GT(table.GetGeneration(), before);
    EXPECT_EQ(ValueOf(table.Find(9)), 60u);
    table.EvictMatching(0xFFFFFFFF, 9);
    EXPECT_FALSE(table.Find(9));
    enter(7, 9);  // the emptied entry 1
    enter(8, 9);  // in place of 20 (entry 2); the memo of the last key found
    EXPECT_EQ(ValueOf(table.Find(9)), 80u);
    EXPECT_FALSE(table.Find(20));
    EXPECT_EQ(ValueOf(table.Find(21)), 30u);  // the memo moves off key 9
    EXPECT_EQ(ValueOf(table.Find(9)), 70u);
}

TEST(LevelBlockCache, LoaderHitsMissesAndRefusals) {
    CMyUnkPtr<CLevelBlockCache> cache = NewCache(65536, 1);
    CFakeLevel level;
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    EXPECT_EQ(ValueOf(loader.Load(ELevelBlock::Topology, 4)), 40u);
    EXPECT_EQ(ValueOf(loader.Load(ELevelBlock::Topology, 4)), 40u);
    EXPECT_EQ(level.loads, 1);
    EXPECT_EQ(ValueOf(loader.LoadWeightsBlock(4, 1)), 40u);
    EXPECT_EQ(level.loads, 2);  // another table
    // Kind 3, a level without turn weights, a failing load: no block, the
    // cache unchanged.
    level.noTurnWeights = true;
    EXPECT_FALSE(loader.LoadWeightsBlock(4, 3));
    EXPECT_FALSE(loader.LoadWeightsBlock(4, 2));
    level.failing = true;
    EXPECT_FALSE(loader.Load(ELevelBlock::Exits, 1));
    EXPECT_EQ(cache->Table(ELevelBlock::TurnWeights).GetUsedCount(), 0u);
    EXPECT_EQ(cache->Table(ELevelBlock::Exits).GetUsedCount(), 0u);
    // Cached blocks still answer while loading fails.
    EXPECT_EQ(ValueOf(loader.Load(ELevelBlock::Topology, 4)), 40u);
}

TEST(LevelBlockCache, OneEntryTableKeepsOnlyTheLastBlock) {
    CMyUnkPtr<CLevelBlockCache> cache = NewCache(150, 1);
    CFakeLevel level;
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    for (std::uint32_t n : {1u, 2u, 1u, 1u, 2u}) EXPECT_EQ(ValueOf(loader.Load(ELevelBlock::Links, n)), n * 10);
    EXPECT_EQ(level.loads, 4);
}

TEST(LevelBlockCache, DroppingALevelLeavesTheOthersAndReloadsTheSame) {
    CMyUnkPtr<CLevelBlockCache> cache = NewCache(65536, 3);
    CFakeLevel levels[3];
    CLevelBlockLoader loaders[3];
    for (std::uint32_t l = 0; l < 3; ++l) loaders[l].Attach(&levels[l], cache, l);
    for (std::uint32_t l = 0; l < 3; ++l)
        for (ELevelBlock k : {ELevelBlock::Topology, ELevelBlock::ExitMap})
            for (std::uint32_t n : {0u, 1u, 6u}) loaders[l].Load(k, n);
    EXPECT_EQ(cache->Table(ELevelBlock::Topology).GetUsedCount(), 9u);
    loaders[1].DropLevelBlocks();
    EXPECT_EQ(cache->Table(ELevelBlock::Topology).GetUsedCount(), 6u);
    EXPECT_EQ(cache->Table(ELevelBlock::ExitMap).GetUsedCount(), 6u);
    for (std::uint32_t n : {0u, 1u, 6u}) {
        EXPECT_EQ(ValueOf(loaders[1].Load(ELevelBlock::Topology, n)), n * 10);
        EXPECT_EQ(ValueOf(loaders[2].Load(ELevelBlock::Topology, n)), n * 10);
    }
    EXPECT_EQ(levels[0].loads, 6);
    EXPECT_EQ(levels[1].loads, 9);  // reloaded
    EXPECT_EQ(levels[2].loads, 6);  // still cached
}

}  // namespace
