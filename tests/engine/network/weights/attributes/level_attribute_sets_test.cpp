// The edge and turn attribute sets of real levels (berlin_adlershof and
// ontario_roads with ".wt2", berlin_adlershof with ".wtc"): every edge's weight values
// read through the set equal the weights file read directly and the
// build's weight records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/weights/attributes/LevelAttributeSets.h"
#include "engine/network/weights/attributes/NamedAttributes.h"
#include "engine/network/weights/attributes/WeightAttributes.h"
#include "tests/engine/network/weights/RealLevel.h"

namespace {

struct Opened {
    CVirtualRef<CLevelData> level{new CLevelData};
    CMyUnkPtr<CLevelBlockCache> cache{new CLevelBlockCache};
    CVirtualRef<CLevelBlockLoader> loader{new CLevelBlockLoader};
    // A cache of one block per kind, so that walking the edges loads blocks
    // again and again.
    explicit Opened(const std::u16string& tpc, std::uint32_t cacheSize = 100) {
        level->Open(tpc, u"", true);
        cache->Setup(cacheSize, 1);
        loader->Attach(level.Get(), cache, 0);
    }
};

// Records read straight from the file, each block opened once.
class DirectReader {
public:
    explicit DirectReader(netweights::CWeightsFileI& file) : m_file(file), m_blocks(file.GetBlockCount()) {}
    bool Read(std::uint32_t j, std::uint32_t a, float* v, int* null) {
        std::uint32_t block = 0, slot = 0;
        if (!m_file.SplitRecord(j, &block, &slot) || block >= m_blocks.size()) return false;
        if (!m_blocks[block]) m_file.OpenBlock(block, m_blocks[block]);
        return m_blocks[block]->GetValueEx(slot, a, v, null);
    }

private:
    netweights::CWeightsFileI& m_file;
    std::vector<CMyUnkPtr<netweights::CWeightsBlockI>> m_blocks;
};

// Every attribute of the set's first provider describes itself as the file
// does, and reads, for every record in the given order, as the file does.
void CompareWithFile(CAttributeProviderI& set, netweights::CWeightsFileI& file, const std::vector<std::uint32_t>& order) {
    ASSERT_GE(set.GetAttributeCount(), file.GetAttributeCount());
    std::vector<CMyUnkPtr<CValueAccessorI>> accessors(file.GetAttributeCount());
    for (std::uint32_t a = 0; a < file.GetAttributeCount(); ++a) {
        SCOPED_TRACE(a);
        const char16_t* fileName = nullptr;
        BYTE fileKind = 0;
        int flag = 0;
        float fileScale = 0;
        ASSERT_TRUE(file.GetAttributeName(a, &fileName));
        ASSERT_TRUE(file.GetAttributeKind(a, &fileKind));
        ASSERT_TRUE(file.GetAttributeFlag(a, &flag));
        ASSERT_TRUE(file.GetAttributeScale(a, &fileScale));
        std::u16string name;
        std::uint32_t kind = 0, usage = 0, n = 999;
        float scale = 0;
        ASSERT_TRUE(set.GetAttributeName(a, &name));
        EXPECT_EQ(name, fileName);
        ASSERT_TRUE(set.FindAttribute(fileName, &n));
        EXPECT_EQ(n, a);
        ASSERT_TRUE(set.GetAttributeKind(a, &kind));
        EXPECT_EQ(kind, fileKind);
        ASSERT_TRUE(set.GetAttributeUsage(a, &usage));
        EXPECT_EQ(usage, static_cast<std::uint32_t>(flag));
        ASSERT_TRUE(set.GetAttributeScale(a, &scale));
        EXPECT_EQ(scale, fileScale);
        ASSERT_TRUE(set.CreateAccessor(a, accessors[a]));
    }
    std::size_t nulls = 0;
    DirectReader direct(file);
    for (std::uint32_t j : order) {
        for (std::uint32_t a = 0; a < accessors.size(); ++a) {
            float want = -1, got = -2;
            int wantNull = -1, gotNull = -2;
            const bool ok = direct.Read(j, a, &want, &wantNull);
            ASSERT_EQ(accessors[a]->GetValueEx(j, &got, &gotNull), ok) << "record " << j << " attribute " << a;
            if (!ok) continue;
            ASSERT_EQ(gotNull, wantNull) << "record " << j << " attribute " << a;
            nulls += gotNull != 0;
            if (!wantNull) {
                ASSERT_EQ(got, want) << "record " << j << " attribute " << a;
            }
            float plain = -3;
            ASSERT_EQ(accessors[a]->GetValue(j, &plain), !wantNull);
            if (!wantNull) {
                ASSERT_EQ(plain, want);
            }
        }
    }
    EXPECT_LT(nulls, order.size() * accessors.size());
}

std::vector<std::uint32_t> Orders(std::size_t n) {
    // Forward, then a seeded shuffle (blocks change at almost every read).
    std::vector<std::uint32_t> order(n), shuffled(n);
    std::iota(order.begin(), order.end(), 0u);
    std::iota(shuffled.begin(), shuffled.end(), 0u);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(49));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    return order;
}

}  // namespace

TEST(LevelAttributeSets, RealEdgeWeightsReadThroughTheSet) {
    struct Case {
        const char* layer;
        bool oneWays, wt2;
    } cases[] = {
        {"berlin_adlershof/streets", true, true},
        {"ontario_roads/roads", false, true},
        {"berlin_adlershof/streets", true, false},  // "WEIG": 6000 records a block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("levelsets");
        weightstest::SRealLevelOptions options;
        options.oneWays = c.oneWays;
        options.wt2 = c.wt2;
        const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, c.layer, options);
        ASSERT_GT(real.records.size(), 1000u);
        Opened o(real.tpc);
        CVirtualRef<CAttributeSet> edges = BuildEdgeAttributeSet(*o.level.Get(), nullptr, {}, o.loader.Get());
        ASSERT_EQ(edges->GetProviderCount(), 2u);  // the weights, the derived attributes
        netweights::CWeightsFileI& file = *o.level->EdgeWeights();
        ASSERT_GT(file.GetBlockCount(), c.wt2 ? 1u : 0u);
        CompareWithFile(*edges.Get(), file, Orders(real.records.size()));

        // "Direction" against the build's weight records themselves.
        std::uint32_t direction = 0;
        ASSERT_TRUE(edges->FindAttribute(u"direction", &direction));
        CMyUnkPtr<CValueAccessorI> accessor;
        ASSERT_TRUE(edges->CreateAccessor(direction, accessor));
        for (std::uint32_t j = 0; j < real.records.size(); ++j) {
            float v = -1;
            ASSERT_TRUE(accessor->GetValue(j, &v));
            ASSERT_EQ(v, static_cast<float>(real.records[j].flags & 7)) << "record " << j;
        }
        // Past the records: no value, and the next read is right again.
        float v = -1;
        EXPECT_FALSE(accessor->GetValue(0x7FFFFFFF, &v));
        EXPECT_EQ(v, -1.0f);
        ASSERT_TRUE(accessor->GetValue(0, &v));
        EXPECT_EQ(v, static_cast<float>(real.records[0].flags & 7));
        edges->ReleaseElement();
        ASSERT_TRUE(accessor->GetValue(0, &v));
        // The turn set of a level without turn weights and with the second
        // flag clear is empty.
        EXPECT_EQ(BuildTurnAttributeSet(*o.level.Get(), o.loader.Get())->GetAttributeCount(), 0u);
    }
}

// Turn weights (here a copy of the edge weights) are read from the turn
// weights blocks; the second topology flag adds "TurnRestriction" after
// them.
TEST(LevelAttributeSets, TurnSetWithTurnWeightsAndTurnRestriction) {
    testsupport::TempDir dir("levelturns");
    weightstest::SRealLevelOptions options;
    options.trailerFlags = 1;  // bit 1 clear: the second flag is set
    options.turnWeights = true;
    const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, "kirchberg/streets", options);
    Opened o(real.tpc, 65536);
    ASSERT_NE(o.level->TurnWeights(), nullptr);
    CVirtualRef<CAttributeSet> turns = BuildTurnAttributeSet(*o.level.Get(), o.loader.Get());
    netweights::CWeightsFileI& file = *o.level->TurnWeights();
    const std::uint32_t w = file.GetAttributeCount();
    ASSERT_EQ(turns->GetAttributeCount(), w + 1);
    std::vector<std::uint32_t> order(real.records.size());
    std::iota(order.begin(), order.end(), 0u);
    CompareWithFile(*turns.Get(), file, order);
    EXPECT_GT(o.cache->Table(ELevelBlock::TurnWeights).GetUsedCount(), 0u);
    EXPECT_EQ(o.cache->Table(ELevelBlock::EdgeWeights).GetUsedCount(), 0u);

    std::uint32_t n = 0, kind = 0, usage = 0;
    float scale = 0, v = 0;
    ASSERT_TRUE(turns->FindAttribute(u"turnrestriction", &n));
    EXPECT_EQ(n, w);
    ASSERT_TRUE(turns->GetAttributeKind(n, &kind));
    ASSERT_TRUE(turns->GetAttributeUsage(n, &usage));
    ASSERT_TRUE(turns->GetAttributeScale(n, &scale));
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(usage, 1u);
    EXPECT_EQ(scale, 1.0f);
    CMyUnkPtr<CValueAccessorI> accessor;
    ASSERT_TRUE(turns->CreateAccessor(n, accessor));
    for (std::uint32_t e : {0u, 1u, 1000000u}) {
        ASSERT_TRUE(accessor->GetValue(e, &v));
        EXPECT_EQ(v, 1.0f);
    }
    // The edge set of the same level has its edge weights only.
    CVirtualRef<CAttributeSet> edges = BuildEdgeAttributeSet(*o.level.Get(), nullptr, {}, o.loader.Get());
    EXPECT_FALSE(edges->FindAttribute(u"TurnRestriction", &n));
}

// The edge set without edge weights is refused with -16; the weight source
// comes second and takes Refresh, the derived attributes third.
TEST(LevelAttributeSets, EdgeSetOrderAndRefusal) {
    CVirtualRef<CLevelData> empty(new CLevelData);
    LONG code = 0;
    try {
        BuildEdgeAttributeSet(*empty.Get(), nullptr, {}, nullptr);
    } catch (CIMExceptionEx* e) {
        code = e->Code();
        e->Delete();
    }
    EXPECT_EQ(code, -16);

    testsupport::TempDir dir("levelorder");
    const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, "kirchberg/streets");
    Opened o(real.tpc);
    CVirtualRef<CAttributeSet> source(new CAttributeSet);
    CVirtualRef<CNamedAttributeList> a(new CNamedAttributeList);
    a->Add(u"Direction", 7, 0, 0);  // hidden behind the weights' own "Direction"
    a->Add(u"FromX", 7, 0, 0);      // hides the derived "FromX"
    source->Add(a.Get());
    const std::uint32_t w = o.level->EdgeWeights()->GetAttributeCount();
    std::uint32_t n = 0;
    {
        // Without weight names the derived attributes have no times.
        CVirtualRef<CAttributeSet> edges = BuildEdgeAttributeSet(*o.level.Get(), source.Get(), {}, o.loader.Get());
        ASSERT_EQ(edges->GetProviderCount(), 3u);
        EXPECT_EQ(edges->GetAttributeCount(), w + 2 + 6);
        EXPECT_FALSE(edges->FindAttribute(u"Time", &n));
    }
    CMyUnkPtr<CWeightNameList> names(new CWeightNameList({u"Length", u"RoadGroup"}));
    CVirtualRef<CAttributeSet> edges = BuildEdgeAttributeSet(*o.level.Get(), source.Get(), names, o.loader.Get());
    ASSERT_EQ(edges->GetProviderCount(), 3u);
    EXPECT_EQ(edges->GetAttributeCount(), w + 2 + 8 + 2);
    ASSERT_TRUE(edges->FindAttribute(u"Direction", &n));
    EXPECT_LT(n, w);
    ASSERT_TRUE(edges->FindAttribute(u"FromX", &n));
    EXPECT_EQ(n, w + 1);
    ASSERT_TRUE(edges->FindAttribute(u"toy", &n));  // the weights have their own azimuths
    EXPECT_EQ(n, w + 2 + 3);
    ASSERT_TRUE(edges->FindAttribute(u"Time", &n));
    EXPECT_EQ(n, w + 2 + 6);
    ASSERT_TRUE(edges->FindAttribute(u"RoadGroup", &n));
    EXPECT_EQ(n, w + 2 + 8 + 1);
    std::uint32_t kind = 0;
    ASSERT_TRUE(edges->GetAttributeKind(n, &kind));
    EXPECT_EQ(kind, 99u);
    // A level without a source table has no derived blocks to load ahead.
    EXPECT_TRUE(edges->SelectElement(0));
    SAttributeRefresh request;
    EXPECT_FALSE(edges->Refresh(request));  // the source has no principal of its own
}
