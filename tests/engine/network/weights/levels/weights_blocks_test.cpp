// Blocks of a weights file through the level block cache.
#include <gtest/gtest.h>

#include "engine/network/weights/levels/WeightsBlocks.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/weights/StubWeightsFile.h"

namespace {

using netweights::CWeightsBlockI;
using netweights::CWeightsFileI;

// Block n answers n + slot for attribute 0.
class CFakeWeightsBlock final : public CWeightsBlockI {
public:
    // The number is the base of the block's values, not its index: the file below passes 100 times
    // the index.
    explicit CFakeWeightsBlock(std::uint32_t n) : m_n(n) {}
    bool GetValueEx(std::uint32_t slot, std::uint32_t attribute, float* value, int* isNull) override {
        *isNull = 0;
        return GetValue(slot, attribute, value);
    }
    bool GetValue(std::uint32_t slot, std::uint32_t attribute, float* value) override {
        // Another attribute is refused before the output is written, so the caller's value stays
        // as it was.
        if (attribute != 0) return false;
        *value = static_cast<float>(m_n + slot);
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CFakeWeightsBlock> m_member{this, FALSE};
    std::uint32_t m_n;
};

class CFakeWeightsFile final : public weightstest::CStubWeightsFile {
public:
    // Counts successful opens only, as a block number past the end throws before the increment;
    // the test tells cache hits from real opens by it.
    int opens = 0;
    std::uint32_t GetRecordCount() const override { return 30; }
    bool SplitRecord(std::uint32_t, std::uint32_t*, std::uint32_t*) const override { return false; }
    std::uint32_t GetBlockCount() const override { return 3; }
    void OpenBlock(std::uint32_t block, CMyUnkPtr<CWeightsBlockI>& out) override {
        if (block >= 3) AfxThrowArchiveException(5);
        ++opens;
        // Steps of 100 keep the blocks' values apart for slots below 100: slot 7 of block 2 reads
        // 207.
        out = CMyUnkPtr<CWeightsBlockI>(new CFakeWeightsBlock(block * 100));
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CFakeWeightsFile> m_member{this, FALSE};
};

class CWeightsLevel final : public CLevelBlockSourceI {
public:
    CMyUnkPtr<CWeightsFileI> edges, turns;
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override {
        // Every kind other than EdgeWeights lands on the turn file here, so the next line has to
        // turn down the unrelated kinds as well as a missing file.
        const CMyUnkPtr<CWeightsFileI>& file = kind == ELevelBlock::EdgeWeights ? edges : turns;
        if ((kind != ELevelBlock::EdgeWeights && kind != ELevelBlock::TurnWeights) || !file) return nullptr;
        return new CWeightsCachedBlock(file, n);
    }
};

float Value(const CVirtualRef<CCachedBlock>& b, std::uint32_t slot) {
    float v = -1;
    // The cast to a reference throws if the cache hands back a block of another type, and the -1
    // is a value no fake block gives for these slots.
    EXPECT_TRUE(dynamic_cast<CWeightsCachedBlock&>(*b.Get()).Block()->GetValue(slot, 0, &v));
    return v;
}

TEST(WeightsCachedBlock, EdgeBlocksCachedAndReopenedAfterADrop) {
    // The plain pointer is kept to read the open count later; the level's reference keeps the file
    // alive until then.
    auto* file = new CFakeWeightsFile;
    CWeightsLevel level;
    level.edges = CMyUnkPtr<CWeightsFileI>(file);
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    for (int round = 0; round < 2; ++round) {
        // The second request for block 2 is answered from the cache, so the four loads of a round
        // open three blocks.
        for (std::uint32_t n : {2u, 0u, 2u, 1u}) EXPECT_EQ(Value(loader.LoadWeightsBlock(n, 1), 7), n * 100 + 7.0f);
        // Dropping the blocks makes the next round open its three again, hence the 2 * 3 = 6 opens
        // expected below.
        loader.DropLevelBlocks();
    }
    EXPECT_EQ(file->opens, 6);
    // No turn weights, an unknown kind, a block past the end: none.
    EXPECT_FALSE(loader.LoadWeightsBlock(0, 2));
    EXPECT_FALSE(loader.LoadWeightsBlock(0, 3));
    // The file throws for block 3; the loader turns that into an empty reference, and the
    // exception does not reach the caller.
    EXPECT_FALSE(loader.LoadWeightsBlock(3, 1));
    // The last round ended with a drop, so a count of 0 shows that the failed load left no entry
    // behind.
    EXPECT_EQ(cache->Table(ELevelBlock::EdgeWeights).GetUsedCount(), 0u);
}

}  // namespace
