/*
 * Looks up form definitions with FindXFDFile in a temporary folder tree and checks which one was
 * loaded, or how the failure is reported. The fixture builds the folders and loads the input; each
 * test then adds definition files and calls Find, which fills the shared document whose root
 * element Root reads back. Settings and document are kept between the calls of one test, so a
 * status code stays until it is reset or replaced.
 */
#include "forms/engine/FormLookup.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace forms {
namespace {

namespace fs = std::filesystem;

// defs/ is the definition root, data/ holds the input data/order.xml.
class FormLookup : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("defs"));
        fs::create_directories(dir.File("data/sub"));
        places.root = dir.Win("defs");
        places.inputFolder = dir.Win("data");
        dir.Write("data/order.xml", "<Data/>");
        settings.xml = dom::NewDocument();
        ASSERT_TRUE(dom::LoadFile(settings.xml, dir.Win("data/order.xml")));
        settings.g_szXmlPath = dir.Win("data");
        form = dom::NewDocument();
    }
    bool Find(const std::u16string& reference, const std::u16string& explicitFile = u"") {
        return FindXFDFile(settings, places, reference, explicitFile, dir.Win("data/order.xml"), form);
    }
    // A document without a root element gives an empty name.
    std::u16string Root() {
        _com_ptr_t<IXMLDOMElement> root;
        form->get_documentElement(&root);
        return root ? dom::NameOf(root) : u"";
    }
    testsupport::TempDir dir;
    DefinitionPlaces places;
    clssGlobals_ settings;
    _com_ptr_t<IXMLDOMDocument> form;
};

// The three files exist side by side, so the rows also show precedence: a file found through the
// parameter wins over the one named after the input. For \gone\named.txt only the name is kept,
// with its extension changed to XFDef.
TEST_F(FormLookup, SearchOrder) {
    dir.Write("data/sub/rel.XFDef", "<Relative/>");
    dir.Write("data/order.XFDef", "<Derived/>");
    dir.Write("defs/named.XFDef", "<Listed/>");
    struct Case {
        const char16_t* xfdPath;
        const char16_t* root;
    } cases[] = {
        {u"sub\\rel.XFDef", u"Relative"},  // below the input's folder, not the current one
        {u"", u"Derived"},                 // the input's name with XFDef
        {u"\\gone\\named.txt", u"Listed"}, // the parameter's file name, found in the definition root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(c.xfdPath));
        settings.sz_dhr_xfdName = c.xfdPath;
        settings.gnStatusCode = 0;
        EXPECT_TRUE(Find(u"XFDSRCH"));
        EXPECT_EQ(Root(), c.root);
        EXPECT_EQ(settings.gnStatusCode, 0);
    }
}

// Quotation marks around a path in the reference are removed before the file is opened.
TEST_F(FormLookup, ExplicitFilesAndFailures) {
    dir.Write("data/quoted.XFDef", "<Quoted/>");
    EXPECT_TRUE(Find(u"\"" + dir.Win("data/quoted.XFDef") + u"\""));
    EXPECT_EQ(Root(), u"Quoted");
    EXPECT_FALSE(Find(u"XFDSRCH", dir.Win("data/none.XFDef")));
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionNotFound);
    EXPECT_EQ(settings.gszStatusString, u"XFD file '" + dir.Win("data/none.XFDef") + u"' not found!");
    EXPECT_TRUE(settings.gszMessagesNotShown.empty());

    // The wrong end tag is on the second line, hence ":2:" after the path. A file that is found
    // but can't be parsed is refused, which is a different status from not found.
    dir.Write("data/order.XFDef", "<Root>\n<A></B>\n</Root>");
    EXPECT_FALSE(Find(u"XFDSRCH"));
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionRefused);
    EXPECT_EQ(settings.gszStatusString.rfind(dir.Win("data/order.XFDef") + u":2:", 0), 0u)
        << testsupport::Narrow(settings.gszStatusString);
    EXPECT_EQ(settings.gszMessagesNotShown.size(), 1u);

    fs::remove(dir.File("data/order.XFDef"));
    EXPECT_FALSE(Find(u"XFDSRCH"));
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionNotFound);
    EXPECT_EQ(settings.gszStatusString, u"XFD not found!");
}

// The file exists and its full path is given, but it lies under neither the definition root nor
// the input's folder.
TEST_F(FormLookup, DefinitionsOutsideThePlacesAreNotTaken) {
    testsupport::TempDir other;
    other.Write("far.XFDef", "<Far/>");
    settings.sz_dhr_xfdName = other.Win("far.XFDef");
    EXPECT_FALSE(Find(u"XFDSRCH"));
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionNotFound);
}

// XFDSTR searches no files: the definition is the text already in the document passed in, and an
// empty document counts as not found.
TEST_F(FormLookup, TextDefinitionsParseAgain) {
    ASSERT_TRUE(dom::LoadText(form, u"<Given/>"));
    EXPECT_TRUE(Find(u"XFDSTR"));
    EXPECT_EQ(Root(), u"Given");
    auto empty = dom::NewDocument();
    EXPECT_FALSE(FindXFDFile(settings, places, u"XFDSTR", u"", u"", empty));
    EXPECT_EQ(settings.gnStatusCode, kStatusDefinitionNotFound);
}

}  // namespace
}  // namespace forms
