// Reads of a weights file's attributes through the level block cache: the
// values of blocks read before, while blocks come and go from the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/network/weights/attributes/WeightAttributes.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/weights/StubWeightsFile.h"

namespace {

using netweights::CWeightsBlockI;
using netweights::CWeightsFileI;

// Records per block: 10, or 8 (a power of two) for some runs.
std::uint32_t g_perBlock = 10;
constexpr std::uint32_t kBlocks = 3;
constexpr std::uint32_t kNullRecord = 13;
constexpr float kPoison = -999;

// Record s of block b.
std::uint32_t R(std::uint32_t b, std::uint32_t s) { return b * g_perBlock + s; }

float Expected(std::uint32_t r) { return static_cast<float>(r / g_perBlock * 100 + r % g_perBlock); }

// Record r of attribute 0 reads Expected(r), record 13 null. The block's
// plain values live in the file's arrays, poisoned when the block goes, so
// that a read through a stale pointer shows.
class CPlainBlock final : public CWeightsBlockI {
public:
    CPlainBlock(std::uint32_t n, std::vector<float>& values, std::vector<std::uint8_t>& ok, int& plainCalls)
        : m_n(n), m_values(values), m_ok(ok), m_plainCalls(plainCalls) {
        for (std::uint32_t s = 0; s < g_perBlock; ++s) {
            m_values[s] = Expected(n * g_perBlock + s);
            m_ok[s] = n * g_perBlock + s != kNullRecord;
        }
    }
    ~CPlainBlock() override { std::fill(m_values.begin(), m_values.end(), kPoison); }
    bool GetValueEx(std::uint32_t slot, std::uint32_t attribute, float* value, int* isNull) override {
        if (attribute != 0 || slot >= g_perBlock) return false;
        *isNull = m_ok[slot] ? 0 : 1;
        *value = m_ok[slot] ? m_values[slot] : 0.0f;
        return true;
    }
    bool GetValue(std::uint32_t slot, std::uint32_t attribute, float* value) override {
        int isNull = 0;
        return GetValueEx(slot, attribute, value, &isNull) && !isNull;
    }
    bool GetPlainValues(std::uint32_t attribute, const float** values, const std::uint8_t** ok,
                        std::uint32_t* count) override {
        if (attribute != 0) return false;
        ++m_plainCalls;
        *values = m_values.data();
        // Only the block with a null has flags.
        *ok = m_n == kNullRecord / g_perBlock ? m_ok.data() : nullptr;
        *count = g_perBlock;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CPlainBlock> m_member{this, FALSE};
    std::uint32_t m_n;
    std::vector<float>& m_values;
    std::vector<std::uint8_t>& m_ok;
    int& m_plainCalls;
};

class CPlainFile final : public weightstest::CStubWeightsFile {
public:
    explicit CPlainFile(bool saysPerBlock) : m_saysPerBlock(saysPerBlock) {}
    int opens = 0, plainCalls = 0;
    std::uint32_t GetRecordCount() const override { return g_perBlock * kBlocks; }
    bool SplitRecord(std::uint32_t record, std::uint32_t* block, std::uint32_t* slot) const override {
        *block = record / g_perBlock;
        *slot = record % g_perBlock;
        return true;
    }
    std::uint32_t GetRecordsPerBlock() const override { return m_saysPerBlock ? g_perBlock : 0; }
    std::uint32_t GetBlockCount() const override { return kBlocks; }
    void OpenBlock(std::uint32_t block, CMyUnkPtr<CWeightsBlockI>& out) override {
        if (block >= kBlocks) AfxThrowArchiveException(5);
        ++opens;
        out = CMyUnkPtr<CWeightsBlockI>(new CPlainBlock(block, m_values[block], m_ok[block], plainCalls));
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CPlainFile> m_member{this, FALSE};
    bool m_saysPerBlock;
    std::vector<std::vector<float>> m_values{kBlocks, std::vector<float>(g_perBlock)};
    std::vector<std::vector<std::uint8_t>> m_ok{kBlocks, std::vector<std::uint8_t>(g_perBlock)};
};

class CPlainLevel final : public CLevelBlockSourceI {
public:
    CMyUnkPtr<CWeightsFileI> edges;
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override {
        return kind == ELevelBlock::EdgeWeights ? new CWeightsCachedBlock(edges, n) : nullptr;
    }
};

struct SOpened {
    SOpened(std::uint32_t cacheSize, bool saysPerBlock) {
        file = new CPlainFile(saysPerBlock);
        level.edges = CMyUnkPtr<CWeightsFileI>(file);
        cache = CMyUnkPtr<CLevelBlockCache>(new CLevelBlockCache);
        cache->Setup(cacheSize, 1);
        loader = CVirtualRef<CLevelBlockLoader>(new CLevelBlockLoader);
        loader->Attach(&level, cache, 0);
        weights = CVirtualRef<CWeightAttributes>(
            new CWeightAttributes(level.edges, CWeightAttributes::kEdgeWeights, loader.Get()));
        EXPECT_TRUE(weights->CreateAccessor(0, accessor));
    }
    // The plain read agrees with the file.
    void Plain(std::uint32_t r) {
        SCOPED_TRACE(r);
        float v = -1;
        if (r == kNullRecord) {
            EXPECT_FALSE(accessor->GetValue(r, &v));
        } else {
            EXPECT_TRUE(accessor->GetValue(r, &v));
            EXPECT_EQ(v, Expected(r));
        }
    }
    // So do the plain read and the read with the null flag.
    void Check(std::uint32_t r) {
        Plain(r);
        SCOPED_TRACE(r);
        int isNull = -1;
        float v = -1;
        EXPECT_TRUE(accessor->GetValueEx(r, &v, &isNull));
        EXPECT_EQ(isNull, r == kNullRecord ? 1 : 0);
        EXPECT_EQ(v, r == kNullRecord ? 0.0f : Expected(r));
    }

    CPlainFile* file = nullptr;
    CPlainLevel level;
    CMyUnkPtr<CLevelBlockCache> cache;
    CVirtualRef<CLevelBlockLoader> loader;
    CVirtualRef<CWeightAttributes> weights;
    CMyUnkPtr<CValueAccessorI> accessor;
};

// Records visited across the blocks back and forth, every one twice.
std::vector<std::uint32_t> Scrambled() {
    std::vector<std::uint32_t> order;
    for (int pass = 0; pass < 2; ++pass)
        for (std::uint32_t k = 0; k < g_perBlock * kBlocks; ++k) order.push_back((k * 7 + 3) % (g_perBlock * kBlocks));
    return order;
}

// Records per block, and whether the file tells them (a power of two
// splits by a shift).
struct SLayout {
    std::uint32_t perBlock;
    bool says;
};
constexpr SLayout kLayouts[] = {{10, false}, {10, true}, {8, true}};

}  // namespace

// With room for every block, each block is opened and its values taken
// once; the reads after come from the values kept, nulls included (with
// and without the file's records per block).
TEST(WeightAttributes, BlocksReadBeforeAnswerFromTheirValues) {
    for (const SLayout& layout : kLayouts) {
        const bool says = layout.says;
        SCOPED_TRACE(says);
        SCOPED_TRACE(layout.perBlock);
        g_perBlock = layout.perBlock;
        SOpened o(65536, says);
        for (std::uint32_t r : Scrambled()) o.Plain(r);
        EXPECT_EQ(o.file->opens, static_cast<int>(kBlocks));
        EXPECT_EQ(o.file->plainCalls, static_cast<int>(kBlocks));
        for (std::uint32_t r : Scrambled()) o.Check(r);
        // ReleaseElement forgets the values, not the cached blocks.
        o.weights->ReleaseElement();
        o.Check(4);
        EXPECT_EQ(o.file->opens, static_cast<int>(kBlocks));
        EXPECT_EQ(o.file->plainCalls, static_cast<int>(kBlocks) + 1);
    }
}

// Blocks leave the cache (room for two of the three, every block dropped,
// or one block taken out): a read never takes the values of a block gone,
// whose values read as poison.
TEST(WeightAttributes, BlocksGoneFromTheCacheAreOpenedAgain) {
    for (const SLayout& layout : kLayouts) {
        const bool says = layout.says;
        SCOPED_TRACE(says);
        SCOPED_TRACE(layout.perBlock);
        g_perBlock = layout.perBlock;
        SOpened small(200, says);
        ASSERT_EQ(small.cache->Table(ELevelBlock::EdgeWeights).GetCapacity(), 2u);
        for (std::uint32_t r : Scrambled()) small.Check(r);
        EXPECT_GT(small.file->opens, static_cast<int>(kBlocks));

        SOpened o(65536, says);
        o.Plain(R(0, 5));  // block 0 held by the last read
        o.Plain(R(1, 5));  // block 1 held, block 0 only by the cache
        o.Plain(R(0, 6));  // block 0 from its values kept
        o.Plain(R(2, 5));  // block 2 held, blocks 0 and 1 only by the cache
        o.Plain(R(1, 6));  // block 1 from its values kept
        o.loader->DropLevelBlocks();  // blocks 0 and 1 go
        const int opens = o.file->opens;
        o.Plain(R(0, 7));
        o.Plain(R(1, 7));
        EXPECT_EQ(o.file->opens, opens + 2);

        // Values taken from the table without holding their block: the
        // cache taking out that block alone voids them.
        SOpened unheld(65536, says);
        unheld.Plain(R(0, 5));
        unheld.Plain(R(2, 5));  // block 2 held
        unheld.Plain(R(0, 6));  // block 0 from the table
        unheld.cache->Table(ELevelBlock::EdgeWeights).EvictMatching(0xFFFFFFFF, unheld.loader->KeyOf(0));
        unheld.Plain(R(0, 7));
        unheld.Plain(R(2, 6));
        EXPECT_EQ(unheld.file->opens, 3);

        // A read with the null flag moves to block 1; block 0 then goes.
        SOpened moved(65536, says);
        moved.Plain(R(0, 5));
        float v = -1;
        int isNull = -1;
        EXPECT_TRUE(moved.accessor->GetValueEx(R(1, 4), &v, &isNull));
        EXPECT_EQ(v, Expected(R(1, 4)));
        moved.loader->DropLevelBlocks();
        moved.Plain(R(0, 6));
    }
}
