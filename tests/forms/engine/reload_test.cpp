/*
 * Runs XFDef::ReloadDefinitions on inputs given as paths and as XML text, and checks the return
 * value, the status and the definition that was loaded. An attribute definition can come from the
 * file beside the input, from the path named inside it or from the root folder, which is set
 * before the reload. Each candidate has its own root element, so the root's name tells which one
 * was taken.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "forms/engine/Dom.h"
#include "forms/engine/XFDef.h"
#include "tests/forms/FormsLocales.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// Gives an empty string for a null document, so rows that fail can expect "" without a check of
// their own.
std::string RootOf(IXMLDOMDocument* document) {
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    if (document == nullptr || !dom::Select(document, u"/*", nodes) || nodes.empty()) return {};
    return U8(dom::NameOf(nodes[0]));
}

// Widens byte by byte, which is correct for ASCII text only.
std::u16string U16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

TEST(FormsReload, AttributeDefinitionOfTheInputAndTheXPathRoot) {
    testsupport::TempDir root("forms-root"), dir("forms-reload");
    dir.Write("order.backup.xml", "<order><item/></order>");
    dir.Write("order.XADef", "<Companion/>");
    dir.Write("bad.xad", "<Bad>");
    // The named path lies in a folder that does not exist. The definition is then found in the
    // root folder under the same file name stem, "order", although the input is called "named".
    dir.Write("named.xml", "<order><X_DEF><XADEF_PATH>" + U8(dir.Win("gone\\order.xad")) + "</XADEF_PATH></X_DEF></order>");
    dir.Write("broken.xml", "<order><X_DEF><XADEF_PATH>bad.xad</XADEF_PATH></X_DEF></order>");
    root.Write("order.XADef", "<FromRoot/>");
    const std::string header = "<F><xfd_header/></F>";
    struct Row {
        std::u16string input;
        std::string form, xpath;
        bool ok;
        std::int32_t status;
        std::string xad, want;  // the attribute definition's root, XMLXPath
    };
    // An empty XPath and "//" both become "/", and others are trimmed. A form without a header
    // still loads and only leaves a status. Input given as text has no folder, hence no companion,
    // and fails when it names no definition.
    const Row rows[] = {
        // The companion ends at the first ".".
        {dir.Win("order.backup.xml"), header, "", true, 0, "Companion", "/"},
        {dir.Win("order.backup.xml"), header, "//", true, 0, "Companion", "/"},
        {dir.Win("order.backup.xml"), header, " /order/item ", true, 0, "Companion", "/order/item"},
        {dir.Win("order.backup.xml"), "<F/>", "", true, kStatusNoHeader, "Companion", "/"},
        {u"<order/>", header, "", false, kStatusXadNotSet, "", ""},
        {dir.Win("named.xml"), header, "", true, 0, "FromRoot", "/"},
        {dir.Win("broken.xml"), header, "", false, kStatusXadUnloadable, "", ""},
        {u"<order>", header, "", false, kStatusLoadFailed, "", ""},
    };
    for (const Row& r : rows) {
        // A new object for each row, so no status or document is left over from the row before.
        XFDef x;
        DefinitionPlaces places;
        places.root = root.Win();
        x.SetDefinitionPlaces(places);
        const bool ok = x.ReloadDefinitions(r.input, U16(r.form), U16(r.xpath));
        EXPECT_EQ(ok, r.ok) << U8(r.input);
        EXPECT_EQ(x.StatusId(), r.status) << U8(r.input) << ": " << U8(x.StatusString());
        EXPECT_EQ(RootOf(x.Globals().xad_), r.xad) << U8(r.input);
        if (r.ok) {
            EXPECT_EQ(U8(x.XMLXPath()), r.want) << r.xpath;
        }
    }
    XFDef x;
    EXPECT_FALSE(x.ReloadDefinitions(u"<order>", {}, {}));
    EXPECT_EQ(U8(x.StatusString()), "Initialization failed: Invalid XML or XFD string passed/Files cannot be accessed.");
}

TEST(FormsReload, ReadOnlyInputAndCompletion) {
    testsupport::TempDir dir("forms-reload");
    dir.Write("ro.xml", "<order/>");
    dir.Write("ro.XADef", "<order><title/></order>");
    // Write permission is removed from the input only, before the reload that has to notice it.
    ASSERT_EQ(::chmod(dir.File("ro.xml").c_str(), 0444), 0);
    XFDef x;
    ASSERT_TRUE(x.ReloadDefinitions(dir.Win("ro.xml"), u"<F><xfd_header/><order><size/></order></F>", u""))
        << U8(x.StatusString());
    EXPECT_TRUE(x.Globals().g_bisReadOnly);
    // The size element exists only in the form definition, so finding it here shows that the input
    // was completed in memory, while the file on disk keeps its bytes.
    EXPECT_NE(U8(x.InputXml()).find("<size"), std::string::npos) << U8(x.InputXml());
    EXPECT_EQ(dir.Read("ro.xml"), "<order/>");
}

}  // namespace
}  // namespace forms
