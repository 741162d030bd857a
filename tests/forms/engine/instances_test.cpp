/*
 * Parses small XML texts, has the builder turn them into models of values and attributes, and
 * compares these with expected text lines. Most tests go from Parse through Build to Dump, which
 * flattens a model into strings. Repeated elements go another way: the model holds a __GROUP__
 * placeholder whose value is a path, and the registry gives the group's entries for that path.
 * BuildBoth adds a second flow, in which a definition is built before an input that shares its
 * settings. The rest checks path lookup, marker names, line ends, shared texts and build time.
 */
#include "forms/engine/Instances.h"

#include <chrono>

#include <gtest/gtest.h>

#include "forms/modules/Records.h"
#include "tests/support/Text.h"

namespace forms {
namespace {

// A text that does not load is recorded as a failure without stopping the test, so the caller
// still gets a document, an empty one. The message shows the text that was refused.
_com_ptr_t<IXMLDOMDocument> Parse(const std::u16string& text) {
    _com_ptr_t<IXMLDOMDocument> doc;
    EXPECT_EQ(xmldom::CreateDocument(&doc), S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    doc->loadXML(b, &ok);
    SysFreeString(b);
    EXPECT_EQ(ok, VARIANT_TRUE) << testsupport::Narrow(text);
    return doc;
}

// The node must not be null. The length comes from SysStringLen, and the copy is made before the
// BSTR is freed, since the caller of get_xml owns that string.
std::u16string Xml(IXMLDOMNode* node) {
    BSTR b = nullptr;
    node->get_xml(&b);
    std::u16string out(b, SysStringLen(b));
    SysFreeString(b);
    return out;
}

// One line per value: name=value@parents (and [true parent]); attributes
// as name.attribute=value@parents.
std::vector<std::u16string> Dump(const xmlInstance& m) {
    // Values come first and attributes after them, whatever their order in the document. An
    // attribute of the root is therefore expected behind the values of its children, as with
    // Root.a in the first test.
    std::vector<std::u16string> out;
    for (const auto& n : m.cNodes_)
        out.push_back(n->szName + u"=" + n->szValue + u"@" + n->szParents +
                      (n->szTrueParent.empty() ? u"" : u"[" + n->szTrueParent + u"]"));
    for (const auto& a : m.aNodes_) out.push_back(a->szNode_ + u"." + a->szAttribute + u"=" + a->szValue + u"@" + a->szParents);
    return out;
}

// Keeps the settings, registry and models together so that they outlive the builder, which is
// local to Build. The tests read the models only after that builder is gone.
struct Built {
    clssGlobals_ settings;
    clsGrpNames registry;
    InstanceCollection models;
    bool ok = false;
};

// The result goes to ok without being asserted, so tests can also expect a failed build. The
// document is handed to the builder's constructor only in form definition mode; the other modes
// pass null there.
void Build(Built& b, IXMLDOMDocument* doc, const std::u16string& xpath, std::int32_t mode) {
    b.settings.colGrps_xad = std::make_shared<clsGrpNames>();
    InstanceBuilder builder(b.settings, mode == kModeFormDefinition ? doc : nullptr);
    b.ok = builder.BuildInstances(xpath, b.models, doc, b.registry, mode);
}

TEST(FormsInstances, ValuesAttributesAndEmptyElements) {
    // The attribute's line feed has to be a character reference: the parser would normalize a
    // literal one to a space, and there would be no line end left to turn into CR LF.
    auto doc = Parse(u"<Root a='1&#10;2'><Layer>x&#10;y</Layer><Empty/><Width>3</Width></Root>");
    Built b;
    Build(b, doc, u"/*", kModeInput);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.models.size(), 1u);
    const xmlInstance& m = *b.models[0];
    EXPECT_EQ(Dump(m), (std::vector<std::u16string>{u"Layer=x\r\ny@/#document/Root/Layer", u"Empty=@/#document/Root/Empty",
                                                    u"Width=3@/#document/Root/Width", u"Root.a=1\r\n2@/#document/Root"}));
    // The empty element counts as a value as well: Layer, Empty and Width make 3, and Empty alone
    // makes the empty count 1.
    EXPECT_EQ(m.nChild, 3);
    EXPECT_EQ(m.nAttribs, 1);
    EXPECT_EQ(m.nEmptyNodeCnt, 1);
    // The empty element holds the new text node the value points at.
    _com_ptr_t<IXMLDOMNode> parent;
    m.cNodes_[1]->xmlNode_->get_parentNode(&parent);
    // An element without children would be written as <Empty/>. The separate end tag shows that a
    // text node with no characters was added.
    EXPECT_EQ(Xml(parent), u"<Empty></Empty>");
}

TEST(FormsInstances, SelectedAttributeKeepsItsOwnNode) {
    auto doc = Parse(u"<Root><Layer name='roads'/></Root>");
    Built b;
    Build(b, doc, u"//Layer/@name", kModeInput);
    ASSERT_TRUE(b.ok);
    const xmlInstance& m = *b.models[0];
    EXPECT_EQ(Dump(m), std::vector<std::u16string>{u"TEMP_NODE.name=roads@"});
    _com_ptr_t<IXMLDOMNode> selected;
    BSTR path = SysAllocString(u"//Layer/@name");
    doc->selectSingleNode(path, &selected);
    SysFreeString(path);
    // The record must hold the document's own attribute node, not a copy, or a value written
    // through it would not reach the document.
    EXPECT_TRUE(m.aNodes_[0]->xmlNode_ == selected);
    EXPECT_EQ(Xml(doc), u"<Root><Layer name=\"roads\"/></Root>");  // nothing added to the document
}

// Three ways to fail: a valid path that matches nothing, a path with a syntax error, and a valid
// expression that yields a number instead of nodes. In each case the collection stays empty.
TEST(FormsInstances, NothingSelectedOrARefusedPathIsFalse) {
    auto doc = Parse(u"<Root><a>1</a></Root>");
    for (const char16_t* xpath : {u"//missing", u"//a[", u"count(//a)"}) {
        Built b;
        Build(b, doc, xpath, kModeInput);
        EXPECT_FALSE(b.ok);
        EXPECT_TRUE(b.models.empty());
    }
    // BuildInputInstances takes its document from the settings and reports there too: the status
    // code and text are set, and the message is queued in gszMessagesNotShown.
    clssGlobals_ settings;
    settings.xml = doc;
    InstanceBuilder builder(settings, nullptr);
    EXPECT_FALSE(builder.BuildInputInstances(u"//missing"));
    EXPECT_EQ(settings.gnStatusCode, kStatusInvalidXPath);
    EXPECT_EQ(settings.gszStatusString, u"Invalid xPath!");
    EXPECT_EQ(settings.gszMessagesNotShown, std::vector<std::u16string>{u"Invalid xPath!"});
}

// Both no and 0 hide a value. A missing or empty attribute leaves it visible, and blanks around
// yes do not matter.
TEST(FormsInstances, InvisibleValuesOfTheFormDefinition) {
    struct Case {
        const char16_t* attribute;
        std::size_t values;
    } cases[] = {{u"", 1}, {u" v_VISIBLE_='no'", 0}, {u" v_VISIBLE_='0'", 0}, {u" v_VISIBLE_=' yes '", 1},
                 {u" v_VISIBLE_=''", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(c.attribute));
        auto doc = Parse(std::u16string(u"<f><v") + c.attribute + u">1</v></f>");
        Built b;
        Build(b, doc, u"/*", kModeFormDefinition);
        // A hidden value is left out of its model, but the model itself is still made, so index 0
        // is valid even where zero values are expected.
        EXPECT_EQ(b.models[0]->cNodes_.size(), c.values);
        Built input;  // other modes show every value
        Build(input, doc, u"/*", kModeInput);
        EXPECT_EQ(input.models[0]->cNodes_.size(), 1u);
    }
}

// Script is skipped in either case of its first letter, and the header is skipped with its whole
// subtree, so the value inside it does not appear.
TEST(FormsInstances, ScriptAndHeaderChildrenAreNotWalked) {
    auto doc = Parse(u"<f><Script>s</Script><XFD_HEADER><a>1</a></XFD_HEADER><script>t</script><v>2</v></f>");
    Built b;
    Build(b, doc, u"/*", kModeFormDefinition);
    EXPECT_EQ(Dump(*b.models[0]), std::vector<std::u16string>{u"v=2@/#document/f/v"});
}

// Only containers above a node vanish from its path: v loses both __FRAME__ and __TAB__. The
// frame's own attribute still ends in __FRAME__, since there the frame is the node described.
TEST(FormsInstances, LayoutContainersAreLeftOutOfPaths) {
    auto doc = Parse(u"<ROOT><GROUP><__FRAME__ ID='2'><__TAB__><v>1</v></__TAB__></__FRAME__></GROUP></ROOT>");
    Built b;
    Build(b, doc, u"/*", kModeFormDefinition);
    EXPECT_EQ(Dump(*b.models[0]), (std::vector<std::u16string>{u"v=1@/#document/ROOT/GROUP/v",
                                                               u"__FRAME__.ID=2@/#document/ROOT/GROUP/__FRAME__"}));
}

TEST(FormsInstances, TextListOfTheAttributeDefinitionGivesOneModelPerEntry) {
    auto doc = Parse(u"<xad><list><tag>a</tag><tag>b</tag></list></xad>");
    Built b;
    Build(b, doc, u"/*", kModeAttributeDefinition);
    ASSERT_TRUE(b.ok);
    // The main model does not hold the two tags. It holds one placeholder whose value is the
    // group's path, the same text that finds the group in the registry.
    EXPECT_EQ(Dump(*b.models[0]), std::vector<std::u16string>{u"__GROUP__=/#document/xad/list@"});
    EXPECT_EQ(b.registry.getColxPaths(), std::vector<std::u16string>{u"/#document/xad/list"});
    std::shared_ptr<clsColNames> group;
    ASSERT_TRUE(b.registry.getColGrp(u"/#document/xad/list", group));
    ASSERT_EQ(group->getColxmlInst().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(group->getColxmlInst()[i]->nFlags, 0);
        // Both entries have the same name and path, without an index, so only their position in
        // the group tells them apart.
        EXPECT_EQ(Dump(*group->getColxmlInst()[i]),
                  std::vector<std::u16string>{std::u16string(u"tag=") + (i ? u"b" : u"a") + u"@/#document/xad/list/tag"});
    }
}

// The flags follow the key: 3 where a key is kept, 1 where there is none. A key element typed DATE
// loses its key, while one typed int keeps it. The third case also writes the type marker in lower
// case, and the group marker works as 1 and as yes.
TEST(FormsInstances, KeyedAndUnkeyedEntries) {
    struct Case {
        const char16_t* xml;
        std::int16_t flags;
        const char16_t* key;
    } cases[] = {
        {u"<xad><name>n</name><item item_KEY_='id' item_GROUP_='1'><id>7</id></item></xad>", 3, u"id"},
        {u"<xad><name>n</name><item item_KEY_='id' item_GROUP_='1'><id id_TYPE_='DATE'>7</id></item></xad>", 1, u""},
        {u"<xad><name>n</name><item item_KEY_='id' item_GROUP_='1'><id id_type_='int'>7</id></item></xad>", 3, u"id"},
        {u"<xad><name>n</name><item item_GROUP_='yes'><id>7</id></item></xad>", 1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(c.xml));
        auto doc = Parse(c.xml);
        Built b;
        Build(b, doc, u"/*", kModeAttributeDefinition);
        ASSERT_EQ(b.registry.getColxPaths(), std::vector<std::u16string>{u"/#document/xad/item"});
        std::shared_ptr<clsColNames> group;
        ASSERT_TRUE(b.registry.getColGrp(u"/#document/xad/item", group));
        ASSERT_EQ(group->getColxmlInst().size(), 1u);
        const xmlInstance& entry = *group->getColxmlInst()[0];
        EXPECT_EQ(entry.nFlags, c.flags);
        EXPECT_EQ(entry.szKey, c.key);
        // The item follows name in the document, so its placeholder is the last value of the main
        // model. An item is a group here even though it occurs once.
        EXPECT_EQ(b.models[0]->cNodes_.back()->szName, u"__GROUP__");
    }
}

TEST(FormsInstances, GroupPathsContainingTheValuePath) {
    auto doc = Parse(u"<a><b><c><d>1</d></c></b></a>");
    clssGlobals_ settings;
    InstanceBuilder builder(settings, nullptr);
    clsGrpNames registry;
    // Only the path matters for this search, so an empty instance will do. Its upper case differs
    // from the document's on purpose: the match ignores case, and the result keeps the registered
    // spelling with the value's name appended.
    registry.addNode(u"/#document/A/B", std::make_shared<xmlInstance>());
    _com_ptr_t<IXMLDOMNode> c, text;
    BSTR path = SysAllocString(u"//c");
    doc->selectSingleNode(path, &c);
    SysFreeString(path);
    _com_ptr_t<IXMLDOMNode> d;
    c->get_firstChild(&d);
    d->get_firstChild(&text);
    std::u16string group;
    // The text of d belongs to element d at /#document/a/b/c: inside /a/b.
    EXPECT_TRUE(builder.FindGroupPath(registry, text, u"d", group, 1));
    EXPECT_EQ(group, u"/#document/A/B/d");
    // Element c itself (kind 2) lies at /#document/a/b: the group path itself, no member.
    group.clear();
    EXPECT_FALSE(builder.FindGroupPath(registry, c, u"c", group, 2));
    // The text was cleared before the call, since the earlier hit would otherwise still stand in
    // it.
    EXPECT_EQ(group, u"");
}

// A marker name ends in an underscore, and the last underscore before that one is the split point:
// A_B_C_ gives A_B and C. The marker comes back in upper case. x__ has nothing between the two
// underscores and is not split, while _K_ is split with an empty element name.
TEST(FormsInstances, MarkerNamesAndLineEnds) {
    struct Split {
        const char16_t* attribute;
        bool split;
        const char16_t* element;
        const char16_t* marker;
    } splits[] = {{u"FIELD1_type_", true, u"FIELD1", u"TYPE"}, {u"A_B_C_", true, u"A_B", u"C"},
                  {u"plain", false, u"e", u""}, {u"x__", false, u"e", u""}, {u"_K_", true, u"", u"K"}};
    for (const Split& s : splits) {
        // The element is preset so that a name that does not split can be seen to leave it
        // unchanged.
        std::u16string element = u"e", marker;
        EXPECT_EQ(SplitMarkerName(element, s.attribute, marker), s.split) << testsupport::Narrow(s.attribute);
        EXPECT_EQ(element, s.element);
        EXPECT_EQ(marker, s.marker);
    }
    // Loading and writing back any number of times keeps one CR LF.
    std::u16string stored = u"a\nb\r\nc\rd";
    // The first round starts with mixed line ends, the later ones with line feeds only, and each
    // must show the same text. A lone CR passes through both ways untouched.
    for (int round = 0; round < 3; ++round) {
        const std::u16string shown = WithCrLf(stored);
        EXPECT_EQ(shown, u"a\r\nb\r\nc\rd");
        stored = WithLf(shown);
        EXPECT_EQ(stored, u"a\nb\nc\rd");
    }
}

// The duplicate test of a value looks at the model's values by path once:
// building 100k values costs about ten times 10k (a walk over the values
// already held would cost a hundred times).
TEST(FormsInstances, LargeModelsGrowLinearly) {
    // The element names are all different, v0, v1 and so on, so no repeated elements form a group
    // and the values land in one model.
    auto seconds = [](int count) {
        std::u16string text = u"<Root>";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            text += u"<v" + std::u16string(n.begin(), n.end()) + u">x</v" + std::u16string(n.begin(), n.end()) + u">";
        }
        text += u"</Root>";
        auto doc = Parse(text);
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {
            Built b;
            // Parsing and the setup of b lie outside the measured span, and b is destroyed after
            // the time is taken, so only Build counts. The shorter of two runs is kept.
            const auto start = std::chrono::steady_clock::now();
            Build(b, doc, u"/*", kModeInput);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            // Guards the timing: a build that stopped early would look fast.
            EXPECT_EQ(b.models[0]->nChild, count);
        }
        return best;
    };
    // The sizes take turns, so that a change in the machine's load falls on
    // both.
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 3; ++round) {
        small = std::min(small, seconds(10000));
        large = std::min(large, seconds(100000));
    }
    // Linear is 10x, and up to about 40x here once the 100k case no longer
    // fits the caches; a quadratic build gives 100x and more.
    EXPECT_LT(large / small, 60.0) << small << " s for 10k, " << large << " s for 100k";
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// Every value of every group entry of the input is found again by its name
// and path through the record lookup.
// The models of the definition and of the input, by a builder gone since.
void BuildBoth(clssGlobals_& g, const std::u16string& definitionText, const std::u16string& inputText) {
    // Both registries and the node collection are created before the builder runs. The asserts
    // return from this function only, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    g.colGrps_xad = std::make_shared<clsGrpNames>();
    g.colGrps_xml = std::make_shared<clsGrpNames>();
    g.colNodes_ = std::make_shared<InstanceCollection>();
    g.xad_ = Parse(definitionText);
    g.xml = Parse(inputText);
    InstanceBuilder builder(g, nullptr);
    InstanceCollection definition;
    // The definition goes first, so its groups are registered before the input is built, which
    // carries no key or group markers itself. The definition's main model is dropped on return;
    // its groups stay in colGrps_xad.
    ASSERT_TRUE(builder.BuildInstances(u"/*", definition, g.xad_, *g.colGrps_xad, kModeAttributeDefinition));
    ASSERT_TRUE(builder.BuildInputInstances(u"/*"));
}

TEST(FormsInstances, RecordLookupFindsEachGroupValue) {
    clssGlobals_ g;
    ASSERT_NO_FATAL_FAILURE(
        BuildBoth(g, u"<Root><Title>t</Title><Item Item_KEY_='id' Item_GROUP_='1'><id>1</id><v>a</v></Item></Root>",
                  u"<Root><Title>x</Title><Item><id>1</id><v>a</v></Item><Item><id>2</id><v>b</v></Item>"
                  u"<Item><id>3</id><v>c</v></Item></Root>"));
    std::shared_ptr<clsColNames> group;
    ASSERT_TRUE(g.colGrps_xml->getColGrp(u"/#document/Root/Item", group));
    ASSERT_EQ(group->getColxmlInst().size(), 3u);
    int found = 0;
    for (std::size_t e = 0; e < group->getColxmlInst().size(); ++e)
        for (const auto& value : group->getColxmlInst()[e]->cNodes_) {
            // Records are numbered from 1, so entry 0 is asked for as 1. Name and path are the
            // same in all three items, which leaves this number to pick the right one.
            std::int16_t number = static_cast<std::int16_t>(e + 1);
            std::u16string mode;
            FoundRecord record;
            ASSERT_TRUE(FindDefinitionInfo(*g.colGrps_xml, value->szName, value->szParents, u"",
                                           number, mode, g, record))
                << testsupport::Narrow(value->szParents);
            // Compares pointers, so an equal value from another entry would not pass. The mode
            // variable comes back with the value's text.
            EXPECT_EQ(record.node, value);
            EXPECT_EQ(mode, value->szValue);
            ++found;
        }
    // Three items with two values each; without this count, empty entries would let the loop pass
    // unnoticed.
    EXPECT_EQ(found, 6);
}

// The records of a group's entries hold one text per path, and keep it when
// the builder that made the texts is gone; changing one record's path
// leaves the others'.
TEST(FormsInstances, EntriesShareTheirPathTexts) {
    clssGlobals_ g;
    ASSERT_NO_FATAL_FAILURE(BuildBoth(g, u"<Root><Item Item_GROUP_='1'><id>1</id><v>a</v></Item></Root>",
                                      u"<Root><Item><id>1</id><v>a</v></Item><Item><id>2</id><v>b</v></Item></Root>"));
    std::shared_ptr<clsColNames> group;
    ASSERT_TRUE(g.colGrps_xml->getColGrp(u"/#document/Root/Item", group));
    const auto& entries = group->getColxmlInst();
    ASSERT_EQ(entries.size(), 2u);
    // The loop below pairs the values of both entries by index, which needs equal lengths.
    ASSERT_EQ(entries[0]->cNodes_.size(), entries[1]->cNodes_.size());
    for (std::size_t i = 0; i < entries[0]->cNodes_.size(); ++i) {
        NodeInfo& first = *entries[0]->cNodes_[i];
        const NodeInfo& second = *entries[1]->cNodes_[i];
        if (first.szName == u"__GROUP__") continue;
        EXPECT_EQ(first.szParents, u"/#document/Root/Item/" + first.szName);
        // Compares addresses, not characters: both records must refer to one stored string. The
        // assignment that follows must then give the first record a text of its own instead of
        // changing the shared one.
        EXPECT_EQ(&first.szParents.str(), &second.szParents.str());
        first.szParents = u"/#document/Other";
        EXPECT_EQ(first.szParents, u"/#document/Other");
        EXPECT_EQ(second.szParents, u"/#document/Root/Item/" + second.szName);
    }
}

// A text never set equals an empty one. Copies share their storage, while texts made separately
// are equal by content.
TEST(FormsInstances, SharedTextsCompareAsTheirText) {
    const SharedText none, empty(std::u16string{}), a(std::u16string(u"/#document/a")), b = a;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none, empty);
    EXPECT_EQ(none, u"");
    EXPECT_EQ(a, b);
    EXPECT_EQ(&a.str(), &b.str());
    EXPECT_EQ(a, SharedText(std::u16string(u"/#document/a")));
    EXPECT_FALSE(a == none);
    EXPECT_EQ(std::u16string(u"/#document/a"), a);
    EXPECT_EQ(a + u"/b", u"/#document/a/b");
    EXPECT_EQ(u"x" + std::u16string(u":") + a, u"x:/#document/a");
    // The last slash is at index 10, so the part from 11 on is the final name, and the whole text
    // has 12 characters.
    EXPECT_EQ(a.substr(a.rfind(u'/') + 1), u"a");
    EXPECT_EQ(a.size(), 12u);
}


// Comments and instructions among repeated elements or values take no entry:
// entry k of a group is the k-th element, whatever stands between them.
TEST(FormsInstances, CommentsAndInstructionsAmongEntriesTakeNoEntry) {
    struct Case {
        const char16_t* xad;
        const char16_t* xml;
        const char16_t* group;
        std::vector<std::u16string> firstValues;  // the first value of each entry
    } cases[] = {
        // Entries of a repeated element (keyed).
        {u"<Root><Item Item_KEY_='id' Item_GROUP_='1'><id>1</id><v>a</v></Item></Root>",
         u"<Root><!--a--><Item><id>1</id><v>a</v></Item><!--b--><?p x?><Item><id>2</id><v>b</v></Item><!--c-->"
         u"<Item><id>3</id><v>c</v></Item></Root>",
         u"/#document/Root/Item", {u"1", u"2", u"3"}},
        // Entries of a repeated element, a comment first inside the group's parent and inside an entry.
        {u"<Root><Item Item_GROUP_='1'><v>a</v></Item></Root>",
         u"<Root><?p?><Item><!--x--><v>a</v></Item><!--b--><Item><v>b</v></Item></Root>",
         u"/#document/Root/Item", {u"a", u"b"}},
        // Repeated values of a list, one model each.
        {u"<Root><list><qty>1</qty><qty>2</qty></list></Root>",
         u"<Root><list><qty>4</qty><!--a--><?p?><qty>5</qty><!--d--><qty>6</qty><!--e--></list></Root>",
         u"/#document/Root/list", {u"4", u"5", u"6"}},
        {u"<Root><list><qty>1</qty><qty>2</qty></list></Root>",
         u"<Root><list><!--a--><qty>4</qty><?p?><qty>5</qty></list></Root>", u"/#document/Root/list", {u"4", u"5"}},
        {u"<Root><list><qty>1</qty><qty>2</qty></list></Root>",
         u"<Root><list><qty>4</qty><!--d--><qty>5</qty><?p?></list></Root>", u"/#document/Root/list", {u"4", u"5"}},
    };
    // Each case gets fresh settings and registries, so groups of an earlier case cannot be found
    // by a later one that uses the same path.
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(c.xml));
        clssGlobals_ g;
        g.colGrps_xad = std::make_shared<clsGrpNames>();
        g.colGrps_xml = std::make_shared<clsGrpNames>();
        g.colNodes_ = std::make_shared<InstanceCollection>();
        g.xad_ = Parse(c.xad);
        g.xml = Parse(c.xml);
        InstanceBuilder builder(g, nullptr);
        InstanceCollection definition;
        ASSERT_TRUE(builder.BuildInstances(u"/*", definition, g.xad_, *g.colGrps_xad, kModeAttributeDefinition));
        ASSERT_TRUE(builder.BuildInputInstances(u"/*"));
        std::shared_ptr<clsColNames> group;
        ASSERT_TRUE(g.colGrps_xml->getColGrp(c.group, group));
        std::vector<std::u16string> first;
        for (const auto& entry : group->getColxmlInst()) {
            // An entry that holds no value shows up as this word, so a comment wrongly taken as an
            // entry would be visible in the failure.
            std::u16string v = u"<empty>";
            for (const auto& n : entry->cNodes_)
                if (n->szName != u"__GROUP__") {
                    v = n->szValue;
                    break;
                }
            first.push_back(v);
        }
        // Comparing the whole list checks the number of entries and their order at once.
        EXPECT_EQ(first, c.firstValues);
    }
}

}  // namespace
}  // namespace forms
