// Record value readers: short texts, object ids and value ranges, on tables
// of the engine's table writer and on real tables against the Kvo reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/coding/TableBlock.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

using netcoders::CColumnTableBlock;

// Reports a null as the marker "<null>", so a null value and an empty text never compare equal in
// the tests below. The cast is unchecked: the caller must pass the value of a text field.
std::u16string TextOf(const CFieldValue& v) {
    LPCWSTR text = nullptr;
    if (!static_cast<const CTextFieldValue&>(v).GetText(text)) return u"<null>";
    return text ? text : u"";
}

// A failed open is recorded as a non-fatal failure and the handle is still returned, so callers
// assert that it is not empty before they use it.
CMyUnkPtr<CRoutingTableBase> OpenTable(const std::string& path) {
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    const std::u16string wide = win32::FromHostPath(path);
    EXPECT_TRUE(factory.OpenAndRun(wide.c_str(), table, &error)) << path << ": " << error.Code();
    return table;
}

// Exact, case-sensitive match over the logical fields; the first match wins and -1 means none.
// Callers assert the result is not negative before they index with it.
int FieldNamed(const CFieldDictionary& d, const std::u16string& name) {
    for (int i = 0; i < d.GetLogicalFieldCount(); ++i)
        if (d.GetName(i).GetString() == name) return i;
    return -1;
}

// One block of texts around the short holder's capacity (the writer stores
// texts in two-byte units).
class WriterTable : public ::testing::Test {
protected:
    // Writes a two-field table with one row per entry of m_texts, then reopens it through the
    // engine, so the tests see stored values and not the writer's memory. A fatal failure here
    // keeps the test body from running.
    void SetUp() override {
        kvcodec::CKviWriter w;
        ASSERT_TRUE(w.AddItem(2));
        kvcodec::SKviFieldDesc code, name;
        code.name = u"CODE";
        code.type = 4;
        name.name = u"NAME";
        name.type = 3;
        name.width = 80;
        ASSERT_TRUE(w.RegisterItem(0, code));
        ASSERT_TRUE(w.RegisterItem(1, name));
        ASSERT_TRUE(w.BeginRecord(static_cast<int>(m_texts.size())));
        for (std::size_t r = 0; r < m_texts.size(); ++r) {
            // CODE is 1000 plus the row, so row 4 holds 1004; the integer range test computes its
            // expected values by the same rule.
            ASSERT_TRUE(w.AddToIndex(0, static_cast<int>(r), std::int32_t(1000 + r)));
            ASSERT_TRUE(w.AddToIndex(1, static_cast<int>(r), m_texts[r]));
        }
        ASSERT_TRUE(w.EndRecord());
        m_path = m_dir.File("texts") + ".kvo";
        ASSERT_TRUE(w.Write(m_path)) << w.Error();
        m_table = OpenTable(m_path);
        ASSERT_FALSE(m_table.IsEmpty());
        m_code = FieldNamed(*m_table->GetDictionary(), u"CODE");
        m_name = FieldNamed(*m_table->GetDictionary(), u"NAME");
        ASSERT_GE(m_code, 0);
        ASSERT_GE(m_name, 0);
    }
    // Makes a new cursor on each call, so a block fetched after SetOption comes from a cursor
    // created under that option. On failure the handle comes back empty and the caller has to
    // check it.
    CMyUnkPtr<CTableBlock> Block() {
        CMyUnkPtr<CTableCursor> cursor;
        CMyUnkPtr<CTableBlock> block;
        CIMErrorInfo error;
        EXPECT_TRUE(m_table->CreateCursor(1, cursor));
        if (!cursor.IsEmpty()) {
            EXPECT_TRUE(cursor->GetBlock(0, block, &error));
        }
        return block;
    }

    // Declared before m_table and therefore destroyed after it: the table handle is released while
    // the directory object still exists.
    testsupport::TempDir m_dir{"recordreaders"};
    // Lengths of 16, 64, 65, 73 and 0 characters: well below the limit of 64, exactly on it, one
    // past it, far past it with a distinct ending, and empty. Row numbers in the tests are indexes
    // into this list.
    const std::vector<std::u16string> m_texts = {u"Rudower Chaussee", std::u16string(64, u'a'),
                                                 std::u16string(65, u'b'), std::u16string(70, u'c') + u"end", u""};
    std::string m_path;
    CMyUnkPtr<CRoutingTableBase> m_table;
    int m_code = -1, m_name = -1;
};

// Reads the same rows with the mode off and on, so the cut can only come from the option. The
// concrete class of the value is checked too: the string buffer value must appear in short mode
// and must not appear otherwise.
TEST_F(WriterTable, ShortTextModeKeepsAtMost64Characters) {
    for (const bool shortTexts : {false, true}) {
        SCOPED_TRACE(shortTexts ? "short texts" : "texts");
        // The conditional binds more loosely than the bitwise or, so bit 1 is set in both passes
        // and only the mode flag differs. The option has to be set before Block() creates its
        // cursor.
        m_table->SetOption(shortTexts ? netcoders::kShortTextMode | 1 : 1);
        CMyUnkPtr<CTableBlock> block = Block();
        ASSERT_FALSE(block.IsEmpty());
        CMyUnkPtr<CRecordLookup> lookup;
        CIMErrorInfo error;
        ASSERT_TRUE(block->CreateRecordLookup(&m_name, 1, lookup, &error));
        for (std::size_t r = 0; r < m_texts.size(); ++r) {
            CRecordValues* values = nullptr;
            ASSERT_TRUE(lookup->Find(static_cast<std::uint32_t>(r), &values, &error));
            // The argument is the position in the field list given to CreateRecordLookup, not the
            // logical field number; the list holds only m_name, hence 0.
            const CFieldValue& v = values->Read(0);
            EXPECT_EQ(dynamic_cast<const CStringBufferFieldValue*>(&v) != nullptr, shortTexts);
            std::u16string expected = m_texts[r];
            // Only longer texts change: 65 letters b become 64, and the 73-character text loses
            // its last six c and "end". The text of exactly 64 stays whole.
            if (shortTexts && expected.size() > 64) expected.resize(64);
            EXPECT_EQ(TextOf(v), expected) << "row " << r;
        }
    }
}

TEST_F(WriterTable, RangeReadersTakeThePartOfTheValueThatTheyName) {
    CMyUnkPtr<CTableBlock> handle = Block();
    ASSERT_FALSE(handle.IsEmpty());
    // The range readers need the concrete block class. This is a plain reference into the object,
    // so handle must stay alive as long as the readers are used.
    auto& block = static_cast<CColumnTableBlock&>(*handle);
    // Starts and lengths in bytes.
    struct Case {
        std::uint32_t start, length;
    };
    // With two bytes per unit, {16, 16} takes 8 units from unit 8, "Chaussee" in row 0. {120, 16}
    // starts at unit 60 and runs over the end of the 64- and 65-character rows, leaving 4 and 5
    // units. {132, 200} starts at unit 66, which only the 73-character row reaches, and {400, 6}
    // lies past every row.
    for (const Case c : {Case{0, 0xFFFFFFFE}, Case{0, 14}, Case{16, 16}, Case{120, 16}, Case{132, 200}, Case{400, 6}}) {
        netcoders::CTextRangeReader text(block, m_name, c.start, c.length);
        netcoders::CShortTextRangeReader shortText(block, m_name, c.start, c.length);
        for (std::size_t r = 0; r < m_texts.size(); ++r) {
            const std::string where = "row " + std::to_string(r) + " from " + std::to_string(c.start);
            ASSERT_TRUE(text.Read(static_cast<std::uint32_t>(r))) << where;
            ASSERT_TRUE(shortText.Read(static_cast<std::uint32_t>(r))) << where;
            const std::u16string& t = m_texts[r];
            // substr throws when the start is beyond the end, so that case is handled first. A
            // range past the end is expected as an empty text, not as a null, which TextOf would
            // show as "<null>".
            const std::u16string expected = c.start / 2 >= t.size() ? u"" : t.substr(c.start / 2, c.length / 2);
            EXPECT_EQ(TextOf(text.Value()), expected) << where;
            // The limit of 64 counts from the start of the range, not of the text: {132, 200} on
            // row 3 still gives its last 7 characters, "cccc" and "end", although they lie beyond
            // character 64.
            EXPECT_EQ(TextOf(shortText.Value()), expected.substr(0, 64)) << where;
        }
    }
    netcoders::CIntRangeReader whole(block, m_code, 0, 4), half(block, m_code, 0, 2);
    for (std::uint32_t r = 0; r < m_texts.size(); ++r) {
        ASSERT_TRUE(whole.Read(r));
        EXPECT_EQ(whole.Value().GetValue(), static_cast<LONG>(1000 + r));
        // Two bytes are no integer of this field.
        ASSERT_TRUE(half.Read(r));
        // Read has returned true just above: a range that gives no integer is a successful read of
        // a null, unlike the false results expected below.
        EXPECT_TRUE(half.Value().IsNull());
    }
    // No position for the value: the result is false.
    netcoders::CIntRangeReader outside(block, block.FieldCount(), 0, 4);
    EXPECT_FALSE(outside.Read(0));
    EXPECT_FALSE(outside.Result());
    // The row equal to the row count is the first one outside the block.
    EXPECT_FALSE(whole.Read(static_cast<std::uint32_t>(m_texts.size())));
    // A text is no date.
    netcoders::CDateRangeReader date(block, m_name, 0, 4);
    EXPECT_FALSE(date.Read(0));
}

// Every row's object id, whole-value ranges of every number field and the
// second to fourth characters of every text, against the Kvo reader's
// read-back.
TEST(RealTables, ObjectIdsAndRangesEqualTheKvoReaders) {
    testsupport::TempDir dir("recordreaders");
    // Counts of the values really compared. The branches below pass over some values, so the
    // minimums at the end keep the test from succeeding with little or nothing checked.
    long long ids = 0, numbers = 0, parts = 0;
    for (const char* layer : {"streets/berlin_adlershof/streets", "streets/ontario_roads/roads", "shapefiles/nc"}) {
        for (const int version : {0x200, 0x900}) {
            SCOPED_TRACE(std::string(layer) + (version == 0x200 ? " V2" : " V9"));
            auto source = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/" + layer, version);
            const std::string out = dir.File(source.name + std::to_string(version));
            // A third of the rows, rounded up: 10 rows give 4. The maximum keeps the argument at 1
            // when there are no rows, where the division gives 0.
            shptable::Write(source, out, version, std::max(1, (source.rows + 2) / 3));
            const shptable::ReadTableData want = shptable::ReadTable(out + ".kvo");
            CMyUnkPtr<CRoutingTableBase> table = OpenTable(out + ".kvo");
            ASSERT_FALSE(table.IsEmpty());
            const CFieldDictionary& d = *table->GetDictionary();
            int objectId = -1;
            ASSERT_TRUE(d.GetObjectIdField(&objectId));
            CMyUnkPtr<CTableCursor> cursor;
            ASSERT_TRUE(table->CreateCursor(1, cursor));
            for (const shptable::ReadField& f : want.fields) {
                const int field = FieldNamed(d, win32::Utf16FromUtf8(f.name));
                ASSERT_GE(field, 0) << f.name;
                const int kind = d.LogicalAt(field).kind;
                // record counts through the whole table and indexes the expected arrays, while r
                // below restarts at 0 in each block and is what the engine's readers take.
                std::uint32_t record = 0, block = 0, rows = 0;
                while (table->GetBlockRecords(&rows, block)) {
                    CMyUnkPtr<CTableBlock> handle;
                    CIMErrorInfo error;
                    // block is advanced here, so it already names the next block in the rest of
                    // the body, ready for the loop condition.
                    ASSERT_TRUE(cursor->GetBlock(block++, handle, &error));
                    auto& b = static_cast<CColumnTableBlock&>(*handle);
                    CMyUnkPtr<CRecordLookup> lookup;
                    ASSERT_TRUE(b.CreateRecordLookup(&field, 1, lookup, &error));
                    // Both readers are built for every field, whatever its kind, and only the one
                    // that fits the kind is read. Start 0 with the largest length asks for the
                    // whole value.
                    netcoders::CIntRangeReader integer(b, field, 0, 0xFFFFFFFF);
                    netcoders::CDoubleRangeReader real(b, field, 0, 0xFFFFFFFF);
                    for (std::uint32_t r = 0; r < rows; ++r, ++record) {
                        const std::string where = f.name + " record " + std::to_string(record);
                        const bool isNull = f.nulls[record] != 0;
                        // Tested before the kinds, so the object id goes through the record lookup
                        // whatever its kind, and the null flag plays no part.
                        if (field == objectId) {
                            CRecordValues* values = nullptr;
                            ASSERT_TRUE(lookup->Find(r, &values, &error));
                            ASSERT_EQ(static_cast<const CIntFieldValue&>(values->Read(0)).GetValue(), f.integers[record])
                                << where;
                            ++ids;
                        } else if (kind == kValueKindInt && !isNull) {
                            ASSERT_TRUE(integer.Read(r)) << where;
                            ASSERT_EQ(integer.Value().GetValue(), f.integers[record]) << where;
                            ++numbers;
                        } else if (kind == kValueKindDouble && !isNull) {
                            ASSERT_TRUE(real.Read(r)) << where;
                            ASSERT_DOUBLE_EQ(real.Value().GetValue(), f.doubles[record]) << where;
                            ++numbers;
                        } else if (kind == kValueKindText && isNull && version == 0x900) {
                            // A range of a null text reads successfully and gives a null, not an
                            // empty text. This is checked for version 0x900 only; null numbers are
                            // not read at all.
                            netcoders::CTextRangeReader part(b, field, 1, 3);
                            ASSERT_TRUE(part.Read(r)) << where;
                            ASSERT_TRUE(part.Value().IsNull()) << where;
                        } else if (kind == kValueKindText && !isNull && !f.texts[record].empty()) {
                            // The stored units of the text give its unit size.
                            const std::u16string& t = f.texts[record];
                            const BYTE* raw = nullptr;
                            std::uint32_t size = 0;
                            ASSERT_TRUE(b.LocateFieldValue(r, field, &raw, &size)) << where;
                            // Without a whole number of bytes per character no byte range can be
                            // derived, so the text is passed over. The branch admits only
                            // non-empty texts, which also rules out a division by zero here.
                            if (size % t.size() != 0) continue;
                            const std::uint32_t unit = size / static_cast<std::uint32_t>(t.size());
                            // For an 8-character text stored in 16 bytes the unit is 2, so the
                            // range starts at byte 2 and spans 6 bytes: characters 1 to 3, as in
                            // substr(1, 3) below.
                            netcoders::CTextRangeReader part(b, field, unit, 3 * unit);
                            ASSERT_TRUE(part.Read(r)) << where;
                            ASSERT_EQ(TextOf(part.Value()), t.substr(1, 3)) << where;
                            ++parts;
                        }
                    }
                }
                // The blocks together must hold exactly the table's rows; a block loop that ended
                // early would otherwise go unnoticed.
                ASSERT_EQ(record, static_cast<std::uint32_t>(want.rows)) << f.name;
            }
        }
    }
    std::printf("%lld object ids, %lld whole numbers, %lld text parts\n", ids, numbers, parts);
    EXPECT_GT(ids, 6000);
    EXPECT_GT(numbers, 10000);
    EXPECT_GT(parts, 5000);
}

// Lookups hand their readers on to the next lookups of the table's blocks:
// the field sets change from lookup to lookup, a lookup is kept past the
// next one's reads, and one outlives its block handle with a shape read
// (its readers must let go of the block).
TEST(RealTables, ReadersHandedOnReadTheNextLookupsFields) {
    testsupport::TempDir dir("recordreaders");
    for (const int version : {0x200, 0x900}) {
        SCOPED_TRACE(version == 0x200 ? "V2" : "V9");
        auto source = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/streets/ontario_roads/roads", version);
        const std::string out = dir.File("roads" + std::to_string(version));
        shptable::Write(source, out, version, std::max(1, (source.rows + 6) / 7));
        const shptable::ReadTableData want = shptable::ReadTable(out + ".kvo");
        CMyUnkPtr<CRoutingTableBase> table = OpenTable(out + ".kvo");
        ASSERT_FALSE(table.IsEmpty());
        const CFieldDictionary& d = *table->GetDictionary();
        int objectId = -1, shape = -1;
        ASSERT_TRUE(d.GetObjectIdField(&objectId));
        // Per logical field its values (null for the shape field).
        std::vector<const shptable::ReadField*> wanted(static_cast<std::size_t>(d.GetLogicalFieldCount()), nullptr);
        std::vector<int> ints, doubles, texts;
        for (const shptable::ReadField& f : want.fields) {
            const int field = FieldNamed(d, win32::Utf16FromUtf8(f.name));
            ASSERT_GE(field, 0) << f.name;
            // Pointers into want.fields, which stays unchanged for as long as they are used. The
            // entry is set before the kind is looked at, because check takes the name from it for
            // the shape field too.
            wanted[static_cast<std::size_t>(field)] = &f;
            const int kind = d.LogicalAt(field).kind;
            if (kind == kValueKindFixedPoint) shape = field;
            else if (field == objectId) continue;
            else if (kind == kValueKindInt || kind == kValueKindTextInt) ints.push_back(field);
            else if (kind == kValueKindDouble || kind == kValueKindTextDecimal) doubles.push_back(field);
            else if (kind == kValueKindText) texts.push_back(field);
        }
        ASSERT_GE(shape, 0);
        // The field sets below use ints[0] and ints[1] and the first entry of the other lists, so
        // these checks must come before them.
        ASSERT_GE(ints.size(), 2u);
        ASSERT_FALSE(doubles.empty());
        ASSERT_FALSE(texts.empty());
        const std::vector<std::vector<int>> sets = {{ints[0], texts[0]},
                                                    {texts[0]},
                                                    {ints[0], texts[0]},
                                                    {doubles[0], objectId, shape, ints[1]},
                                                    {texts[0], ints[0]},
                                                    {shape, texts[0]}};
        // Checks record r (the block's offset o) of a lookup of the fields.
        auto check = [&](CRecordLookup& lookup, const std::vector<int>& fields, CTableBlock& block, std::uint32_t o,
                         std::uint32_t r) {
            CRecordValues* values = nullptr;
            CIMErrorInfo error;
            // A fatal assertion in this lambda ends only the current call; the loop that called it
            // goes on with the next record.
            ASSERT_TRUE(lookup.Find(o, &values, &error));
            // The record number of a lookup is the offset within its block, not the row in the
            // table.
            ASSERT_EQ(values->Record(), o);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int field = fields[i];
                const shptable::ReadField* f = wanted[static_cast<std::size_t>(field)];
                const std::string where = f->name + " record " + std::to_string(r);
                const CFieldValue& v = values->Read(static_cast<int>(i));
                if (field == shape) {
                    // Shapes are compared by presence only: the value must be null exactly when
                    // the block itself delivers no shape for the record.
                    CMyUnkPtr<CShapeCursor> direct;
                    EXPECT_EQ(!v.IsNull(), block.GetShape(o, shape, direct)) << where;
                    continue;
                }
                // Values of null rows are not compared, except for the object id, which is checked
                // in every row.
                if (field != objectId && f->nulls[r] != 0) continue;
                if (field == objectId) {
                    ASSERT_EQ(static_cast<const CIntFieldValue&>(v).GetValue(), f->integers[r]) << where;
                    continue;
                }
                switch (d.LogicalAt(field).kind) {
                    case kValueKindInt:
                    case kValueKindTextInt:
                        ASSERT_EQ(static_cast<const CIntFieldValue&>(v).GetValue(), f->integers[r]) << where;
                        break;
                    case kValueKindDouble:
                    case kValueKindTextDecimal:
                        ASSERT_DOUBLE_EQ(static_cast<const CDoubleFieldValue&>(v).GetValue(), f->doubles[r]) << where;
                        break;
                    default: ASSERT_EQ(TextOf(v), f->texts[r]) << where;
                }
            }
        };
        CMyUnkPtr<CTableCursor> cursor;
        ASSERT_TRUE(table->CreateCursor(1, cursor));
        // Kept outside the loop so that a lookup, its fields and its block survive into the next
        // iteration, after the next lookup has been created and read.
        CMyUnkPtr<CRecordLookup> previous;
        std::vector<int> previousFields;
        CMyUnkPtr<CTableBlock> previousBlock;
        std::uint32_t first = 0, previousFirst = 0, rows = 0;
        for (std::uint32_t b = 0; table->GetBlockRecords(&rows, b); ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            CMyUnkPtr<CTableBlock> block;
            CIMErrorInfo error;
            ASSERT_TRUE(cursor->GetBlock(b, block, &error));
            // The sets repeat after six blocks. Neighbouring sets put different kinds at the same
            // position: blocks 0 and 1 have an integer and then a text at position 0, so a reader
            // reused by position alone would give wrong values.
            const std::vector<int>& fields = sets[b % sets.size()];
            CMyUnkPtr<CRecordLookup> lookup;
            ASSERT_TRUE(block->CreateRecordLookup(fields.data(), static_cast<int>(fields.size()), lookup, &error));
            // Past three records the temporary reader reads too.
            for (std::uint32_t o = 0; o < rows; ++o) check(*lookup, fields, *block, o, first + o);
            // The lookup before still reads its own block and fields.
            if (!previousBlock.IsEmpty()) check(*previous, previousFields, *previousBlock, 0, previousFirst);
            // Here the lookup before may hold the last reference on its block.
            previous = lookup;
            previousFields = fields;
            // Must be taken before first is advanced below, since the later check of record 0
            // needs the table row where this block began.
            previousFirst = first;
            previousBlock = block;
            // After blocks 2, 5, 8 and so on only the lookup is kept, and the next iteration skips
            // the check of it. Block 5 uses the set {shape, text}, so there a lookup that has read
            // shapes is left without its block handle.
            if (b % 3 == 2) previousBlock.Reset();
            first += rows;
        }
        ASSERT_EQ(first, static_cast<std::uint32_t>(want.rows));
    }
}
}  // namespace
