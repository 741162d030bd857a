// A level's compressed files opened as level data and read through the
// level block loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/LevelData.h"
#include "engine/network/weights/levels/WeightsBlocks.h"
#include "tests/engine/network/build/BlockFileFixture.h"
#include "tests/engine/network/build/CompressedTopologyCheck.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

const std::vector<STopologyEdge> kEdges = {{0, 1}, {1, 2}, {2, 2}, {3, 5}, {0, 5}, {4, 1}, {5, 3}, {2, 4}};

// s.tpc and s.wtc in the folder.
void Level(testsupport::TempDir& dir) {
    buildtest::BuildFixtureBlocks(dir, 6, kEdges, 4);
    ASSERT_TRUE(CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
    buildtest::AppendValueTrailer(dir.File("s.tpc"));
    CWeightsCompressor().Compress(dir.Win("s.wts"), dir.Win("s.wtc"), nullptr, false);
}

std::pair<LONG, std::u16string> ErrorOf(CLevelData& level, const std::u16string& path, const std::u16string& alt) {
    try {
        level.Open(path, alt, true);
    } catch (CIMExceptionEx* e) {
        std::pair<LONG, std::u16string> out{e->Code(), e->Text1() ? e->Text1() : u""};
        e->Delete();
        return out;
    }
    return {0, {}};
}

}  // namespace

// Every edge's ends and direction code read through the loaded topology
// and weights blocks equal what the build wrote.
TEST(LevelData, OpensTheCompressedFilesAndServesTheirBlocks) {
    testsupport::TempDir dir("leveldata");
    Level(dir);
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(dir.Win("s.tpc"), u"", true);
    EXPECT_EQ(level->GetRecordCount(), level->Topology().GetRecordCount());
    EXPECT_EQ(level->GetEntryCount(), level->Topology().GetEntryCount());
    ASSERT_NE(level->EdgeWeights(), nullptr);
    EXPECT_EQ(level->TurnWeights(), nullptr);
    EXPECT_FALSE(level->HasExits());
    EXPECT_FALSE(level->HasExitMap());
    EXPECT_FALSE(level->HasLinks());

    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(level.Get(), cache, 0);
    EXPECT_FALSE(loader.Load(ELevelBlock::Exits, 0));
    EXPECT_FALSE(loader.Load(ELevelBlock::TurnWeights, 0));
    EXPECT_FALSE(loader.Load(ELevelBlock::Topology, level->Topology().GetBlockCount()));
    for (std::uint32_t e = 0; e < kEdges.size(); ++e) {
        SCOPED_TRACE(e);
        const auto [a, b] = std::pair{kEdges[e].from, kEdges[e].to};
        CVirtualRef<CTopologyBlock> topo = loader.LoadAs<CTopologyBlock>(ELevelBlock::Topology, a / 4);
        ASSERT_TRUE(topo);
        SAdjacentEdge ends;
        bool passable = false;
        ASSERT_TRUE(topo->GetEdgeEnds(2 * e, ends, &passable));
        EXPECT_EQ(ends.from, std::min(a, b));
        EXPECT_EQ(ends.to, std::max(a, b));
        EXPECT_EQ(passable, (buildtest::FixtureCode(e) & 1) != 0);

        std::uint32_t block = 0, slot = 0;
        ASSERT_TRUE(level->EdgeWeights()->SplitRecord(e, &block, &slot));
        CVirtualRef<CWeightsCachedBlock> weights = loader.LoadAs<CWeightsCachedBlock>(ELevelBlock::EdgeWeights, block);
        ASSERT_TRUE(weights);
        float v = -1;
        ASSERT_TRUE(weights->Block()->GetValue(slot, 0, &v));
        EXPECT_EQ(v, static_cast<float>(buildtest::FixtureCode(e) & 7));
    }
}

// The files are found in the alternative folder when not beside the level
// path; missing ones are named in the error; turn weights are taken from
// "<title>tn".
TEST(LevelData, AlternativeFolderMissingFilesAndTurnWeights) {
    testsupport::TempDir dir("levelalt");
    Level(dir);
    std::filesystem::create_directory(dir.File("alt"));
    for (const char* name : {"s.tpc", "s.wtc"})
        std::filesystem::rename(dir.File(name), dir.File(std::string("alt/") + name));
    const std::u16string path = dir.Win("s.tpc"), alt = dir.Win("alt");
    {
        CVirtualRef<CLevelData> level(new CLevelData);
        EXPECT_EQ(ErrorOf(*level.Get(), path, u""), std::pair(LONG{-14}, path));
        level->Open(path, alt, false);
        EXPECT_NE(level->EdgeWeights(), nullptr);
        EXPECT_EQ(level->Topology().GetEntryCount(), level->GetEntryCount());
    }
    std::filesystem::rename(dir.File("alt/s.wtc"), dir.File("alt/stn.wtc"));
    {
        CVirtualRef<CLevelData> level(new CLevelData);
        EXPECT_EQ(ErrorOf(*level.Get(), path, alt), std::pair(LONG{-14}, dir.Win("s.wtc")));
    }
    std::filesystem::copy_file(dir.File("alt/stn.wtc"), dir.File("s.wtc"));
    {
        CVirtualRef<CLevelData> level(new CLevelData);
        level->Open(path, alt, true);
        EXPECT_NE(level->EdgeWeights(), nullptr);
        EXPECT_NE(level->TurnWeights(), nullptr);
    }
}
