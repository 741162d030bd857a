// Record / id maps, level field maps and word tables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "tests/support/TempDir.h"

namespace {

// Maps record r to id 40 + r for records below 10; counts its calls.
class Ids final : public CRecordIdSourceI {
public:
    std::uint32_t GetCount() override { return 10; }
    // Records 0 to 9 give ids 40 to 49. A refused record leaves *id alone and still counts as a
    // call, which the totals in the test depend on.
    bool RecordToId(std::int32_t record, std::int32_t* id) override {
        ++calls;
        if (record < 0 || record >= 10) return false;
        *id = 40 + record;
        return true;
    }
    // The inverse of RecordToId, so 47 gives 7. Id 0 lies below the range and is refused, which
    // the first lookup by id relies on.
    bool IdToRecord(std::int32_t id, std::int32_t* record) override {
        ++calls;
        if (id < 40 || id >= 50) return false;
        *record = id - 40;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    int calls = 0;

private:
    CMyUnkMember<Ids> m_member{this, FALSE};
};

}  // namespace

// A new map asks its source for key 0 (its memo starts empty); the pair
// just mapped answers either way without the source; an unmapped key
// gives -1 and clears the memo.
TEST(RecordIdMap, MemoStartsEmptyAndServesBothDirections) {
    CMyUnkPtr<Ids> source(new Ids);
    // Each round takes a new map over the same source, so key 0 is the first question once as a
    // record and once as an id.
    for (bool recordFirst : {true, false}) {
        CRecordIdMap map;
        map.Attach(CMyUnkPtr<CRecordIdSourceI>(source.Object()));
        EXPECT_EQ(map.GetCount(), 10u);
        source->calls = 0;
        // A memo that began as the pair 0 and 0 would answer 0 without a call. The source must be
        // asked instead: record 0 gives 40, and id 0 has no record, so -1.
        EXPECT_EQ(recordFirst ? map.MapRecordToId(0) : map.MapIdToRecord(0), recordFirst ? 40 : -1);
        EXPECT_EQ(source->calls, 1);
        EXPECT_EQ(map.MapRecordToId(7), 47);
        EXPECT_EQ(map.MapIdToRecord(47), 7);
        EXPECT_EQ(map.MapRecordToId(7), 47);
        // Three lookups add a single call: record 7 goes to the source, then id 47 and record 7
        // again come from the memo.
        EXPECT_EQ(source->calls, 2);
        EXPECT_EQ(map.MapRecordToId(12), -1);
        EXPECT_EQ(map.MapIdToRecord(-1), -1);
        // Both misses reach the source. Had the memo kept 12 and -1 as a pair, asking for id -1
        // would have returned record 12.
        EXPECT_EQ(source->calls, 4);
    }
}

// The shape field is kept out of the numbered entries, so NAME is entry 0 and Speed entry 1, while
// their source fields are 0 and 2. Names match without regard to case.
TEST(LevelFieldMap, ShapeApartAndTheLastFieldAdded) {
    CMyUnkPtr<CLevelFieldMap> map(new CLevelFieldMap);
    std::vector<std::u16string> fields = {u"NAME", u"SHAPE", u"Speed"};
    map->Fill(fields);
    ASSERT_EQ(map->GetCount(), 2u);
    EXPECT_EQ(map->GetShapeIndex(), 1);
    EXPECT_EQ(map->GetName(1), u"Speed");
    EXPECT_EQ(map->GetSourceField(1), 2);
    EXPECT_EQ(map->Find(u"speed"), 1);
    // The shape answers as the entry past the last.
    EXPECT_EQ(map->Find(u"shape"), 2);
    EXPECT_EQ(map->GetSourceField(2), 1);
    EXPECT_EQ(map->Find(u"CLASS"), -1);

    // AddLast fails while CLASS is not among the fields, and also for Speed, which is already
    // mapped and is not the last field. Once Class ends the list it is accepted.
    EXPECT_FALSE(map->AddLast(fields, u"CLASS"));
    fields.push_back(u"Class");
    EXPECT_FALSE(map->AddLast(fields, u"Speed"));
    EXPECT_TRUE(map->AddLast(fields, u"CLASS"));
    EXPECT_EQ(map->GetCount(), 3u);
    // Entry 2 stood for the shape before and now is the added field, so an index found earlier for
    // the shape must not be kept across AddLast.
    EXPECT_EQ(map->GetSourceField(2), 3);
    EXPECT_EQ(map->Find(u"class"), 2);

    CMyUnkPtr<CLevelFieldMap> noShape(new CLevelFieldMap);
    noShape->Fill({u"A"});
    EXPECT_EQ(noShape->GetShapeIndex(), -1);
    EXPECT_EQ(noShape->Find(u"SHAPE"), -1);
    // A shape added last sets the shape index and leaves the count at 1, as it does in Fill.
    EXPECT_TRUE(noShape->AddLast({u"A", u"shape"}, u"SHAPE"));
    EXPECT_EQ(noShape->GetShapeIndex(), 1);
    EXPECT_EQ(noShape->GetCount(), 1u);
}

TEST(WordTable, ReadsAndRefusesAShortFile) {
    testsupport::TempDir dir;
    std::string bytes(16, '\0');
    for (std::uint32_t i = 0; i < 4; ++i) decore::StoreUInt32(reinterpret_cast<BYTE*>(&bytes[4 * i]), 10 + i);
    dir.Write("w.bin", bytes);
    const std::u16string path = dir.Win("w.bin");
    CFile file(path.c_str(), CFile::modeRead);
    CWordTable table;
    // Reading 3 entries takes four words: the first is kept apart as 10, then come 11, 12 and 13
    // as entries 0 to 2.
    table.Read(file, 3);
    EXPECT_EQ(table.GetFirst(), 10u);
    ASSERT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(table.GetAt(2), 13u);
    // From byte 4 only 12 bytes remain, while a table of 3 entries needs 16.
    file.Seek(4, CFile::begin);
    bool refused = false;
    try {
        table.Read(file, 3);
    } catch (CException* e) {
        refused = e->IsKindOf(RUNTIME_CLASS(CFileException)) &&
                  static_cast<CFileException*>(e)->m_strFileName == path;
        e->Delete();
    }
    EXPECT_TRUE(refused);
}
