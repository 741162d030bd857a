// The level's front caches over its block loader, on berlin_adlershof built
// with 64 junctions per topology block and exit files written beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/network/weights/levels/FrontCaches.h"
#include "tests/engine/network/weights/RealLevel.h"
#include "tests/engine/network/weights/levels/LevelFileWriters.h"

namespace {

constexpr std::uint32_t kExitBits = 450000;  // three blocks of 200000 bits
const std::vector<std::uint32_t> kSetBits = {0, 7, 199999, 200000, 449999};

std::string ExitBitFile() {
    std::string out;
    levelfiles::Word(out, 0x54495845);  // "EXIT"
    levelfiles::Word(out, kExitBits);
    std::string bytes((kExitBits + 7) / 8, '\0');
    for (std::uint32_t b : kSetBits) bytes[b / 8] = static_cast<char>(bytes[b / 8] | (1 << (b % 8)));
    return out + bytes;
}

struct Level {
    testsupport::TempDir dir{"frontcaches"};
    weightstest::SRealLevel real;
    CVirtualRef<CLevelData> level{new CLevelData};
    CMyUnkPtr<CLevelBlockCache> cache{new CLevelBlockCache};
    CVirtualRef<CLevelBlockLoader> loader{new CLevelBlockLoader};

    explicit Level(bool exits) {
        weightstest::SRealLevelOptions options;
        options.blockSize = 64;
        real = weightstest::BuildRealLevel(dir, "berlin_adlershof/streets", options);
        dir.Write("level.xts", ExitBitFile());
        // Edges 5 and 6 in the first block, 900 in the second.
        dir.Write("level.imc", levelfiles::ExitMap({{{5, 40, 20000000, 50000000, true}, {6, 41, 0, 100000000, false}},
                                                    {{900, 7, 10000000, 90000000, true}}},
                                                   2));
        level->Open(real.tpc, u"", exits);
        cache->Setup(65536, 1);
        loader->Attach(level.Get(), cache, 0);
    }
};

}  // namespace

// Four blocks stay; a fifth replaces the one fetched first. The entries
// answer without the loader: after the level's blocks are dropped from the
// network cache, blocks 1-4 are the same objects, block 0 a new one.
TEST(FrontCaches, TopologyCacheKeepsTheLastFourBlocks) {
    Level l(false);
    const std::uint32_t blocks = l.level->Topology().GetBlockCount();
    ASSERT_EQ(blocks, (l.real.junctions + 63) / 64);
    ASSERT_GT(blocks, 5u);
    CVirtualRef<CTopologyFrontCache> front(new CTopologyFrontCache);
    front->AttachLevel(l.level.Get(), l.loader.Get());
    std::vector<CVirtualRef<CTopologyBlock>> first;
    for (std::uint32_t n = 0; n < 5; ++n) {
        first.push_back(front->Get(n));
        ASSERT_TRUE(first.back());
        EXPECT_TRUE(first.back()->IsLoaded());
        EXPECT_EQ(first.back()->GetFirstJunction(), 64 * n);
    }
    EXPECT_EQ(front->GetUsedCount(), 4u);
    l.loader->DropLevelBlocks();
    for (std::uint32_t n = 4; n >= 1; --n) EXPECT_EQ(front->Get(n).Get(), first[n].Get()) << n;
    CVirtualRef<CTopologyBlock> again = front->Get(0);
    ASSERT_TRUE(again);
    EXPECT_NE(again.Get(), first[0].Get());
    EXPECT_EQ(again->GetEntryCount(), first[0]->GetEntryCount());

    // Block 0 took the place of block 1, the oldest entry then; a block
    // the loader cannot supply leaves the entries as they were.
    EXPECT_FALSE(front->Get(blocks));
    EXPECT_EQ(front->GetUsedCount(), 4u);
    for (std::uint32_t n : {2u, 3u, 4u}) EXPECT_EQ(front->Get(n).Get(), first[n].Get()) << n;
    EXPECT_EQ(front->Get(0).Get(), again.Get());
    EXPECT_NE(front->Get(1).Get(), first[1].Get());
    // The block asked for last answers again at once; not after Clear.
    const CVirtualRef<CTopologyBlock> held = front->Get(1);
    EXPECT_EQ(front->Borrow(1), held.Get());
    front->Clear();
    EXPECT_EQ(front->GetUsedCount(), 0u);
    l.loader->DropLevelBlocks();
    CVirtualRef<CTopologyBlock> fresh = front->Get(1);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.Get(), held.Get());
    EXPECT_EQ(front->GetUsedCount(), 1u);
    front->Clear();
    CVirtualRef<CTopologyFrontCache> unbound(new CTopologyFrontCache);
    EXPECT_FALSE(unbound->Get(0));
}

TEST(FrontCaches, ExitBitsAndExitMap) {
    Level l(true);
    ASSERT_TRUE(l.level->HasExits());
    ASSERT_TRUE(l.level->HasExitMap());
    CVirtualRef<CExitBitTester> bits(new CExitBitTester);
    bits->AttachLevel(l.level.Get(), l.loader.Get());
    for (std::uint32_t n : {0u, 1u, 7u, 8u, 199998u, 199999u, 200000u, 200001u, 300000u, 449999u}) {
        bool bit = false;
        ASSERT_TRUE(bits->TestExitBit(n, &bit)) << n;
        EXPECT_EQ(bit, std::find(kSetBits.begin(), kSetBits.end(), n) != kSetBits.end()) << n;
    }
    EXPECT_EQ(bits->GetUsedCount(), 3u);
    bool bit = true;
    EXPECT_FALSE(bits->TestExitBit(600000, &bit));  // block 3 does not exist
    EXPECT_TRUE(bit);
    EXPECT_EQ(bits->GetUsedCount(), 3u);

    CVirtualRef<CExitMapLookup> map(new CExitMapLookup);
    map->AttachLevel(l.level.Get(), l.loader.Get());
    const struct {
        std::uint32_t d;
        bool found;
        std::uint32_t mapped;
        double first, second;
    } cases[] = {
        {10, true, 80, 20, 50},  {11, true, 81, 50, 80},  // same direction
        {12, true, 83, 0, 100},  {13, true, 82, 0, 100},  // opposite direction
        {1800, true, 14, 10, 90}, {1801, true, 15, 10, 90},
        {14, false, 0, -1, -1},  {1802, false, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        std::uint32_t mapped = 0;
        double first = -1, second = -1;
        ASSERT_EQ(map->LookupExit(c.d, &mapped, &first, &second), c.found);
        EXPECT_EQ(mapped, c.mapped);
        EXPECT_DOUBLE_EQ(first, c.first);
        EXPECT_DOUBLE_EQ(second, c.second);
    }
    EXPECT_EQ(map->GetUsedCount(), 2u);
}

// Without exit files (or with exits off) both lookups answer false.
TEST(FrontCaches, LevelWithoutExits) {
    Level l(false);
    ASSERT_FALSE(l.level->HasExits());
    CVirtualRef<CExitBitTester> bits(new CExitBitTester);
    CVirtualRef<CExitMapLookup> map(new CExitMapLookup);
    bits->AttachLevel(l.level.Get(), l.loader.Get());
    map->AttachLevel(l.level.Get(), l.loader.Get());
    bool bit = true;
    std::uint32_t mapped = 5;
    double first = -1, second = -1;
    EXPECT_FALSE(bits->TestExitBit(0, &bit));
    EXPECT_FALSE(map->LookupExit(10, &mapped, &first, &second));
    EXPECT_TRUE(bit);
    EXPECT_EQ(mapped, 5u);
}
