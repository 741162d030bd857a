// The direct reads (names, values, children, attributes, a child element)
// against what the node interfaces answer, node by node.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/platform/xmldom/DomTesting.h"

using namespace domtest;
using testsupport::Narrow;

namespace {

class DomReads : public NoLeftovers {};

// An empty text stands for every value that is not a string, so a null or absent value and an
// empty one compare alike. The length comes from SysStringLen rather than a terminator, and the
// string is copied before VariantClear frees it.
std::u16string ValueText(IXMLDOMNode* n) {
    VARIANT v;
    VariantInit(&v);
    n->get_nodeValue(&v);
    std::u16string out = v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"";
    VariantClear(&v);
    return out;
}

// The nodes of a list or map, in order (their owner keeps them).
template <class L>
std::vector<IXMLDOMNode*> Listed(L* list) {
    std::vector<IXMLDOMNode*> out;
    LONG n = 0;
    list->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        IXMLDOMNode* x = nullptr;
        list->get_item(i, &x);
        // The reference from get_item is released right after this, so the pointers are borrowed.
        // They serve for identity checks while the list's owner keeps the nodes.
        out.push_back(x);
        x->Release();
    }
    return out;
}

// Adds no references: the result is usable only as long as the given nodes are held.
std::vector<IXMLDOMNode*> Pointers(const std::vector<Node>& nodes) {
    std::vector<IXMLDOMNode*> out;
    for (const Node& n : nodes) out.push_back(n.GetInterfacePtr());
    return out;
}

// Compares every read of the node with its interface, then its attributes
// and children the same way.
void Compare(IXMLDOMNode* n, const std::string& where) {
    // Each level of the recursion adds its path to a failure message. A failed ASSERT leaves only
    // the current call, so the callers go on with their other nodes.
    SCOPED_TRACE(where);
    std::u16string name, value;
    ASSERT_TRUE(xmldom::ReadName(n, name));
    EXPECT_EQ(Narrow(name), Narrow(Name(n)));
    ASSERT_TRUE(xmldom::ReadValue(n, value));
    EXPECT_EQ(Narrow(value), Narrow(ValueText(n)));

    std::vector<Node> children;
    ASSERT_TRUE(xmldom::ReadChildren(n, children));
    IXMLDOMNodeList* l = nullptr;
    ASSERT_EQ(n->get_childNodes(&l), S_OK);
    // Passing false takes over the reference that get_childNodes handed out instead of adding one.
    List list(l, false);
    EXPECT_EQ(Pointers(children), Listed(list.GetInterfacePtr()));
    // Starts with one null entry, so the comparison below also shows that ReadChildNodes replaces
    // what the vector held rather than appending to it.
    std::vector<IXMLDOMNode*> unheld{nullptr};
    ASSERT_TRUE(xmldom::ReadChildNodes(n, unheld));
    EXPECT_EQ(unheld, Listed(list.GetInterfacePtr()));

    // Each child element's name, and one no child has.
    std::set<std::u16string> names{u"absent"};
    for (const Node& c : children) {
        DOMNodeType t = NODE_INVALID;
        c->get_nodeType(&t);
        if (t == NODE_ELEMENT) names.insert(Name(c));
    }
    DOMNodeType type = NODE_INVALID;
    n->get_nodeType(&type);
    if (type == NODE_ELEMENT || type == NODE_DOCUMENT)
        for (const std::u16string& c : names) {
            // Both start null. For "absent" the read must still return true and leave null, as the
            // selection does. Where siblings share a name, as the two x elements under root do,
            // both must give the first.
            Node read, selected;
            ASSERT_TRUE(xmldom::ReadChildElement(n, c, read));
            n->selectSingleNode(Str(c), &selected);
            EXPECT_EQ(read.GetInterfacePtr(), selected.GetInterfacePtr()) << Narrow(c);
        }

    std::vector<Node> attributes;
    IXMLDOMNamedNodeMap* m = nullptr;
    // A result other than S_OK stands for a node without attributes, and the read must then give
    // an empty vector.
    const HRESULT mapped = n->get_attributes(&m);
    _com_ptr_t<IXMLDOMNamedNodeMap> map(m, false);
    // The XML declaration is the one case where ReadAttributes must return false. The name was
    // filled by ReadName above.
    const bool declaration = type == NODE_PROCESSING_INSTRUCTION && name == u"xml";
    EXPECT_EQ(xmldom::ReadAttributes(n, attributes), !declaration);
    if (!declaration) {
        EXPECT_EQ(Pointers(attributes), mapped == S_OK ? Listed(map.GetInterfacePtr()) : std::vector<IXMLDOMNode*>());
    }
    // Attribute nodes go through the same checks, their own children included. In the first test
    // "document/3/@1" is b='two': the declaration, comment and instruction before root take places
    // 0 to 2.
    for (std::size_t i = 0; i < attributes.size(); ++i) Compare(attributes[i], where + "/@" + std::to_string(i));
    for (std::size_t i = 0; i < children.size(); ++i) Compare(children[i], where + "/" + std::to_string(i));
}

TEST_F(DomReads, EveryKindOfNodeReadsAsItsInterfacesAnswer) {
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<?xml version='1.0' encoding='UTF-8'?><!-- top --><?pi data?>"
                           u"<root a='1' b='two'><x>t<![CDATA[c<d]]></x><!-- c --><y/><x k='v'>2</x>"
                           u"<?q r?><z>line\nend</z></root>"));
    Compare(d, "document");

    // Made and detached nodes read the same.
    Element e;
    ASSERT_EQ(d->createElement(Str(u"made"), &e), S_OK);
    _com_ptr_t<IXMLDOMText> t;
    ASSERT_EQ(d->createTextNode(Str(u"text"), &t), S_OK);
    Node appended;
    ASSERT_EQ(e->appendChild(t, &appended), S_OK);
    Compare(e, "made");
    // Both nodes are selected before the removal, because y can no longer be reached from the
    // document after it.
    Node root = Select(d, u"/root").front(), y = Select(d, u"/root/y").front(), removed;
    ASSERT_EQ(root->removeChild(y, &removed), S_OK);
    Compare(removed, "removed");
    Compare(root, "root after the removal");
}

// Every stage on every kind of node, on one of many children and on none,
// reads only what is there (the sanitizer stages check the reads).
TEST_F(DomReads, PrefetchesReadOnlyTheNodesThere) {
    Doc d = NewDoc();
    std::u16string text = u"<?xml version='1.0'?><!-- c --><?pi data?><root a='1'>";
    for (int i = 0; i < 40; ++i) text += u"<x k='v'>t<y>u</y><![CDATA[c]]><!-- n --><?q r?></x>";
    ASSERT_TRUE(LoadXml(d, text + u"<empty/></root>"));
    std::vector<Node> nodes = Select(d, u"//*");
    for (const Node& n : Select(d, u"//x/node()")) nodes.push_back(n);
    for (const Node& n : Select(d, u"//@*")) nodes.push_back(n);
    nodes.push_back(d);
    IXMLDOMNode* first = nullptr;
    ASSERT_EQ(d->get_firstChild(&first), S_OK);  // the declaration
    nodes.emplace_back(first, false);
    Element made;
    ASSERT_EQ(d->createElement(Str(u"made"), &made), S_OK);
    nodes.emplace_back(made);
    for (const Node& n : nodes)
        for (int stage = -1; stage <= 6; ++stage) xmldom::Prefetch(n, stage);
    xmldom::Prefetch(nullptr, 0);
    xmldom::Prefetch(nullptr, 3);
    std::vector<IXMLDOMNode*> children;
    ASSERT_TRUE(xmldom::ReadChildNodes(Select(d, u"/root").front(), children));
    // The index runs up to the last child, where no further entries follow to look ahead to.
    for (int stages = 0; stages <= 5; ++stages)
        for (std::size_t i = 0; i < children.size(); ++i) xmldom::PrefetchAhead(children, i, stages);
    // 40 x elements and the one named empty.
    EXPECT_EQ(children.size(), 41u);
}

TEST_F(DomReads, NullIsLeftToTheCaller) {
    // Holds a text beforehand to show that a refused read leaves its output alone.
    std::u16string text = u"kept";
    std::vector<Node> nodes;
    Node child;
    EXPECT_FALSE(xmldom::ReadName(nullptr, text));
    EXPECT_FALSE(xmldom::ReadValue(nullptr, text));
    EXPECT_EQ(Narrow(text), "kept");
    EXPECT_FALSE(xmldom::ReadChildren(nullptr, nodes));
    std::vector<IXMLDOMNode*> unheld;
    EXPECT_FALSE(xmldom::ReadChildNodes(nullptr, unheld));
    EXPECT_FALSE(xmldom::ReadAttributes(nullptr, nodes));
    EXPECT_FALSE(xmldom::ReadChildElement(nullptr, u"x", child));
}

}  // namespace
