#include "forms/modules/WriteEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/engine/DefaultXml.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/modules/XmlPaths.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/OneBasedPath.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using formstest::OneBased;
using formstest::U8;
using testsupport::Wide;

namespace forms {
namespace {

const std::string kWrite = std::string(QUILLON_TEST_DATA_DIR) + "/forms/write";

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(static_cast<unsigned char>(s[i]));  // ASCII fixtures
    return out;
}

_com_ptr_t<IXMLDOMDocument> Parse(const std::u16string& text) {
    _com_ptr_t<IXMLDOMDocument> doc = dom::NewDocument();
    EXPECT_TRUE(dom::LoadText(doc, text)) << testsupport::Narrow(text);
    return doc;
}

// The documents read and modelled as a dialog reads them.
void Load(clssGlobals_& g, const std::u16string& xad, const std::u16string& xml) {
    g.colGrps_xad = std::make_shared<clsGrpNames>();
    g.colGrps_xml = std::make_shared<clsGrpNames>();
    g.colNodes_ = std::make_shared<InstanceCollection>();
    g.xad_ = Parse(xad);
    g.xml = Parse(xml);
    InstanceBuilder builder(g, nullptr);
    InstanceCollection definition;
    ASSERT_TRUE(builder.BuildInstances(u"/*", definition, g.xad_, *g.colGrps_xad, kModeAttributeDefinition));
    ASSERT_TRUE(builder.BuildInputInstances(u"/*"));
}

// One edited record: where its node stands (an XPath for xmllint), its
// old text and the text written.
struct Edit {
    std::string path;
    std::string was, written;
    std::shared_ptr<NodeInfo> node;
    std::shared_ptr<AttribInfo> attribute;
};

std::string ElementPath(IXMLDOMNode* element) {
    std::u16string path;
    EXPECT_TRUE(GetNodeXPath(element, path));
    return OneBased(U8(path));
}

// Every record of the plain models and of every group entry gets the text
// "E<n>E" (one of them two lines), noted with the path of its bound node.
std::vector<Edit> EditEverything(clssGlobals_& g) {
    std::vector<Edit> edits;
    std::vector<_com_ptr_t<IXMLDOMNode>> elements;
    EXPECT_TRUE(dom::Select(g.xml, u"//*", elements));
    auto owner = [&](IXMLDOMNode* attribute) -> std::string {
        for (const auto& e : elements)
            for (const auto& a : dom::AttributesOf(e))
                if (dom::Identity(a) == dom::Identity(attribute)) return ElementPath(e) + "/@" + U8(dom::NameOf(a));
        ADD_FAILURE() << "an attribute record without its element";
        return {};
    };
    auto edit = [&](const xmlInstance& model) {
        for (const auto& n : model.cNodes_) {
            if (n->szName == u"__GROUP__") continue;
            Edit e;
            e.node = n;
            e.path = ElementPath(dom::ParentOf(n->xmlNode_));
            e.was = U8(dom::ValueOf(n->xmlNode_));
            e.written = "E" + std::to_string(edits.size()) + "E";
            n->szValue = Wide(e.written);
            if (edits.size() == 6) {  // a value the dialog holds with CR LF
                n->szValue += u"\r\nline";
                e.written += "\nline";
            }
            edits.push_back(e);
        }
        for (const auto& a : model.aNodes_) {
            Edit e;
            e.attribute = a;
            e.path = owner(a->xmlNode_);
            e.was = U8(dom::ValueOf(a->xmlNode_));
            e.written = "E" + std::to_string(edits.size()) + "E";
            a->szValue = Wide(e.written);
            edits.push_back(e);
        }
    };
    for (const auto& m : *g.colNodes_) edit(*m);
    for (const auto& group : g.colGrps_xml->getColNodes())
        for (const auto& m : group->getColxmlInst()) edit(*m);
    return edits;
}

std::string Canonical(const std::string& file, const testsupport::TempDir& dir) {
    const testsupport::ToolRun r = testsupport::RunTool("xmllint --c14n '" + file + "'", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

bool HaveXmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    EXPECT_EQ(text.find(from), std::string::npos) << from << " written twice";
}

// Edits of every value of a document with keyed and unkeyed groups and
// comments and instructions between siblings: xmllint finds each edited
// text at its node's path, the document equals its golden in canonical
// form, and with the edits put back it is the input again, node for node.
// Records that lost their nodes are found by their paths and give the same
// document.
TEST(FormsWriteEntries, EditedValuesLandOnTheirNodesAndNothingElseChanges) {
    const std::u16string xad = FromUtf8(ReadAll(kWrite + "/edits.XADef"));
    const std::u16string xml = FromUtf8(ReadAll(kWrite + "/edits.xml"));
    clssGlobals_ g;
    Load(g, xad, xml);
    std::vector<Edit> edits = EditEverything(g);
    ASSERT_EQ(edits.size(), 23u);  // Title, Root/@a, 3 codes; 3 entries of id, v, w, sub/@k; 3 tags with @t
    ASSERT_TRUE(WriteEntriesToXml(g));
    testsupport::TempDir dir("forms-write");
    dir.Write("written.xml", U8(dom::XmlOf(g.xml)));
    dir.Write("input.xml", U8(dom::XmlOf(Parse(xml))));  // as read: blank texts dropped

    // The same document when the group records have no nodes of their own.
    clssGlobals_ unbound;
    Load(unbound, xad, xml);
    std::vector<Edit> again = EditEverything(unbound);
    for (const auto& group : unbound.colGrps_xml->getColNodes())
        for (const auto& m : group->getColxmlInst()) {
            for (const auto& n : m->cNodes_) n->xmlNode_ = nullptr;
            for (const auto& a : m->aNodes_) a->xmlNode_ = nullptr;
        }
    ASSERT_TRUE(WriteEntriesToXml(unbound));
    EXPECT_EQ(U8(dom::XmlOf(unbound.xml)), U8(dom::XmlOf(g.xml)));
    for (const auto& group : unbound.colGrps_xml->getColNodes())
        for (const auto& m : group->getColxmlInst())
            for (const auto& n : m->cNodes_) EXPECT_TRUE(n->xmlNode_) << U8(n->szParents);  // bound again

    // Written once more from the read-back document, the same bytes.
    clssGlobals_ reread;
    Load(reread, xad, dom::XmlOf(g.xml));
    ASSERT_TRUE(WriteEntriesToXml(reread));
    EXPECT_EQ(U8(dom::XmlOf(reread.xml)), U8(dom::XmlOf(g.xml)));

    if (!HaveXmllint()) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(testsupport::RunTool("xmllint --noout '" + dir.File("written.xml") + "'", dir).status, 0);
    const std::string written = Canonical(dir.File("written.xml"), dir);
    EXPECT_EQ(written, Canonical(kWrite + "/edits-written.xml", dir));
    std::string query = "concat(''";
    for (const Edit& e : edits) query += ",string(" + e.path + "),'|'";
    query += ")";
    const testsupport::ToolRun r =
        testsupport::RunTool("xmllint --xpath \"" + query + "\" '" + dir.File("written.xml") + "'", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (const Edit& e : edits) expected += e.written + "|";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << query;
    std::string restored = written;
    for (const Edit& e : edits) Replace(restored, e.written, e.was);
    EXPECT_EQ(restored, Canonical(dir.File("input.xml"), dir));
}

xmlInstance Entry(std::int16_t flags) {
    xmlInstance e;
    e.nFlags = flags;
    return e;
}

NodeInfo Node(const char16_t* name, const char16_t* parents, const char16_t* trueParent = u"") {
    NodeInfo n;
    n.szName = name;
    n.szParents = parents;
    n.szTrueParent = trueParent;
    return n;
}

AttribInfo Attribute(const char16_t* name, const char16_t* parents, const char16_t* trueParent = u"") {
    AttribInfo a;
    a.szAttribute = name;
    a.szParents = parents;
    a.szTrueParent = trueParent;
    return a;
}

// The paths of the worked examples and of the records around them.
TEST(FormsWriteEntries, GroupRecordPaths) {
    const std::u16string G = u"/#document/root/item";
    struct Case {
        std::int32_t number;
        std::int16_t flags;
        NodeInfo node;
        const char16_t* path;
    } nodes[] = {
        {2, 0, Node(u"qty", u"/#document/root/item/qty"), u"//root/item/qty[1]"},
        {3, 1, Node(u"qty", u"/#document/root/item/qty"), u"//root/item[2]/qty"},
        {1, 1, Node(u"w", u"/#document/root/item/w", u"/#document/root/item/sub/w"), u"//root/item[0]/sub/w"},
        {2, 1, Node(u"item", u"/#document/root/item"), u"//root/item[1]"},  // the entry's own text
        {1, 1, Node(u"w", u"/#document/root/item/w", u"/#document/other/w"), u""},  // outside the group
        {0, 1, Node(u"qty", u"/#document/root/item/qty"), u""},
    };
    for (const Case& c : nodes)
        EXPECT_EQ(U8(GroupRecordPath(G, c.number, Entry(c.flags), c.node)), U8(c.path)) << U8(c.node.szParents);
    struct AttributeCase {
        std::int32_t number;
        std::int16_t flags;
        AttribInfo attribute;
        const char16_t* path;
    } attributes[] = {
        {1, 0, Attribute(u"code", u"/#document/root/item/qty"), u"//root/item/qty[0]/@code"},
        {2, 1, Attribute(u"k", u"/#document/root/item/sub"), u"//root/item[1]/sub/@k"},
        {2, 1, Attribute(u"k", u"/#document/root/item/w", u"/#document/root/item/sub/w"), u"//root/item[1]/sub/w/@k"},
        {3, 1, Attribute(u"id", u"/#document/root/item"), u"//root/item[2]/@id"},
        {1, 0, Attribute(u"code", u"/#document/root/item/qty/deeper"), u""},
        {1, 0, Attribute(u"", u"/#document/root/item/qty"), u""},
    };
    for (const AttributeCase& c : attributes)
        EXPECT_EQ(U8(GroupRecordPath(G, c.number, Entry(c.flags), c.attribute)), U8(c.path))
            << U8(c.attribute.szParents);
    EXPECT_EQ(GroupRecordPath(u"/root/item", 1, Entry(1), Node(u"qty", u"/root/item/qty")), u"");
}

// Records without nodes land where their paths select, also when the
// group's elements share names with their neighbours; an entry without
// text values writes its attributes at its own element.
TEST(FormsWriteEntries, RecordsWithoutNodesLandWhereTheirPathsSelect) {
    clssGlobals_ g;
    g.xml = Parse(u"<root><item id='0'><qty code='a'>1</qty></item><!--c--><item id='1'><qty code='c'>3</qty></item>"
                  u"<item id='2'/><list><?p?><qty code='b'>4</qty><!--d--><qty code='e'>5</qty></list></root>");
    g.colNodes_ = std::make_shared<InstanceCollection>();
    g.colGrps_xml = std::make_shared<clsGrpNames>();
    auto top = std::make_shared<xmlInstance>();
    g.colNodes_->push_back(top);
    auto add = [&](const char16_t* group, std::int16_t flags, std::vector<NodeInfo> nodes,
                   std::vector<AttribInfo> attributes) {
        auto e = std::make_shared<xmlInstance>();
        e->nFlags = flags;
        for (NodeInfo& n : nodes) e->cNodes_.push_back(std::make_shared<NodeInfo>(n));
        for (AttribInfo& a : attributes) e->aNodes_.push_back(std::make_shared<AttribInfo>(a));
        g.colGrps_xml->addNode(group, e);
    };
    // Entries of the repeated element: the second and third have only an attribute.
    for (int i = 0; i < 3; ++i)
        add(u"/#document/root/item", 1, i == 0 ? std::vector<NodeInfo>{Node(u"qty", u"/#document/root/item/qty")}
                                               : std::vector<NodeInfo>{},
            {Attribute(u"id", u"/#document/root/item")});
    // Repeated values, one model each; the model of a comment holds nothing and takes no number.
    const char16_t* kQty = u"/#document/root/list/qty";
    add(u"/#document/root/list", 0, {}, {});
    add(u"/#document/root/list", 0, {Node(u"qty", kQty)}, {Attribute(u"code", kQty)});
    add(u"/#document/root/list", 0, {Node(u"qty", kQty)}, {Attribute(u"code", kQty)});
    int n = 0;
    for (const auto& group : g.colGrps_xml->getColNodes())
        for (const auto& e : group->getColxmlInst()) {
            for (const auto& v : e->cNodes_) v->szValue = u"N" + Wide(std::to_string(n++));
            for (const auto& a : e->aNodes_) a->szValue = u"A" + Wide(std::to_string(n++));
        }
    // What each record's path selects in the document before the write.
    std::vector<std::pair<_com_ptr_t<IXMLDOMNode>, std::u16string>> expected;
    for (std::size_t i = 0; i < g.colGrps_xml->getColNodes().size(); ++i) {
        const std::u16string& path = g.colGrps_xml->getColxPaths()[i];
        std::int32_t number = 0;
        for (const auto& e : g.colGrps_xml->getColNodes()[i]->getColxmlInst()) {
            if (e->cNodes_.empty() && e->aNodes_.empty()) continue;
            ++number;
            for (const auto& v : e->cNodes_) {
                std::vector<_com_ptr_t<IXMLDOMNode>> found;
                ASSERT_TRUE(dom::Select(g.xml, GroupRecordPath(path, number, *e, *v), found));
                ASSERT_FALSE(found.empty()) << U8(GroupRecordPath(path, number, *e, *v));
                expected.emplace_back(found[0], v->szValue);
            }
            for (const auto& a : e->aNodes_) {
                std::vector<_com_ptr_t<IXMLDOMNode>> found;
                ASSERT_TRUE(dom::Select(g.xml, GroupRecordPath(path, number, *e, *a), found));
                ASSERT_FALSE(found.empty()) << U8(GroupRecordPath(path, number, *e, *a));
                expected.emplace_back(found[0], a->szValue);
            }
        }
    }
    ASSERT_TRUE(WriteEntriesToXml(g));
    for (const auto& [node, value] : expected) {
        std::u16string text;
        BSTR b = nullptr;
        node->get_text(&b);
        text = dom::Take(b);
        EXPECT_EQ(U8(text), U8(value));
    }
    EXPECT_EQ(U8(dom::XmlOf(g.xml)),
              "<root><item id=\"A1\"><qty code=\"a\">N0</qty></item><!--c--><item id=\"A2\"><qty code=\"c\">3</qty>"
              "</item><item id=\"A3\"/><list><?p?><qty code=\"A5\">N4</qty><!--d--><qty code=\"A7\">N6</qty></list></root>");
}

// A record whose text node left the document (its element's text was set
// anew) is written to the element its path names, and bound again.
TEST(FormsWriteEntries, ARecordWhoseTextLeftTheDocumentFindsItsElement) {
    clssGlobals_ g;
    Load(g, u"<R><Item Item_GROUP_='1'><v>a</v></Item></R>", u"<R><Item><v>1</v></Item><Item><v>2</v></Item></R>");
    std::shared_ptr<clsColNames> group;
    ASSERT_TRUE(g.colGrps_xml->getColGrp(u"/#document/R/Item", group));
    ASSERT_EQ(group->getColxmlInst().size(), 2u);
    const std::shared_ptr<NodeInfo> second = group->getColxmlInst()[1]->cNodes_.at(0);
    const _com_ptr_t<IXMLDOMNode> old = second->xmlNode_;
    dom::ParentOf(old)->put_text(dom::Bstr(u"replaced"));
    second->szValue = u"edited";
    ASSERT_TRUE(WriteEntriesToXml(g));
    EXPECT_EQ(U8(dom::XmlOf(g.xml)), "<R><Item><v>1</v></Item><Item><v>edited</v></Item></R>");
    EXPECT_NE(dom::Identity(second->xmlNode_), dom::Identity(old));
}

// Without plain models nothing is written; groups are written once.
TEST(FormsWriteEntries, NothingToWrite) {
    clssGlobals_ g;
    EXPECT_TRUE(WriteEntriesToXml(g));
    g.xml = Parse(u"<r><a>1</a></r>");
    g.colNodes_ = std::make_shared<InstanceCollection>();
    EXPECT_TRUE(WriteEntriesToXml(g));
    EXPECT_EQ(U8(dom::XmlOf(g.xml)), "<r><a>1</a></r>");
}

// A group of many entries whose records lost their nodes is written in
// time linear in its size (each group once, its elements selected once).
TEST(FormsWriteEntries, LargeGroupsAreWrittenInLinearTime) {
    auto seconds = [](int count) {
        std::u16string xad = u"<Root><Item Item_GROUP_='1'><id>1</id><v>a</v></Item></Root>";
        std::u16string xml = u"<Root>";
        for (int i = 0; i < count; ++i) xml += u"<Item><id>" + Wide(std::to_string(i)) + u"</id><v>x</v></Item>";
        xml += u"</Root>";
        clssGlobals_ g;
        Load(g, xad, xml);
        std::shared_ptr<clsColNames> group;
        EXPECT_TRUE(g.colGrps_xml->getColGrp(u"/#document/Root/Item", group));
        EXPECT_EQ(group->getColxmlInst().size(), static_cast<std::size_t>(count));
        for (const auto& e : group->getColxmlInst())
            for (const auto& n : e->cNodes_) {
                n->xmlNode_ = nullptr;
                n->szValue = u"y";
            }
        const auto start = std::chrono::steady_clock::now();
        WriteEntriesToXml(g);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<_com_ptr_t<IXMLDOMNode>> ys;
        EXPECT_TRUE(dom::Select(g.xml, u"//Item/v", ys));
        std::size_t written = 0;
        for (const auto& y : ys) written += dom::XmlOf(y) == u"<v>y</v>";
        EXPECT_EQ(written, static_cast<std::size_t>(count));
        return s;
    };
    // The best of five runs of each size, the sizes taking turns so that a
    // change in the machine's load falls on both. Linear is 10x, up to about
    // 30x on a loaded machine once the large group leaves the caches; a
    // quadratic write gives 100x.
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, seconds(2000));
        large = std::min(large, seconds(20000));
    }
    small = std::max(small, 1e-4);
    EXPECT_LT(large / small, 50.0) << small << " s for 2k, " << large << " s for 20k";
}

TEST(FormsWriteEntries, XmlDeclarations) {
    struct Case {
        const char16_t* xml;
        bool found;
        const char16_t* declaration;
    } cases[] = {
        {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true, u"<?xml version='1.0' encoding='UTF-8'?>"},
        {u"<?xml version='1.0'?><r/>", true, u"<?xml version='1.0'?>"},
        {u"<r/>", false, u"kept"},
        {u"<!--c--><r/>", false, u"kept"},
    };
    for (const Case& c : cases) {
        std::u16string declaration = u"kept";
        EXPECT_EQ(GetXmlDeclaration(Parse(c.xml), declaration), c.found) << U8(c.xml);
        EXPECT_EQ(U8(declaration), U8(c.declaration));
    }
    std::u16string declaration = u"kept";
    EXPECT_FALSE(GetXmlDeclaration(nullptr, declaration));
}

}  // namespace
}  // namespace forms
