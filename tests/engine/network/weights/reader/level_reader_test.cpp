#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/network/weights/reader/LevelReader.h"
#include "shapefil.h"
#include "tests/engine/network/weights/CrossLevel.h"
#include "tests/engine/network/weights/RealLevel.h"

namespace {

CLevelOpenParams Params(const weightstest::SRealLevel& real) {
    CLevelOpenParams p;
    p.levelPath = real.tpc;
    p.cache = CMyUnkPtr<CLevelBlockCache>(new CLevelBlockCache);
    p.cache->Setup(16, 1);
    p.options = CMyUnkPtr<CCountedFlags>(new CCountedFlags(false, false, false, false));
    p.turnWeights = CMyUnkPtr<CTurnWeights>(new CTurnWeights);
    return p;
}

// kirchberg's level with one-way information and a turn table, of
// blockSize junctions per topology block.
weightstest::SRealLevel Kirchberg(testsupport::TempDir& dir, std::uint32_t blockSize) {
    weightstest::SRealLevelOptions o;
    o.blockSize = blockSize;
    o.trailerFlags = 0;
    return weightstest::BuildRealLevel(dir, "kirchberg/streets", o);
}

// The edges at each junction of the level's topology, in order.
std::vector<std::vector<std::uint32_t>> EdgesAtJunctions(const weightstest::SRealLevel& real) {
    std::vector<std::vector<std::uint32_t>> out(real.junctions);
    for (std::uint32_t e = 0; e < real.edges.size(); ++e) {
        out.at(real.edges[e].from).push_back(e);
        out.at(real.edges[e].to).push_back(e);
    }
    return out;
}

std::uint32_t Index(CRoutingLevelReader& r, const std::u16string& name) {
    std::uint32_t i = 0;
    EXPECT_TRUE(r.FindAttribute(name, &i)) << std::string(name.begin(), name.end());
    return i;
}

}  // namespace

// Every junction of kirchberg walked through the reader offers exactly the
// edges of the work file's topology, each leading to its other end; arriving
// on each, the edge values are the level's lengths and only going back costs.
TEST(LevelReader, AdjacencyOfEveryJunctionEqualsTheTopology) {
    testsupport::TempDir dir("levelreader");
    const weightstest::SRealLevel real = Kirchberg(dir, 64);
    CRoutingLevelReader r;
    const CLevelOpenParams params = Params(real);
    r.Open(params);
    ASSERT_TRUE(r.Complete());
    EXPECT_EQ(r.GetCount(0), real.junctions);
    EXPECT_EQ(r.GetCount(1), 2 * r.Level().GetEntryCount());
    EXPECT_EQ(r.GetCount(2), 0u);
    const std::uint32_t length = Index(r, u"Length"), time = Index(r, u"StaticTime");
    const std::uint32_t oneWay = Index(r, u"ONEWAY");
    CMyUnkPtr<CLevelAttribute> a;
    ASSERT_TRUE(r.GetAttribute(oneWay, a));
    EXPECT_EQ(a->GetKind(), 2u);
    EXPECT_EQ(a->GetPosition(), 1u);
    EXPECT_EQ(a->GetFactor(), 1.0f);
    ASSERT_TRUE(r.GetAttribute(Index(r, u"TurnRestriction"), a));
    EXPECT_TRUE(a->HasData(2));
    EXPECT_FALSE(a->HasData(1));
    EXPECT_FALSE(r.GetAttribute(r.GetAttributeCount(), a));
    bool has = true;
    ASSERT_TRUE(r.HasTurnParticipation(&has));

    const std::vector<std::vector<std::uint32_t>> expected = EdgesAtJunctions(real);
    std::uint32_t arrivals = 0;
    for (std::uint32_t j = 0; j < real.junctions; ++j) {
        CMyUnkPtr<CTurnEnumerator> t;
        ASSERT_TRUE(r.EnumerateTurns({j, 1, 0}, t)) << j;
        bool end = false;
        ASSERT_TRUE(t->Start(&end));
        std::vector<std::uint32_t> offered, directed;
        while (t->Next(&end)) {
            std::uint32_t d = 0, other = 0;
            ASSERT_TRUE(t->GetEdge(&d));
            ASSERT_TRUE(t->GetOtherJunction(&other));
            ASSERT_LT(d / 2, real.edges.size());
            const netbuild::STopologyEdge& e = real.edges[d / 2];
            EXPECT_EQ(std::minmax(j, other), std::minmax(e.from, e.to)) << "edge " << d / 2;
            offered.push_back(d / 2);
            directed.push_back(d);
        }
        ASSERT_TRUE(end);
        t.Reset();
        std::sort(offered.begin(), offered.end());
        ASSERT_EQ(offered, expected[j]) << "junction " << j;

        // Length walks plain turns; another attribute pays the U-turn.
        for (std::uint32_t attribute : {length, time})
            for (std::uint32_t arriving : directed) {
                ASSERT_TRUE(r.EnumerateTurnsFrom({j, 1, 0}, arriving, attribute, t));
                ASSERT_TRUE(t->Start(&end));
                while (t->Next(&end)) {
                    std::uint32_t d = 0, same = 0;
                    float v = 0, c = 0, stored = 0;
                    int open = 0;
                    ASSERT_TRUE(t->GetEdge(&d));
                    ASSERT_TRUE(t->IsSameEdge(&same));
                    EXPECT_EQ(same, d / 2 == arriving / 2 ? 1u : 0u);
                    ASSERT_TRUE(t->GetEdgeValue(&v));
                    ASSERT_TRUE(r.ReadAttributeValue(d, 1, attribute, &stored, &open));
                    EXPECT_EQ(open, 1);
                    EXPECT_EQ(v, stored);
                    ASSERT_TRUE(t->GetCost(&c));
                    EXPECT_EQ(c, same && attribute != length ? 15.0f : 0.0f);
                    ++arrivals;
                }
                t.Reset();
            }
    }
    EXPECT_GT(arrivals, real.edges.size());

    // The embedded enumerator is handed out while free; a caller holding it
    // makes the reader hand out a new one.
    CMyUnkPtr<CTurnEnumerator> first, second;
    ASSERT_TRUE(r.EnumerateTurns({0, 1, 0}, first));
    ASSERT_TRUE(r.EnumerateTurns({1, 1, 0}, second));
    EXPECT_NE(first.Object(), second.Object());
    first.Reset();
    second.Reset();
    ASSERT_TRUE(r.EnumerateTurns({0, 1, 0}, first));
    first.Reset();
    r.ReleaseBuffers();
    ASSERT_TRUE(r.EnumerateTurns({0, 1, 0}, first));
    first.Reset();

    // Released buffers take the block the free embedded enumerator walked
    // last with them: only a reference of this test's is left. A held
    // enumerator keeps its block and walks on after the release.
    {
        CVirtualRef<CCachedBlock> block = params.cache->Table(ELevelBlock::Topology).Find(0);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->Count(), 3u);  // the cache's, the enumerator's, this one
        r.ReleaseBuffers();
        EXPECT_EQ(block->Count(), 1u);
    }
    ASSERT_TRUE(r.EnumerateTurns({0, 1, 0}, first));
    CVirtualRef<CCachedBlock> walked = params.cache->Table(ELevelBlock::Topology).Find(0);
    ASSERT_TRUE(walked);
    r.ReleaseBuffers();
    EXPECT_EQ(walked->Count(), 2u);
    bool atEnd = false;
    ASSERT_TRUE(first->Start(&atEnd));
    std::uint32_t offered = 0;
    while (first->Next(&atEnd)) ++offered;
    EXPECT_TRUE(atEnd);
    EXPECT_GT(offered, 0u);
    first.Reset();

    // A handle that alone holds the embedded enumerator keeps it for its
    // next walk; a copy held elsewhere makes the reader hand out a new one
    // and leaves the copy's walk as it was.
    auto edgesOf = [](CTurnEnumerator& t) {
        std::vector<std::uint32_t> out;
        bool end = false;
        EXPECT_TRUE(t.Start(&end));
        std::uint32_t d = 0;
        while (t.Next(&end))
            if (t.GetEdge(&d)) out.push_back(d);
        EXPECT_TRUE(end);
        return out;
    };
    CMyUnkPtr<CTurnEnumerator> kept;
    ASSERT_TRUE(r.EnumerateTurns({0, 1, 0}, kept));
    CTurnEnumerator* own = kept.Object();
    const std::vector<std::uint32_t> zero = edgesOf(*kept);
    ASSERT_TRUE(r.EnumerateTurns({1, 1, 0}, kept));
    EXPECT_EQ(kept.Object(), own);
    const std::vector<std::uint32_t> one = edgesOf(*kept);
    EXPECT_NE(one, zero);
    ASSERT_TRUE(r.EnumerateTurnsFrom({0, 1, 0}, zero.front(), length, kept));
    EXPECT_EQ(kept.Object(), own);
    EXPECT_EQ(edgesOf(*kept), zero);
    ASSERT_TRUE(r.EnumerateTurns({1, 1, 0}, kept));
    CMyUnkPtr<CTurnEnumerator> copy = kept;
    ASSERT_TRUE(r.EnumerateTurns({0, 1, 0}, kept));
    EXPECT_NE(kept.Object(), own);
    EXPECT_EQ(copy.Object(), own);
    EXPECT_EQ(edgesOf(*kept), zero);
    EXPECT_EQ(edgesOf(*copy), one);
    // A failed walk leaves the handle and its walk alone.
    EXPECT_FALSE(r.EnumerateTurnsFrom({0, 1, 0}, 0, r.GetAttributeCount(), copy));
    EXPECT_EQ(edgesOf(*copy), one);
}

// Walks that jump between topology blocks offer each junction's own edges,
// whether the cache holds one topology block (each walk takes the last one
// out) or all of them, after the caches are released, and when a second
// reader of the level on the same cache takes the first one's blocks out.
TEST(LevelReader, WalksAcrossBlocksThroughSmallAndLargeCaches) {
    testsupport::TempDir dir("levelreader");
    const weightstest::SRealLevel real = Kirchberg(dir, 4);
    const std::vector<std::vector<std::uint32_t>> expected = EdgesAtJunctions(real);
    auto check = [&](CRoutingLevelReader& r, std::uint32_t j) {
        CMyUnkPtr<CTurnEnumerator> t;
        ASSERT_TRUE(r.EnumerateTurns({j, 1, 0}, t)) << "junction " << j;
        bool end = false;
        ASSERT_TRUE(t->Start(&end));
        std::vector<std::uint32_t> offered;
        std::uint32_t d = 0;
        while (t->Next(&end))
            if (t->GetEdge(&d)) offered.push_back(d / 2);
        ASSERT_TRUE(end);
        std::sort(offered.begin(), offered.end());
        ASSERT_EQ(offered, expected[j]) << "junction " << j;
    };
    // Junctions in an order that changes block at almost every step.
    std::vector<std::uint32_t> order;
    for (std::uint32_t k = 0; k < 3 * real.junctions; ++k) order.push_back((k * 5 + k / real.junctions) % real.junctions);
    for (const std::uint32_t cacheSize : {16u, 100000u}) {
        SCOPED_TRACE(cacheSize);
        CLevelOpenParams p = Params(real);
        p.cache->Setup(cacheSize, 1);
        CRoutingLevelReader r;
        r.Open(p);
        ASSERT_TRUE(r.Complete());
        ASSERT_GT(r.Level().Topology().GetBlockCount(), 3u);
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k == order.size() / 2) r.ReleaseBuffers();
            SCOPED_TRACE(k);
            check(r, order[k]);
        }
    }
    // Two topology entries: the first reader walks blocks 0 and 1, the
    // second then blocks 2 and 3, taking both of the first one's out.
    CLevelOpenParams p = Params(real);
    p.cache->Setup(200, 1);
    ASSERT_EQ(CLevelBlockCache::CapacityOf(ELevelBlock::Topology, 200), 2u);
    CRoutingLevelReader first, second;
    first.Open(p);
    second.Open(p);
    ASSERT_TRUE(first.Complete());
    ASSERT_TRUE(second.Complete());
    const std::uint32_t perBlock = first.Level().Topology().GetRecordsPerBlock();
    ASSERT_GE(real.junctions, 4 * perBlock);
    const std::pair<CRoutingLevelReader*, std::uint32_t> steps[] = {
        {&first, 0}, {&first, 1}, {&second, 2}, {&second, 3}};
    for (std::uint32_t round = 0; round < 8; ++round)
        for (const auto& [r, block] : steps) {
            SCOPED_TRACE(round);
            check(*r, block * perBlock + round % perBlock);
        }
}

// The direction bits of every real record through the reader, against the
// table of passable and along for the codes 0-7: "OneWay" read through the
// evaluator the counterpart rule picks equals the passable bit, the stored
// Direction word is the record's flags, and a street is passable along and
// against its digitised direction as its source record's "oneway" says
// (1 along, 2 against, 3 both).
TEST(LevelReader, DirectionBitsOfEveryRecord) {
    testsupport::TempDir dir("levelreader");
    weightstest::SRealLevelOptions o;
    o.trailerFlags = 0;
    const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, "berlin_adlershof/streets", o);
    CRoutingLevelReader r;
    r.Open(Params(real));
    const std::uint32_t direction = Index(r, u"Direction"), oneWay = Index(r, u"OneWay");
    const std::uint32_t from = Index(r, u"FromSector"), to = Index(r, u"ToSector");
    const std::string dbf = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets.dbf";
    DBFHandle h = DBFOpen(dbf.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    const int field = DBFGetFieldIndex(h, "oneway");
    ASSERT_EQ(static_cast<std::size_t>(DBFGetRecordCount(h)), real.records.size());
    int codes[8] = {}, differ = 0;
    for (std::uint32_t e = 0; e < real.records.size(); ++e) {
        const std::uint32_t flags = real.records[e].flags & 7u;
        const int oneway = DBFReadIntegerAttribute(h, static_cast<int>(e), field);
        ++codes[flags];
        std::uint32_t word = 99;
        ASSERT_TRUE(r.ReadAttributeWord(2 * e + 1, 1, direction, &word));
        EXPECT_EQ(word, flags) << e;
        for (std::uint32_t d = 2 * e; d < 2 * e + 2; ++d) {
            const std::uint32_t passable = (flags >> (d & 1)) & 1u;
            const std::uint32_t along = (d & 1) != (flags >> 2) ? 1 : 0;
            std::uint32_t p = 9, g = 9;
            ASSERT_TRUE(r.IsEdgePassable(d, &p));
            ASSERT_TRUE(r.IsAlongDigitising(d, &g));
            EXPECT_EQ(p, passable) << d;
            EXPECT_EQ(g, along) << d;
            EXPECT_EQ(p, (oneway >> (along ? 0 : 1)) & 1) << "directed edge " << d << " oneway " << oneway;
            float v = -1, x = 0, x0 = 0, x1 = 0;
            int open = 0;
            ASSERT_TRUE(r.ReadAttributeValue(d, 1, oneWay, &v, &open));
            ASSERT_EQ(open, 1);
            EXPECT_EQ(v, passable ? 1.0f : 0.0f) << "directed edge " << d << " code " << flags;
            float at = -1;
            ASSERT_TRUE(r.ReadAttributeValueAt(d, 1, oneWay, 45000.5, &at, &open));  // no time domains
            EXPECT_EQ(at, v);
            // FromSector is read as ToSector against the digitised direction.
            int o0 = 0, o1 = 0;
            ASSERT_TRUE(r.ReadAttributeValue(d, 1, from, &x, &open));
            ASSERT_TRUE(r.ReadAttributeValue(2 * e + 1 - (flags >> 2), 1, from, &x0, &o0));
            ASSERT_TRUE(r.ReadAttributeValue(2 * e + 1 - (flags >> 2), 1, to, &x1, &o1));
            EXPECT_EQ(open, along ? o0 : o1) << d;
            if (open) {
                EXPECT_EQ(x, along ? x0 : x1) << d;
            }
            if (along && o0 && o1) differ += x0 != x1;
        }
    }
    EXPECT_GT(codes[1] + codes[2] + codes[5] + codes[6], 0);  // one-way streets
    DBFClose(h);
    EXPECT_GT(differ, 100);
    EXPECT_GT(codes[3], 0);
    EXPECT_GT(codes[7], 0);
    std::uint32_t word = 0;
    EXPECT_FALSE(r.ReadAttributeWord(2 * static_cast<std::uint32_t>(real.records.size()), 1, direction, &word));
    EXPECT_FALSE(r.ReadAttributeWord(0, 3, direction, &word));
    EXPECT_FALSE(r.ReadAttributeWord(0, 1, r.GetAttributeCount(), &word));
    ASSERT_TRUE(r.ReadAttributeWord(0, 0, direction, &word));
    EXPECT_EQ(word, 0u);
    EXPECT_FALSE(r.ReadAttributeWord(0, 2, direction, &word));  // no turn reader
}

// A level whose topology says it has neither one-way information nor a
// turn table, opened without exits, time zones or time domains.
TEST(LevelReader, LevelWithoutTurnsOrExits) {
    testsupport::TempDir dir("levelreader");
    weightstest::SRealLevelOptions o;
    o.trailerFlags = 3;
    const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, "kirchberg/streets", o);
    CRoutingLevelReader r;
    CLevelOpenParams p = Params(real);
    p.options = CMyUnkPtr<CCountedFlags>(new CCountedFlags(true, false, false, false));
    r.Open(p);
    std::uint32_t i = 0;
    EXPECT_FALSE(r.FindAttribute(u"OneWay", &i));
    EXPECT_FALSE(r.FindAttribute(u"TurnRestriction", &i));
    bool bit = true;
    ASSERT_TRUE(r.ReadExitValue(0, &bit));
    EXPECT_FALSE(bit);
    std::uint32_t mapped = 0;
    double first = 0, second = 0;
    EXPECT_FALSE(r.ReadExitMapValue(0, &mapped, &first, &second));
    CMyUnkPtr<CTimeZoneConverter> converter;
    EXPECT_FALSE(r.GetTimeZoneConverter(converter));
    CMyUnkPtr<CGroupTable> groups;
    EXPECT_FALSE(r.GetDefaultRoadGroups(groups));
    EXPECT_EQ(r.GetLevelIndex(), 0u);

    // The walk still offers every edge twice.
    std::vector<int> offered(real.edges.size());
    for (std::uint32_t j = 0; j < real.junctions; ++j) {
        CMyUnkPtr<CTurnEnumerator> t;
        ASSERT_TRUE(r.EnumerateTurns({j, 1, 0}, t));
        bool end = false;
        ASSERT_TRUE(t->Start(&end));
        std::uint32_t d = 0;
        while (t->Next(&end)) {
            ASSERT_TRUE(t->GetEdge(&d));
            ++offered.at(d / 2);
        }
    }
    EXPECT_TRUE(std::all_of(offered.begin(), offered.end(), [](int n) { return n == 2; }));
    CMyUnkPtr<CTurnEnumerator> t;
    EXPECT_FALSE(r.EnumerateTurnsFrom({0, 1, 0}, 0, r.GetAttributeCount(), t));
}

// The cross through the reader, arriving from the north arm, each arm
// digitised both ways: east is a left turn (10.0, prohibited: -1), west a
// right turn (5.0), south straight on (0), back a U-turn (15.0); the turn
// angles are the bearings of the shapes, also when the weights store
// sectors of their own.
TEST(LevelReader, CrossCosts) {
    for (const std::uint32_t pattern : {0x5u, 0xAu, 0x0u, 0xFu}) {
        for (const int variant : {0, 1, 2}) {
            const bool allTurns = variant == 1, storedSectors = variant == 2;
            SCOPED_TRACE(pattern * 4 + variant);
            testsupport::TempDir dir("readercross");
            weightstest::WriteCrossLevel(dir, pattern, storedSectors);
            CMyUnkPtr<weightstest::CrossSource> source(new weightstest::CrossSource);
            CLevelOpenParams p;
            p.levelPath = dir.Win("s.tpc");
            p.source = CMyUnkPtr<CLevelSourceI>(source.Object());
            p.cache = CMyUnkPtr<CLevelBlockCache>(new CLevelBlockCache);
            p.cache->Setup(16, 1);
            p.options = CMyUnkPtr<CCountedFlags>(new CCountedFlags(false, allTurns, true, false));
            p.turnWeights = CMyUnkPtr<CTurnWeights>(new CTurnWeights);
            CRoutingLevelReader r;
            if (pattern == 0x5u && variant == 0) {
                // Without weight names the level has no "Length".
                CRoutingLevelReader none;
                LONG code = 0;
                try {
                    none.Open(p);
                } catch (CIMExceptionEx* e) {
                    code = e->Code();
                    e->Delete();
                }
                EXPECT_EQ(code, -16);
            }
            p.weightNames = CMyUnkPtr<CWeightNameList>(new CWeightNameList({u"Length"}));
            r.Open(p);
            weightstest::SetCrossShapes(*source.Object(), r.Level(), pattern);
            ASSERT_TRUE(r.Complete());
            CMyUnkPtr<CTurnEnumerator> t;
            ASSERT_TRUE(r.EnumerateTurnsFrom({0, 1, 1}, 1, Index(r, u"BlockID"), t));
            bool end = false;
            ASSERT_TRUE(t->Start(&end));
            std::map<std::uint32_t, float> costs;
            while (t->Next(&end)) {
                std::uint32_t d = 0;
                float c = -2;
                ASSERT_TRUE(t->GetEdge(&d));
                ASSERT_TRUE(t->GetCost(&c));
                costs[d / 2] = c;
            }
            const std::map<std::uint32_t, float> want = {
                {0, 15.0f}, {1, allTurns ? 10.0f : -1.0f}, {2, 0.0f}, {3, 5.0f}};
            EXPECT_EQ(costs, want);
            t.Reset();
            r.Reset();

            // Source edge <-> directed edge, both ways round on every arm.
            for (std::int32_t id = 0; id < 4; ++id) {
                std::uint32_t count = 0;
                ASSERT_TRUE(r.GetPassableDirections(id, &count));
                EXPECT_EQ(count, 2u);
                for (std::uint32_t against : {0u, 1u}) {
                    std::uint32_t d = 0, passable = 0, along = 9, back = 9;
                    std::int32_t source = -1;
                    ASSERT_TRUE(r.GetDirectedEdge(id, against, &d, &passable));
                    EXPECT_EQ(d / 2, static_cast<std::uint32_t>(id));
                    EXPECT_EQ(passable, 1u);
                    ASSERT_TRUE(r.IsAlongDigitising(d, &along));
                    EXPECT_EQ(along, 1 - against);
                    // Outward arms run along their digitising leaving the centre (d & 1 = 0).
                    EXPECT_EQ(along, ((pattern >> id) & 1) == ((d & 1) == 0) ? 1u : 0u);
                    ASSERT_TRUE(r.GetSourceEdge(d, &source, &back));
                    EXPECT_EQ(source, id);
                    EXPECT_EQ(back, against);
                }
            }
        }
    }
}

// Every directed edge's entry in the topology block its BlockID names: the
// record's two junctions, swapped between the two directions; an edge number
// past the level has none. Kinds 0 and 1 are the supported element kinds;
// a level without a link table says so and reads no link value; a level
// of weights takes no attribute definition, and none once completed.
TEST(LevelReader, BlockEntriesKindsLinksAndAddedAttributes) {
    testsupport::TempDir dir("levelreaderentries");
    const weightstest::SRealLevel real = Kirchberg(dir, 64);
    CRoutingLevelReader r;
    r.Open(Params(real));
    const std::uint32_t count = r.GetAttributeCount();
    EXPECT_FALSE(r.AddAttribute(u"Twice", 2, u"Length * 2"));
    EXPECT_EQ(r.GetAttributeCount(), count);
    ASSERT_TRUE(r.Complete());
    EXPECT_FALSE(r.AddAttribute(u"Twice", 2, u"Length * 2"));
    for (std::uint32_t d = 0; d < 2 * real.edges.size(); ++d) {
        SCOPED_TRACE(d);
        std::uint32_t from = 99999, to = 99999, from2 = 0, to2 = 0;
        ASSERT_TRUE(r.FindBlockEntry(d, &from, &to));
        ASSERT_TRUE(r.GetBlockEntry(d, &from2, &to2));
        EXPECT_EQ(std::make_pair(from2, to2), std::make_pair(from, to));
        const netbuild::STopologyEdge& e = real.edges[d / 2];
        EXPECT_EQ(std::minmax(from, to), std::minmax(e.from, e.to));
        EXPECT_EQ(d & 1 ? from > to : from < to, from != to);
    }
    std::uint32_t from = 0, to = 0;
    EXPECT_FALSE(r.FindBlockEntry(2 * static_cast<std::uint32_t>(real.edges.size()) + 2, &from, &to));
    EXPECT_TRUE(CRoutingLevelReader::IsSupportedKind(0));
    EXPECT_TRUE(CRoutingLevelReader::IsSupportedKind(1));
    EXPECT_FALSE(CRoutingLevelReader::IsSupportedKind(2));
    EXPECT_EQ(CRoutingLevelReader::ReservedQuery(3, 4), 0u);
    bool has = true;
    EXPECT_FALSE(r.HasLinkTable(nullptr));
    ASSERT_TRUE(r.HasLinkTable(&has));
    EXPECT_FALSE(has);
    std::uint32_t value = 0;
    EXPECT_FALSE(r.ReadLinkValue(0, &value));
    r.Reset();
}

namespace {

// A level source that takes every new field; its records have no values of
// their own (formula attributes read the level's weights).
class GrowingSource final : public CLevelSourceI, public CLevelValueAccessorI, public CRecordIdSourceI {
public:
    int GetFieldCount() override { return static_cast<int>(fields.size()); }
    bool LoadBlock(std::uint32_t, const int*, int, CMyUnkPtr<CRecordLookup>&) override { return false; }
    std::uint32_t GetRecordCount() override { return 1u << 20; }
    bool GetFieldName(int index, std::u16string& out) override {
        if (index < 0 || index >= GetFieldCount()) return false;
        out = fields[static_cast<std::size_t>(index)];
        return true;
    }
    bool GetValueAccessor(CMyUnkPtr<CLevelValueAccessorI>& out) override {
        out.Attach(this, &m_member);
        return true;
    }
    bool GetIdSource(CMyUnkPtr<CRecordIdSourceI>& out) override {
        out.Attach(this, &m_member);
        return true;
    }
    bool AddField(const std::u16string& name, int, int) override {
        fields.push_back(name);
        return true;
    }
    void ReleaseBuffers() override {}
    bool Read(std::int32_t, std::uint32_t, float*) override { return false; }
    std::uint32_t GetCount() override { return 1u << 20; }
    bool RecordToId(std::int32_t record, std::int32_t* id) override {
        *id = record;
        return true;
    }
    bool IdToRecord(std::int32_t id, std::int32_t* record) override {
        *record = id;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    std::vector<std::u16string> fields{u"SHAPE"};

private:
    CMyUnkMember<GrowingSource> m_member{this, FALSE};
};

}  // namespace

// Formula attributes defined through the reader on a level of stored
// fields: each reads its formula over the level's lengths for every
// directed edge; a definition after Complete is refused and after Reset
// taken again.
TEST(LevelReader, AttributesDefinedUntilComplete) {
    testsupport::TempDir dir("levelreaderadd");
    const weightstest::SRealLevel real = Kirchberg(dir, 64);
    CMyUnkPtr<GrowingSource> source(new GrowingSource);
    CLevelOpenParams p = Params(real);
    p.roadKind = 2;
    p.source = CMyUnkPtr<CLevelSourceI>(source.Object());
    CRoutingLevelReader r;
    r.Open(p);
    const std::uint32_t length = Index(r, u"Length"), count = r.GetAttributeCount();
    ASSERT_TRUE(r.AddAttribute(u"Twice", 2, u"Length * 2"));
    EXPECT_EQ(r.GetAttributeCount(), count + 1);
    ASSERT_TRUE(r.Complete());
    EXPECT_FALSE(r.AddAttribute(u"Thrice", 2, u"Length * 3"));
    r.Reset();
    ASSERT_TRUE(r.AddAttribute(u"Thrice", 2, u"Length * 3"));
    CMyUnkPtr<CLevelAttribute> a;
    ASSERT_TRUE(r.GetAttribute(Index(r, u"Thrice"), a));
    EXPECT_EQ(a->GetPosition(), 0u);
    EXPECT_TRUE(a->HasData(1));
    const std::uint32_t twice = Index(r, u"Twice"), thrice = Index(r, u"Thrice");
    for (std::uint32_t d = 0; d < r.GetCount(1); ++d) {
        float l = 0, v2 = 0, v3 = 0;
        int open = 0;
        ASSERT_TRUE(r.ReadAttributeValue(d, 1, length, &l, &open)) << d;
        ASSERT_TRUE(r.ReadAttributeValue(d, 1, twice, &v2, &open)) << d;
        ASSERT_TRUE(r.ReadAttributeValue(d, 1, thrice, &v3, &open)) << d;
        EXPECT_FLOAT_EQ(v2, 2 * l) << d;
        EXPECT_FLOAT_EQ(v3, 3 * l) << d;
    }
}

// The walks find a junction's topology block by a multiply in place of the
// division by the records per block: exact for every 32-bit junction
// number, checked around multiples of each divisor and at the ends.
TEST(LevelReader, DivisionByMultiplierIsExact) {
    const std::uint32_t divisors[] = {2, 3, 7, 64, 100, 255, 256, 1000, 4093, 65535, 65536, 65537,
                                      0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (const std::uint32_t d : divisors) {
        const std::uint64_t m = DivisionMultiplier(d);
        std::vector<std::uint32_t> numbers = {0, 1, d - 1, d, 0xFFFFFFFFu, 0xFFFFFFFEu};
        const std::uint64_t most = 0xFFFFFFFFu / d;
        for (const std::uint64_t q : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{1000}, most, most / 2})
            for (const std::int64_t delta : {-1, 0, 1}) {
                const std::int64_t n = static_cast<std::int64_t>(q * d) + delta;
                if (n >= 0 && n <= 0xFFFFFFFFll) numbers.push_back(static_cast<std::uint32_t>(n));
            }
        for (const std::uint32_t n : numbers) EXPECT_EQ(DivideByMultiplier(n, m), n / d) << n << " / " << d;
    }
}
