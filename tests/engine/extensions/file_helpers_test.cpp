// The file finder and the file helpers of the rebuild tasks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/extensions/FileFind.h"
#include "engine/extensions/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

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
    std::u16string out;
    EXPECT_FALSE(ext::DataSetOutputPath(u"C:\\" + std::u16string(261, u'a') + u".kvo", u"", u"", out));
    EXPECT_TRUE(ext::DataSetOutputPath(u"C:\\" + std::u16string(260, u'a') + u".kvo", u"", u"", out));
}

TEST(FileHelpers, NextTokenWalksToTheEnd) {
    int position = 0;
    WCHAR delimiter = 0;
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

TEST(FileHelpers, PathParts) {
    EXPECT_EQ(ext::FolderPart(u"C:\\d\\s.kvo"), u"C:\\d\\");
    EXPECT_EQ(ext::FolderPart(u"C:s.kvo"), u"C:");
    EXPECT_EQ(ext::FolderPart(u"s.kvo"), u"");
    EXPECT_EQ(ext::FileTitle(u"C:\\d.x\\s.kvo"), u"s");
    EXPECT_EQ(ext::FileExtension(u"C:\\d.x\\s"), u"");
}

}  // namespace
