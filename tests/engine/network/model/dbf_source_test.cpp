// dBASE source tables and speed-class tables, on a speed table written from
// the Berlin-Adlershof street classes and on small typed tables.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/coordsys/fields/FieldValueUtils.h"
#include "engine/network/model/DbfSourceTable.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

// Copies the characters of the name without its terminator, so the end of the name is whatever a
// newly made CDbfFieldInfo holds there. The name has to fit into the array.
CDbfFieldInfo Info(const char16_t* name, char16_t type, USHORT length, USHORT decimals = 0) {
    CDbfFieldInfo f;
    std::copy(name, name + std::char_traits<char16_t>::length(name), f.name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

void WriteDbf(const std::u16string& path, const std::vector<CDbfFieldInfo>& fields,
              const std::vector<std::vector<std::u16string>>& rows) {
    // Cell i of a row goes into field i, so a row may be shorter than the field list but not
    // longer. Each record is written before its pointer goes out of scope, and the table is closed
    // so that the tests can open the file again by path.
    CDbfTable table(false, CDbfTable::kOptionEndMarker);
    table.Create(path.c_str(), CDbfTable::kOpenReadWrite, 0, fields.data(), static_cast<int>(fields.size()));
    for (const auto& row : rows) {
        CMyUnkPtr<CDbfRecord> r;
        table.NewRecord(r);
        for (std::size_t i = 0; i < row.size(); ++i) r->SetFieldText(static_cast<int>(i), row[i].c_str());
        r->WriteCurrentRecord();
    }
    table.Close();
}

// Character fields come back padded with blanks to the field width and numbers may be padded in
// front, so both ends are cut. A text of blanks alone becomes empty.
std::u16string Trim(std::u16string s) {
    while (!s.empty() && s.back() == u' ') s.pop_back();
    while (!s.empty() && s.front() == u' ') s.erase(s.begin());
    return s;
}

// The street classes of Berlin-Adlershof with the speed of their first
// street, in the order met.
std::vector<std::pair<std::u16string, std::u16string>> StreetClasses() {
    CDbfTable streets(false, 0);
    const std::u16string path =
        win32::FromHostPath(QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof/streets.dbf");
    streets.Open(path.c_str(), CDbfTable::kOpenRead);
    // The columns are found by name, so their order in the file does not matter.
    int type = -1, kmh = -1;
    for (int i = 0; i < streets.GetFieldCount(); ++i) {
        CDbfFieldInfo f;
        streets.GetFieldInfo(&f, i);
        if (std::u16string(f.name) == u"type") type = i;
        if (std::u16string(f.name) == u"kmh") kmh = i;
    }
    std::vector<std::pair<std::u16string, std::u16string>> out;
    std::map<std::u16string, bool> seen;
    for (LONG r = 0; r < streets.GetRecordCount(); ++r) {
        CMyUnkPtr<CDbfRecord> rec;
        streets.GetRecord(rec, r, CDbfFieldSelection::All());
        const std::u16string t = Trim(rec->GetFieldText(type));
        // Later streets of a class are passed over, whatever their speed, which keeps one row for
        // each class.
        if (seen[t]) continue;
        seen[t] = true;
        out.push_back({t, Trim(rec->GetFieldText(kmh))});
    }
    return out;
}

double Number(const CFieldValue& v) {
    // The result of the conversion is not looked at; a value that leaves d alone shows up as -1 in
    // the comparison.
    double d = -1;
    coordsys::GetValueAsDouble(v, d);
    return d;
}

TEST(DbfSourceTable, SpeedTableOfTheStreetClassesInBlocks) {
    testsupport::TempDir dir;
    const auto classes = StreetClasses();
    // With at least eight classes, blocks of 7 need a second block, and row 2, changed further
    // down, exists.
    ASSERT_GT(classes.size(), 7u);
    std::vector<std::vector<std::u16string>> rows;
    for (const auto& [name, kmh] : classes) rows.push_back({name, kmh, u"type = '" + name + u"'"});
    const std::u16string path = dir.Win("speeds.dbf");
    WriteDbf(path, {Info(u"NAME", u'C', 40), Info(u"Speed", u'N', 8, 2), Info(u"query", u'C', 80)}, rows);

    for (std::uint32_t blockSize : {1u, 7u, 0u}) {
        SCOPED_TRACE(blockSize);
        CMyUnkPtr<CDbfSourceTable> dbf;
        ASSERT_TRUE(CreateCounted<CDbfSourceTable>(dbf)->Open(path.c_str(), blockSize));
        const std::uint32_t n = static_cast<std::uint32_t>(classes.size());
        const std::uint32_t size = blockSize == 0 ? n : blockSize;
        // Rounded up: 8 records in blocks of 7 give (8 + 6) / 7 = 2. Size 0 puts the whole table
        // into one block.
        EXPECT_EQ(dbf->GetBlockCount(), (n + size - 1) / size);
        std::uint32_t row = 0;
        for (std::uint32_t b = 0; b < dbf->GetBlockCount(); ++b) {
            // Positions in the answer follow this list and not the file: position 0 is the name, 1
            // and 2 are both the speed, each as an object of its own.
            const int fields[] = {0, 1, 1};
            CMyUnkPtr<CSourceBlock> block;
            ASSERT_TRUE(dbf->ReadBlock(b, fields, 3, block));
            for (std::uint32_t i = 0; i < block->GetRecordCount(); ++i, ++row) {
                CMyUnkPtr<CValueRecord> r;
                ASSERT_TRUE(block->GetRecord(i, r));
                CFieldValuePtr v0, v1, v2;
                ASSERT_TRUE(r->GetValue(0, v0) && r->GetValue(1, v1) && r->GetValue(2, v2));
                LPCWSTR text = nullptr;
                ASSERT_TRUE(coordsys::GetStringValueText(*v0, text));
                EXPECT_EQ(Trim(text), classes[row].first);
                EXPECT_NE(v1.Object(), v2.Object());  // two copies
                EXPECT_DOUBLE_EQ(Number(*v1), std::stod(std::string(classes[row].second.begin(), classes[row].second.end())));
            }
        }
        // The row count runs on across the blocks, so a record lost or given twice at a block
        // border would show here or in the name comparison.
        EXPECT_EQ(row, n);

        CMyUnkPtr<ISourceTable> wrapped;
        wrapped.AssignFrom(dbf);
        CMyUnkPtr<CSpeedClassTable> speeds;
        // The columns are matched without regard to case: the file has "NAME" and "Speed" here,
        // and other tables in these tests use lower or upper case throughout.
        ASSERT_TRUE(CreateCounted<CSpeedClassTable>(speeds)->Load(wrapped, u"speeds"));
        ASSERT_EQ(speeds->GetCount(), n);
        for (std::uint32_t i = 0; i < n; ++i) {
            float s = 0;
            speeds->GetSpeed(i, &s);
            EXPECT_FLOAT_EQ(s, std::stof(std::string(classes[i].second.begin(), classes[i].second.end())));
            EXPECT_EQ(Trim(speeds->GetName(i)), classes[i].first);
            std::u16string q;
            ASSERT_TRUE(speeds->GetQuery(i, q));
            EXPECT_EQ(Trim(q), u"type = '" + classes[i].first + u"'");
        }
        // An index past the end gives an empty name and no query, without an exception.
        EXPECT_EQ(speeds->GetName(n), u"");
        std::u16string q;
        EXPECT_FALSE(speeds->GetQuery(n, q));
        // The speed table is a single block even when its source was read in blocks of 1 or 7.
        EXPECT_EQ(speeds->GetBlockCount(), 1u);
        EXPECT_FALSE(speeds->IsValidBlock(1));
        // Changes the loaded table alone: the next round loads the file again and expects the
        // speeds written at the start.
        speeds->SetSpeed(2, 30);
        const int speedField[] = {1, 0};
        CMyUnkPtr<CSourceBlock> block;
        ASSERT_TRUE(speeds->ReadBlock(0, speedField, 2, block));
        ASSERT_EQ(block->GetRecordCount(), n);
        for (std::uint32_t i = 0; i < n; ++i) {
            CMyUnkPtr<CValueRecord> r;
            CFieldValuePtr v;
            ASSERT_TRUE(block->GetRecord(i, r) && r->GetValue(0, v));
            float s = 0;
            speeds->GetSpeed(i, &s);
            // Row 2 is compared with the literal 30, so the block has to carry the changed speed;
            // the other rows have to agree with GetSpeed.
            EXPECT_FLOAT_EQ(static_cast<float>(Number(*v)), i == 2 ? 30.0f : s);
        }
    }
}

TEST(DbfSourceTable, BlocksMappingAndBadRecords) {
    testsupport::TempDir dir;
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({std::u16string(1, static_cast<char16_t>(u'a' + i)), u"7", u"20240229"});
    const std::u16string path = dir.Win("t.dbf");
    WriteDbf(path, {Info(u"N", u'C', 4), Info(u"V", u'N', 4), Info(u"D", u'D', 8)}, rows);
    {
        // Record 5's date becomes a text that does not convert: header 129
        // bytes, records of 17 (flag, 4, 4, 8).
        std::string bytes = dir.Read("t.dbf");
        // The offset is 129 + 85 + 9 = 223, where 9 skips the flag and the two fields of 4. The
        // new text is 8 characters like the old one, so no later record moves.
        bytes.replace(129 + 5 * 17 + 9, 8, "20241399");
        dir.Write("t.dbf", bytes);
    }
    // Ten records: blocks of 4 give 4 + 4 + 2, blocks of 5 give 5 + 5, and both 0 and a size above
    // the record count give one block of 10.
    for (auto [size, blocks, last] : {std::tuple{4u, 3u, 2u}, {5u, 2u, 5u}, {0u, 1u, 10u}, {50u, 1u, 10u}}) {
        CMyUnkPtr<CDbfSourceTable> t;
        ASSERT_TRUE(CreateCounted<CDbfSourceTable>(t)->Open(path.c_str(), size));
        EXPECT_EQ(t->GetBlockCount(), blocks) << size;
        EXPECT_EQ(t->BlockRecords(blocks - 1), last) << size;
        const int f[] = {0};
        CMyUnkPtr<CSourceBlock> b;
        // Blocks count from 0, so the block count itself is the first number refused; an empty
        // field list is refused as well.
        EXPECT_FALSE(t->ReadBlock(blocks, f, 1, b));
        EXPECT_FALSE(t->ReadBlock(0, f, 0, b));
    }
    CMyUnkPtr<CDbfSourceTable> t;
    ASSERT_TRUE(CreateCounted<CDbfSourceTable>(t)->Open(path.c_str(), 4));
    std::uint32_t block = 0, offset = 0, record = 0;
    // With blocks of 4, record 9 is 9 / 4 = block 2, remainder 1, and back again 2 * 4 + 1 = 9.
    t->ToBlockOffset(9, &block, &offset);
    EXPECT_EQ(block, 2u);
    EXPECT_EQ(offset, 1u);
    t->ToRecordNumber(2, 1, &record);
    EXPECT_EQ(record, 9u);
    const int both[] = {0, 1};
    CMyUnkPtr<CValueRecord> r;
    CIMErrorInfo error;
    // The date is not among the fields asked for, yet the record fails: one bad field spoils the
    // whole record. Its neighbours 4 and 6 stay readable.
    EXPECT_FALSE(t->GetRecord(5, both, 2, r, &error));
    EXPECT_EQ(std::u16string(error.Text1()), path);
    EXPECT_NE(std::u16string(error.Text2()).find(u"record 5"), std::u16string::npos);
    EXPECT_TRUE(t->GetRecord(4, both, 2, r));
    EXPECT_TRUE(t->GetRecord(6, both, 2, r));
    // The table has fields 0 to 2.
    const int bad[] = {3};
    EXPECT_FALSE(t->GetRecord(4, bad, 1, r));
}

TEST(DbfSourceTable, EmptyTablesAndSpeedTexts) {
    testsupport::TempDir dir;
    // An empty table opens as a table of no blocks.
    WriteDbf(dir.Win("empty.dbf"), {Info(u"name", u'C', 4), Info(u"speed", u'N', 4)}, {});
    CMyUnkPtr<CDbfSourceTable> empty;
    ASSERT_TRUE(CreateCounted<CDbfSourceTable>(empty)->Open(dir.Win("empty.dbf").c_str(), 1000));
    EXPECT_EQ(empty->GetBlockCount(), 0u);
    CMyUnkPtr<ISourceTable> wrapped;
    wrapped.AssignFrom(empty);
    CMyUnkPtr<CSpeedClassTable> none;
    // A source without blocks is a valid speed table with no entries, not a failure to load.
    ASSERT_TRUE(CreateCounted<CSpeedClassTable>(none)->Load(wrapped, u"speeds"));
    EXPECT_EQ(none->GetCount(), 0u);

    // Text speeds: "55.5" reads as 55.5; "abc" is refused naming the table,
    // record and field.
    WriteDbf(dir.Win("text.dbf"), {Info(u"NAME", u'C', 8), Info(u"SPEED", u'C', 8)},
             {{u"a", u"55.5"}, {u"b", u"80"}});
    CMyUnkPtr<CDbfSourceTable> text;
    ASSERT_TRUE(CreateCounted<CDbfSourceTable>(text)->Open(dir.Win("text.dbf").c_str(), 0));
    wrapped.AssignFrom(text);
    CMyUnkPtr<CSpeedClassTable> good;
    ASSERT_TRUE(CreateCounted<CSpeedClassTable>(good)->Load(wrapped, u"speeds"));
    float s = 0;
    good->GetSpeed(0, &s);
    EXPECT_FLOAT_EQ(s, 55.5f);
    good->GetSpeed(1, &s);
    EXPECT_FLOAT_EQ(s, 80.0f);

    WriteDbf(dir.Win("abc.dbf"), {Info(u"NAME", u'C', 8), Info(u"SPEED", u'C', 8)}, {{u"a", u"50"}, {u"b", u"abc"}});
    CMyUnkPtr<CDbfSourceTable> abc;
    ASSERT_TRUE(CreateCounted<CDbfSourceTable>(abc)->Open(dir.Win("abc.dbf").c_str(), 0));
    wrapped.AssignFrom(abc);
    CMyUnkPtr<CSpeedClassTable> bad;
    CIMErrorInfo error;
    // The second argument is the name the error reports as its first text, so the path is passed
    // here in place of the short name.
    EXPECT_FALSE(CreateCounted<CSpeedClassTable>(bad)->Load(wrapped, dir.Win("abc.dbf").c_str(), &error));
    EXPECT_EQ(error.Code(), -16);
    EXPECT_EQ(std::u16string(error.Text1()), dir.Win("abc.dbf"));
    const std::u16string cause = error.Text2();
    // Records count from 0: the row with "abc" is the second one written.
    EXPECT_NE(cause.find(u"record 1"), std::u16string::npos);
    EXPECT_NE(cause.find(u"speed"), std::u16string::npos);

    // The table has a name column but none for the speed, and without that column the load fails.
    WriteDbf(dir.Win("noname.dbf"), {Info(u"name", u'C', 8)}, {{u"a"}});
    CMyUnkPtr<CDbfSourceTable> onlyName;
    ASSERT_TRUE(CreateCounted<CDbfSourceTable>(onlyName)->Open(dir.Win("noname.dbf").c_str(), 0));
    wrapped.AssignFrom(onlyName);
    CMyUnkPtr<CSpeedClassTable> missing;
    EXPECT_FALSE(CreateCounted<CSpeedClassTable>(missing)->Load(wrapped, u"speeds"));

    CMyUnkPtr<CDbfSourceTable> absent;
    CIMErrorInfo e2;
    // A file that is not there gives false and an error with the path, so callers need no
    // exception handler for it.
    EXPECT_FALSE(CreateCounted<CDbfSourceTable>(absent)->Open(dir.Win("none.dbf").c_str(), 0, &e2));
    EXPECT_EQ(std::u16string(e2.Text1()), dir.Win("none.dbf"));
}

}  // namespace
