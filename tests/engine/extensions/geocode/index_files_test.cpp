// The build-parameter file and descriptor editors of the geocoding rebuild.
#include <gtest/gtest.h>

#include "engine/extensions/geocode/IndexFiles.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// Checks the GUID text form, the build-parameter parser and the descriptor editor by comparing
// results with literal values and file bytes. kGuid is the value that both GUID attributes in
// kParameters spell, once in lower and once in upper case. That text is parsed, written and parsed
// again, and elsewhere altered by one replacement per case to see the parser throw. The descriptor
// test builds one file in two sittings, the second adding to what the first left.
const GUID kGuid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(IndexFiles, GuidText) {
    EXPECT_EQ(geocodeext::FormatGuidText(kGuid), u"01234567-89AB-CDEF-0123-456789ABCDEF");
    struct Case {
        const char16_t* text;
        bool parses;
    };
    // Either letter case and the form without hyphens pass, but braces, a missing digit (31
    // instead of 32) and a G are refused.
    const Case cases[] = {
        {u"01234567-89AB-CDEF-0123-456789ABCDEF", true},
        {u"01234567-89ab-cdef-0123-456789abcdef", true},
        {u"0123456789ABCDEF0123456789ABCDEF", true},
        {u"{01234567-89AB-CDEF-0123-456789ABCDEF}", false},
        {u"01234567-89AB-CDEF-0123-456789ABCDE", false},
        {u"01234567-89AB-CDEF-0123-456789ABCDEG", false},
    };
    for (const Case& c : cases) {
        GUID g{};
        EXPECT_EQ(geocodeext::ParseGuidText(c.text, g), c.parses);
        if (c.parses) {
            EXPECT_EQ(g, kGuid);
        }
    }
}

// A formula with every character that needs an entity, "&" among them.
constexpr const char kParameters[] =
    "<?xml version=\"1.0\"?>\n"
    "<build:BuildParameters xmlns:build=\"urn:quillon:attribute-index-build\">\n"
    "<build:Encoder GUID=\"01234567-89ab-cdef-0123-456789abcdef\">\n"
    "<build:Param name=\"formula build\" value=\"a &lt; 'b' &amp; &quot;c&quot; &gt; d\"/>\n"
    "<BUILD:PARAM name=\"Formula Key\" value=\"k\"/>\n"
    "<build:Param name=\"Formula Query\" value=\"q &amp; r\"/>\n"
    "</build:Encoder>\n"
    "<build:Cracker GUID=\"01234567-89AB-CDEF-0123-456789ABCDEF\"><build:Param name=\"BaseValue\" value=\"256x\"/></build:Cracker>\n"
    "<build:Flags value=\"-3\"/>\n"
    "</build:BuildParameters>\n";

TEST(IndexFiles, ParameterFileEscapesAndWritesBackUnescaped) {
    TempDir dir("indexfiles");
    dir.Write("p.xml", kParameters);
    geocodeext::CIXXMetaParser parser;
    ASSERT_TRUE(parser.Parse(dir.Win("p.xml")));
    // The getter returns the formula with entities, adding &apos; for the bare quotes in the file.
    // Element names match regardless of case, as BUILD:PARAM is read like build:Param.
    EXPECT_EQ(parser.GetFormulaBuild(), u"a &lt; &apos;b&apos; &amp; &quot;c&quot; &gt; d");
    EXPECT_EQ(parser.GetFormulaKey(), u"k");
    EXPECT_EQ(parser.GetFormulaQuery(true), u"q &amp; r");
    EXPECT_EQ(parser.GetFormulaQuery(false), u"q & r");
    EXPECT_EQ(parser.GetEncoderGuid(), kGuid);
    EXPECT_EQ(parser.GetCrackerGuid(), kGuid);
    // Reading stops at the first character that is no digit, so 256x gives 256.
    EXPECT_EQ(parser.GetBaseValue(), 256);
    EXPECT_EQ(parser.GetFlags(), -3);
    ASSERT_TRUE(parser.Write(dir.Win("copy.xml")));
    geocodeext::CIXXMetaParser again;
    ASSERT_TRUE(again.Parse(dir.Win("copy.xml")));
    // Equal formulas after the second parse mean that writing escapes just once; a doubled escape
    // would come back as &amp;amp;.
    EXPECT_EQ(again.GetFormulaBuild(), parser.GetFormulaBuild());
    EXPECT_EQ(again.GetFormulaQuery(false), u"q & r");
    EXPECT_EQ(again.GetFlags(), -3);
    // The bytes are checked too, because a bare quote and &apos; in the file read back the same.
    EXPECT_NE(dir.Read("copy.xml").find("value = \"a &lt; &apos;b&apos; &amp; &quot;c&quot; &gt; d\""),
              std::string::npos)
        << dir.Read("copy.xml");
}

TEST(IndexFiles, MalformedParameterFilesThrow) {
    TempDir dir("indexfiles");
    const std::string good = kParameters;
    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"braced GUID", "GUID=\"01234567-89ab", "GUID=\"{01234567-89ab"},
        {"no cracker", "build:Cracker GUID", "build:Kracker GUID"},
        {"no flags", "build:Flags", "build:Flagz"},
        {"no encoder GUID", "Encoder GUID", "Encoder ID"},
    };
    for (const Case& c : cases) {
        std::string text = good;
        // Changes the first place where the text occurs. It must occur in kParameters, or find
        // returns npos and replace throws.
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        dir.Write("bad.xml", text);
        geocodeext::CIXXMetaParser parser;
        // -1 is no archive cause, so a parse that does not throw fails the check below.
        int cause = -1;
        try {
            parser.Parse(dir.Win("bad.xml"));
        } catch (CArchiveException* e) {
            // MFC exceptions are thrown as pointers and freed by Delete, so the cause is copied
            // first.
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_EQ(cause, CArchiveException::badIndex) << c.what;
    }
}

TEST(IndexFiles, DescriptorEntries) {
    TempDir dir("indexfiles");
    const GUID other{0xAAAAAAAA, 0xBBBB, 0xCCCC, {1, 2, 3, 4, 5, 6, 7, 8}};
    {
        geocodeext::CIndexDescriptorEditor editor;
        EXPECT_FALSE(editor.AddLookupIndex(u"id", u"x"));  // not open
        // The file does not exist yet and Open still succeeds; the empty sections in the result
        // come from the editor.
        ASSERT_TRUE(editor.Open(dir.Win("s.idi")));
        ASSERT_TRUE(editor.AddLookupIndex(u"NAMES", u"streets.lix"));
        // A repeat succeeds without a second entry, and the first spelling stays.
        ASSERT_TRUE(editor.AddLookupIndex(u"names", u"STREETS.LIX"));  // equal ignoring case
    }
    EXPECT_EQ(dir.Read("s.idi"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<KVOINDEXDESCRIPTORFILE>\n"
              "\t<ATTRIBUTEINDEXES/>\n"
              "\t<QUERIES/>\n"
              "\t<LOOKUPINDEXES>\n"
              "\t\t<LOOKUPINDEX path = \"streets.lix\" id = \"NAMES\"/>\n"
              "\t</LOOKUPINDEXES>\n"
              "</KVOINDEXDESCRIPTORFILE>\n");
    {
        geocodeext::CIndexDescriptorEditor editor;
        ASSERT_TRUE(editor.Open(dir.Win("s.idi")));
        ASSERT_TRUE(editor.AddAttributeIndex(u".\\s.idx\\a.ixx", u"[NAME] & \"x\"", kGuid));
        ASSERT_TRUE(editor.AddAttributeIndex(u".\\S.IDX\\A.IXX", u"[NAME] & \"x\"", kGuid));
        // The query present already now names the index built last.
        ASSERT_TRUE(editor.AddAttributeIndex(u".\\s.idx\\b.ixx", u"[name] & \"x\"", other));
    }
    // Paths and formulas compare without regard to case. a.ixx is listed once, b.ixx is added, and
    // the query keeps its first spelling [NAME] while its GUID changes from kGuid to other, whose
    // bytes 1 to 8 print as 0102-030405060708. The lookup entry from the first sitting survives.
    EXPECT_EQ(dir.Read("s.idi"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<KVOINDEXDESCRIPTORFILE>\n"
              "\t<ATTRIBUTEINDEXES>\n"
              "\t\t<ATTRIBUTEINDEX path = \".\\s.idx\\a.ixx\"/>\n"
              "\t\t<ATTRIBUTEINDEX path = \".\\s.idx\\b.ixx\"/>\n"
              "\t</ATTRIBUTEINDEXES>\n"
              "\t<QUERIES>\n"
              "\t\t<QUERY>\n"
              "\t\t\t<FORMULA VALUE = \"[NAME] &amp; &quot;x&quot;\"/>\n"
              "\t\t\t<INDEX GUID = \"AAAAAAAA-BBBB-CCCC-0102-030405060708\"/>\n"
              "\t\t</QUERY>\n"
              "\t</QUERIES>\n"
              "\t<LOOKUPINDEXES>\n"
              "\t\t<LOOKUPINDEX path = \"streets.lix\" id = \"NAMES\"/>\n"
              "\t</LOOKUPINDEXES>\n"
              "</KVOINDEXDESCRIPTORFILE>\n");
    dir.Write("bad.idi", "<OTHER/>");
    geocodeext::CIndexDescriptorEditor editor;
    // Well-formed XML with another root is refused by returning false, not by throwing as the
    // parameter parser does.
    EXPECT_FALSE(editor.Open(dir.Win("bad.idi")));
}

}  // namespace
