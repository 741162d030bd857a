/*
 * Checks which nodes a path expression selects, mostly by asking xmllint the same question and
 * comparing the answers. A path is rewritten from indexes counted from 0 to XPath's count from 1,
 * both sides are reduced to lists of ids or attribute values, and the lists must agree in order as
 * well as content. Fixed example paths and randomly generated ones go through this route. Lookups
 * by name after edits and reloads, and the error text for unsupported syntax, are checked against
 * written-out answers instead.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/com/error.h"
#include "tests/platform/xmldom/DomTesting.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using namespace domtest;
using testsupport::Narrow;
using testsupport::Wide;

namespace {

// The path in XPath 1.0: indexes counted from 1.
std::string ToXPath(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Only a bracket followed by a digit is an index: //root/item[2]/qty becomes
        // //root/item[3]/qty, while [@code='k1'] is copied as it stands.
        if (path[i] == '[' && i + 1 < path.size() && std::isdigit(static_cast<unsigned char>(path[i + 1]))) {
            std::size_t end = path.find(']', i);
            out += '[' + std::to_string(std::stoul(path.substr(i + 1, end - i - 1)) + 1) + ']';
            // Moves to the closing bracket, already written above, so the loop goes on with the
            // character after it.
            i = end;
        } else {
            out += path[i];
        }
    }
    return out;
}

bool EndsWithAttribute(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return path[slash == std::string::npos ? 0 : slash + 1] == '@';
}

// Each node as a key: an element by its id, an attribute by its value.
std::vector<std::string> Keys(const std::vector<Node>& nodes) {
    std::vector<std::string> keys;
    for (const Node& n : nodes) {
        DOMNodeType t = NODE_INVALID;
        n->get_nodeType(&t);
        VARIANT v;
        if (t == NODE_ATTRIBUTE) {
            n->get_nodeValue(&v);
        } else {
            Element e(n);
            e->getAttribute(Str(u"id"), &v);
        }
        // An element without an id gives a question mark. xmllint would give nothing for it, so
        // the lists would differ instead of the node being silently dropped.
        keys.push_back(v.vt == VT_BSTR ? Narrow(v.bstrVal) : std::string("?"));
        VariantClear(&v);
    }
    return keys;
}

// For a path that ends in elements, /@id is added, so that xmllint prints attributes in either
// case. The path is wrapped in double quotes for the shell, so its own strings have to use single
// quotes. Messages on the error stream are dropped, and an empty result gives an empty list.
std::vector<std::string> XmllintKeys(const std::string& file, const std::string& path) {
    const std::string xpath = EndsWithAttribute(path) ? ToXPath(path) : ToXPath(path) + "/@id";
    const std::string out = testsupport::CommandOutput("xmllint --xpath \"" + xpath + "\" " + file + " 2>/dev/null");
    // Each attribute as name="value".
    std::vector<std::string> keys;
    // Takes what stands between =" and the next double quote, so id="s1" gives s1, then goes on
    // behind that quote. This relies on values that contain no double quote themselves.
    for (std::size_t at = out.find("=\""); at != std::string::npos; at = out.find("=\"", at)) {
        const std::size_t end = out.find('"', at + 2);
        keys.push_back(out.substr(at + 2, end - at - 2));
        at = end + 1;
    }
    return keys;
}

// The design's example paths, over a document where each has matches and
// near misses.
TEST(Paths, ExamplesMatchXmllint) {
    const char* doc =
        "<root id='r'>"
        "<Script id='s1'/><x id='x1'><Script id='s2'><Script id='s3'/></Script></x>"
        "<X_DEF id='d1'><a id='a1'/><b id='b1'>t</b><!-- c --><a id='a2'/></X_DEF>"
        "<xfd_header id='h1' view_type='grid'/><y id='y1'><xfd_header id='h2' view_type='form'/><xfd_header id='h3'/></y>"
        "<item id='i0'><qty id='q0' code='c0'/></item>"
        "<item id='i1'><qty id='q1' code='c1'/><qty id='q1b' code='c1b'/></item>"
        "<other id='o1'/>"
        "<item id='i2'><qty id='q2' code='c2'/><qty id='q2b'/></item>"
        "<root id='r2'><item id='j0'/><item id='j1'/><item id='j2'><qty id='q9' code='c9'/></item></root>"
        "<z id='z1' displayName='x'/><z id='z2' displayName='y'/><w id='w1' displayName='x'><v id='v1' displayName='x'/></w>"
        "</root>";
    testsupport::TempDir dir("xmldom-paths");
    dir.Write("doc.xml", doc);
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, Wide(doc)));
    const char* paths[] = {
        "//Script", "//X_DEF/*", "//xfd_header/@view_type", "//root/item[2]/qty", "//root/item/qty[0]/@code",
        "//*[@displayName='x']",
        // The other forms of the grammar.
        "/root/item", "root/item[1]", "/root//qty", "//item[0]", "//qty[1]", "//item[@id='i1']/qty[1]/@code",
        "/root/*[3]", "//*[@displayName='x'][1]", "//@displayName", "/*", "//w//*", "//item[9]", "/root/nothing"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        HRESULT hr = E_FAIL;
        const std::vector<Node> nodes = Select(d, Wide(p), &hr);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(Keys(nodes), XmllintKeys(dir.File("doc.xml"), p));
    }
    // The six examples reach what they are for.
    EXPECT_EQ(Keys(Select(d, u"//Script")), (std::vector<std::string>{"s1", "s2", "s3"}));
    // The index counts the items of each root by itself, passing over other elements. The third
    // item of the outer root is i2, with q2 and q2b; that of the inner one is j2, with q9.
    EXPECT_EQ(Keys(Select(d, u"//root/item[2]/qty")), (std::vector<std::string>{"q2", "q2b", "q9"}));
    // qty[0] is the first one in each item, not the first of the whole result, so every item that
    // has a qty contributes a code.
    EXPECT_EQ(Keys(Select(d, u"//root/item/qty[0]/@code")), (std::vector<std::string>{"c0", "c1", "c2", "c9"}));
    // The bare name is the one-step case: the first child of that name.
    Node root;
    d->selectSingleNode(Str(u"root"), &root);
    Node first;
    ASSERT_EQ(root->selectSingleNode(Str(u"item"), &first), S_OK);
    EXPECT_EQ(Keys({first}), std::vector<std::string>{"i0"});
    Node none;
    // No match is S_FALSE with a null pointer, not an error, unlike a path that cannot be parsed.
    EXPECT_EQ(root->selectSingleNode(Str(u"absent"), &none), S_FALSE);
    EXPECT_FALSE(none);
}

// Generated documents and paths: the same node sets as xmllint's.
TEST(Paths, GeneratedMatchXmllint) {
    testsupport::TempDir dir("xmldom-genpaths");
    // A fixed seed repeats the same documents and paths on each run; the trace below carries both
    // in full, so a failure can be reproduced by hand.
    std::mt19937 rng(20261231);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* names[] = {"a", "b", "item", "qty"};
    int compared = 0, nonEmpty = 0;
    for (int doc = 0; doc < 8; ++doc) {
        int id = 0;
        std::string text;
        auto element = [&](auto& self, int depth) -> void {
            const std::string name = names[pick(4)];
            text += "<" + name + " id='e" + std::to_string(id++) + "'";
            if (pick(2)) text += " code='k" + std::to_string(pick(3)) + "'";
            text += ">";
            // Elements at depth 4 get no children, so a document is at most five levels deep with
            // up to four children each.
            const int n = depth < 4 ? pick(5) : 0;
            for (int i = 0; i < n; ++i) self(self, depth + 1);
            text += "</" + name + ">";
        };
        element(element, 0);
        dir.Write("gen.xml", text);
        Doc d = NewDoc();
        ASSERT_TRUE(LoadXml(d, Wide(text)));
        for (int k = 0; k < 30; ++k) {
            std::string path;
            const int steps = 1 + pick(3);
            for (int s = 0; s < steps; ++s) {
                const int sep = pick(3);
                // The first step may have no separator, which gives a relative path. Later steps
                // need one, so for them 0 counts as a single slash.
                if (s > 0 || sep) path += sep == 2 ? "//" : "/";
                // An attribute can only be the last step, and it takes no condition or index.
                if (s + 1 == steps && pick(4) == 0) {
                    path += pick(2) ? "@code" : "@id";
                    continue;
                }
                path += pick(5) == 0 ? std::string("*") : std::string(names[pick(4)]);
                // A condition comes before an index, so the index counts only those elements that
                // passed the condition.
                if (pick(3) == 0) path += "[@code='k" + std::to_string(pick(3)) + "']";
                if (pick(3) == 0) path += "[" + std::to_string(pick(3)) + "]";
            }
            SCOPED_TRACE(path + " over " + text);
            HRESULT hr = E_FAIL;
            const std::vector<Node> nodes = Select(d, Wide(path), &hr);
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(Keys(nodes), XmllintKeys(dir.File("gen.xml"), path));
            ++compared;
            nonEmpty += !nodes.empty();
        }
    }
    EXPECT_EQ(compared, 240);
    // Two empty lists agree without proving much, so more than 40 of the 240 paths must select
    // something.
    EXPECT_GT(nonEmpty, 40);
}

// Descendant steps of a name the document made once (its root) or never
// answer without a walk: every node of the name counts, wherever it is
// (deep, detached, made before a load, inserted again).
class PathsByName : public NoLeftovers {};

TEST_F(PathsByName, NamesMadeOnceOrNeverStillFindEveryNode) {
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<?xml version='1.0'?><!-- c --><a id='1'><b id='2'><c id='3'/></b></a>"));
    const auto ids = [&](IXMLDOMNode* context, std::u16string_view path) { return Keys(Select(context, path)); };
    using V = std::vector<std::string>;
    // No element named x was ever made here, so the right answer is empty, also when further steps
    // follow as in the next line.
    EXPECT_EQ(ids(d, u"//x"), V{});
    EXPECT_EQ(ids(d, u"//x/b"), V{});
    EXPECT_EQ(ids(d, u"//a"), V{"1"});
    EXPECT_EQ(ids(d, u"//a/b"), V{"2"});
    EXPECT_EQ(ids(d, u"//a[0]"), V{"1"});
    EXPECT_EQ(ids(d, u"//c"), V{"3"});  // once, not the root
    EXPECT_EQ(ids(d, u"/a//b"), V{"2"});
    // An element made and left out of the tree, then one put in deep.
    Element lone;
    // The name a now belongs to two elements, but only the root is in the tree: the lone one must
    // not be reported, nor may it hide the root.
    ASSERT_EQ(d->createElement(Str(u"a"), &lone), S_OK);
    EXPECT_EQ(ids(d, u"//a"), V{"1"});
    Element made;
    ASSERT_EQ(d->createElement(Str(u"n"), &made), S_OK);
    made->setAttribute(Str(u"id"), Text(Str(u"4")));
    Node c = Select(d, u"//c").front(), appended;
    ASSERT_EQ(c->appendChild(made, &appended), S_OK);
    EXPECT_EQ(ids(d, u"//n"), V{"4"});
    // A leading // starts at the top of the tree even when asked of c. Its b is an ancestor of c,
    // so a search below c alone would find nothing.
    EXPECT_EQ(ids(c, u"//b/c/n"), V{"4"});
    // Removed, then inserted again after the document was loaded anew.
    Node b = Select(d, u"//b").front(), removed;
    Node a = Select(d, u"/a").front();
    ASSERT_EQ(a->removeChild(b, &removed), S_OK);
    EXPECT_EQ(ids(d, u"//b"), V{});
    // From inside a removed subtree the search covers that subtree, although the document no
    // longer finds its nodes.
    EXPECT_EQ(ids(removed, u"//n"), V{"4"});
    ASSERT_TRUE(LoadXml(d, u"<r id='5'/>"));
    EXPECT_EQ(ids(d, u"//b"), V{});
    EXPECT_EQ(ids(d, u"//r"), V{"5"});
    Node root = Select(d, u"/r").front(), put;
    // The subtree comes from the tree that the second load replaced, yet it still belongs to this
    // document, so it can be inserted and its names must be found again.
    ASSERT_EQ(root->appendChild(removed, &put), S_OK);
    EXPECT_EQ(ids(d, u"//b"), V{"2"});
    EXPECT_EQ(ids(d, u"//n"), V{"4"});
    EXPECT_EQ(ids(d, u"//r/b//n"), V{"4"});
    // A subtree whose document is gone still finds its nodes.
    ASSERT_EQ(root->removeChild(put, &removed), S_OK);
    d = nullptr;
    EXPECT_EQ(ids(removed, u"//c"), V{"3"});
    EXPECT_EQ(ids(removed, u"//x"), V{});
}

// Anything outside the grammar fails whole, naming the first character not
// understood.
TEST(Paths, OtherSyntaxRefused) {
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<r><a/></r>"));
    struct Case {
        const char16_t* path;
        int position;
    } cases[] = {
        {u"", 0},          {u"/", 1},           {u"r/", 2},           {u"r/a[", 4},         {u"r[-1]", 2},
        {u"r/.", 2},       {u"r/..", 2},        {u"r | a", 1},        {u"r/a[1 ]", 5},      {u"r[@x=\"y\"]", 5},
        {u"r[@x='y'", 8},  {u"r[last()]", 2},   {u"r/text()", 6},     {u"///r", 2},         {u"r/@*", 3},
        {u"//r[@x]", 6},   {u"r/a b", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        IXMLDOMNodeList* list = nullptr;
        EXPECT_EQ(d->selectNodes(Str(c.path), &list), E_INVALIDARG);
        EXPECT_EQ(list, nullptr);
        IErrorInfo* info = nullptr;
        // GetErrorInfo takes the error off the thread as it reads it, so each case must have set
        // its own and cannot pass on the one before.
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        BSTR text = nullptr;
        info->GetDescription(&text);
        info->Release();
        EXPECT_EQ(Take(text), u"the path has an unknown character at position " + Wide(std::to_string(c.position)));
    }
}

}  // namespace
