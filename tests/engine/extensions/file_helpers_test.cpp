// The file finder and the file helpers of the rebuild tasks.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/extensions/FileFind.h"
#include "engine/extensions/FileHelpers.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// Runs the file finder and the rebuild's file helpers on files in a TempDir and compares what they
// return with literal values; new tables are read back through shapelib and as raw bytes. Found
// collects names in the order the finder gives them. FindNext moves on to a match and tells
// whether another follows, so the name is read after it even when it returns false: with a.xml and
// b.xml it returns true, then false, and both names are kept.
std::vector<std::u16string> Found(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    ext::CStFileFind find;
    for (bool more = find.FindFirst(pattern.c_str()); more;) {
        more = find.FindNext();
        std::u16string name;
        find.GetFileName(name);
        names.push_back(name);
    }
    return names;
}

// Order counts in these comparisons, so a.xml must come before b.xml. No match and a missing
// folder both give an empty list, since FindFirst then returns false and the loop body is skipped.
TEST(FileFind, EveryMatchIsSeenOnce) {
    TempDir dir("filefind");
    EXPECT_EQ(Found(dir.Win("*.xml")), std::vector<std::u16string>{});
    dir.Write("a.xml", "x");
    EXPECT_EQ(Found(dir.Win("*.xml")), std::vector<std::u16string>{u"a.xml"});
    dir.Write("b.xml", "x");
    dir.Write("c.ixx", "x");
    EXPECT_EQ(Found(dir.Win("*.xml")), (std::vector<std::u16string>{u"a.xml", u"b.xml"}));
    EXPECT_EQ(Found(dir.Win("missing\\*.xml")), std::vector<std::u16string>{});
}

TEST(FileHelpers, DataSetOutputPathNamesTheExtractedTable) {
    struct Case {
        const char16_t *path, *prefix, *suffix, *expected;
    };
    // The prefix goes in front of the file name and the suffix before its last dot, so
    // st.reets.kvo becomes st.reets_s.kvo and the dot in the folder a.b is left alone. Both kinds
    // of slash end the folder, and a bare name needs none.
    const Case cases[] = {
        {u"C:\\out\\streets.kvo", u"p_", u"_s", u"C:\\out\\p_streets_s.kvo"},
        {u"C:\\out\\streets.kvo", u"", u"", u"C:\\out\\streets.kvo"},
        {u"streets", u"p_", u"", u"p_streets"},
        {u"C:\\a.b\\st.reets.kvo", u"", u"_s", u"C:\\a.b\\st.reets_s.kvo"},
        {u"/out/streets.kvo", u"x", u"", u"/out/xstreets.kvo"},
    };
    for (const Case& c : cases) {
        std::u16string out;
        ASSERT_TRUE(ext::DataSetOutputPath(c.path, c.prefix, c.suffix, out));
        EXPECT_EQ(out, c.expected);
    }
    // The bound lies between names of 260 and 261 characters before the extension. The accepted
    // path is 3 + 260 + 4 = 267 characters long, so 260 is no limit on the whole path.
    std::u16string out;
    EXPECT_FALSE(ext::DataSetOutputPath(u"C:\\" + std::u16string(261, u'a') + u".kvo", u"", u"", out));
    EXPECT_TRUE(ext::DataSetOutputPath(u"C:\\" + std::u16string(260, u'a') + u".kvo", u"", u"", out));
}

TEST(FileHelpers, NextTokenWalksToTheEnd) {
    int position = 0;
    WCHAR delimiter = 0;
    // The position moves past the delimiter: from 0 in a;b it goes to 2. The last token sets it to
    // -1, and a call made with -1 returns an empty string, so the position, not the empty string,
    // marks the end.
    EXPECT_EQ(ext::NextToken(u"a;b", u";", &position, &delimiter), u"a");
    EXPECT_EQ(delimiter, u';');
    EXPECT_EQ(position, 2);
    EXPECT_EQ(ext::NextToken(u"a;b", u";", &position, &delimiter), u"b");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(ext::NextToken(u"a;b", u";", &position), u"");
    position = 0;
    EXPECT_EQ(ext::NextToken(u"a;b", nullptr, &position), u"a;b");
}

TEST(FileHelpers, TextFilesKeepTheirEncoding) {
    TempDir dir("textfiles");
    struct Case {
        const char* bytes;
        const char16_t* text;
        ext::TextEncoding encoding;
    };
    // The literals are split before the last e because a hex escape would otherwise swallow it as
    // another digit. A lone DF byte followed by e is not valid UTF-8, so that text falls back to
    // the code page, while plain ASCII counts as UTF-8.
    const Case cases[] = {
        {"Stra\xc3\x9f" "e", u"Straße", ext::TextEncoding::kUtf8},
        {"\xef\xbb\xbfStra\xc3\x9f" "e", u"Straße", ext::TextEncoding::kUtf8Bom},
        {"Stra\xdf" "e", u"Straße", ext::TextEncoding::kCodePage},
        {"plain", u"plain", ext::TextEncoding::kUtf8},
    };
    for (const Case& c : cases) {
        dir.Write("in.txt", c.bytes);
        std::u16string text;
        ext::TextEncoding encoding{};
        ASSERT_TRUE(ext::ReadTextFile(dir.Win("in.txt"), text, &encoding)) << c.bytes;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(encoding, c.encoding) << c.bytes;
        ASSERT_TRUE(ext::WriteTextFile(dir.Win("out.txt"), text, encoding));
        EXPECT_EQ(dir.Read("out.txt"), c.bytes);
    }
    std::u16string text;
    EXPECT_FALSE(ext::ReadTextFile(dir.Win("missing.txt"), text));
    // A character the code page lacks is refused, not replaced.
    EXPECT_FALSE(ext::WriteTextFile(dir.Win("out.txt"), u"\u0416", ext::TextEncoding::kCodePage));
}

// The new table read back by shapelib: its fields as "NAME:type:width.decimals"
// and its records' cells joined by "|".
std::string ReadByShapelib(const std::string& path) {
    DBFHandle dbf = DBFOpen(path.c_str(), "rb");
    if (!dbf) return "unreadable";
    std::string out;
    for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
        char name[12] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(dbf, i, name, &width, &decimals);
        out += std::string(name) + ":" + DBFGetNativeFieldType(dbf, i) + ":" + std::to_string(width) + "." +
               std::to_string(decimals) + " ";
    }
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        out += "\n";
        // Shapelib returns the cell in a buffer it reuses, so the text is copied into out at once,
        // before the next read or DBFClose.
        for (int i = 0; i < DBFGetFieldCount(dbf); ++i)
            out += std::string(i ? "|" : "") + DBFReadStringAttribute(dbf, r, i);
    }
    DBFClose(dbf);
    return out;
}

TEST(FileHelpers, CreateDbfTableWritesTheFieldsGiven) {
    TempDir dir("dbfcreate");
    const ext::DbfField fields[] = {
        {u"NAME", u'C', 12, 0}, {u"LENGTH", u'N', 10, 3}, {u"ONEWAY", u'L', 1, 0}, {u"STRAßE", u'C', 4, 0}};
    // A temporary table as the routing extractors make them, and a table
    // over an older file: both start empty.
    std::u16string temp;
    ASSERT_TRUE(ext::CreateTempDbf(temp));
    dir.Write("old.dbf", std::string(300, 'x'));
    for (const std::u16string& path : {temp, dir.Win("old.dbf")}) {
        CMyUnkPtr<CDbfTable> table;
        ASSERT_TRUE(ext::CreateDbfTable(path, fields, 4, table));
        ASSERT_TRUE(table && table->IsOpen());
        EXPECT_EQ(table->GetRecordCount(), 0);
        CMyUnkPtr<CDbfRecord> record;
        table->NewRecord(record);
        record->SetFieldText(0, u"Wood St");
        record->SetFieldText(1, u"12.5");
        record->SetFieldText(2, u"T");
        record->SetFieldText(3, u"Weg");
        record->WriteCurrentRecord();
        // The record is let go and the table closed before shapelib and the stream open the file,
        // so both read the finished table.
        record = {};
        table->Close();
        const std::string host = win32::HostPath(path);
        EXPECT_EQ(ReadByShapelib(host),
                  "NAME:C:12.0 LENGTH:N:10.3 ONEWAY:L:1.0 STRA\xdf" "E:C:4.0 \nWood St|12.5|T|Weg")
            << host;
        std::ifstream in(host, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_GE(bytes.size(), 32u);
        // Version 3, one record, header 32 x 4 + 33 bytes, record 1 + 27.
        EXPECT_EQ(bytes[0], 3);
        // Little-endian values from offset 4: count 1, header size A1 = 161, record size 1C = 28.
        // The explicit length 8 keeps the zeros, which would otherwise end the literal.
        EXPECT_EQ(bytes.substr(4, 8), std::string("\x01\0\0\0\xa1\0\x1c\0", 8));
    }
    DeleteFileW(temp.c_str());

    // Fields the format cannot hold: nothing is written, out stays.
    struct Refused {
        ext::DbfField field;
        const char* why;
    };
    const Refused refused[] = {
        {{u"ELEVENBYTES", u'C', 4, 0}, "name longer than 10 bytes"},
        {{u"\u0416", u'C', 4, 0}, "name outside the code page"},
        {{u"NAME", u'X', 4, 0}, "unknown type"},
        {{u"NAME", u'C', 0, 0}, "length 0"},
        {{nullptr, u'C', 4, 0}, "null name"},
    };
    // A refusal leaves neither a table object nor a file behind, so every case can use the same
    // path.
    for (const Refused& r : refused) {
        CMyUnkPtr<CDbfTable> table;
        EXPECT_FALSE(ext::CreateDbfTable(dir.Win("refused.dbf"), &r.field, 1, table)) << r.why;
        EXPECT_FALSE(table) << r.why;
        EXPECT_FALSE(dir.Exists("refused.dbf")) << r.why;
    }
    CMyUnkPtr<CDbfTable> table;
    EXPECT_FALSE(ext::CreateDbfTable(dir.Win("missing/t.dbf"), fields, 1, table));
    EXPECT_FALSE(ext::CreateDbfTable(dir.Win("t.dbf"), nullptr, 1, table));
    EXPECT_FALSE(table);
}

TEST(FileHelpers, PathParts) {
    // The folder part keeps its last separator or the drive's colon, so folder and file name join
    // again without adding one.
    EXPECT_EQ(ext::FolderPart(u"C:\\d\\s.kvo"), u"C:\\d\\");
    EXPECT_EQ(ext::FolderPart(u"C:s.kvo"), u"C:");
    EXPECT_EQ(ext::FolderPart(u"s.kvo"), u"");
    EXPECT_EQ(ext::FileTitle(u"C:\\d.x\\s.kvo"), u"s");
    EXPECT_EQ(ext::FileExtension(u"C:\\d.x\\s"), u"");
}

}  // namespace
