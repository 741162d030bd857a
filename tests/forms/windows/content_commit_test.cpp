/*
 * Loads a small definition and its XML input, changes values and attributes in the instance model,
 * commits through a content window and compares the saved text with a golden file. The definition
 * is built first, then the input, whose records the test edits directly, without controls. The
 * window is handed the same settings object, and its update leaves the XML there as text. Both
 * sides go through xmllint, so the test is skipped where that tool is missing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/windows/ContentWindow.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

const std::string kWrite = std::string(QUILLON_TEST_DATA_DIR) + "/forms/write";

// Widens byte by byte, which is right only for ASCII files; a byte above 0x7F would come out as a
// wrong character.
std::u16string ReadAscii(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_FALSE(bytes.empty()) << file;
    return std::u16string(bytes.begin(), bytes.end());
}

// Canonical form evens out attribute order, quotes and the spelling of empty elements, so only
// differences in content fail the comparison.
std::string Canonical(const std::string& file, const testsupport::TempDir& dir) {
    const testsupport::ToolRun r = testsupport::RunTool("xmllint --c14n '" + file + "'", dir);
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    return r.out;
}

// The record of the list whose field (szName or szAttribute) is `name`.
template <class Record>
Record& Named(const std::vector<std::shared_ptr<Record>>& records, std::u16string Record::*field, const char16_t* name) {
    // The first match wins. Without one the test fails and a shared blank record is returned, so
    // the caller still has a valid reference to write to.
    for (const auto& r : records)
        if ((*r).*field == name) return *r;
    ADD_FAILURE() << formstest::U8(name);
    static Record none;
    return none;
}
NodeInfo& Value(xmlInstance& model, const char16_t* name) { return Named(model.cNodes_, &NodeInfo::szName, name); }
AttribInfo& Attribute(xmlInstance& model, const char16_t* name) {
    return Named(model.aNodes_, &AttribInfo::szAttribute, name);
}

// `index` counts from 0, so Item 1 below is the second entry; at() throws when there are too few.
xmlInstance& Entry(clssGlobals_& g, const char16_t* group, std::size_t index) {
    std::shared_ptr<clsColNames> entries;
    EXPECT_TRUE(g.colGrps_xml->getColGrp(group, entries));
    return *entries->getColxmlInst().at(index);
}

// A commit of the content window without a writer of its own writes every
// edited record, of the top model and of each group entry, at its node;
// values keep LF line ends; comments, instructions and everything else stay
// as read. The output equals its golden under xmllint --c14n.
TEST(FormsContentCommit, EditsOfValuesAndGroupEntriesAreWrittenByDefault) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    formstest::WindowScope scope;
    clssGlobals_ g;
    g.colGrps_xad = std::make_shared<clsGrpNames>();
    g.colGrps_xml = std::make_shared<clsGrpNames>();
    g.colNodes_ = std::make_shared<InstanceCollection>();
    g.xad_ = dom::NewDocument();
    g.xml = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(g.xad_, ReadAscii(kWrite + "/commit.XADef")));
    ASSERT_TRUE(dom::LoadText(g.xml, ReadAscii(kWrite + "/commit.xml")));
    InstanceBuilder builder(g, nullptr);
    InstanceCollection definition;
    ASSERT_TRUE(builder.BuildInstances(u"/*", definition, g.xad_, *g.colGrps_xad, kModeAttributeDefinition));
    ASSERT_TRUE(builder.BuildInputInstances(u"/*"));

    xmlInstance& top = *g.colNodes_->front();
    Value(top, u"Title").szValue = u"new title";
    // The saved value must have a bare LF here, so the commit has to drop the CR.
    Value(top, u"Note").szValue = u"two\r\nlines";  // as a control shows it
    Attribute(top, u"a").szValue = u"y";
    xmlInstance& second = Entry(g, u"/#document/Root/Item", 1);
    Value(second, u"v").szValue = u"B2";
    Attribute(second, u"code").szValue = u"C";
    Value(Entry(g, u"/#document/Root/list", 2), u"qty").szValue = u"60";

    xmlWin content;
    content.setSettings(&g);
    content.setUpdates();
    EXPECT_TRUE(content.Update());
    ASSERT_FALSE(g.gszXMLOut.empty());
    content.extrnUnload();

    testsupport::TempDir dir("forms-commit");
    dir.Write("saved.xml", formstest::U8(g.gszXMLOut));
    EXPECT_EQ(testsupport::RunTool("xmllint --noout '" + dir.File("saved.xml") + "'", dir).status, 0);
    EXPECT_EQ(Canonical(dir.File("saved.xml"), dir), Canonical(kWrite + "/commit-saved.xml", dir));
}

}  // namespace
}  // namespace forms
