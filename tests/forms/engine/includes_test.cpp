/*
 * Tests how X_DEF includes in a definition are replaced by elements from other files, and how the
 * parameters of an X_DEF block are read into the settings. The fixture writes files into a
 * temporary definition root, runs the expander over a document loaded from text and returns the
 * resulting XML. Outcome and refusals are read from the return value and from the status in the
 * settings, which live as long as the test and so carry over from one expansion to the next.
 */
#include "forms/engine/Includes.h"

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace forms {
namespace {

// An include of `file` taking the children of `xpath`.
std::string Include(const std::string& file, const std::string& xpath) {
    // The include sits in an X_DEF of its own; both texts go in unescaped, so they must not
    // contain markup characters.
    return "<X_DEF><XADEF_PATH>" + file + "</XADEF_PATH><XADEF_XPATH>" + xpath + "</XADEF_XPATH></X_DEF>";
}

class Includes : public ::testing::Test {
protected:
    void SetUp() override { places.root = dir.Win(); }
    // Expands the text as the definition main.XADef of the folder; the
    // document's XML afterwards.
    std::u16string Expand(const std::string& text, bool* ok = nullptr) {
        dir.Write("main.XADef", text);
        doc = dom::NewDocument();
        EXPECT_TRUE(dom::LoadText(doc, std::u16string(text.begin(), text.end())));
        XDefExpander expander(settings, places, dir.Win("main.XADef"));
        std::int16_t level = 0;
        const bool result = expander.ExpandXDefIncludes(doc, doc, level);
        // The level is passed by reference and counts the nesting. It must be back at 0 even after
        // a refusal, or the next expansion would start too deep.
        EXPECT_EQ(level, 0);
        if (ok) *ok = result;
        return dom::XmlOf(doc);
    }
    testsupport::TempDir dir;
    DefinitionPlaces places;
    clssGlobals_ settings;
    _com_ptr_t<IXMLDOMDocument> doc;
};

TEST_F(Includes, MergesReplaceAppendAndSkipWhatCannotBeRead) {
    dir.Write("lib.XADef", "<L><Lib><A>new</A><B>b</B></Lib><Other><a>x</a></Other></L>");
    // The later cases begin with an empty X_DEF because the first one under the root is taken as
    // the document's own. In the second case the old A is removed, C stays, and A and B are
    // appended, which gives C, A, B; the include itself disappears.
    struct Case {
        std::string text;
        const char16_t* expanded;
    } cases[] = {
        // The document's own parameter block is no include.
        {"<Root>" + Include("lib.XADef", "//Lib") + "<A>1</A></Root>",
         u"<Root><X_DEF><XADEF_PATH>lib.XADef</XADEF_PATH><XADEF_XPATH>//Lib</XADEF_XPATH></X_DEF><A>1</A></Root>"},
        {"<Root><X_DEF/><Group>" + Include("lib.XADef", "//Lib") + "<A>old</A><C>c</C></Group></Root>",
         u"<Root><X_DEF/><Group><C>c</C><A>new</A><B>b</B></Group></Root>"},
        // Names compare with exact case.
        {"<Root><X_DEF/><Group>" + Include("lib.XADef", "//Other") + "<A>old</A></Group></Root>",
         u"<Root><X_DEF/><Group><A>old</A><a>x</a></Group></Root>"},
        // A file that cannot be loaded leaves its include; the next is expanded.
        {"<Root><X_DEF/><G1>" + Include("missing.XADef", "//Lib") + "</G1><G2>" + Include("lib.XADef", "//Other") +
             "</G2></Root>",
         u"<Root><X_DEF/><G1><X_DEF><XADEF_PATH>missing.XADef</XADEF_PATH><XADEF_XPATH>//Lib</XADEF_XPATH></X_DEF>"
         u"</G1><G2><a>x</a></G2></Root>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = false;
        EXPECT_EQ(Expand(c.text, &ok), c.expanded);
        // An include whose file is missing still counts as success, with status 0.
        EXPECT_TRUE(ok);
        EXPECT_EQ(settings.gnStatusCode, 0);
    }
}

TEST_F(Includes, IncludedElementsAreExpandedBeforeTheyAreAppended) {
    dir.Write("outer.XADef", "<O><Lib><Part>" + Include("inner.XADef", "//In") + "<P>p</P></Part></Lib></O>");
    dir.Write("inner.XADef", "<I><In><Deep>d</Deep></In></I>");
    // outer.XADef supplies Part, whose own include is resolved first: its X_DEF goes away, P
    // stays, and Deep is appended after it.
    EXPECT_EQ(Expand("<Root><X_DEF/><G>" + Include("outer.XADef", "//Lib") + "</G></Root>"),
              u"<Root><X_DEF/><G><Part><P>p</P><Deep>d</Deep></Part></G></Root>");
    EXPECT_EQ(settings.sz_dhr_xadName, u"inner.XADef");  // the include read last
}

// a includes b, which includes a again: refused with both names, and the
// walk ends.
TEST_F(Includes, CyclesAndDeepNestingAreRefused) {
    dir.Write("a.XADef", "<A><Lib><Pa>" + Include("b.XADef", "//Lib") + "</Pa></Lib></A>");
    dir.Write("b.XADef", "<B><Lib><Pb>" + Include(".\\a.XADef", "//Lib") + "</Pb></Lib></B>");  // a under another name
    bool ok = true;
    Expand("<Root><X_DEF/><G>" + Include("a.XADef", "//Lib") + "</G></Root>", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionRefused);
    EXPECT_EQ(settings.gszStatusString,
              u"Include cycle: '" + dir.Win("b.XADef") + u"' includes '" + dir.Win("") + u"\\.\\a.XADef' again");

    // A chain of 40 distinct files stops at 32 levels.
    for (int i = 0; i < 40; ++i)
        dir.Write("n" + std::to_string(i) + ".XADef", "<N><Lib><P" + std::to_string(i) + ">" +
                                                          Include("n" + std::to_string(i + 1) + ".XADef", "//Lib") +
                                                          "</P" + std::to_string(i) + "></Lib></N>");
    // New settings remove the refusal of the cycle, so the status checked below comes from the
    // chain.
    settings = clssGlobals_();
    // The files n0 to n39 are distinct, so this is no cycle. The last one names n40, which does
    // not exist, but the limit of 32 is reached before that.
    Expand("<Root><X_DEF/><G>" + Include("n0.XADef", "//Lib") + "</G></Root>", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionRefused);
    EXPECT_NE(settings.gszStatusString.find(u"nest deeper than 32 levels"), std::u16string::npos);
}

TEST_F(Includes, FilesOutsideTheDefinitionFoldersAreRefused) {
    testsupport::TempDir other;
    other.Write("far.XADef", "<F><Lib><X>x</X></Lib></F>");
    bool ok = true;
    const std::string far = testsupport::Narrow(other.Win("far.XADef"));
    const std::u16string before = u"<Root><X_DEF/><G>" + testsupport::Wide(Include(far, "//Lib")) + u"</G></Root>";
    // The file exists and could be read, so its folder is the reason for the refusal. Unlike a
    // missing file this makes the expansion fail, and the include stays in the document as it was.
    EXPECT_EQ(Expand("<Root><X_DEF/><G>" + Include(far, "//Lib") + "</G></Root>", &ok), before);
    EXPECT_FALSE(ok);
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionNotFound);
    EXPECT_EQ(settings.gszStatusString, u"Definition '" + other.Win("far.XADef") + u"' lies outside the definition folders");
}

TEST(FormsXDefParams, OverrideReplacesElseFills) {
    auto doc = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(doc, u"<r><X_DEF><XADEF_PATH> new.XADef </XADEF_PATH><xfdef_path>f</xfdef_path>"
                                   u"<IF ID='j1'/><IF ID='j1'/><IF ID=''/><HELP_PATH>h\\x.chm</HELP_PATH>"
                                   u"<XFDEF_XPATH/></X_DEF></r>"));
    clssGlobals_ g;
    g.sz_dhr_xadName = u"old";
    g.sz_hdr_xfd_xPath = u"kept";
    // Without override a parameter fills an empty setting and leaves a set one: xadName stays old,
    // while xfdName takes f, although its element is in lower case. With override below, old gives
    // way to new.XADef, trimmed of its blanks.
    ReadXDefParams(g, doc, false);
    EXPECT_EQ(g.sz_dhr_xadName, u"old");
    EXPECT_EQ(g.sz_dhr_xfdName, u"f");
    EXPECT_EQ(g.sz_hdr_hlpName, u"h\\x.chm");
    EXPECT_EQ(g.sz_hdr_xfd_xPath, u"kept");  // an empty parameter has no child
    ASSERT_TRUE(g.colJmpID);
    // Three IF elements give one entry: the second j1 is a duplicate and the empty ID is skipped.
    EXPECT_EQ(g.colJmpID->Count(), 1u);
    ReadXDefParams(g, doc, true);
    EXPECT_EQ(g.sz_dhr_xadName, u"new.XADef");
}

}  // namespace
}  // namespace forms
