// A level's compressed files opened as level data and read through the
// level block loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/LevelData.h"
#include "engine/network/weights/levels/LevelSource.h"
#include "engine/network/weights/levels/WeightsBlocks.h"
#include "tests/engine/network/build/BlockFileFixture.h"
#include "tests/engine/network/build/CompressedTopologyCheck.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// The tests count on there being eight edges over junctions 0 to 5. The list has a loop {2, 2}, a
// pair running opposite ways ({3, 5} and {5, 3}) and edges whose first end is the higher one, such
// as {4, 1}.
const std::vector<STopologyEdge> kEdges = {{0, 1}, {1, 2}, {2, 2}, {3, 5}, {0, 5}, {4, 1}, {5, 3}, {2, 4}};

// s.tpc and s.wtc in the folder.
void Level(testsupport::TempDir& dir) {
    // The 4 is the number of junctions in a block, so junctions 0 to 3 fall in block 0 and 4 and 5
    // in block 1. The first test divides by the same 4 to find an edge's block.
    buildtest::BuildFixtureBlocks(dir, 6, kEdges, 4);
    ASSERT_TRUE(CompressTopology(dir.Win("s.tpb"), dir.Win("s.tpc"), nullptr));
    buildtest::AppendValueTrailer(dir.File("s.tpc"));
    CWeightsCompressor().Compress(dir.Win("s.wts"), dir.Win("s.wtc"), nullptr, false);
}

// Gives the code and first text of the error that Open throws, or {0, {}} when it succeeds, so one
// comparison checks both whether it failed and how.
std::pair<LONG, std::u16string> ErrorOf(CLevelData& level, const std::u16string& path, const std::u16string& alt,
                                        const CMyUnkPtr<CLevelSourceI>& source = {}) {
    try {
        level.Open(path, alt, {}, source, true);
    } catch (CIMExceptionEx* e) {
        // The text is copied into the pair before Delete ends the exception object that owns it. A
        // null text becomes an empty string, since a u16string cannot be built from null.
        std::pair<LONG, std::u16string> out{e->Code(), e->Text1() ? e->Text1() : u""};
        e->Delete();
        return out;
    }
    return {0, {}};
}

// Record r of block b holds the integer 10 * b + r in every field.
class Records final : public CRecordLookup, public CRecordValues {
public:
    explicit Records(std::uint32_t block) : m_block(block) {}
    std::uint32_t GetCount() override { return 4; }
    // Hands out this same object as the record's values after noting the record number. There is
    // one current record at a time: a later Find changes what an earlier result reads.
    bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo*) override {
        if (record >= 4) return false;
        m_record = record;
        *out = this;
        return true;
    }
    std::uint32_t Record() const override { return m_record; }
    // The field index is ignored. The reference returned is to m_value, which the next Read
    // overwrites.
    const CFieldValue& Read(int) override {
        m_value.SetValue(static_cast<int>(10 * m_block + m_record));
        return m_value;
    }
    bool GetShape(int, CMyUnkPtr<CShapeCursor>&) override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Records> m_member{this, FALSE};
    std::uint32_t m_block, m_record = 0;
    CIntFieldValue m_value;
};

// Ids are 100 + the record for records 0 to 8 (one past the level's eight
// edges); field f of id i reads 1000 + 10 * i + f.
class Source final : public CLevelSourceI, public CLevelValueAccessorI, public CRecordIdSourceI {
public:
    // Taken from the live list, so a field added through AddField counts at once: 3 at first, 4
    // after "Extra".
    int GetFieldCount() override { return static_cast<int>(fields.size()); }
    bool LoadBlock(std::uint32_t block, const int*, int count, CMyUnkPtr<CRecordLookup>& out) override {
        // The count asked for is that of the whole table, "SHAPE" included. It is 4 when the
        // source test loads its attribute block, although the block's reader then shows 3 fields.
        EXPECT_EQ(count, GetFieldCount());
        // Two blocks of four records cover the level's eight edges; asking for block 2 is how a
        // failed load is produced.
        if (block >= 2) return false;
        out = CMyUnkPtr<CRecordLookup>(new Records(block));
        return true;
    }
    // One more than the level's entries, so a test can tell the table's own count from the
    // level's.
    std::uint32_t GetRecordCount() override { return 9; }
    bool GetFieldName(int index, std::u16string& out) override {
        // The range is checked while the index is still signed; a negative one cast to size_t
        // would become a huge subscript.
        if (index < 0 || index >= GetFieldCount()) return false;
        out = fields[static_cast<std::size_t>(index)];
        return true;
    }
    bool GetValueAccessor(CMyUnkPtr<CLevelValueAccessorI>& out) override {
        if (!giveAccessor) return false;
        // The accessor is this object itself, passed with the same member that GetCountedMember
        // returns, so there is no second object to keep alive.
        out.Attach(this, &m_member);
        return true;
    }
    bool GetIdSource(CMyUnkPtr<CRecordIdSourceI>& out) override {
        if (!giveIds) return false;
        out.Attach(this, &m_member);
        return true;
    }
    bool AddField(const std::u16string& name, int kind, int) override {
        // Noted before the refusal below, so lastKind shows that a call reached the table even
        // when the field is turned down; -1 means none has.
        lastKind = kind;
        if (name == u"Refused") return false;
        fields.push_back(name);
        return true;
    }
    void ReleaseBuffers() override { ++releases; }
    // Works on ids, not records: id 103 and field 2 give 1000 + 1030 + 2 = 2032. A field past the
    // list returns false and leaves the value unwritten.
    bool Read(std::int32_t id, std::uint32_t field, float* value) override {
        if (field >= fields.size()) return false;
        *value = static_cast<float>(1000 + 10 * id + static_cast<std::int32_t>(field));
        return true;
    }
    std::uint32_t GetCount() override { return 9; }
    bool RecordToId(std::int32_t record, std::int32_t* id) override {
        if (record < 0 || record > 8) return false;
        *id = 100 + record;
        return true;
    }
    // Accepts 108 and answers record 8, so when the level refuses that id the refusal has to come
    // from the level's own check.
    bool IdToRecord(std::int32_t id, std::int32_t* record) override {
        if (id < 100 || id > 108) return false;
        *record = id - 100;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    // "SHAPE" stands in the middle so that places in the level's field map and in the table
    // differ: "Class" is 1 in the map and 2 in the table.
    std::vector<std::u16string> fields{u"Speed", u"SHAPE", u"Class"};
    bool giveAccessor = true, giveIds = true;
    int releases = 0, lastKind = -1;

private:
    CMyUnkMember<Source> m_member{this, FALSE};
};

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
    // No "stn.wtc" was written, and the open still succeeds: absent turn weights give a null
    // pointer, whereas absent edge weights are an error in the next test.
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
    // Block numbers start at 0, so the block count itself is the first number out of range.
    EXPECT_FALSE(loader.Load(ELevelBlock::Topology, level->Topology().GetBlockCount()));
    for (std::uint32_t e = 0; e < kEdges.size(); ++e) {
        SCOPED_TRACE(e);
        const auto [a, b] = std::pair{kEdges[e].from, kEdges[e].to};
        // The block is picked by the edge's first end, even when that is the higher one: edge 5,
        // {4, 1}, is read from block 1.
        CVirtualRef<CTopologyBlock> topo = loader.LoadAs<CTopologyBlock>(ELevelBlock::Topology, a / 4);
        ASSERT_TRUE(topo);
        SAdjacentEdge ends;
        bool passable = false;
        // A directed edge number is twice the edge plus its sense. Sense 0 runs from the lower
        // junction to the higher, so 10, for edge 5 {4, 1}, gives the ends 1 and 4, and its
        // passability is bit 0 of the code.
        ASSERT_TRUE(topo->GetEdgeEnds(2 * e, ends, &passable));
        EXPECT_EQ(ends.from, std::min(a, b));
        EXPECT_EQ(ends.to, std::max(a, b));
        EXPECT_EQ(passable, (buildtest::FixtureCode(e) & 1) != 0);

        std::uint32_t block = 0, slot = 0;
        // The edge number is split in two: the loader takes the block, and GetValue below takes
        // the slot within it.
        ASSERT_TRUE(level->EdgeWeights()->SplitRecord(e, &block, &slot));
        CVirtualRef<CWeightsCachedBlock> weights = loader.LoadAs<CWeightsCachedBlock>(ELevelBlock::EdgeWeights, block);
        ASSERT_TRUE(weights);
        // The expected values lie between 0 and 7, so -1 left in place would show that nothing was
        // written.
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
        // The same object is opened again after its failed open, so a failure must leave the level
        // fit for another try.
        level->Open(path, alt, false);
        EXPECT_NE(level->EdgeWeights(), nullptr);
        EXPECT_EQ(level->Topology().GetEntryCount(), level->GetEntryCount());
    }
    // Edge weights now exist only under the turn weights' name, which must not be taken in their
    // place.
    std::filesystem::rename(dir.File("alt/s.wtc"), dir.File("alt/stn.wtc"));
    {
        CVirtualRef<CLevelData> level(new CLevelData);
        // The error names the file beside the level path, although the alternative folder was
        // given too.
        EXPECT_EQ(ErrorOf(*level.Get(), path, alt), std::pair(LONG{-14}, dir.Win("s.wtc")));
    }
    // The edge weights now lie beside the level path, while the topology and turn weights are only
    // in the alternative folder, so each file has to be looked for on its own.
    std::filesystem::copy_file(dir.File("alt/stn.wtc"), dir.File("s.wtc"));
    {
        CVirtualRef<CLevelData> level(new CLevelData);
        level->Open(path, alt, true);
        EXPECT_NE(level->EdgeWeights(), nullptr);
        EXPECT_NE(level->TurnWeights(), nullptr);
    }
}

// The source table gives the level its field map (every field but
// "SHAPE"), its values by record through the id map, and its attribute
// blocks through the block cache; the road-group table is handed back.
TEST(LevelData, SourceTableFieldMapIdMapAndGroups) {
    testsupport::TempDir dir("levelsource");
    Level(dir);
    // The raw pointer is kept to read the counters later; the handle on the next line holds the
    // object for the whole test.
    Source* source = new Source;
    CMyUnkPtr<CLevelSourceI> handle(source);
    CMyUnkPtr<CGroupTable> groups(new CGroupTable);
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(dir.Win("s.tpc"), u"", groups, handle, true);

    ASSERT_NE(level->FieldMap(), nullptr);
    EXPECT_EQ(level->FieldMap()->GetCount(), 2u);
    EXPECT_EQ(level->FieldMap()->GetName(1), u"Class");
    EXPECT_EQ(level->FieldMap()->GetSourceField(1), 2);
    EXPECT_EQ(level->FieldMap()->GetShapeIndex(), 1);
    EXPECT_EQ(level->GetSourceFieldCount(), 3);
    EXPECT_EQ(level->GetSourceRecordCount(), 9u);
    EXPECT_EQ(level->GetValueCount(), 9u);
    CMyUnkPtr<CLevelSourceI> table;
    ASSERT_TRUE(level->GetSourceTable(table));
    EXPECT_EQ(table.Object(), source);
    CMyUnkPtr<CGroupTable> g;
    ASSERT_TRUE(level->GetGroups(g));
    EXPECT_EQ(g.Object(), groups.Object());

    float v = 0;
    // Record 3 becomes id 103 before the table is read. Field 2 is the table's number for "Class";
    // the map has only places 0 and 1, so ReadValue does not take map places.
    EXPECT_TRUE(level->ReadValue(3, 2, &v));
    EXPECT_EQ(v, 1000.0f + 1030 + 2);
    // Record 9 has no id in the source, and in the next line field 3 is past its three fields.
    EXPECT_FALSE(level->ReadValue(9, 0, &v));
    EXPECT_FALSE(level->ReadValue(3, 3, &v));
    std::int32_t n = -1;
    EXPECT_TRUE(level->MapRecordToId(0, &n));
    EXPECT_EQ(n, 100);
    EXPECT_TRUE(level->MapIdToRecord(107, &n));
    EXPECT_EQ(n, 7);
    // Record 8 is the entry count (eight edges): not a record of the level.
    ASSERT_EQ(level->GetEntryCount(), 8u);
    n = -1;
    EXPECT_FALSE(level->MapIdToRecord(108, &n));
    EXPECT_FALSE(level->MapIdToRecord(99, &n));
    EXPECT_EQ(n, -1);
    std::uint32_t count = 0;
    EXPECT_TRUE(level->GetIdCount(&count));
    EXPECT_EQ(count, 9u);

    CMyUnkPtr<netweights::CWeightsFileI> weights;
    EXPECT_TRUE(level->GetWeights(1, weights));
    EXPECT_EQ(weights.Object(), level->EdgeWeights());
    // Emptied first, so that the IsEmpty check shows the three refused calls put nothing in.
    // Number 2 fails here as the level has no turn weights.
    weights.Reset();
    EXPECT_FALSE(level->GetWeights(2, weights));
    EXPECT_FALSE(level->GetWeights(3, weights));
    EXPECT_FALSE(level->GetWeights(0, weights));
    EXPECT_TRUE(weights.IsEmpty());

    // Kinds 0 to 3 reach the table; another kind or a refused field leaves
    // the map as it was.
    EXPECT_FALSE(level->AddField(u"Four", 4, 8));
    // Still -1: kind 4 was turned down before the table was asked.
    EXPECT_EQ(source->lastKind, -1);
    EXPECT_FALSE(level->AddField(u"Refused", 1, 8));
    EXPECT_TRUE(level->AddField(u"Extra", 3, 8));
    EXPECT_EQ(source->lastKind, 3);
    EXPECT_EQ(level->FieldMap()->GetCount(), 3u);
    // The lookup ignores case. "Extra" is place 2 in the map but field 3 in the table, because
    // "SHAPE" is skipped.
    EXPECT_EQ(level->FieldMap()->Find(u"EXTRA"), 2);
    EXPECT_EQ(level->FieldMap()->GetSourceField(2), 3);

    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(level.Get(), cache, 0);
    CVirtualRef<CAttributeCachedBlock> block = loader.LoadAs<CAttributeCachedBlock>(ELevelBlock::Attributes, 1);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Reader().GetFieldCount(), 3u);
    // Record 2 of block 1 holds 10 * 1 + 2 = 12 in every field, so the value proves the block and
    // record, not the field.
    EXPECT_TRUE(block->Reader().GetValue(2, 1, &v));
    EXPECT_EQ(v, 12.0f);
    EXPECT_FALSE(loader.Load(ELevelBlock::Attributes, 2));

    level->FlushSource();
    EXPECT_EQ(source->releases, 1);
}

// A source that gives no value accessor or no id source fails the open
// (-16); without a source the level serves no attribute records.
TEST(LevelData, SourceTableRefusalsAndNoSource) {
    testsupport::TempDir dir("levelnosource");
    Level(dir);
    const std::u16string path = dir.Win("s.tpc");
    for (int refuse = 0; refuse < 2; ++refuse) {
        Source* source = new Source;
        CMyUnkPtr<CLevelSourceI> handle(source);
        (refuse == 0 ? source->giveAccessor : source->giveIds) = false;
        CVirtualRef<CLevelData> level(new CLevelData);
        EXPECT_EQ(ErrorOf(*level.Get(), path, u"", handle).first, -16);
    }
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(path, u"", true);
    EXPECT_EQ(level->FieldMap(), nullptr);
    EXPECT_EQ(level->GetSourceFieldCount(), 0);
    EXPECT_EQ(level->GetValueCount(), 0u);
    std::int32_t id = 0;
    EXPECT_FALSE(level->MapRecordToId(0, &id));
    EXPECT_FALSE(level->AddField(u"Extra", 1, 4));
    CMyUnkPtr<CGroupTable> groups;
    EXPECT_FALSE(level->GetGroups(groups));
    // With no source there is nothing to release; the call only has to return.
    level->FlushSource();
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(level.Get(), cache, 0);
    EXPECT_FALSE(loader.Load(ELevelBlock::Attributes, 0));
}
