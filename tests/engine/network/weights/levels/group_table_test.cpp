// Group value tables read from files typed by hand in both variants.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "engine/core/io/Coding.h"
#include "engine/network/weights/levels/GroupTable.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// Builds a file image as one expression: each appender returns the object itself, so calls chain,
// and the finished string is taken from s at the end.
struct Bytes {
    std::string s;
    Bytes& W(std::uint32_t w) {
        BYTE b[4];
        decore::StoreUInt32(b, w);
        s.append(reinterpret_cast<const char*>(b), 4);
        return *this;
    }
    // Stores the float's bit pattern through W, so it gets the same byte order as the other words;
    // 1.0f goes out as the word 0x3F800000.
    Bytes& F(float f) { return W(std::bit_cast<std::uint32_t>(f)); }
    // A string is a length word counting bytes, then the characters without a terminator.
    // "Motorway" takes 4 + 8 bytes, and "" is just a zero word.
    Bytes& Text(const std::string& t) {
        W(static_cast<std::uint32_t>(t.size()));
        s += t;
        return *this;
    }
};

// Reads the bytes as a table; the exception's kind, or "" when none.
std::string ReadTable(const std::string& bytes, CGroupTable& table, int* cause = nullptr) {
    TempDir dir;
    dir.Write("groups.stb", bytes);
    const std::u16string path = dir.Win("groups.stb");
    CFile file(path.c_str(), CFile::modeRead);
    try {
        table.Read(file);
    } catch (CException* e) {
        std::string kind = e->IsKindOf(RUNTIME_CLASS(CFileException))            ? "file"
                           : e->IsKindOf(RUNTIME_CLASS(CArchiveException))       ? "archive"
                           : e->IsKindOf(RUNTIME_CLASS(CNotSupportedException))  ? "not supported"
                                                                                  : "other";
        // The cast is valid only for an archive exception, so for other kinds the caller's cause
        // keeps the value it had.
        if (cause && kind == "archive") *cause = static_cast<CArchiveException*>(e)->m_cause;
        // A file exception has to name the file it came from; this runs for each case that ends as
        // "file".
        if (kind == "file") {
            EXPECT_EQ(static_cast<CFileException*>(e)->m_strFileName, path);
        }
        // MFC exceptions are caught by pointer and the catcher frees them. The kind and cause have
        // been copied out by now.
        e->Delete();
        return kind;
    }
    return "";
}

// The plain layout is tag, count, then one float per entry. It has no room for names, so each name
// must read as empty. A count of 0 is a valid table, not an error.
TEST(GroupTable, PlainTablesKeepValuesWithEmptyNames) {
    CGroupTable table;
    ASSERT_EQ(ReadTable(Bytes().W(CGroupTable::kPlainTag).W(3).F(50).F(30).F(0).s, table), "");
    ASSERT_EQ(table.GetCount(), 3u);
    const float want[] = {50, 30, 0};
    // v starts at -1, which is not in the table, so a GetValue that returns true without writing
    // fails the comparison.
    for (std::uint32_t i = 0; i < 3; ++i) {
        float v = -1;
        EXPECT_TRUE(table.GetValue(i, &v));
        EXPECT_EQ(v, want[i]);
        EXPECT_EQ(std::u16string(table.GetName(i)), u"");
    }
    CGroupTable empty;
    ASSERT_EQ(ReadTable(Bytes().W(CGroupTable::kPlainTag).W(0).s, empty), "");
    EXPECT_EQ(empty.GetCount(), 0u);
}

TEST(GroupTable, NamedTablesResetAndCopy) {
    CGroupTable table;
    // The named layout is tag, count, version 0, then for each entry a float, a word and a name.
    // The 77 is that middle word of the first entry; no check here looks at it.
    const std::string bytes =
        Bytes().W(CGroupTable::kNamedTag).W(2).W(0).F(90.5f).W(77).Text("Motorway").F(20).W(0).Text("").s;
    ASSERT_EQ(ReadTable(bytes, table), "");
    ASSERT_EQ(table.GetCount(), 2u);
    float v = 0;
    table.GetValue(0, &v);
    EXPECT_EQ(v, 90.5f);
    EXPECT_EQ(std::u16string(table.GetName(0)), u"Motorway");
    EXPECT_EQ(std::u16string(table.GetName(1)), u"");

    // The copy starts empty and takes its size from the source; CopyFrom returns the number of
    // entries.
    CGroupTable copy;
    EXPECT_EQ(copy.CopyFrom(table), 2u);
    copy.GetValue(0, &v);
    EXPECT_EQ(v, 90.5f);
    EXPECT_EQ(std::u16string(copy.GetName(0)), u"Motorway");

    // Reset keeps both entries reachable but gives them value 1 and an empty name. v still holds
    // 90.5 here, so the first round also shows that GetValue wrote to it.
    table.Reset();
    for (std::uint32_t i = 0; i < 2; ++i) {
        table.GetValue(i, &v);
        EXPECT_EQ(v, 1.0f);
        EXPECT_EQ(std::u16string(table.GetName(i)), u"");
    }
    EXPECT_TRUE(table.SetSize(0));
    EXPECT_EQ(table.GetCount(), 0u);
}

// An unknown tag or version ends as "not supported", and data that runs out ends as "file". In
// "ends inside an entry" the count is 2, but the second float has only two of its four bytes.
TEST(GroupTable, BadFilesFail) {
    const std::uint32_t named = CGroupTable::kNamedTag, plain = CGroupTable::kPlainTag;
    struct Case {
        const char* what;
        std::string bytes;
        std::string kind;
    } cases[] = {
        {"other tag", Bytes().W(0x11223344).W(0).s, "not supported"},
        {"version 1", Bytes().W(named).W(0).W(1).s, "not supported"},
        {"short head", Bytes().W(plain).s.substr(0, 6), "file"},
        {"ends inside an entry", Bytes().W(plain).W(2).F(1).s + "ab", "file"},
        {"string past the end", Bytes().W(named).W(1).W(0).F(1).W(0).W(40).s + "abc", "file"},
        // A count far beyond the file fails before anything is allocated.
        {"huge count", Bytes().W(plain).W(0xFFFFFFF0).F(1).s, "file"},
        {"huge named count", Bytes().W(named).W(0x7FFFFFFF).W(0).s, "file"},
    };
    for (const Case& c : cases) {
        CGroupTable table;
        EXPECT_EQ(ReadTable(c.bytes, table), c.kind) << c.what;
    }
    CGroupTable table;
    int cause = 0;
    // A name length of 0xFFFFFFFF is refused as an archive error, unlike the length 40 above,
    // which is accepted as a length and then runs off the end of the file.
    EXPECT_EQ(ReadTable(Bytes().W(named).W(1).W(0).F(1).W(0).W(0xFFFFFFFF).s, table, &cause), "archive");
    EXPECT_EQ(cause, 5);
}

}  // namespace
