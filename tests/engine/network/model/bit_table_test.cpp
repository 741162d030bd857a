// Bit-coded routing tables: the field dictionary, the block directory, the
// record id coder and the table opened through the source-table factory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/BitTable.h"
#include "engine/network/model/tables/NetworkCursors.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/index/QueryEvaluator.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/BitTableWriter.h"
#include "tests/support/TempDir.h"

namespace {

using netcoders::CPackedSourceParamsA;
using netcoders::CPackedSourceParamsB;
using netcoders::CPackedSourceParamsC;
using netcoders::CPackedSourceParamsD;

// Builds a kind 1 field. The null code 0xFFFFFFFF is filled in either way, but HasValue1 decides
// whether it counts: with nullMinusOne set, a stored 32-bit -1 reads back as null, as record 3 of
// RoadsTable does.
bittable::Field IntField(const char* name, std::uint32_t segment, std::uint32_t position, bool nullMinusOne = false) {
    CPackedSourceParamsB p;
    p.HasValue1 = nullMinusOne;
    p.Value1 = 0xFFFFFFFFu;
    p.Value2 = 10;
    return {name, 1, segment, position, bittable::Params(p)};
}

// Builds a kind 0 field. The dictionary derives no width from position for it in the first test,
// where maxLength 6 comes back as both its width and its size. The caller must make each cell in
// the segment data exactly this long.
bittable::Field TextField(const char* name, std::uint32_t segment, std::uint32_t position, std::uint32_t mode,
                          std::uint32_t maxLength) {
    CPackedSourceParamsD p;
    p.Value1 = mode;
    p.Value2 = maxLength;
    return {name, 0, segment, position, bittable::Params(p)};
}

// A fixed-point field outside the segments: its cell size and cell range
// (0, 0) to (xMax, yMax).
bittable::Field ShapeField(const char* name, double cell, std::int32_t xMax, std::int32_t yMax) {
    // The double goes in byte for byte through memcpy, since an assignment could convert it to the
    // type of Value4. The segment given below is 2, which lies outside the segments only while a
    // table has at most two of them, 0 and 1.
    CPackedSourceParamsA a;
    std::memcpy(&a.Value4, &cell, 8);
    a.Value7 = xMax;
    a.Value8 = yMax;
    return {name, 7, 2, 0, bittable::Params(a)};
}

// The dictionary section alone, read at the stream's start.
void LoadDictionary(const bittable::Table& t, CRoutingFieldDictionary& d, const WCHAR* extra = nullptr,
                    double unit = 1.0) {
    // Writes the encoded dictionary into a memory stream and reads it back from there, so the test
    // needs no file. The unit divides a fixed-point field's cell size: 0.5 with unit 2.0 gives a
    // factor of 0.25. A non-null extra names a field to add if the dictionary lacks it.
    const std::vector<BYTE> bits = bittable::DictionaryBits(t);
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    // WriteBits counts bits, hence the byte count times 8. Writing has to be finished and the
    // stream rewound before Load can read from position 0.
    s.WriteBits(bits.data(), static_cast<std::uint32_t>(bits.size() * 8));
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    d.Load(s, unit, extra, ValueSourceMaker());
}

// Adds the value's bytes in the machine's own order and without padding, so cells follow each
// other exactly as the field positions say. T must be a type that can be copied bytewise.
template <class T>
void Append(std::vector<BYTE>& out, T v) {
    BYTE b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

TEST(RoutingFieldDictionary, SizesExtraFieldAndFixedPointSlots) {
    bittable::Table t;
    // The three members of a segment are its first value, its size and its compression flag; the
    // checks below read back 7 and true for segment 1. "Second" is listed before "First" although
    // it lies behind it, so widths must follow from positions and not from list order.
    t.segments = {{0, 20, false}, {7, 6, true}};
    t.fields = {IntField("Second", 0, 12), IntField("First", 0, 0), TextField("Name", 1, 0, 0, 6)};
    CRoutingFieldDictionary d;
    LoadDictionary(t, d, u"ROWID");
    ASSERT_EQ(d.GetLogicalFieldCount(), 4);
    EXPECT_EQ(d.GetValueWidth(0), 8u);   // 12 to the segment's end (20)
    EXPECT_EQ(d.GetValueWidth(1), 12u);  // 0 to the next field at 12
    EXPECT_EQ(d.GetValueWidth(2), 6u);
    EXPECT_EQ(d.GetPhysicalFieldCount(), 2);
    std::uint32_t first = 0;
    ASSERT_TRUE(d.GetSegmentFirstValue(1, &first));
    EXPECT_EQ(first, 7u);
    EXPECT_TRUE(d.HasCompressionId(1));
    EXPECT_FALSE(d.HasCompressionId(0));
    GUID id;
    EXPECT_FALSE(d.GetCompressionId(0, &id));
    EXPECT_EQ(d.GetValueSize(2), 6u);  // a text's width is its maximum length
    EXPECT_TRUE(d.IsLinkedField(2));   // alone in its segment
    EXPECT_FALSE(d.IsLinkedField(0));

    // The extra field: an integer outside the segments.
    int extra = -1;
    ASSERT_TRUE(d.GetNameFieldIndex(&extra));
    EXPECT_EQ(extra, 3);
    EXPECT_EQ(std::u16string(d.GetName(3).GetString()), u"ROWID");
    EXPECT_EQ(d.GetCoderKind(3), 1);
    // The added field has no place in a segment, so there is no neighbour to measure against; its
    // width is 4, that of an integer cell.
    EXPECT_EQ(d.GetPhysicalFieldOf(3), CRoutingFieldDictionary::kNoSegment);
    EXPECT_EQ(d.GetValueWidth(3), 4u);
    EXPECT_EQ(d.GetValueSize(3), 10u);

    // No kind 7 field: every fixed-point slot answers false.
    EXPECT_FALSE(d.HasFixedRange());
    for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
        // The loop runs over the logical count, so it covers the added field at index 3 as well as
        // the three from the dictionary.
        std::int32_t range[4];
        std::int64_t offset, factor;
        double f;
        EXPECT_FALSE(d.IsFixedPoint(i));
        EXPECT_FALSE(d.GetFixedRange(i, range));
        EXPECT_FALSE(d.GetFixedScale(i, &offset, &factor));
        EXPECT_FALSE(d.GetFixedFactor(i, &f));
    }

    // A name that is a field already in another letter case adds nothing.
    CRoutingFieldDictionary same;
    // "nAME" matches the existing "Name", so the count stays at 3 and there is no name field index
    // to report. Only the return value is checked here, as extra may still hold 3 from the earlier
    // call.
    LoadDictionary(t, same, u"nAME");
    EXPECT_EQ(same.GetLogicalFieldCount(), 3);
    EXPECT_FALSE(same.GetNameFieldIndex(&extra));
    int found = -1;
    ASSERT_TRUE(same.FindField(u"first", &found));
    EXPECT_EQ(found, 1);
}

TEST(RoutingFieldDictionary, FixedPointFieldAndRefusals) {
    // Sets the parameters of a kind 7 field by hand, with a lower corner of (1, 2) and an upper
    // corner of (300, 400), plus the optional Value3, which GetRangeValue must hand back as 52.
    CPackedSourceParamsA a;
    a.HasValue3 = 1;
    a.Value3 = 52;
    const double scale = 0.5;
    std::memcpy(&a.Value4, &scale, 8);
    a.Value5 = 1;
    a.Value6 = 2;
    a.Value7 = 300;
    a.Value8 = 400;
    bittable::Table t;
    t.segments = {{0, 4, false}};
    // The only segment is number 0, so segment 1 is already past the last one for the shape field.
    t.fields = {IntField("ID", 0, 0), {"Shape", 7, 1, 0, bittable::Params(a)}};
    CRoutingFieldDictionary d;
    LoadDictionary(t, d, nullptr, 2.0);
    ASSERT_TRUE(d.HasFixedRange());
    EXPECT_FALSE(d.IsFixedPoint(0));
    ASSERT_TRUE(d.IsFixedPoint(1));
    double factor = 0;
    ASSERT_TRUE(d.GetFixedFactor(1, &factor));
    // The cell size 0.5 over the unit 2.0 passed to LoadDictionary.
    EXPECT_EQ(factor, 0.25);
    std::int32_t range[4] = {};
    ASSERT_TRUE(d.GetFixedRange(1, range));
    EXPECT_EQ(range[2], 300);
    std::uint32_t code = 0;
    ASSERT_TRUE(d.GetRangeValue(1, &code));
    EXPECT_EQ(code, 52u);
    EXPECT_FALSE(d.GetRangeValue(0, &code));
    // A field on a segment past the last keeps its size (0 here).
    EXPECT_EQ(d.GetValueWidth(1), 0u);

    // A kind outside 0-4 and 7: the archive exception, cause 5.
    bittable::Table kind8 = t;
    // Only the kind changes in a copy of a table that has just loaded, so the kind alone can cause
    // the exception.
    kind8.fields[0].kind = 8;
    CRoutingFieldDictionary r;
    try {
        LoadDictionary(kind8, r);
        ADD_FAILURE() << "kind 8 loaded";
    } catch (CArchiveException* e) {
        // MFC exceptions are thrown as pointers and the catcher has to release them. The cause
        // must be read before Delete, which may free the object.
        EXPECT_EQ(e->m_cause, CArchiveException::badIndex);
        e->Delete();
    }
}

TEST(RecordIdCoder16, CombineAndSplit) {
    CRecordIdCoder16 coder;
    EXPECT_EQ(coder.Kind(), 1u);
    // The high part moves up 16 bits: 3 * 65536 + 65535 = 262143 = 0x3FFFF. Split below takes the
    // same number apart again.
    EXPECT_EQ(coder.Combine(3, 65535), 0x3FFFFu);
    EXPECT_EQ(coder.Combine(3, 0x1FFFF), 0x3FFFFu);  // the low half as 16 bits
    std::uint32_t high = 0, low = 0;
    coder.Split(0x3FFFF, &high, &low);
    EXPECT_EQ(high, 3u);
    EXPECT_EQ(low, 65535u);
}

// Five records in two blocks (3 + 2): segment 0 {ID int, LEN double, CLASS
// text number}, segment 1 {NAME text}, and a shape field's parameters.
bittable::Table RoadsTable() {
    bittable::Table t;
    t.segments = {{0, 16, false}, {0, 8, false}};
    CPackedSourceParamsC len;
    // Value3 is the number of decimals kept when the double is read as a fixed value: record 1
    // stores 1.5 and reads as 150 with scale 2.
    len.Value2 = 12;
    len.Value3 = 2;
    CPackedSourceParamsB cls;
    cls.Value2 = 4;
    // Cells sit at 0, 4 and 12 in segment 0 and fill its 16 bytes as 4 + 8 + 4. The loop below
    // must append them in this same order.
    t.fields = {IntField("ID", 0, 0, true),
                {"LEN", 2, 0, 4, bittable::Params(len)},
                {"CLASS", 3, 0, 12, bittable::Params(cls)},
                TextField("NAME", 1, 0, 3, 8),
                ShapeField("SHAPE", 0.5, 1000, 2000)};
    const char* names[5] = {"mAIN st", "OAK", "", "elm", "x"};
    // Each cell is four characters. Blanks on either side are ignored, "-7  " keeps its sign, and
    // "abc " is no number and so reads as null.
    const char* classes[5] = {"1   ", " 2  ", "30  ", "abc ", "-7  "};
    t.rows = {3, 2};
    // One box per block, in cell numbers: x-min, y-min, x-max, y-max, with both ends inside the
    // box.
    t.boxes = {{{0, 0, 3, 3}}, {{2, 2, 9, 9}}};
    // Indexed by block, then by segment; each entry holds the rows of that block one after
    // another.
    t.data.resize(2, std::vector<std::vector<BYTE>>(2));
    for (int r = 0; r < 5; ++r) {
        // The split at record 3 has to agree with the row counts {3, 2} above, or the blocks would
        // hold more or fewer bytes than their rows need.
        std::vector<BYTE>& s0 = t.data[r < 3 ? 0 : 1][0];
        std::vector<BYTE>& s1 = t.data[r < 3 ? 0 : 1][1];
        Append<std::int32_t>(s0, r == 3 ? -1 : 100 + r);
        Append<double>(s0, 1.5 * r);
        s0.insert(s0.end(), classes[r], classes[r] + 4);
        std::string name(names[r]);
        // Zero bytes fill the name to the segment's 8 bytes; "mAIN st" has seven characters and
        // gets one. Without the filling, every later name in the block would start at the wrong
        // byte.
        name.resize(8, '\0');
        s1.insert(s1.end(), name.begin(), name.end());
    }
    return t;
}

class BitTableTest : public ::testing::Test {
protected:
    // Writes the table's files and then opens them in one step. A scale of 0 leaves the factory's
    // own scale in place; a positive one must be set before OpenAndRun, because it goes into the
    // fixed-point factors.
    bool Open(const bittable::Table& t, CMyUnkPtr<CRoutingTableBase>& out, CIMErrorInfo* error,
              double scale = 0) {
        Write(t, "roads");
        CSourceTableFactory factory(ValueSourceMaker());
        if (scale > 0) factory.SetScale(scale);
        return factory.OpenAndRun(dir_.Win("roads.rbt").c_str(), out, error);
    }
    // name.rbt and, when the table has boxes, name.kvi.
    void Write(const bittable::Table& t, const std::string& name) {
        const std::vector<BYTE> bytes = bittable::Encode(t);
        dir_.Write(name + ".rbt", std::string(bytes.begin(), bytes.end()));
        // An index left by an earlier call with the same name goes first, before the early return,
        // so a table without boxes really ends up without a .kvi file.
        std::remove(dir_.File(name + ".kvi").c_str());
        if (t.boxes.empty()) return;
        const std::vector<BYTE> boxes = bittable::EncodeBoxes(t);
        dir_.Write(name + ".kvi", std::string(boxes.begin(), boxes.end()));
    }
    testsupport::TempDir dir_{"bittable"};
};

TEST_F(BitTableTest, OpensThroughTheFactoryWithFieldsValuesAndRecordCount) {
    CMyUnkPtr<CRoutingTableBase> base;
    CIMErrorInfo error;
    ASSERT_TRUE(Open(RoadsTable(), base, &error, 4.0)) << error.Code();
    EXPECT_EQ(base->GetFormatVersion(), 0u);
    EXPECT_EQ(base->GetRecordCount(), 5u);
    std::uint32_t rows = 0;
    ASSERT_TRUE(base->GetBlockRecords(&rows, 1));
    // Blocks count from 0: block 1 has the last two records, and 2 is the first number past the
    // end.
    EXPECT_EQ(rows, 2u);
    EXPECT_FALSE(base->GetBlockRecords(&rows, 2));
    ASSERT_EQ(base->GetFieldCount(), 5);
    const char16_t* names[5] = {u"ID", u"LEN", u"CLASS", u"NAME", u"SHAPE"};
    const int kinds[5] = {1, 2, 3, 0, 7};
    for (int i = 0; i < 5; ++i) {
        CMyUnkPtr<CFieldEntry> f;
        ASSERT_TRUE(base->GetField(i, f));
        EXPECT_EQ(std::u16string(f->Name().GetString()), names[i]);
        EXPECT_EQ(f->Kind(), kinds[i]);
    }
    CMyUnkPtr<CFieldEntry> none;
    EXPECT_FALSE(base->GetField(5, none));
    CMyUnkPtr<CBitSetSelection> all;
    ASSERT_TRUE(base->CreateSelection(all));

    // The cast is unchecked and relies on the factory giving a CRoutingBitTable for this file.
    // Both table and d point into the object that base holds, so base must outlive them.
    auto* table = static_cast<CRoutingBitTable*>(base.Object());
    const CRoutingFieldDictionary& d = table->Dictionary();
    double factor = 0;
    ASSERT_TRUE(d.GetFixedFactor(4, &factor));
    EXPECT_EQ(factor, 0.125);  // the grid over the factory's scale

    // Text mode 3 changes case on reading: the first letter becomes a capital and the rest small,
    // so "mAIN st" gives "Main st". An empty name stays empty and is not tested as null.
    const char16_t* texts[5] = {u"Main st", u"Oak", u"", u"Elm", u"X"};
    const bool classNull[5] = {false, false, false, true, false};
    const std::int32_t classes[5] = {1, 2, 30, 0, -7};
    for (std::uint32_t r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        std::vector<BYTE> raw;
        // ReadRaw takes a record number that runs through the whole table, so 3 means the first
        // record of block 1. It gives the stored bytes, which the field's value source then turns
        // into a typed value.
        ASSERT_TRUE(table->ReadRaw(r, 0, &raw));
        CIntFieldValue id;
        ASSERT_TRUE(static_cast<CValueSource*>(d.GetValueSource(0))->GetInt(raw.data(), 4, id));
        EXPECT_EQ(id.IsNull(), r == 3);
        if (r != 3) {
            EXPECT_EQ(id.GetValue(), static_cast<LONG>(100 + r));
        }

        ASSERT_TRUE(table->ReadRaw(r, 1, &raw));
        CFixedFieldValue len;
        ASSERT_TRUE(static_cast<CValueSource*>(d.GetValueSource(1))->GetFixed(raw.data(), 8, len));
        EXPECT_EQ(len.GetValue(), static_cast<LONGLONG>(150 * r));
        EXPECT_EQ(len.GetScale(), 2u);

        ASSERT_TRUE(table->ReadRaw(r, 2, &raw));
        ASSERT_EQ(raw.size(), 4u);
        CIntFieldValue cls;
        ASSERT_TRUE(static_cast<CValueSource*>(d.GetValueSource(2))->GetInt(raw.data(), 4, cls));
        EXPECT_EQ(cls.IsNull(), classNull[r]);
        if (!classNull[r]) {
            EXPECT_EQ(cls.GetValue(), classes[r]);
        }

        ASSERT_TRUE(table->ReadRaw(r, 3, &raw));
        CStringFieldValue name;
        // All 8 bytes of the cell are passed, zero filling included; the text must end where the
        // filling starts.
        ASSERT_TRUE(static_cast<CValueSource*>(d.GetValueSource(3))->GetText(raw.data(), 8, name));
        LPCWSTR text = nullptr;
        ASSERT_TRUE(name.GetText(text));
        EXPECT_EQ(std::u16string(text), texts[r]);
    }
    std::vector<BYTE> raw;
    EXPECT_FALSE(table->ReadRaw(5, 0, &raw));
    EXPECT_FALSE(table->ReadRaw(0, 4, &raw));  // the shape's parameters have no slice
}

// Each case damages one thing in the table that opens correctly in the test above, and expects
// both a refusal and a nonzero error code.
TEST_F(BitTableTest, DamagedTablesAreRefused) {
    using TableDamage = void (*)(bittable::Table&);
    using ByteDamage = void (*)(std::vector<BYTE>&);
    struct Case {
        const char* what;
        // Runs before encoding, so the damage ends up in an otherwise consistent file.
        TableDamage table;
        // Runs on the encoded bytes. A directory entry is a record number and one word per
        // segment, 4 + 2 * 4 = 12 bytes, so entries start at 12, 24 and 36. Writing 1 to byte 36
        // makes the third entry smaller than the 3 of the second. Byte 29 is the second byte of
        // the second entry's first slice word, and 0x40 there makes it at least 16384. A
        // dictionary offset of 16 falls inside the directory.
        ByteDamage bytes;
    };
    // Two segments: directory entries of 12 bytes from byte 12.
    const Case cases[] = {
        {"another identifier", [](bittable::Table& t) { t.identifier ^= 1; }, nullptr},
        {"version word 1", [](bittable::Table& t) { t.version = 1; }, nullptr},
        {"kind 5", [](bittable::Table& t) { t.fields[2].kind = 5; }, nullptr},
        {"dictionary offset past the end", nullptr, [](std::vector<BYTE>& b) { b[10] = 0xFF; }},
        {"directory over the dictionary", nullptr, [](std::vector<BYTE>& b) { b[8] = 16, b[9] = b[10] = 0; }},
        {"record numbers going back", nullptr, [](std::vector<BYTE>& b) { b[12 + 2 * 12] = 1; }},
        {"a slice past the file's end", nullptr, [](std::vector<BYTE>& b) { b[12 + 12 + 4 + 1] = 0x40; }},
        {"cut inside the dictionary", nullptr, [](std::vector<BYTE>& b) { b.resize(b.size() - 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bittable::Table t = RoadsTable();
        if (c.table) c.table(t);
        std::vector<BYTE> bytes = bittable::Encode(t);
        if (c.bytes) c.bytes(bytes);
        // This call is here for its .kvi file, which stays intact. The next line then replaces
        // bad.rbt with the damaged bytes, so a missing spatial index cannot be the reason for the
        // refusal.
        Write(t, "bad");
        dir_.Write("bad.rbt", std::string(bytes.begin(), bytes.end()));
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        EXPECT_FALSE(factory.OpenAndRun(dir_.Win("bad.rbt").c_str(), table, &error));
        EXPECT_NE(error.Code(), 0);
    }
}

// Open stops at the source and builds no table, yet the count of 3 + 2 records must already be
// known. The source has no identity to give, so GetIdentity answers false.
TEST_F(BitTableTest, SourceCountsRecordsBeforeBuild) {
    Write(RoadsTable(), "roads");
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CTableSource> source;
    CIMErrorInfo error;
    ASSERT_TRUE(factory.Open(dir_.Win("roads.rbt").c_str(), source, &error));
    EXPECT_EQ(source->GetRecordCount(), 5u);
    BYTE identity[16];
    EXPECT_FALSE(source->GetIdentity(identity));
}

// Nineteen records in six blocks (one empty), each block with its box of
// cells of 0.5 over a 40 x 40 cell range; the records' values as encoded.
struct Record {
    std::uint32_t block, offset;
    std::int32_t id, cls;
    double len;
    std::string name;
};

// The records are in the order of their blocks and offsets, which is also the order a cursor must
// deliver, so the tests compare whole lists.
struct Typed {
    bittable::Table table;
    std::vector<Record> records;
};

Typed BlocksTable() {
    Typed out;
    bittable::Table& t = out.table;
    t.segments = {{0, 16, false}, {0, 6, false}};
    CPackedSourceParamsB cls;
    cls.Value2 = 4;
    CPackedSourceParamsC len;
    len.Value2 = 12;
    len.Value3 = 3;
    t.fields = {IntField("ID", 0, 0),
                {"CLASS", 3, 0, 4, bittable::Params(cls)},
                {"LEN", 2, 0, 8, bittable::Params(len)},
                TextField("NAME", 1, 0, 0, 6),
                ShapeField("SHAPE", 0.5, 40, 40)};
    // 4 + 0 + 3 + 5 + 1 + 6 = 19 records. Block 1 is empty but still needs its own box, since
    // boxes are matched to blocks by number.
    t.rows = {4, 0, 3, 5, 1, 6};
    // Blocks 0 and 3 have boxes the boundary queries below aim at.
    t.boxes = {{{0, 0, 3, 3}}, {{20, 20, 22, 21}}, {{5, 30, 9, 39}}, {{10, 10, 12, 11}}, {{30, 2, 39, 6}},
               {{12, 11, 25, 18}}};
    const char* names[] = {"Oak", "Elm", "Birch", "Ash"};
    t.data.assign(t.rows.size(), std::vector<std::vector<BYTE>>(2));
    // Numbers run on across blocks: 500-503 in block 0, 504-506 in block 2, 507-511 in block 3,
    // 512 in block 4 and 513-518 in block 5.
    std::int32_t id = 500;
    for (std::uint32_t b = 0; b < t.rows.size(); ++b)
        for (std::uint32_t o = 0; o < t.rows[b]; ++o, ++id) {
            // All values follow from the id. For 505 the class is 505 % 4 = 1, the length 63.125,
            // and the name "Oak", as 505 / 3 = 168 and 168 % 4 = 0. Multiples of 0.125 are exact
            // as doubles, so the lengths can be compared with plain equality.
            Record r{b, o, id, id % 4, 0.125 * id, names[(id / 3) % 4]};
            Append<std::int32_t>(t.data[b][0], r.id);
            char c[5];
            // Left-aligned and filled with blanks to four characters; the fifth is the terminator,
            // which is not copied into the cell.
            std::snprintf(c, sizeof c, "%-4d", r.cls);
            t.data[b][0].insert(t.data[b][0].end(), c, c + 4);
            Append<double>(t.data[b][0], r.len);
            std::string n = r.name;
            n.resize(6, '\0');
            t.data[b][1].insert(t.data[b][1].end(), n.begin(), n.end());
            out.records.push_back(r);
        }
    return out;
}

// The records a cursor over the stream gives.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Walk(const CMyUnkPtr<ISelectionStream>& stream,
                                                          const CMyUnkPtr<CRoutingTableBase>& table) {
    // Init binds the cursor to the stream and table, and First must come before the loop. First
    // itself yields no record: the first call of Next gives the first one.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    CNetworkTableCursor cursor;
    EXPECT_TRUE(cursor.Init(stream, table));
    cursor.First();
    std::uint32_t b = 0, o = 0;
    while (cursor.Next(&b, &o)) out.push_back({b, o});
    return out;
}

// Source order, spatial box and filter cursors over the table opened
// through the factory answer as a scan of the records the test encoded.
TEST_F(BitTableTest, CursorsAnswerAsAScanOfTheEncodedRecords) {
    const Typed typed = BlocksTable();
    Write(typed.table, "blocks");
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    ASSERT_TRUE(factory.OpenAndRun(dir_.Win("blocks.rbt").c_str(), table, &error)) << error.Code();
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    // Source order: every record, and its values through a block lookup.
    CMyUnkPtr<CBitSetSelection> all;
    ASSERT_TRUE(table->CreateSelection(all));
    CMyUnkPtr<ISelectionStream> stream;
    stream.AssignFrom(all);
    Pairs want;
    // Block 1 adds nothing here, so the cursor has to step over an empty block without stopping.
    for (const Record& r : typed.records) want.push_back({r.block, r.offset});
    EXPECT_EQ(Walk(stream, table), want);
    CMyUnkPtr<CTableCursor> blocks;
    ASSERT_TRUE(table->CreateCursor(2, blocks));
    // Read(i) below takes a place in this list, not a field number. The two agree only because the
    // list names the fields in order.
    const int fields[] = {0, 1, 2, 3, 4};
    for (const Record& r : typed.records) {
        SCOPED_TRACE(r.id);
        CMyUnkPtr<CTableBlock> block;
        CMyUnkPtr<CRecordLookup> lookup;
        ASSERT_TRUE(blocks->GetBlock(r.block, block, nullptr));
        ASSERT_TRUE(block->CreateRecordLookup(fields, 5, lookup, nullptr));
        CRecordValues* values = nullptr;
        ASSERT_TRUE(lookup->Find(r.offset, &values, nullptr));
        EXPECT_EQ(static_cast<const CIntFieldValue&>(values->Read(0)).GetValue(), r.id);
        EXPECT_EQ(static_cast<const CIntFieldValue&>(values->Read(1)).GetValue(), r.cls);
        EXPECT_EQ(static_cast<const CDoubleFieldValue&>(values->Read(2)).GetValue(), r.len);
        LPCWSTR text = nullptr;
        ASSERT_TRUE(static_cast<const CTextFieldValue&>(values->Read(3)).GetText(text));
        EXPECT_EQ(std::u16string(text), std::u16string(r.name.begin(), r.name.end()));
        // The shape has no bytes per record; its value is the cell size from the field's
        // parameters, the same for each record.
        EXPECT_EQ(static_cast<const CDoubleFieldValue&>(values->Read(4)).GetValue(), 0.5);
        CMyUnkPtr<CShapeCursor> shape;
        EXPECT_FALSE(block->GetShape(r.offset, 4, shape));  // no geometry per record
        CIMErrorInfo past;
        // The row count is the first offset past the block's end and must give error -9, as does
        // block 6 of a table with blocks 0 to 5 further down.
        EXPECT_FALSE(lookup->Find(block->GetRowCount(), &values, &past));
        EXPECT_EQ(past.Code(), -9);
    }
    CMyUnkPtr<CTableBlock> none;
    CIMErrorInfo pastEnd;
    EXPECT_FALSE(blocks->GetBlock(6, none, &pastEnd));
    EXPECT_EQ(pastEnd.Code(), -9);

    // Spatial boxes: the records of the blocks whose cells (each covering
    // [i c, (i + 1) c)) the closed box meets. Seeded boxes, and boxes on
    // the edges of block 3's cells 10-12 x 10-11 (5.0 to 6.5 x 5.0 to 6.0).
    SBlockGrid grid;
    ASSERT_TRUE(GetFieldGrid(*table, 4, grid));
    EXPECT_EQ(grid.cell, 0.5);
    // The members are given in the order left, top, right, bottom, so the larger y comes before
    // the smaller one.
    std::vector<SGridRect> boxes = {
        {4.0, 5.5, 5.0, 5.2},    // ends on block 3's left edge: in
        {6.5, 5.5, 7.0, 5.2},    // begins on its right edge (cell 13): out
        {5.0, 5.0, 5.0, 5.0},    // its lower left corner only: in
        {6.49, 6.49, 6.49, 6.49},  // its last column, a row above it: out (in block 5)
        {-3.0, -1.0, -2.0, -3.0},  // beside the grid
        {0, 20, 20, 0},            // the whole grid
    };
    // A fixed seed repeats the run. The library may still draw different boxes on another
    // platform, which does no harm, as the expected list is worked out for each box. Corners from
    // -2 to 22 reach over the edges of the grid, which spans 0 to 20.
    std::mt19937 random(46);
    std::uniform_real_distribution<double> at(-2.0, 22.0), size(0.0, 6.0);
    for (int i = 0; i < 60; ++i) {
        const double l = at(random), b = at(random);
        boxes.push_back({l, b + size(random), l + size(random), b});
    }
    for (const SGridRect& q : boxes) {
        SCOPED_TRACE(testing::Message() << q.left << " " << q.bottom << " " << q.right << " " << q.top);
        CMyUnkPtr<ISelectionStream> spatial;
        ASSERT_TRUE(SpatialQuery(*table, 4, q, spatial));
        Pairs expected;
        for (const Record& r : typed.records) {
            const auto& box = typed.table.boxes[r.block];
            // Upper edges are open and lower ones closed. Block 3 ends at (12 + 1) * 0.5 = 6.5, so
            // a box with left 6.5 misses it, while a box with right 5.0 meets its left edge at 10
            // * 0.5 = 5.0.
            if (q.left < (box[2] + 1) * 0.5 && q.right >= box[0] * 0.5 && q.bottom < (box[3] + 1) * 0.5 &&
                q.top >= box[1] * 0.5)
                expected.push_back({r.block, r.offset});
        }
        EXPECT_EQ(Walk(spatial, table), expected);
    }

    // Filters, alone and within a spatial query's blocks.
    CMyUnkPtr<CQueryEvaluator> evaluator;
    ASSERT_TRUE(table->GetQueryEvaluator(evaluator));
    // Full height, with x from 0 to 6.0. Block 5 begins at 12 * 0.5 = 6.0 and is just included;
    // blocks 1 and 4 begin at 10.0 and 15.0 and are left out.
    const SGridRect west{0, 20, 6.0, 0};
    // Pairs each filter text with the same condition in C++. Record 512 has a length of exactly
    // 64, so it fails the strict comparison in the second filter. In the third it matches, and
    // being in block 4 it is the one record that the spatial limit removes.
    const struct {
        const char16_t* filter;
        bool (*holds)(const Record&);
    } filters[] = {
        {u"CLASS = \"2\"", [](const Record& r) { return r.cls == 2; }},
        {u"NAME = \"Elm\" OR LEN > \"64\"", [](const Record& r) { return r.name == "Elm" || r.len > 64; }},
        {u"ID >= \"505\" AND CLASS <> \"1\"", [](const Record& r) { return r.id >= 505 && r.cls != 1; }},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(std::string(f.filter, f.filter + std::char_traits<char16_t>::length(f.filter)));
        CMyUnkPtr<IRecordIterator> records;
        bool exact = false;
        ASSERT_TRUE(evaluator->Evaluate(f.filter, true, records, &exact, &error)) << error.Code();
        EXPECT_TRUE(exact);
        CMyUnkPtr<ISelectionStream> spatial;
        ASSERT_TRUE(SpatialQuery(*table, 4, west, spatial));
        // Both turns use the same records iterator, so the first conversion must not use it up. A
        // null stream means no spatial limit.
        for (bool within : {false, true}) {
            CMyUnkPtr<ISelectionStream> selected;
            ASSERT_TRUE(RecordsToSelections(*table, *records, within ? spatial.Object() : nullptr, selected));
            Pairs expected;
            for (const Record& r : typed.records) {
                const auto& box = typed.table.boxes[r.block];
                // Comparing the left edge is enough, because west starts at the grid's left side
                // and covers its full height.
                if (f.holds(r) && (!within || box[0] * 0.5 <= 6.0)) expected.push_back({r.block, r.offset});
            }
            // Two empty lists would compare equal, so each filter has to select something for the
            // next check to mean anything.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(Walk(selected, table), expected);
        }
    }
}

// A table with a fixed-point field opens only with a spatial index that
// holds a well-formed box for every block.
TEST_F(BitTableTest, SpatialIndexIsRequiredAndChecked) {
    // The damage touches the boxes alone: none at all, so that Write leaves no .kvi file; five for
    // six blocks; and block 2 with x-min 10 over its x-max 9.
    const struct {
        const char* what;
        void (*damage)(bittable::Table&);
    } cases[] = {
        {"no spatial index", [](bittable::Table& t) { t.boxes.clear(); }},
        {"a box short", [](bittable::Table& t) { t.boxes.pop_back(); }},
        {"x-min over x-max", [](bittable::Table& t) { t.boxes[2][0] = 10; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case, since the damage changes it in place.
        Typed typed = BlocksTable();
        c.damage(typed.table);
        Write(typed.table, "boxes");
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        EXPECT_FALSE(factory.OpenAndRun(dir_.Win("boxes.rbt").c_str(), table, &error));
        EXPECT_NE(error.Code(), 0);
    }
}

}  // namespace
