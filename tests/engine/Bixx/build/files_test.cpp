// The index descriptor and the build-parameter file: hand-written goldens,
// entry matching, entity escaping and the readers' defaults.
#include <gtest/gtest.h>

#include "engine/Bixx/build/XmlForms.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace build_test {
namespace {

using testsupport::TempDir;

// The byte values differ from one another, so a swapped byte would show in the descriptor text.
// The first three fields print as numbers and the last eight bytes in array order, giving
// 0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3.
const GUID kQueryGuid = {0x0A1B2C3D, 0x4E5F, 0x6A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};

// Holds the one reference that CreateIxxBuilder hands out and gives it back in the destructor, so
// a failing ASSERT that leaves a test early still releases the builder. Keep it a plain local: a
// copy would share that single reference.
struct Builder {
    CIxxBuilder* b = static_cast<CIxxBuilder*>(CreateIxxBuilder());
    ~Builder() { b->Release(); }
    CIxxBuilder* operator->() const { return b; }
};

TEST(IxxBuildDescriptor, NewDescriptorMatchesTheHandWrittenLayout) {
    TempDir dir("idi_new");
    Builder b;
    Recorder status;
    const std::u16string path = W(dir.File("Streets.idi"));
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\Streets.idx\\Names.ixx", kQueryGuid, u""));
    // The query text goes in already escaped and is written as it stands; escaping it again would
    // turn &lt; into &amp;lt; in the golden below. The first call passed an empty text, so it adds
    // a path but no QUERY, although it has a GUID.
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\Streets.idx\\Codes.ixx", kQueryGuid, u"[NAME] &lt; &quot;M&quot; &amp; 1"));
    EXPECT_EQ(ReadText(dir.File("Streets.idi")),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<KVOINDEXDESCRIPTORFILE>\n"
              "\t<ATTRIBUTEINDEXES>\n"
              "\t\t<ATTRIBUTEINDEX path = \".\\Streets.idx\\Names.ixx\"/>\n"
              "\t\t<ATTRIBUTEINDEX path = \".\\Streets.idx\\Codes.ixx\"/>\n"
              "\t</ATTRIBUTEINDEXES>\n"
              "\t<QUERIES>\n"
              "\t\t<QUERY>\n"
              "\t\t\t<FORMULA VALUE = \"[NAME] &lt; &quot;M&quot; &amp; 1\"/>\n"
              "\t\t\t<INDEX GUID = \"0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3\"/>\n"
              "\t\t</QUERY>\n"
              "\t</QUERIES>\n"
              "</KVOINDEXDESCRIPTORFILE>\n");
}

TEST(IxxBuildDescriptor, EntriesMatchWholeFileNamesIgnoringCase) {
    TempDir dir("idi_match");
    Builder b;
    const std::u16string path = W(dir.File("d.idi"));
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\d.idx\\StreetName.ixx", GUID{}, u""));
    // "name.ixx" lies inside "streetname.ixx" but is another index.
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\d.idx\\Name.ixx", GUID{}, u""));
    // Differs from Name.ixx in case alone, so it must find that entry. Four calls therefore leave
    // two entries, each in the spelling of its first call.
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\d.idx\\NAME.IXX", GUID{}, u""));
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\d.idx\\streetname.ixx", GUID{}, u""));
    std::vector<std::u16string> listed;
    b->ReadDescriptor(path, u"C:\\data\\", &listed);
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"C:\\data\\d.idx\\StreetName.ixx", u"C:\\data\\d.idx\\Name.ixx"}));
}

TEST(IxxBuildDescriptor, QueryOfAKnownIndexIsReplaced) {
    TempDir dir("idi_query");
    Builder b;
    const std::u16string path = W(dir.File("d.idi"));
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\d.idx\\F.ixx", kQueryGuid, u"A"));
    ASSERT_TRUE(b->UpdateDescriptor(path, u".\\d.idx\\F.ixx", kQueryGuid, u"B &gt; 2"));
    const std::string text = ReadText(dir.File("d.idi"));
    // First and last position agree when there is a single QUERY, but also when there is none; the
    // check for the new VALUE below rules out the second case.
    EXPECT_EQ(text.find("<QUERY>"), text.rfind("<QUERY>"));
    EXPECT_NE(text.find("VALUE = \"B &gt; 2\""), std::string::npos) << text;
}

TEST(IxxBuildDescriptor, ReadingTurnsRelativePathsIntoPathsInTheFolder) {
    TempDir dir("idi_read");
    // Three path forms: slashes with a leading ./, an element without a path, which is skipped,
    // and a path without the leading dot. The first and last are joined to the folder and come out
    // with backslashes.
    WriteText(dir.File("a.idi"),
              "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES>"
              "<ATTRIBUTEINDEX path=\"./Streets.idx/Name.ixx\"/><ATTRIBUTEINDEX/>"
              "<ATTRIBUTEINDEX path=\"Other\\X.ixx\"/></ATTRIBUTEINDEXES></KVOINDEXDESCRIPTORFILE>");
    // A correct root without an ATTRIBUTEINDEXES element means an empty list, not an error. Only a
    // wrong root or a document that cannot be loaded makes the reader throw.
    WriteText(dir.File("none.idi"), "<KVOINDEXDESCRIPTORFILE><LOOKUPINDEXES/></KVOINDEXDESCRIPTORFILE>");
    WriteText(dir.File("wrong.idi"), "<SOMETHING/>");
    WriteText(dir.File("broken.idi"), "<KVOINDEXDESCRIPTORFILE>");
    Builder b;
    std::vector<std::u16string> listed;
    b->ReadDescriptor(W(dir.File("a.idi")), u"C:\\data\\", &listed);
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"C:\\data\\Streets.idx\\Name.ixx", u"C:\\data\\Other\\X.ixx"}));
    // Emptied so that the check after the next read cannot be met or spoiled by the two paths
    // found above.
    listed.clear();
    b->ReadDescriptor(W(dir.File("none.idi")), u"C:\\", &listed);
    EXPECT_TRUE(listed.empty());
    const struct {
        const char* file;
        const char* message;
    } faults[] = {{"wrong.idi", "The source attribute index descripto is incorrect"},
                  {"broken.idi", "Failed to load the source attribute index descriptor"},
                  {"missing.idi", "Failed to load the source attribute index descriptor"}};
    // The reader reports these faults by throwing a str_t. A normal return reaches ADD_FAILURE,
    // and the texts are compared letter for letter, so a change of wording in the reader has to be
    // made here too.
    for (const auto& f : faults) {
        SCOPED_TRACE(f.file);
        try {
            b->ReadDescriptor(W(dir.File(f.file)), u"", &listed);
            ADD_FAILURE() << "no error";
        } catch (const decore::str_t& e) {
            EXPECT_STREQ(e.c_str(), f.message);
        }
    }
}

TEST(IxxBuildParameters, FileOfABuildMatchesTheHandWrittenLayout) {
    TempDir dir("xml_golden");
    WriteTable(Ontario::Get().roads, dir.File("roads"), 500);
    Recorder status;
    // The golden's BaseValue 256 and Options 6 are not named in this call; they are what a build
    // gets when the trailing arguments of BuildOne are left out.
    BuildOne(dir.File("roads.kvo"), dir.File("Class.ixx"), kWidth32 | kIdTypeFlag, UintEncoder::kClassId,
             FieldsText("CLASS"), &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    // UintEncoder adds 0x02 for an integer field: flags 0x05 | 0x02.
    EXPECT_EQ(ReadText(dir.File("Class.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<build:BuildParameters xmlns:build = \"urn:quillon:attribute-index-build\">\n"
              "\t<build:Encoder GUID = \"dcebb60f-f55b-45e9-ba63-98c26b57f996\"/>\n"
              "\t<build:Cracker GUID = \"890754e2-48a7-4f70-a1c4-fbf21ff4d62f\">\n"
              "\t\t<build:Param name = \"BaseValue\" value = \"256\"/>\n"
              "\t</build:Cracker>\n"
              "\t<build:Flags value = \"7\"/>\n"
              "\t<build:Options value = \"6\"/>\n"
              "</build:BuildParameters>\n");
}

TEST(IxxBuildParameters, ReaderDefaultsAndFaults) {
    TempDir dir("xml_read");
    // The root element is left open on purpose; each use appends its own elements and the closing
    // tag. The GUID is in braces and capitals here, while the golden above has neither, and the
    // reader must take both forms.
    const std::string head = "<build:BuildParameters xmlns:build=\"urn:quillon:attribute-index-build\">"
                             "<build:Encoder GUID=\"{C45D406F-4DD8-488E-B407-5127B2D665F5}\"/>";
    WriteText(dir.File("plain.xml"), head + "<build:Flags value=\"12abc\"/></build:BuildParameters>");
    WriteText(dir.File("noflags.xml"), head + "<build:Options value=\"1\"/></build:BuildParameters>");
    WriteText(dir.File("noencoder.xml"), "<build:BuildParameters><build:Flags value=\"1\"/></build:BuildParameters>");
    Builder b;
    Recorder status;
    b->SetStatus(&status);

    SourceIndexSettings s;
    ASSERT_TRUE(b->ReadBuildParameterFile(W(dir.File("plain.xml")), &s));
    // Reading the number stops at the first character that is not a digit, so "12abc" gives 12.
    // The file has neither Options nor Cracker, so 6 and the DivCracker with "256" are the
    // reader's defaults.
    EXPECT_EQ(s.flags, 12u);
    EXPECT_EQ(s.options, 6u);
    EXPECT_EQ(s.encoderId, CharCodeEncoder::kClassId);
    EXPECT_EQ(s.crackerId, DivCracker::kClassId);
    EXPECT_EQ(s.crackerText, u"256");

    SourceIndexSettings t;
    // Flags have no default, so their absence fails the read. The options were stored all the
    // same: after a false return the settings may be partly filled and must not be used.
    EXPECT_FALSE(b->ReadBuildParameterFile(W(dir.File("noflags.xml")), &t));
    EXPECT_EQ(t.options, 1u);
    EXPECT_FALSE(b->ReadBuildParameterFile(W(dir.File("noencoder.xml")), &t));
    EXPECT_TRUE(status.Has(kWarning, "The source attribute index descriptor is incorrect")) << status.Dump();
    // A missing parameter file gives a warning and false, whereas ReadDescriptor throws for a
    // missing descriptor.
    EXPECT_FALSE(b->ReadBuildParameterFile(W(dir.File("missing.xml")), &t));
    EXPECT_TRUE(status.Has(kWarning, "Failed to load the source attribute index template")) << status.Dump();
    // Only the extension of the file name changes; the dot in the folder name x.idx must not be
    // taken for it.
    EXPECT_EQ(CIxxBuilder::ParameterFilePath(u"C:\\d\\x.idx\\name.ixx"), u"C:\\d\\x.idx\\name.xml");
}

TEST(IxxBuildParameters, FormulaTextsWithAmpersandAndQuotesComposeALoadableEncoderText) {
    TempDir dir("xml_formula");
    // Parameters are picked by name: Formula Build becomes buildertext, Formula Key becomes
    // querytext and Formula Query becomes iditext. A parameter with another name is dropped.
    WriteText(dir.File("f.xml"),
              "<build:BuildParameters xmlns:build=\"urn:quillon:attribute-index-build\">"
              "<build:Encoder GUID=\"9b899476-b7ee-40a9-a15a-0758ba27f915\">"
              "<build:Param name=\"Formula Build\" value=\"UPPER([A]) &amp; &quot;x&quot;\"/>"
              "<build:Param name=\"Formula Key\" value=\"K&lt;1\"/>"
              "<build:Param name=\"Formula Query\" value=\"Q'\"/>"
              "<build:Param name=\"Other\" value=\"ignored\"/></build:Encoder>"
              "<build:Flags value=\"4\"/></build:BuildParameters>");
    Builder b;
    SourceIndexSettings s;
    ASSERT_TRUE(b->ReadBuildParameterFile(W(dir.File("f.xml")), &s));
    // Parsing the file removes one level of escaping and composing the text puts it back, so the
    // bare apostrophe in Q' comes out as &apos;.
    EXPECT_EQ(s.encoderText, u"<encoder ><params buildertext=\"UPPER([A]) &amp; &quot;x&quot;\" builderlang=\"\" "
                             u"querytext=\"K&lt;1\" iditext=\"Q&apos;\" /></encoder>");
    // Kept in escaped form, which is the form UpdateDescriptor writes unchanged into a FORMULA
    // element.
    EXPECT_EQ(s.queryText, u"Q&apos;");
    // The composed text is a well-formed document whose params carry the
    // formula texts unchanged.
    CXMLStorage doc;
    ASSERT_TRUE(LoadXmlText(s.encoderText, &doc));
    CMyUnkPtr<CXMLElement> root, params;
    doc.GetRoot(root);
    ASSERT_TRUE(FindFirstElement(root, u"params", params));
    std::u16string builder;
    ASSERT_TRUE(AttributeText(params, u"buildertext", &builder));
    EXPECT_EQ(builder, u"UPPER([A]) & \"x\"");
}

TEST(IxxBuildParameters, EscapingRoundTrips) {
    // The awkward inputs are texts that already look escaped and ampersands that start no known
    // entity. For example <&lt;> becomes &lt;&amp;lt;&gt; and must return to <&lt;>, not to <<>.
    const std::u16string texts[] = {u"", u"plain", u"a & b", u"<&lt;>", u"'\"&amp;\"'", u"&unknown; &"};
    for (const std::u16string& t : texts) EXPECT_EQ(UnescapeXmlText(EscapeXmlText(t)), t) << Narrow(t);
    EXPECT_EQ(EscapeXmlText(u"a&<>'\""), u"a&amp;&lt;&gt;&apos;&quot;");
    // Unescaping is a single pass: the & made from &amp; must not join the following lt; to form a
    // new entity. An unknown &x stays as it is.
    EXPECT_EQ(UnescapeXmlText(u"&amp;lt; &lt; &x"), u"&lt; < &x");
}

}  // namespace
}  // namespace build_test
