/*
 * Tests CDbfTable and its CDbfRecord cursors against files on disk. Files to be read are built
 * byte by byte in MakeDbf, so a flaw can be put at a known offset; files the table writes are
 * checked as raw bytes, through the table, or through shapelib. The usual path is Create or Open,
 * a cursor from NewRecord or GetRecord, field changes, WriteCurrentRecord, release of the cursor,
 * then Close. Offsets in the expectations follow one layout: a 32-byte header, 32 bytes per field,
 * one terminator byte, then records that start with a deletion flag.
 */
#include "engine/core/io/DbfTable.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

#include <unicode/ucnv.h>

namespace {

using std::string;
using std::u16string;

// ---- Helpers ----

template <class E, class F>
::testing::AssertionResult ThrowsKind(F&& f) {
    // MFC exceptions arrive by pointer, and whoever catches one must call Delete. The type test
    // therefore runs first and only its result is kept. Kinds derived from E count as a match.
    try {
        f();
    } catch (CException* e) {
        const bool ok = dynamic_cast<E*>(e) != nullptr;
        e->Delete();
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "another exception kind";
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

// The cause of the CArchiveException f throws; -1 another kind, -2 none.
template <class F>
int ArchiveCause(F&& f) {
    // The cause is copied out before Delete, since the exception object is gone afterwards. The
    // two negative results let one EXPECT_EQ tell a wrong kind and a missing throw from a real
    // cause.
    try {
        f();
    } catch (CException* e) {
        auto* ae = dynamic_cast<CArchiveException*>(e);
        const int cause = ae ? ae->m_cause : -1;
        e->Delete();
        return cause;
    }
    return -2;
}

// windows-1252 bytes as UTF-16, through ICU directly.
u16string FromCp1252(const string& bytes) {
    UErrorCode st = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-1252", &st);
    // Each windows-1252 byte becomes one UTF-16 unit, so the input size plus one for ICU's
    // terminating zero is enough room. The returned count leaves the zero out, and the resize
    // below drops it: bytes E9 80 give two units, U+00E9 and U+20AC.
    u16string out(bytes.size() + 1, u'\0');
    const int32_t n = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &st);
    ucnv_close(c);
    out.resize(static_cast<size_t>(n));
    return out;
}

string TrimRight(string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
string TrimLeft(string s) {
    s.erase(0, s.find_first_not_of(' ') == string::npos ? s.size() : s.find_first_not_of(' '));
    return s;
}
u16string TrimLeftW(u16string s) {
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    return s.substr(i);
}

// Builds four bytes, lowest first. The braces make a list of characters, so zero bytes are kept:
// Le32(3) is 03 00 00 00 and has size 4.
string Le32(uint32_t v) { return string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
string Le16(uint16_t v) { return string{char(v), char(v >> 8)}; }

struct Field {
    string name;
    char type;
    int length;
    int decimals;
};

// A dBASE file as bytes; records are given whole (deletion flag first).
string MakeDbf(const std::vector<Field>& fields, const std::vector<string>& records, bool endMarker = true) {
    int recordLength = 1;
    for (const Field& f : fields) recordLength += f.length;
    // 32 bytes of fixed header, 32 per field and 1 terminator: two fields give 97, which is where
    // record 0 starts.
    const int headerLength = 32 * static_cast<int>(fields.size()) + 33;
    string s;
    s += '\x03';
    // Year since 1900, month and day of the last update. The year is fixed at 95, so a test can
    // see whether the table rewrote it.
    s += string{char(95), char(7), char(26)};
    // Record count at offset 4, header length at 8 and record length at 10; the tests patch these
    // offsets directly. Twenty zero bytes then fill the header up to 32.
    s += Le32(static_cast<uint32_t>(records.size()));
    s += Le16(static_cast<uint16_t>(headerLength));
    s += Le16(static_cast<uint16_t>(recordLength));
    s += string(20, '\0');
    for (const Field& f : fields) {
        string d = f.name;
        // Pads the name with zeros to its 11 bytes and would cut a longer one, so the type byte
        // stays at offset 11 of the descriptor and the length at 16.
        d.resize(11, '\0');
        d += f.type;
        d += Le32(0);
        d += char(f.length);
        d += char(f.decimals);
        d += string(14, '\0');
        s += d;
    }
    s += '\x0D';
    for (const string& r : records) s += r;
    if (endMarker) s += '\x1A';
    return s;
}

// A record of the two-field layout below: flag, 5 bytes, 5 bytes.
string Rec(char flag, const string& name, const string& num) {
    EXPECT_EQ(name.size(), 5u);
    EXPECT_EQ(num.size(), 5u);
    return flag + name + num;
}

// Gives a 97-byte header and 11-byte records: record n starts at 97 + 11 * n, with NAME at byte 1
// and NUM at byte 6 of it. The literal offsets in the tests below depend on these widths.
const std::vector<Field> kTwoFields = {{"NAME", 'C', 5, 0}, {"NUM", 'N', 5, 0}};

// Passes name, type and sizes on unchecked, so that tests can hand Create definitions it must
// refuse. The terminating zero of the name is not copied; the name's end relies on what a new
// CDbfFieldInfo holds behind it.
CDbfFieldInfo Info(const char16_t* name, char16_t type, USHORT length, USHORT decimals = 0) {
    CDbfFieldInfo f;
    std::copy(name, name + std::char_traits<char16_t>::length(name), f.name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

class DbfTableTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    u16string Path(const string& name) const { return dir_.Win(name); }
    size_t FileCount() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}));
    }
};

// Create makes a table without records, and a second object opens it for reading. The end marker
// option is set there too, so Close has to recognise by itself that nothing was changed and finish
// without an exception.
TEST_F(DbfTableTest, AnUnmodifiedReadOnlyTableClosesWithoutFlushing) {
    const CDbfFieldInfo fields[] = {Info(u"NAME", u'C', 5)};
    {
        CDbfTable table(false, CDbfTable::kOptionEndMarker);
        table.Create(Path("ro.dbf").c_str(), CDbfTable::kOpenReadWrite, 0, fields, 1);
        table.Close();
    }
    CDbfTable table(false, CDbfTable::kOptionEndMarker);
    table.Open(Path("ro.dbf").c_str(), CDbfTable::kOpenRead);
    EXPECT_NO_THROW(table.Close());
    EXPECT_FALSE(table.IsOpen());
}

// ---- Writing ----

TEST_F(DbfTableTest, WritesTheFileLayout) {
    // NUM has 2 decimals, but that number only goes into the descriptor: the text 12 is stored as
    // given, right-aligned, and not turned into 12.00.
    const CDbfFieldInfo fields[] = {Info(u"NAME", u'C', 5), Info(u"NUM", u'N', 5, 2)};
    CDbfTable table(false, CDbfTable::kOptionEndMarker);
    table.Create(Path("t.dbf").c_str(), CDbfTable::kOpenReadWrite, 0, fields, 2);
    {
        CMyUnkPtr<CDbfRecord> r;
        table.NewRecord(r);
        r->SetFieldText(0, u"ab");
        r->SetFieldText(1, u"12");
        r->WriteCurrentRecord();
    }
    table.Close();
    const CTime now = CTime::GetCurrentTime();

    string expect = "\x03";
    expect += string{char(now.GetYear() - 1900), char(now.GetMonth()), char(now.GetDay())};  // year since 1900
    // One record, 97 header bytes (32 + 2 * 32 + 1) and 11 bytes per record (1 + 5 + 5), followed
    // by the zero-filled rest of the header.
    expect += Le32(1) + Le16(97) + Le16(11) + string(20, '\0');
    // The four bytes after the type hold the field's offset in the record: 1, behind the deletion
    // flag, then 1 + 5 = 6 for NUM. Zero bytes are added through string(n, '\0') because a literal
    // appended as a C string ends at its first zero.
    expect += string("NAME", 4) + string(7, '\0') + "C" + Le32(1) + "\x05" + string(1, '\0') + string(14, '\0');
    expect += string("NUM", 3) + string(8, '\0') + "N" + Le32(6) + "\x05\x02" + string(14, '\0');
    expect += "\x0D";
    expect += " ab      12";
    expect += "\x1A";
    EXPECT_EQ(dir_.Read("t.dbf"), expect);
}

// Each case writes one field and checks it twice, as raw bytes and as text read back. C text is
// left-aligned, N and F are right-aligned, so 12 in a field of 5 is stored as three blanks and 12.
// Text that is too long or cannot be encoded is refused as a whole, and the field reaches the file
// as blanks.
TEST_F(DbfTableTest, FieldTextsAreStoredWholeOrRefused) {
    struct Case {
        char16_t type;
        USHORT length;
        const char16_t* text;
        bool stored;
        const char* bytes;  // the field in the record
    } cases[] = {
        {u'C', 5, u"ab", true, "ab   "},
        {u'N', 5, u"12", true, "   12"},
        {u'F', 6, u"-1.5", true, "  -1.5"},
        {u'C', 5, u"  x", true, "  x  "},  // leading blanks are data
        {u'C', 3, u"abc", true, "abc"},
        {u'C', 3, u"abcd", false, "   "},  // too long: refused, not masked
        {u'C', 3, u"\u4E2D", false, "   "},  // not in windows-1252
        {u'C', 4, u"\u00E9\u20AC", true, "\xE9\x80  "},
        {u'L', 1, u"T", true, "T"},
        {u'D', 8, u"20080229", true, "20080229"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.bytes) + "|");
        const u16string path = Path("f.dbf");
        const CDbfFieldInfo info = Info(u"F", c.type, c.length);
        CDbfTable table(false, 0);
        table.Create(path.c_str(), CDbfTable::kOpenReadWrite, 0, &info, 1);
        {
            CMyUnkPtr<CDbfRecord> r;
            table.NewRecord(r);
            if (c.stored) {
                r->SetFieldText(0, c.text);
            } else {
                EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { r->SetFieldText(0, c.text); }));
                EXPECT_EQ(u16string(r->GetFieldText(0)), u"");  // cell unchanged
            }
            r->WriteCurrentRecord();
        }
        table.Close();
        const string file = dir_.Read("f.dbf");
        // A single field makes the header 32 + 32 + 1 = 65 bytes, and one more byte skips the
        // deletion flag, so the field starts at 66.
        EXPECT_EQ(file.substr(32 + 32 + 1 + 1, c.length), c.bytes);
        // Read back: text keeps leading blanks, numbers lose their padding.
        table.Open(path.c_str(), CDbfTable::kOpenRead);
        CMyUnkPtr<CDbfRecord> r;
        table.GetRecord(r, 0, CDbfFieldSelection::All());
        EXPECT_EQ(u16string(r->GetFieldText(0)), c.stored ? u16string(c.text) : u"");
    }
}

TEST_F(DbfTableTest, CreateRefusesWhatTheFormatCannotHold) {
    // 300 fields of 255 bytes and the flag make a record of 76501 bytes, more than the 16-bit
    // record length can hold, although each field is valid alone.
    std::vector<CDbfFieldInfo> manyWide(300, Info(u"W", u'C', 255));
    std::vector<CDbfFieldInfo> tooMany(CDbfTable::kMaxFields + 1, Info(u"X", u'C', 1));
    struct Case {
        const char* what;
        std::vector<CDbfFieldInfo> fields;
    } cases[] = {
        {"name of 11 characters", {Info(u"ELEVENCHARS", u'C', 5)}},
        {"memo type", {Info(u"M", u'M', 10)}},
        {"unknown type", {Info(u"X", u'X', 10)}},
        {"zero length", {Info(u"Z", u'C', 0)}},
        {"name outside the code page", {Info(u"\u4E2D", u'C', 3)}},
        {"record over 65535 bytes", manyWide},
        {"more fields than the header holds", tooMany},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDbfTable table(false, 0);
        EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] {
            table.Create(Path("bad.dbf").c_str(), CDbfTable::kOpenReadWrite, 0, c.fields.data(),
                         static_cast<int>(c.fields.size()));
        }));
        EXPECT_FALSE(table.IsOpen());
        EXPECT_EQ(FileCount(), 0u);  // nothing was created
    }

    const CDbfFieldInfo ok = Info(u"TENCHARSOK", u'C', 300);  // a length above 254 is stored as 255
    // The refused call comes first on this object and the valid one after it, so a failed Create
    // has to leave the table closed and usable. The field is valid in both, which leaves the mode
    // as the only reason for the refusal.
    CDbfTable table(false, 0);
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>(
        [&] { table.Create(Path("m.dbf").c_str(), 17, 0, &ok, 1); }));  // not an open mode
    EXPECT_EQ(FileCount(), 0u);
    table.Create(Path("ok.dbf").c_str(), CDbfTable::kOpenReadWrite, 0, &ok, 1);
    CDbfFieldInfo back;
    table.GetFieldInfo(&back, 0);
    EXPECT_EQ(u16string(back.name), u"TENCHARSOK");
    EXPECT_EQ(back.length, 255);
    // A table that is open cannot be created or opened over.
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>(
        [&] { table.Create(Path("ok.dbf").c_str(), CDbfTable::kOpenReadWrite, 0, &ok, 1); }));
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { table.Open(Path("ok.dbf").c_str(), CDbfTable::kOpenRead); }));
    EXPECT_TRUE(table.IsOpen());
}

// ---- Reading ----

TEST_F(DbfTableTest, ReadsFieldsAndDeletionFlags) {
    dir_.Write("r.dbf", MakeDbf(kTwoFields, {Rec(' ', "  x  ", "    7"), Rec('*', "  x  ", " -12 "),
                                             Rec(' ', "\xE9t\xE9  ", "1.5  ")}));
    CDbfTable table(false, 0);
    table.Open(Path("r.dbf").c_str(), CDbfTable::kOpenReadDenyWrite);
    EXPECT_EQ(table.GetRecordCount(), 3);
    struct Row {
        const char16_t* name;
        const char16_t* num;
        bool deleted;
    } rows[] = {{u"  x", u"7", false}, {u"  x", u"-12", true}, {u"\u00E9t\u00E9", u"1.5", false}};
    for (LONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CMyUnkPtr<CDbfRecord> all, one, lazy;
        table.GetRecord(all, i, CDbfFieldSelection::All());
        EXPECT_EQ(u16string(all->GetFieldText(0)), rows[i].name);
        EXPECT_EQ(u16string(all->GetFieldText(1)), rows[i].num);
        EXPECT_EQ(all->IsDeleted(), rows[i].deleted);
        table.GetRecord(one, i, CDbfFieldSelection::Field(1));
        EXPECT_EQ(u16string(one->GetFieldText(1)), rows[i].num);
        EXPECT_EQ(one->IsDeleted(), rows[i].deleted);
        table.GetRecord(lazy, i, CDbfFieldSelection::Lazy());
        EXPECT_EQ(u16string(lazy->GetFieldText(0)), rows[i].name);  // loaded when asked
        // The selection keeps a pointer to this array and a count, so the array has to live
        // through the GetRecord call.
        const int both[] = {0, 1};
        CDbfFieldSelection two;
        two.fields = both;
        two.count = 2;
        // When the flag is not read, IsDeleted reports false even for record 1, whose flag is '*'.
        two.readDeletionFlag = false;
        CMyUnkPtr<CDbfRecord> pair;
        table.GetRecord(pair, i, two);
        EXPECT_EQ(u16string(pair->GetFieldText(1)), rows[i].num);
        EXPECT_FALSE(pair->IsDeleted());
    }
    CDbfFieldInfo info;
    table.GetFieldInfo(&info, 1);
    EXPECT_EQ(u16string(info.name), u"NUM");
    EXPECT_EQ(info.type, u'N');
    EXPECT_EQ(info.length, 5);

    CMyUnkPtr<CDbfRecord> r;
    // Valid records are 0 to 2 and valid fields 0 and 1, so 3, -1 and 2 are the nearest indexes
    // outside.
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { table.GetRecord(r, 3, CDbfFieldSelection::All()); }));
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { table.GetRecord(r, -1, CDbfFieldSelection::All()); }));
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { table.GetRecord(r, 0, CDbfFieldSelection::Field(2)); }));
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { table.GetFieldInfo(&info, 2); }));
    table.GetRecord(r, 0, CDbfFieldSelection::All());
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { r->GetFieldText(5); }));
    // A table opened for reading refuses every change.
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { r->SetFieldText(0, u"y"); }));
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { r->WriteCurrentRecord(); }));
    CMyUnkPtr<CDbfRecord> fresh;
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { table.NewRecord(fresh); }));
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { table.Open(Path("r.dbf").c_str(), 99); }));
}

TEST_F(DbfTableTest, OpensWithTheRecordLengthOfTheDescriptors) {
    string bytes = MakeDbf(kTwoFields, {" abcde12345", " fghij67890"}, false);
    // The record length is at offset 10. The table must take 1 + 5 + 5 = 11 from the descriptors
    // instead; with 40, record 1 would start at 137, behind the end of this 119-byte file, and not
    // at 108.
    bytes.replace(10, 2, Le16(40));  // the header claims 40
    dir_.Write("w.dbf", bytes);
    CDbfTable table(false, 0);
    table.Open(Path("w.dbf").c_str(), CDbfTable::kOpenRead);
    EXPECT_EQ(table.GetRecordLength(), 11);
    CMyUnkPtr<CDbfRecord> r;
    table.GetRecord(r, 1, CDbfFieldSelection::All());
    EXPECT_EQ(u16string(r->GetFieldText(0)), u"fghij");
    EXPECT_EQ(u16string(r->GetFieldText(1)), u"67890");
}

TEST_F(DbfTableTest, CorruptFilesFailWithArchiveError) {
    // Without the end marker the file is exactly 97 + 2 * 11 = 119 bytes, so a third record or a
    // single missing byte already goes past the end.
    const string good = MakeDbf(kTwoFields, {" abcde12345", " fghij67890"}, false);
    auto with = [&](size_t at, const string& part) { return string(good).replace(at, part.size(), part); };
    // Offsets 32, 43 and 48 are the name, type and length of the first descriptor. Eleven letters
    // leave no room for the zero that ends a name. Header length 96 is one short of 97, and the
    // count 0xFFFFFFFF would be -1 as a signed number.
    struct Case {
        const char* flaw;
        string bytes;
    } cases[] = {
        {"empty file", ""},
        {"truncated header", good.substr(0, 20)},
        {"no terminator after the descriptors", with(96, " ").substr(0, 97)},
        {"header length below the descriptors", with(8, Le16(96))},
        {"header length past the end", with(8, Le16(4000))},
        {"name without a zero byte", with(32, "ABCDEFGHIJK")},
        {"unknown type", with(32 + 11, "X")},
        {"zero field length", with(32 + 16, string(1, '\0'))},
        {"record count past the end", with(4, Le32(3))},
        {"record count beyond 32 bits signed", with(4, Le32(0xFFFFFFFFu))},
        {"truncated record", good.substr(0, good.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flaw);
        dir_.Write("c.dbf", c.bytes);
        CDbfTable table(false, 0);
        // Each flaw gives the same cause, badIndex, so a caller needs one check for a damaged
        // file. The failed Open must also reset the object, because it opens g.dbf next.
        EXPECT_EQ(ArchiveCause([&] { table.Open(Path("c.dbf").c_str(), CDbfTable::kOpenRead); }),
                  CArchiveException::badIndex);
        EXPECT_FALSE(table.IsOpen());
        dir_.Write("g.dbf", good);  // the same object opens a sound file afterwards
        table.Open(Path("g.dbf").c_str(), CDbfTable::kOpenRead);
        EXPECT_EQ(table.GetRecordCount(), 2);
    }
}

// ---- Cursors ----

TEST_F(DbfTableTest, CursorRules) {
    dir_.Write("k.dbf", MakeDbf(kTwoFields, {"xabcde12345", "*fghij67890"}, false));
    CDbfTable table(false, 0);
    table.Open(Path("k.dbf").c_str(), CDbfTable::kOpenReadWrite);
    {
        CMyUnkPtr<CDbfRecord> a, b;
        // Only NUM is asked for and changed through this cursor, so its write has to leave the
        // bytes of NAME in the file alone.
        table.GetRecord(a, 0, CDbfFieldSelection::Field(1));
        table.GetRecord(b, 0, CDbfFieldSelection::Lazy());
        a->SetFieldText(1, u"9");
        EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { a->WriteCurrentRecord(); }));  // b stands there too
        CDbfRecord* reused = b.Object();
        b.Reset();
        a->WriteCurrentRecord();
        CMyUnkPtr<CDbfRecord> c;
        table.GetRecord(c, 1, CDbfFieldSelection::Lazy());
        EXPECT_EQ(c.Object(), reused);  // released cursors come back from the pool
        c->SetFieldText(0, u"Q");
        c->WriteCurrentRecord();
    }
    // This cursor is still on record 0 when the table closes. Close detaches it, after which its
    // use throws but its release is still allowed.
    CMyUnkPtr<CDbfRecord> held;
    table.GetRecord(held, 0, CDbfFieldSelection::Lazy());
    table.Close();
    // Byte 0 of record 0 was neither ' ' nor '*': a space now; '*' stays.
    // Fields that were not loaded keep their bytes.
    const string file = dir_.Read("k.dbf");
    // Two records of 11 bytes from offset 97. In the first the flag became a blank and 9 was
    // right-aligned; in the second '*' and 67890 are unchanged and Q was padded to 5.
    EXPECT_EQ(file.substr(97, 22), " abcde    9*Q    67890");
    // A cursor that outlives its table's close is detached, not dangling.
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { held->GetFieldText(0); }));
    held.Reset();
}

TEST_F(DbfTableTest, ReopenedTableRewritesHeaderOnlyWhenModified) {
    const string original = MakeDbf(kTwoFields, {" abcde12345", " fghij67890"}, true);
    dir_.Write("u.dbf", original);
    {
        CDbfTable table(false, 0);
        table.Open(Path("u.dbf").c_str(), CDbfTable::kOpenReadWrite);
        CMyUnkPtr<CDbfRecord> r;
        table.GetRecord(r, 1, CDbfFieldSelection::All());
        r.Reset();
    }  // read, never written: untouched
    EXPECT_EQ(dir_.Read("u.dbf"), original);

    CDbfTable table(false, CDbfTable::kOptionEndMarker);
    table.Open(Path("u.dbf").c_str(), CDbfTable::kOpenReadWrite);
    {
        CMyUnkPtr<CDbfRecord> r;
        // The new record becomes number 2 and starts at 97 + 22 = 119, over the old end marker.
        // NUM is never set and is stored as blanks.
        table.NewRecord(r);
        r->SetFieldText(0, u"new");
        r->WriteCurrentRecord();
    }
    EXPECT_EQ(table.GetRecordCount(), 3);
    table.Close();
    const string file = dir_.Read("u.dbf");
    const CTime now = CTime::GetCurrentTime();
    EXPECT_EQ(file[1], char(now.GetYear() - 1900));
    EXPECT_EQ(file.substr(4, 4), Le32(3));
    EXPECT_EQ(file.size(), 97u + 3 * 11 + 1);
    EXPECT_EQ(file.substr(97 + 22), " new       \x1A");
    // Bytes 8 to 96 are the lengths, the reserved bytes, the descriptors and the terminator. They
    // stay as they were, including the zeros MakeDbf puts where Create would store field offsets,
    // so the descriptors are not generated anew.
    EXPECT_EQ(file.substr(8, 89), original.substr(8, 89));
}

TEST_F(DbfTableTest, CountedTableDeletesItselfOnLastRelease) {
    // With true, the table belongs to its references, so it has to be made with new and is
    // destroyed by the release in handle.Reset(). The raw pointer must not be used after that.
    auto* table = new CDbfTable(true, 0);
    CMyUnkPtr<CDbfTable> handle(table);
    const CDbfFieldInfo f = Info(u"A", u'C', 2);
    table->Create(Path("h.dbf").c_str(), CDbfTable::kOpenReadWrite, 0, &f, 1);
    CMyUnkPtr<CDbfRecord> r;
    table->NewRecord(r);
    r->SetFieldText(0, u"zz");
    r->WriteCurrentRecord();
    handle.Reset();  // closes the table; the cursor is detached
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { r->WriteCurrentRecord(); }));
    r.Reset();
    // The header of one field is 65 bytes, and with options 0 no end marker follows the record.
    EXPECT_EQ(dir_.Read("h.dbf").substr(65), " zz");
}

// ---- Agreement with shapelib ----

TEST_F(DbfTableTest, ShapelibReadsTablesWrittenHere) {
    const CDbfFieldInfo fields[] = {Info(u"NAME", u'C', 12), Info(u"COUNT", u'N', 6), Info(u"RATIO", u'F', 10, 3),
                                    Info(u"FLAG", u'L', 1), Info(u"WHEN", u'D', 8)};
    struct Row {
        const char16_t* name;
        const char16_t* count;
        const char16_t* ratio;
        const char16_t* flag;
        const char16_t* when;
    };
    const Row rows[] = {
        {u"Auckland", u"42", u"0.125", u"T", u"20080229"},
        {u"Caf\u00E9 \u20AC", u"-7", u"-12.500", u"F", u"19991231"},
        {u"", u"", u"", u"", u""},
        {u"  padded", u"123456", u"99999.999", u"?", u"20260101"},
    };
    const u16string path = Path("s.dbf");
    {
        CDbfTable table(false, CDbfTable::kOptionEndMarker);
        table.Create(path.c_str(), CDbfTable::kOpenReadWrite, 0, fields, 5);
        // Forty records repeat the four rows, so k % 4 finds the expected row again when reading.
        for (int k = 0; k < 40; ++k) {
            const Row& row = rows[k % 4];
            CMyUnkPtr<CDbfRecord> r;
            table.NewRecord(r);
            const char16_t* texts[] = {row.name, row.count, row.ratio, row.flag, row.when};
            for (int i = 0; i < 5; ++i) r->SetFieldText(i, texts[i]);
            r->WriteCurrentRecord();
        }
        table.Close();
    }
    DBFHandle dbf = DBFOpen(win32::HostPath(path).c_str(), "rb");
    ASSERT_NE(dbf, nullptr);
    EXPECT_EQ(DBFGetRecordCount(dbf), 40);
    ASSERT_EQ(DBFGetFieldCount(dbf), 5);
    EXPECT_EQ(dbf->nUpdateYearSince1900, CTime::GetCurrentTime().GetYear() - 1900);
    const char* names[] = {"NAME", "COUNT", "RATIO", "FLAG", "WHEN"};
    for (int i = 0; i < 5; ++i) {
        char name[12] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(dbf, i, name, &width, &decimals);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(width, fields[i].length);
        EXPECT_EQ(decimals, fields[i].decimals);
        EXPECT_EQ(DBFGetNativeFieldType(dbf, i), static_cast<char>(fields[i].type));
    }
    for (int k = 0; k < 40; ++k) {
        const Row& row = rows[k % 4];
        const char16_t* texts[] = {row.name, row.count, row.ratio, row.flag, row.when};
        EXPECT_FALSE(DBFIsRecordDeleted(dbf, k));
        for (int i = 0; i < 5; ++i) {
            // The returned string lives in shapelib's own buffer until a later read, and
            // FromCp1252 copies it at once.
            SCOPED_TRACE(std::to_string(k) + "/" + names[i]);
            // shapelib trims both ends of every field.
            EXPECT_EQ(FromCp1252(DBFReadStringAttribute(dbf, k, i)), TrimLeftW(texts[i]));
        }
        EXPECT_EQ(DBFReadIntegerAttribute(dbf, k, 1), std::atoi(string(row.count, row.count + std::char_traits<char16_t>::length(row.count)).c_str()));
    }
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, 1, 2), -12.5);
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, 3, 2), 99999.999);
    DBFClose(dbf);

    // And read back here, leading blanks of text included.
    CDbfTable table(false, 0);
    table.Open(path.c_str(), CDbfTable::kOpenRead);
    CMyUnkPtr<CDbfRecord> r;
    table.GetRecord(r, 3, CDbfFieldSelection::All());
    EXPECT_EQ(u16string(r->GetFieldText(0)), u"  padded");
    EXPECT_EQ(u16string(r->GetFieldText(2)), u"99999.999");
}

TEST_F(DbfTableTest, ReadsRealTablesAsShapelibDoes) {
    const std::filesystem::path folder = QUILLON_TEST_DATA_DIR "/shapefiles";
    int tables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".dbf") continue;
        ++tables;
        SCOPED_TRACE(entry.path().filename().string());
        DBFHandle dbf = DBFOpen(entry.path().c_str(), "rb");
        ASSERT_NE(dbf, nullptr);
        CDbfTable table(false, 0);
        table.Open(win32::FromHostPath(entry.path().string()).c_str(), CDbfTable::kOpenRead);
        const int fieldCount = DBFGetFieldCount(dbf);
        ASSERT_EQ(table.GetFieldCount(), fieldCount);
        ASSERT_EQ(table.GetRecordCount(), DBFGetRecordCount(dbf));
        // offsets[i] is where field i starts in the raw record. It begins at 1, behind the
        // deletion flag, and the extra entry marks the end of the last field: widths 5 and 5 give
        // 1, 6, 11.
        std::vector<int> offsets(static_cast<size_t>(fieldCount) + 1, 1);
        std::vector<char> types(static_cast<size_t>(fieldCount));
        for (int i = 0; i < fieldCount; ++i) {
            char name[12] = {};
            int width = 0, decimals = 0;
            DBFGetFieldInfo(dbf, i, name, &width, &decimals);
            CDbfFieldInfo info;
            table.GetFieldInfo(&info, i);
            EXPECT_EQ(u16string(info.name), FromCp1252(name));
            EXPECT_EQ(info.length, width);
            EXPECT_EQ(info.decimals, decimals);
            types[static_cast<size_t>(i)] = DBFGetNativeFieldType(dbf, i);
            EXPECT_EQ(info.type, static_cast<char16_t>(static_cast<unsigned char>(types[static_cast<size_t>(i)])));
            offsets[static_cast<size_t>(i) + 1] = offsets[static_cast<size_t>(i)] + width;
        }
        int mismatches = 0;
        string first;
        // Counts every difference but keeps the text of the first alone, so a bad table gives one
        // message instead of thousands. Field -1 stands for the record as a whole.
        auto mismatch = [&](int k, int i, const string& what) {
            if (mismatches++ == 0) first = "record " + std::to_string(k) + " field " + std::to_string(i) + ": " + what;
        };
        for (int k = 0; k < DBFGetRecordCount(dbf); ++k) {
            CMyUnkPtr<CDbfRecord> r;
            table.GetRecord(r, k, CDbfFieldSelection::All());
            if (r->IsDeleted() != (DBFIsRecordDeleted(dbf, k) != 0)) mismatch(k, -1, "deletion flag");
            // Copied with the explicit record length, as the tuple is raw bytes in shapelib's
            // buffer without a terminating zero, and later calls may reuse that buffer.
            const string tuple(DBFReadTuple(dbf, k), static_cast<size_t>(dbf->nRecordLength));
            for (int i = 0; i < fieldCount; ++i) {
                const u16string ours = r->GetFieldText(i);
                const bool numeric = types[static_cast<size_t>(i)] == 'N' || types[static_cast<size_t>(i)] == 'F';
                // The field's raw bytes: numbers lose their padding, text its trailing blanks.
                string raw = TrimRight(tuple.substr(static_cast<size_t>(offsets[static_cast<size_t>(i)]),
                                                    static_cast<size_t>(offsets[static_cast<size_t>(i) + 1] -
                                                                        offsets[static_cast<size_t>(i)])));
                if (numeric) raw = TrimLeft(raw);
                if (ours != FromCp1252(raw)) mismatch(k, i, "raw bytes");
                // shapelib's own value trims the leading blanks of text as well.
                if (TrimLeftW(ours) != FromCp1252(DBFReadStringAttribute(dbf, k, i))) mismatch(k, i, "string value");
                if (numeric && !ours.empty() &&
                    std::strtod(string(ours.begin(), ours.end()).c_str(), nullptr) != DBFReadDoubleAttribute(dbf, k, i))
                    mismatch(k, i, "number");
            }
            // Every seventh record is read again through one field, and k % fieldCount varies
            // which: with 5 fields, records 0, 7 and 14 check fields 0, 2 and 4.
            if (k % 7 == 0 && fieldCount > 0) {  // a single-field read agrees with the whole-record read
                const int i = k % fieldCount;
                CMyUnkPtr<CDbfRecord> one;
                table.GetRecord(one, k, CDbfFieldSelection::Field(i));
                if (u16string(one->GetFieldText(i)) != r->GetFieldText(i)) mismatch(k, i, "single-field read");
            }
        }
        EXPECT_EQ(mismatches, 0) << first;
        DBFClose(dbf);
    }
    // Without this, a folder holding no .dbf files would pass with nothing compared.
    EXPECT_GE(tables, 10);
}

}  // namespace
