/*
 * Checks the paths that GetNodeXPath writes and how SplitDocumentPath turns a stored path into one
 * that can be queried. The first test is a round trip: each element of a small document gets its
 * path, the path is compared with a golden one and then selected, and the node found first must be
 * the same node. Where xmllint is installed, it evaluates the path too, after a change from
 * zero-based to one-based indexes.
 */
#include "forms/modules/XmlPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "forms/engine/Dom.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/OneBasedPath.h"
#include "tests/support/TempDir.h"

using formstest::OneBased;
using formstest::U8;

namespace forms {
namespace {

// Siblings of other types and names between same-name elements.
const char16_t* const kDocument =
    u"<root id=\"r\"><!-- c --><b id=\"b0\"/><?pi x?><a id=\"a0\"/>text<b id=\"b1\"><b id=\"bb0\"/><!--c--><b id=\"bb1\"/></b>"
    u"<![CDATA[x]]><b id=\"b2\"/></root>";

// Every element's path selects that element again, here and under xmllint.
TEST(FormsXmlPaths, EveryElementsPathSelectsItAgain) {
    _com_ptr_t<IXMLDOMDocument> document = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(document, kDocument));
    std::vector<_com_ptr_t<IXMLDOMNode>> elements;
    ASSERT_TRUE(dom::Select(document, u"//*", elements));
    ASSERT_EQ(elements.size(), 7u);
    // In document order, the order Select returns. An index counts earlier siblings of the same
    // name from zero and is left out when there are none: b1 follows one other b, so it is b[1],
    // and the a between them does not count.
    const std::pair<const char*, const char*> golden[] = {
        {"r", "//root"}, {"b0", "//root/b"}, {"a0", "//root/a"}, {"b1", "//root/b[1]"},
        {"bb0", "//root/b[1]/b"}, {"bb1", "//root/b[1]/b[1]"}, {"b2", "//root/b[2]"},
    };
    testsupport::TempDir dir("forms-paths");
    dir.Write("d.xml", U8(kDocument));
    const bool lint = std::system("xmllint --version >/dev/null 2>&1") == 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::u16string path;
        ASSERT_TRUE(GetNodeXPath(elements[i], path));
        std::u16string id;
        dom::AttributeOf(elements[i], u"id", id);
        EXPECT_EQ(U8(id), golden[i].first);
        EXPECT_EQ(U8(path), golden[i].second);
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        ASSERT_TRUE(dom::Select(document, path, found)) << U8(path);
        ASSERT_FALSE(found.empty()) << U8(path);
        // Only the first match must be the element, since a path without an index selects its
        // later namesakes too: //root/b finds b0, b1 and b2.
        EXPECT_EQ(dom::Identity(found[0]), dom::Identity(elements[i])) << U8(path);
        if (!lint) continue;
        // XPath's string() also takes the first node in document order, so both checks ask the
        // same question.
        const std::string command = "xmllint --xpath 'string(" + OneBased(U8(path)) + "/@id)' '" + dir.File("d.xml") + "'";
        std::FILE* p = ::popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[64] = {};
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
        ::pclose(p);
        std::string got(buf, n);
        if (!got.empty() && got.back() == '\n') got.pop_back();
        EXPECT_EQ(got, U8(id)) << command;
    }
    // Nodes without an element step.
    std::u16string untouched = u"kept";
    // The document node is refused and the output string keeps its old text.
    EXPECT_FALSE(GetNodeXPath(document, untouched));
    EXPECT_EQ(untouched, u"kept");
}

TEST(FormsXmlPaths, SplitDocumentPath) {
    std::u16string xpath = u"x", leaf;
    EXPECT_TRUE(SplitDocumentPath(u"/#document/root/x", xpath, leaf));
    EXPECT_EQ(xpath, u"//root/x");
    EXPECT_EQ(leaf, u"x");
    // Unlike GetNodeXPath, a refused path clears the output: xpath still held //root/x from the
    // call above.
    EXPECT_FALSE(SplitDocumentPath(u"/root/x", xpath, leaf));
    EXPECT_EQ(xpath, u"");
}

}  // namespace
}  // namespace forms
