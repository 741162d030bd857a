/*
 * Tests a reference-counted tree of XML elements and the storage that saves it to a file and loads
 * it back. Writer cases compare exact bytes, loader cases compare a one-line dump of the tree, and
 * the round trip joins both by saving, loading and saving again. Failure is tested as carefully as
 * success: a refused save keeps the old file, and a refused load keeps the old root. Further tests
 * cover the parser wrapper with its error codes, attribute and filter operations, node lifetime,
 * and first parses on several threads at once.
 */
#include "engine/core/xml/XMLStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/xml/XMLParser.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

namespace {

using ElementPtr = CMyUnkPtr<CXMLElement>;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n";
const std::string kDecl11 = "<?xml version=\"1.1\" encoding=\"utf-8\" standalone=\"yes\" ?>\n";

ElementPtr Element(LPCWSTR name, LONG kind = kXMLNodeElement) {
    ElementPtr e;
    CreateXMLElement(e, name, kind);
    return e;
}

// The parent holds the child as well, so the result may be dropped or used to go on building below
// it.
ElementPtr Child(const ElementPtr& parent, LPCWSTR name) {
    ElementPtr e = Element(name);
    parent->AddChild(e);
    return e;
}

std::string Bytes(const ElementPtr& root) {
    std::string out;
    EXPECT_TRUE(CXMLStorage::Serialize(root, &out));
    return out;
}

// The result of GetValue can be ignored: for an attribute without a value it is false, but the
// pointer is still set to an empty text.
std::u16string Value(const CMyUnkPtr<CXMLAttribute>& a) {
    LPCWSTR v = nullptr;
    a->GetValue(&v);
    return v;
}

// Structure, names, kinds, texts and attributes, as one comparable text.
std::u16string Dump(const CXMLElement& e) {
    // The form is (name|kind|text|attributes children), with the kind as one digit: 1 for a
    // document and 2 for an element. An element r that holds the text abc gives (r|2|abc|).
    std::u16string s = u"(" + std::u16string(e.GetName()) + u"|" + static_cast<char16_t>(u'0' + e.GetKind()) + u"|" +
                       e.GetText() + u"|";
    for (int i = 0; i < e.GetAttributeCount(); ++i) {
        CMyUnkPtr<CXMLAttribute> a;
        e.GetAttribute(i, a);
        s += std::u16string(a->GetName()) + u"=" + Value(a) + u";";
    }
    for (int i = 0; i < e.GetChildCount(); ++i) {
        ElementPtr c;
        e.GetChild(i, c);
        s += Dump(*c);
    }
    return s + u")";
}

// ---- Writer bytes -------------------------------------------------------------------------

struct GoldenCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The tree is
    // built when its case runs.
    ElementPtr (*build)();
    std::string expected;
};

TEST(XMLStorageWriter, WritesTheLayoutByteForByte) {
    // Each level is indented by one tab, and text gets a line of its own after the child elements,
    // indented like the tags around it. At depth zero that means no indent at all. An element with
    // neither children nor text is written as a single closed tag.
    const GoldenCase cases[] = {
        {"EmptyElementAtDepthOne",
         [] {
             ElementPtr root = Element(u"a");
             Child(root, u"b");
             return root;
         },
         kDecl + "<a>\n\t<b/>\n</a>\n"},
        {"TwoAttributesOnOneLine",
         [] {
             ElementPtr e = Element(u"e");
             CXMLStorage::AddAttribute(e, u"x", u"1");
             CXMLStorage::AddAttribute(e, u"y", u"x<y");
             return e;
         },
         kDecl + "<e x = \"1\" y = \"x&lt;y\"/>\n"},
        {"TextAtDepthZeroTakesThreeLines",
         [] {
             ElementPtr e = Element(u"t");
             e->SetText(u"abc");
             return e;
         },
         kDecl + "<t>\nabc\n</t>\n"},
        {"TextFollowsTheChildrenIndentedLikeTheTags",
         [] {
             // The document node writes no tag and adds no depth, so a starts at the margin and b
             // is one tab in.
             ElementPtr doc = Element(u"#document", kXMLNodeDocument);
             ElementPtr a = Child(doc, u"a");
             ElementPtr b = Child(a, u"b");
             b->SetText(u"in b");
             Child(b, u"c");
             return doc;
         },
         kDecl + "<a>\n\t<b>\n\t\t<c/>\n\tin b\n\t</b>\n</a>\n"},
        {"DocumentNodesWriteOnlyTheirChildrenAndXmlIsSkipped",
         [] {
             ElementPtr a = Element(u"a");
             // A document node in the middle of the tree is transparent: b is written as if it
             // were a direct child of a. An element named xml is left out together with everything
             // below it.
             ElementPtr inner = Element(u"#document", kXMLNodeDocument);
             a->AddChild(inner);
             Child(inner, u"b");
             ElementPtr skipped = Child(a, u"xml");
             Child(skipped, u"never");
             return a;
         },
         kDecl + "<a>\n\t<b/>\n</a>\n"},
        {"EntitiesAndLineBreaks",
         [] {
             ElementPtr e = Element(u"e");
             // In an attribute, tab, line feed and carriage return must be written as references,
             // because a parser turns the raw characters into blanks. In text just the carriage
             // return needs this, since a parser would read it as a line feed.
             CXMLStorage::AddAttribute(e, u"v", u"<>&'\"\t\n\r");
             e->SetText(u"a&b\tc\nd\re");
             return e;
         },
         kDecl + "<e v = \"&lt;&gt;&amp;&apos;&quot;&#x9;&#xA;&#xD;\">\na&amp;b\tc\nd&#xD;e\n</e>\n"},
        {"NonAsciiIsUtf8",
         [] {
             ElementPtr e = Element(u"gr\u00FC\u00DFe");
             // The second character is a surrogate pair in UTF-16 and must come out as one
             // four-byte UTF-8 sequence, not as two separate halves.
             e->SetText(u"\u6F22\U0001F600");
             return e;
         },
         kDecl + "<gr\xC3\xBC\xC3\x9F" "e>\n\xE6\xBC\xA2\xF0\x9F\x98\x80\n</gr\xC3\xBC\xC3\x9F" "e>\n"},
        {"OtherControlCharactersNeedVersion11",
         [] {
             ElementPtr e = Element(u"e");
             CXMLStorage::AddAttribute(e, u"v", u"\x1F");
             // U+0085 is allowed raw in version 1.0, but a version 1.1 parser reads it as a line
             // end, so it is written as a reference here.
             e->SetText(u"a\x01\u0085");
             return e;
         },
         kDecl11 + "<e v = \"&#x1F;\">\na&#x1;&#x85;\n</e>\n"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(c.build()), c.expected);
    }
}

TEST(XMLStorageWriter, SaveFileWritesTheSameBytesAndRefusesTreesXmlCannotHold) {
    testsupport::TempDir dir;
    CXMLStorage storage;
    // Empty storage: false, the file untouched.
    dir.Write("f.xml", "old");
    // A storage without a root has nothing to write, so the existing file must not even be
    // emptied.
    EXPECT_FALSE(storage.SaveFile(dir.Win("f.xml").c_str()));
    EXPECT_EQ(dir.Read("f.xml"), "old");

    ElementPtr e = Element(u"e");
    CXMLStorage::AddAttribute(e, u"x", u"1");
    storage.SetRoot(e);
    ASSERT_TRUE(storage.SaveFile(dir.Win("f.xml").c_str()));
    EXPECT_EQ(dir.Read("f.xml"), kDecl + "<e x = \"1\"/>\n");
    EXPECT_FALSE(storage.SaveFile(dir.Win("missing/f.xml").c_str()));

    struct Bad {
        const char* name;
        void (*spoil)(const ElementPtr&);
    };
    // Each entry damages a valid tree in one way that XML cannot represent or that the writer
    // refuses. The root already has the attribute x when the function runs.
    const Bad bad[] = {
        {"AttributeWithoutName",
         [](const ElementPtr& r) {
             CMyUnkPtr<CXMLAttribute> a;
             CreateXMLAttribute(a, nullptr, u"v");
             r->AddAttribute(a);
         }},
        {"ElementWithoutName", [](const ElementPtr& r) { r->AddChild(Element(nullptr)); }},
        {"NameThatIsNoXmlName", [](const ElementPtr& r) { Child(r, u"a b"); }},
        {"TwoAttributesRenamedAlike",
         [](const ElementPtr& r) {
             // Adding a second x directly would be refused, so y is added first and then renamed.
             // It sits at index 1, behind the x that the loop below adds.
             CXMLStorage::AddAttribute(r, u"y", u"2");
             CMyUnkPtr<CXMLAttribute> a;
             r->GetAttribute(1, a);
             a->SetName(u"x");
         }},
        {"LoneSurrogateInText", [](const ElementPtr& r) { r->SetText(u"a\xD800" "b"); }},
        {"NonCharacterInValue", [](const ElementPtr& r) { CXMLStorage::AddAttribute(r, u"z", u"\xFFFE"); }},
        {"NestedTooDeeply",
         [](const ElementPtr& r) {
             ElementPtr e = r;
             // Moving e down to the new child each time builds one chain of 2100 elements, which
             // is beyond the depth the writer accepts.
             for (int i = 0; i < 2100; ++i) e = Child(e, u"n");
         }},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        ElementPtr root = Element(u"r");
        CXMLStorage::AddAttribute(root, u"x", u"1");
        b.spoil(root);
        CXMLStorage s;
        s.SetRoot(root);
        EXPECT_FALSE(s.SaveFile(dir.Win("f.xml").c_str()));
        // The file still has the content of the successful save above. A writer that opened the
        // file before it had checked the whole tree would leave it empty or half written.
        EXPECT_EQ(dir.Read("f.xml"), kDecl + "<e x = \"1\"/>\n");
    }

    // Document nodes that hold each other write nothing of their own.
    ElementPtr one = Element(u"#document", kXMLNodeDocument), two = Element(u"#document", kXMLNodeDocument);
    // The two nodes form a ring. As document nodes add no output, the writer cannot rely on
    // growing text to notice it and has to stop on its own.
    one->AddChild(two);
    two->AddChild(one);
    std::string bytes;
    EXPECT_FALSE(CXMLStorage::Serialize(one, &bytes));
    // Opening the ring lets the reference counts fall to zero; otherwise the two nodes would keep
    // each other alive.
    two->RemoveAllChildren();
}

// ---- Round trip -------------------------------------------------------------------------

ElementPtr RichTree() {
    // Builds a tree from content that is easily damaged on the way through a file: prefixes, line
    // breaks in attributes, markup characters and control characters.
    ElementPtr doc = Element(u"#document", kXMLNodeDocument);
    ElementPtr root = Child(doc, u"meta:Root");
    CXMLStorage::AddAttribute(root, u"xmlns:meta", u"urn:x");
    CXMLStorage::AddAttribute(root, u"b", u"  spaced\tand\nbroken\r\n ");
    CXMLStorage::AddAttribute(root, u"a", u"");
    root->SetText(u"after the children");
    ElementPtr p = Child(root, u"p");
    // This looks just like the white space the writer adds around text, so the loader must take
    // away exactly that layout and no more.
    p->SetText(u"\n\tleading layout-like text\n\t");
    ElementPtr q = Child(p, u"q");
    q->SetText(u"gr\u00FC\u00DF \u6F22\U0001F600 ]]> & < > \" '");
    ElementPtr r = Child(q, u"r");
    // The control characters force version 1.1. There U+0085 and U+2028 count as line ends too,
    // and both must come back unchanged.
    r->SetText(u"ctl\x01\x08\x0B\x1F tab\t cr\r lf\n nel\u0085 ls\u2028");
    Child(root, u"empty");
    ElementPtr blank = Child(root, u"blank");
    // A single blank is content here and must not be taken for layout, although white space
    // between tags is dropped on loading.
    blank->SetText(u" ");
    return doc;
}

TEST(XMLStorageRoundTrip, SavedTreeLoadsAsTheSameTree) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("t.xml");
    // The second tree is a bare element without a document node, so both ways of rooting a storage
    // are covered.
    for (ElementPtr tree : {RichTree(), Element(u"solo")}) {
        CXMLStorage out;
        out.SetRoot(tree);
        ASSERT_TRUE(out.SaveFile(path.c_str()));
        const std::string first = dir.Read("t.xml");

        CXMLStorage in;
        ASSERT_TRUE(in.LoadFile(path.c_str())) << first;
        ElementPtr loaded;
        ASSERT_TRUE(in.GetRoot(loaded));
        EXPECT_EQ(loaded->GetKind(), kXMLNodeDocument);
        EXPECT_EQ(std::u16string(loaded->GetName()), u"#document");
        // A tree built in memory may be rooted at an element; loading wraps it.
        ElementPtr expected = tree;
        if (tree->GetKind() != kXMLNodeDocument) {
            expected = Element(u"#document", kXMLNodeDocument);
            expected->AddChild(tree);
        }
        EXPECT_EQ(Dump(*loaded), Dump(*expected));

        // Writing the loaded tree must give the same bytes, so repeated loading and saving does
        // not let white space or escapes pile up.
        ASSERT_TRUE(in.SaveFile(path.c_str()));
        EXPECT_EQ(dir.Read("t.xml"), first);
    }
}

// ---- Loading ----------------------------------------------------------------------------

struct LoadCase {
    const char* name;
    std::string file;
    std::u16string dump;  // empty: the load must fail
};

TEST(XMLStorageLoad, ConvertsTheParsedDocument) {
    testsupport::TempDir dir;
    // The file lies next to the input, so a parser that followed the external entities below would
    // find it and its text would show up in the dump.
    dir.Write("secret.txt", "SECRET");
    // An element keeps one text: adjacent text, CDATA and internal entities are joined, but a
    // child element ends the run and a later run replaces the earlier one. So first, c, last
    // leaves "last". In the expansion case a has ten letters and each further entity repeats the
    // previous one ten times, so f stands for a million characters and the small file would grow
    // to two million.
    const LoadCase cases[] = {
        {"LayoutWhiteSpaceIsNoText", "<r>\n  <a/>\n  <b/>\n</r>\n", u"(#document|1||(r|2||(a|2||)(b|2||)))"},
        {"CDataCountsAsText", "<r><![CDATA[x<y]]></r>", u"(#document|1||(r|2|x<y|))"},
        {"TextAndCDataJoin", "<r>a<![CDATA[b]]>c</r>", u"(#document|1||(r|2|abc|))"},
        {"LastRunWins", "<r>first<c/>last</r>", u"(#document|1||(r|2|last|(c|2||)))"},
        {"AttributesInDocumentOrderWithPrefixes",
         "<m:r xmlns:m=\"urn:m\" z=\"1\" m:a=\"2\" b=\"3\"/>",
         u"(#document|1||(m:r|2||xmlns:m=urn:m;z=1;m:a=2;b=3;))"},
        {"InternalEntitiesMerge", "<!DOCTYPE r [<!ENTITY e \"ent\">]><r>a&e;b&#x41;</r>",
         u"(#document|1||(r|2|aentbA|))"},
        {"ProcessingInstructionsAndCommentsAreNoNodes", "<?pi data?><r><!-- c --><?p q?>t</r>",
         u"(#document|1||(r|2|t|))"},
        {"ExternalDtdIsNotFetched", "<!DOCTYPE r SYSTEM \"http://example.invalid/x.dtd\"><r/>",
         u"(#document|1||(r|2||))"},
        {"ExternalEntityIsRefused", "<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]><r>&e;</r>", u""},
        {"ExternalParameterEntityIsRefused",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"secret.txt\"> %p;]><r/>", u""},
        {"EntityExpansionIsBounded",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<r>&f;&f;</r>",
         u""},
        {"UnclosedElement", "<r><a></r>", u""},
        {"TruncatedFile", "<r", u""},
        {"EmptyFile", "", u""},
        {"ControlCharacterInVersion10", "<r>&#x1;</r>", u""},
        {"NestedTooDeeply", [] {
             // The lambda is called on the spot and builds well-formed text, so the nesting depth
             // is the sole reason for the refusal.
             std::string f;
             for (int i = 0; i < 2100; ++i) f += "<a>";
             for (int i = 0; i < 2100; ++i) f += "</a>";
             return f;
         }(), u""},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("in.xml", c.file);
        CXMLStorage storage;
        // A root set beforehand shows what a failed load does: it must still be the very same
        // object afterwards, not an equal copy.
        ElementPtr before = Element(u"before");
        storage.SetRoot(before);
        const bool ok = storage.LoadFile(dir.Win("in.xml").c_str());
        ElementPtr root;
        ASSERT_TRUE(storage.GetRoot(root));
        if (c.dump.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(root.Object(), before.Object());  // nothing lost
        } else {
            ASSERT_TRUE(ok);
            const std::u16string got = Dump(*root);
            EXPECT_EQ(got, c.dump);
            EXPECT_EQ(got.find(u"SECRET"), std::u16string::npos);
        }
    }
    CXMLStorage storage;
    EXPECT_FALSE(storage.LoadFile(dir.Win("missing.xml").c_str()));
    ElementPtr none;
    EXPECT_FALSE(storage.GetRoot(none));
}

TEST(XMLStorageLoad, ParserReportsTheEngineCodes) {
    testsupport::TempDir dir;
    dir.Write("bad.xml", "<r>");
    dir.Write("good.xml", "<r a=\"1\"><x/>t<y b=\"2\"/></r>");
    struct Case {
        const char* name;
        std::string file;
        LONG code;
    };
    // A file that cannot be opened and one that is not well-formed have to be told apart by code,
    // and both errors must name the path.
    for (const Case& c : {Case{"Missing", "none.xml", -14}, Case{"Malformed", "bad.xml", -19}}) {
        SCOPED_TRACE(c.name);
        CXMLDOMParserHolder parser(CXMLDOMParser::Create(), true);
        const std::u16string path = dir.Win(c.file);
        try {
            parser->Parse(path.c_str());
            ADD_FAILURE() << "no exception";
        } catch (CException* e) {
            auto* im = dynamic_cast<CIMExceptionEx*>(e);
            ASSERT_NE(im, nullptr);
            EXPECT_EQ(im->Code(), c.code);
            EXPECT_EQ(std::u16string(im->Text1()), path);
            // MFC exceptions are thrown as pointers, so the handler that ends their journey has to
            // delete them.
            e->Delete();
        }
    }

    CXMLDOMParserHolder parser(CXMLDOMParser::Create(), true);
    const std::u16string path = dir.Win("good.xml");
    xercesc::DOMNode* doc = parser->Parse(path.c_str());
    xercesc::DOMNode *r = nullptr, *x = nullptr, *y = nullptr, *none = nullptr;
    // The walk goes from the document to r, then to x, and over the text t to y. Names are
    // compared with regard to case.
    ASSERT_TRUE(CXMLNode::GetFirstElementChild(doc, &r));
    EXPECT_TRUE(CXMLNode::HasName(r, u"r"));
    EXPECT_FALSE(CXMLNode::HasName(r, u"R"));
    ASSERT_TRUE(CXMLNode::GetFirstElementChild(r, &x));
    ASSERT_TRUE(CXMLNode::GetNextElementSibling(x, &y));  // over the text node
    EXPECT_TRUE(CXMLNode::HasName(y, u"y"));
    EXPECT_FALSE(CXMLNode::GetNextElementSibling(y, &none));
    EXPECT_FALSE(CXMLNode::GetFirstElementChild(x, &none));
    // Both failed lookups above must have left the out pointer alone.
    EXPECT_EQ(none, nullptr);
    CWideString value;
    EXPECT_TRUE(CXMLNode::GetAttribute(y, u"b", value));
    EXPECT_EQ(std::u16string(value.GetString()), u"2");
    EXPECT_FALSE(CXMLNode::GetAttribute(y, u"a", value));

    // Each conversion returns a new buffer that the caller has to give back through Free,
    // whichever character type it holds.
    XMLCh* s = CXMLString::FromWide(u"w\u00FC");
    WCHAR* w = CXMLString::ToWide(s);
    EXPECT_EQ(std::u16string(w), u"w\u00FC");
    CXMLString::Free(s);
    CXMLString::Free(w);
    try {
        // A null text is reported as a memory exception, not as a null result.
        CXMLString::FromWide(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
        e->Delete();
    }
}

// ---- Tree operations ----------------------------------------------------------------------

TEST(XMLStorageTree, AttributesKeepTheFirstOfOneName) {
    ElementPtr e = Element(u"e");
    EXPECT_EQ(CXMLStorage::AddAttribute(e, u"a", u"old"), 0);
    EXPECT_EQ(CXMLStorage::AddAttribute(e, u"b", nullptr), 1);
    // The name exists already, so the old value stays and nothing is added. The result is still 1,
    // the index of the last attribute, and not 0, where the existing a sits.
    EXPECT_EQ(CXMLStorage::AddAttribute(e, u"a", u"new"), 1);
    EXPECT_EQ(e->GetAttributeCount(), 2);
    CMyUnkPtr<CXMLAttribute> a, b;
    ASSERT_TRUE(e->FindAttribute(u"a", a));
    EXPECT_EQ(Value(a), u"old");
    ASSERT_TRUE(e->FindAttribute(u"b", b));
    LPCWSTR v = nullptr;
    EXPECT_FALSE(b->GetValue(&v));  // no value: empty text, false
    EXPECT_EQ(std::u16string(v), u"");
    EXPECT_EQ(e->AddAttribute(a), 1);  // the same object

    CMyUnkPtr<CXMLAttribute> other;
    CreateXMLAttribute(other, u"a", u"x");
    // The object passed in is not part of the element; its name alone decides, and the a with the
    // value "old" goes.
    e->RemoveAttribute(other);  // removes by name
    EXPECT_FALSE(e->FindAttribute(u"a", other));
    EXPECT_EQ(Value(other), u"x");  // out unchanged on absence
    EXPECT_FALSE(e->GetAttribute(5, other));
}

TEST(XMLStorageTree, FiltersSelectAndRemoveChildren) {
    ElementPtr e = Element(u"e");
    e->SetText(u"kept");
    for (LPCWSTR n : {u"a", u"b", u"a"}) Child(e, n);
    // The handles are taken by position, since two children share a name. They also keep the nodes
    // alive after the removals further down.
    ElementPtr a0, a1, b;
    e->GetChild(0, a0);
    e->GetChild(1, b);
    e->GetChild(2, a1);
    CXMLStorage::AddAttribute(a1, u"k", u"v");
    CXMLStorage::AddAttribute(b, u"k", u"v");

    // An empty or null filter name matches any child. A condition asks for an attribute with
    // exactly this name and value, and it applies in addition to the name.
    struct Case {
        const char* name;
        LPCWSTR filterName;
        LPCWSTR conditionName;
        LPCWSTR conditionValue;
        std::vector<CXMLElement*> selected;
    };
    const Case cases[] = {
        {"EmptyNameNoConditions", u"", nullptr, nullptr, {a0.Object(), b.Object(), a1.Object()}},
        {"NullName", nullptr, nullptr, nullptr, {a0.Object(), b.Object(), a1.Object()}},
        {"ByName", u"a", nullptr, nullptr, {a0.Object(), a1.Object()}},
        {"ByCondition", u"", u"k", u"v", {b.Object(), a1.Object()}},
        {"NameAndCondition", u"a", u"k", u"v", {a1.Object()}},
        {"ValueIsCaseSensitive", u"", u"k", u"V", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMyUnkPtr<CXMLNodeFilter> f;
        CreateXMLNodeFilter(f, c.filterName);
        if (c.conditionName) f->AddCondition(c.conditionName, c.conditionValue);
        ElementPtr selection;
        ASSERT_TRUE(e->SelectChildren(f, selection));
        EXPECT_EQ(selection->GetKind(), kXMLNodeDocument);
        EXPECT_EQ(std::u16string(selection->GetName()), u"#document");
        std::vector<CXMLElement*> got;
        for (int i = 0; i < selection->GetChildCount(); ++i) {
            ElementPtr c2;
            selection->GetChild(i, c2);
            got.push_back(c2.Object());
        }
        // Comparing pointers shows that the selection holds the same nodes in their old order, not
        // copies of them.
        EXPECT_EQ(got, c.selected);
    }

    ElementPtr found;
    ASSERT_TRUE(e->FindChild(u"a", found));
    EXPECT_EQ(found.Object(), a0.Object());
    EXPECT_FALSE(e->FindChild(u"A", found));
    int count = -1;
    EXPECT_TRUE(e->CountChildren(u"a", &count));
    EXPECT_EQ(count, 2);

    CMyUnkPtr<CXMLNodeFilter> byName;
    CreateXMLNodeFilter(byName, u"a");
    // Both children named a go, which leaves b. A filter without a name then removes the rest.
    e->RemoveChildren(byName);
    ASSERT_EQ(e->GetChildCount(), 1);
    CMyUnkPtr<CXMLNodeFilter> all;
    CreateXMLNodeFilter(all);
    e->RemoveChildren(all);
    EXPECT_EQ(e->GetChildCount(), 0);
    EXPECT_FALSE(e->GetChild(0, found));
    // The failed search for "A" and the failed access by index both left the earlier result in
    // place.
    EXPECT_EQ(found.Object(), a0.Object());

    e->AddChild(b);
    // Clearing leaves the node invalid and without children or attributes, but its kind and its
    // text stay.
    e->Clear();
    EXPECT_EQ(e->GetChildCount() + e->GetAttributeCount(), 0);
    EXPECT_FALSE(e->IsValid());
    EXPECT_EQ(e->GetKind(), kXMLNodeElement);
    EXPECT_EQ(std::u16string(e->GetText()), u"kept");
    EXPECT_EQ(e->AddChild(e), -1);  // never its own child
}

TEST(XMLStorageTree, NodesLiveWhileAnyHandleHoldsThem) {
    CXMLStorage storage;
    // Declared outside the inner block, so this handle outlives the one that built the tree. The
    // storage alone then keeps the root alive.
    ElementPtr child;
    {
        ElementPtr root = Element(u"r");
        child = Child(root, u"c");
        storage.SetRoot(root);
    }
    ElementPtr root;
    ASSERT_TRUE(storage.GetRoot(root));
    EXPECT_EQ(child.Get()->GetCount(), 2);  // the tree's and ours
    storage.Clear();
    // The storage and this handle each hold the root. Both must let go before the tree releases
    // the child and its count drops to 1.
    root.Reset();
    EXPECT_EQ(child.Get()->GetCount(), 1);
    EXPECT_FALSE(storage.GetRoot(root));
}

}  // namespace

namespace {

// The parser library starts on the first parse of the process: threads that
// all make their first parse at once each get the whole tree, attributes in
// file order.
TEST(XMLStorageLoad, FirstParsesOnManyThreadsAtOnceAllLoad) {
    const std::string text = "<r z=\"1\" a=\"2\"><c>text</c></r>";
    constexpr int kThreads = 8;
    // Sized before the threads start, with one slot for each, so no two threads write to the same
    // element and no lock is needed.
    std::vector<int> loaded(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                CXMLStorage storage;
                ElementPtr root, r, c;
                CMyUnkPtr<CXMLAttribute> first;
                // A failed step skips the count instead of raising a test failure inside the
                // thread; the shortfall from 20 is reported after the join.
                if (!storage.LoadText(text.data(), text.size()) || !storage.GetRoot(root)) continue;
                if (!root->FindChild(u"r", r) || !r->GetAttribute(0, first) || !r->FindChild(u"c", c)) continue;
                // Attribute z comes first in the text but last in the alphabet, so sorted
                // attributes would fail here.
                if (std::u16string(first->GetName()) == u"z" && std::u16string(c->GetText()) == u"text") ++loaded[t];
            }
        });
    // The counters may be read only after all threads have ended.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(loaded[t], 20) << "thread " << t;
}

}  // namespace
