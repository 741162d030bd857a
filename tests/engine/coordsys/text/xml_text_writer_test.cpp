/*
 * Pins down the exact bytes that the text file class and the XML writer put on disk, and the rules
 * for XML names and escaping. The file tests share a fixture with a scratch directory. Writing
 * tests go through the engine class, close it, then read the raw bytes back with standard streams;
 * reading tests plant raw bytes first and let the engine class decode them. Closing has to come
 * before reading back, or buffered output could be missed. The name and escape tests compare
 * results in memory and need no directory.
 */
#include "engine/coordsys/text/XmlTextWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/runtime/CIMError.h"
#include "platform/mfc/file.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
protected:
    std::u16string Path(const char* name) const { return win32::FromHostPath((dir / name).string()); }
    // Binary mode keeps the mark and CR LF visible to the comparison. A file that cannot be opened
    // yields an empty string.
    std::string Bytes(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk when this
    // returns. An existing file of that name is replaced, which lets one test reuse a name.
    void Put(const char* name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Must stay declared before dir: members are initialised in declaration order, and dir reads
    // scratch.Path().
    testsupport::TempDir scratch{"xmlw"};
    const fs::path dir{scratch.Path()};
};

constexpr UINT kCreate = CFile::modeCreate | CFile::modeWrite;

TEST_F(TextFileTest, NewFileHasByteOrderMarkAndCrLf) {
    {
        CTextFile f;
        ASSERT_EQ(f.Open(Path("a.txt").c_str(), kCreate, nullptr), 1);
        EXPECT_EQ(f.Write(u"a\nb"), 1);
        EXPECT_EQ(f.Seek(0, CFile::begin), 0);
        f.Close();
    }
    // The literal is split after the mark because a hex escape takes as many hex digits as follow,
    // so "\xBFa" would swallow the "a".
    EXPECT_EQ(Bytes("a.txt"), "\xEF\xBB\xBF" "a\r\nb");
}

TEST_F(TextFileTest, ReadsLinesInBothEncodings) {
    // A leading UTF-8 mark selects UTF-8; without it byte 80 decodes as the euro sign. In the
    // malformed row C3 needs a continuation byte, 41 is none, so C3 becomes "?" and the "A"
    // survives.
    struct Case {
        const char* bytes;
        // This overload keeps the line end as LF, while the string overload drops it: "x\r\ny"
        // gives "x\n" here and "x" there.
        std::u16string bufferLine;  // ReadLine into a buffer
        std::u16string stringLine;  // ReadLine into a string
    } cases[] = {
        {"\x80", u"\u20AC", u"\u20AC"},                     // cp1252 without a mark
        {"x\ry", u"x\ry", u"x\ry"},                         // CR alone stays
        {"x\r\ny", u"x\n", u"x"},                           // CR LF read as LF
        {"\xEF\xBB\xBF\xC3\x41", u"?A", u"?A"},             // malformed UTF-8
        {"\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600", u"\u00E9\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Put("r.txt", c.bytes);
        {
            CTextFile f;
            ASSERT_EQ(f.Open(Path("r.txt").c_str(), CFile::modeRead, nullptr), 1);
            WCHAR buffer[32];
            ASSERT_NE(f.ReadLine(buffer, 32), nullptr);
            EXPECT_EQ(std::u16string(buffer), c.bufferLine);
        }
        // A fresh object starts again at the first line, which the buffer overload above has
        // already consumed.
        CTextFile f;
        ASSERT_EQ(f.Open(Path("r.txt").c_str(), CFile::modeRead, nullptr), 1);
        CWideString line;
        ASSERT_TRUE(f.ReadLine(line));
        EXPECT_EQ(std::u16string(line.GetString()), c.stringLine);
    }
}

TEST_F(TextFileTest, OpenFailureFillsTheRecord) {
    CTextFile f;
    CFileException error;
    // The directory "missing" is not created, so the open must fail.
    const std::u16string path = Path("missing/x.txt");
    EXPECT_EQ(f.Open(path.c_str(), CFile::modeRead, &error), 0);
    EXPECT_NE(error.m_cause, CFileException::none);
    EXPECT_EQ(error.m_strFileName, path);
}

TEST_F(TextFileTest, WriterDocumentLayoutAndThreshold) {
    // Requests of 0 and 100 are raised to 2048, while 5000 is kept.
    for (ULONG asked : {0u, 100u, 5000u}) {
        CXmlTextWriter w;
        w.Open(Path("t.xml").c_str(), kCreate, asked);
        EXPECT_EQ(w.Threshold(), asked == 5000u ? 5000u : 2048u);
        EXPECT_TRUE(w.Close());
    }
    CXmlTextWriter w;
    EXPECT_TRUE(w.Close());  // never opened
    w.Open(Path("d.xml").c_str(), kCreate, 2048);
    w.WriteDeclaration(1, 0, u"UTF-8", true);
    CXmlAttributeList a;
    a.Set(u"b", u"1");
    a.Set(u"a", u"2");
    a.Set(u"b", u"3");  // keeps its first position
    w.WriteStartElement(u"net:Root", a);
    w.WriteStartElementNoAttributes(u"x");
    w.WriteText(u"say \"hi\"");
    w.WriteEndElement(u"x");
    w.WriteEmptyElement(u"e", CXmlAttributeList());
    w.WriteEndElement(u"net:Root");
    EXPECT_TRUE(w.Close());
    EXPECT_TRUE(w.Close());
    // Start tags carry a space before ">", and each tag and text is followed by CR LF, so the text
    // of x gains line breaks around it. Quotes in element text stay as they are.
    EXPECT_EQ(Bytes("d.xml"),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<net:Root b=\"3\" a=\"2\" >\r\n<x >\r\nsay \"hi\"\r\n</x>\r\n<e />\r\n</net:Root>\r\n");
}

// One colon may join two non-empty parts: "net:Routing" passes, while ":a", "a:" and "a:b:c" fail.
TEST(XmlNameTest, Names) {
    for (const WCHAR* ok : {u"net:Routing", u"_x", u"a-b.c", u"x", u"\u00E9t\u00E9"}) EXPECT_TRUE(IsValidXmlName(ok));
    for (const WCHAR* bad : {u"", u"1a", u":a", u"a:", u"a:b:c", u"a b"}) EXPECT_FALSE(IsValidXmlName(bad));
}

TEST(XmlNameTest, BadNamesThrowCodeMinus9AndWriteNothing) {
    CXmlTextWriter w;
    CXmlAttributeList a;
    a.Set(u"1bad", u"v");
    // The three rounds put the bad name in an attribute, an empty element and an end tag. The
    // writer has no file open, so the name alone must cause the exception.
    for (int k = 0; k < 3; ++k) {
        try {
            if (k == 0) w.WriteStartElement(u"ok", a);
            if (k == 1) w.WriteEmptyElement(u"a b", CXmlAttributeList());
            if (k == 2) w.WriteEndElement(u"");
            ADD_FAILURE() << k;
        } catch (CIMExceptionEx* e) {
            EXPECT_EQ(e->Code(), -9);
            // The exception is thrown by pointer, so the handler has to release it.
            e->Delete();
        }
    }
}

TEST(XmlEscapeTest, ReferencesKeptEverythingElseWellFormed) {
    // Attributes also escape quotes, tab and LF, because an XML parser would turn a literal tab or
    // LF there into a space. CR is escaped in both, since parsers normalise line ends. Characters
    // XML forbids, including a lone surrogate, each become U+FFFD.
    struct Case {
        const WCHAR* in;
        const WCHAR* attribute;
        const WCHAR* text;
    } cases[] = {
        {u"< & \"w\"", u"&lt; &amp; &quot;w&quot;", u"&lt; &amp; \"w\""},
        {u"&amp; &#233; &#x41; &lt;", u"&amp; &#233; &#x41; &lt;", u"&amp; &#233; &#x41; &lt;"},
        // Not references: an undeclared entity, a bare "&" before ";", a
        // reference to a character XML cannot hold.
        {u"&nbsp; a & b; &#1; &#xZ;", u"&amp;nbsp; a &amp; b; &amp;#1; &amp;#xZ;", u"&amp;nbsp; a &amp; b; &amp;#1; &amp;#xZ;"},
        {u"a>b 'q'", u"a&gt;b 'q'", u"a&gt;b 'q'"},
        {u"t\tl\nc\r", u"t&#9;l&#10;c&#13;", u"t\tl\nc&#13;"},
        {u"\x01\xFFFF\xD800x", u"\xFFFD\xFFFD\xFFFDx", u"\xFFFD\xFFFD\xFFFDx"},
        {u"\U0001F600", u"\U0001F600", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeXmlAttribute(c.in), std::u16string(c.attribute));
        EXPECT_EQ(EscapeXmlText(c.in), std::u16string(c.text));
    }
}

// Here "<" and quotes are left alone. In "&&amp;" the first ampersand starts no reference and is
// escaped, while the second does and stays.
TEST(XmlEscapeTest, AmpersandsInPlace) {
    const std::pair<const WCHAR*, const WCHAR*> cases[] = {
        {u"a & b", u"a &amp; b"}, {u"&amp;&lt;", u"&amp;&lt;"}, {u"&&amp;", u"&amp;&amp;"},
        {u"x &y; z", u"x &amp;y; z"}, {u"&#65;&#x;", u"&#65;&amp;#x;"}, {u"<\"", u"<\""},
    };
    for (auto [in, out] : cases) {
        CWideString text(in);
        EscapeXmlAmpersands(text);
        EXPECT_EQ(std::u16string(text.GetString()), std::u16string(out));
    }
}

}  // namespace
