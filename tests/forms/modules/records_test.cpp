/*
 * Builds a small set of node and attribute records by hand and checks the lookups over them. Group
 * names lead to an entry, a number picks the entry within the group, and name and path pick the
 * record inside it. Definition lookups compare names exactly, while stored values ignore case.
 * Lookups go through an index kept in the entry and rebuilt when a record count changes, so code
 * that adds records must raise the count too.
 */
#include "forms/modules/Records.h"

#include <gtest/gtest.h>

#include "forms/model/Groups.h"

namespace forms {
namespace {

std::shared_ptr<NodeInfo> Node(const std::u16string& name, const std::u16string& value, const std::u16string& parents,
                               const std::u16string& trueParent = u"") {
    auto n = std::make_shared<NodeInfo>();
    n->szName = name;
    n->szValue = value;
    n->szParents = parents;
    n->szTrueParent = trueParent;
    return n;
}

std::shared_ptr<AttribInfo> Attribute(const std::u16string& name, const std::u16string& value,
                                      const std::u16string& parents) {
    auto a = std::make_shared<AttribInfo>();
    a->szAttribute = name;
    a->szValue = value;
    a->szParents = parents;
    return a;
}

TEST(FormsRecords, ParentPaths) {
    struct Case {
        const char16_t* path;
        bool found;
        const char16_t* parent;
    } cases[] = {{u"/#document/a/b", true, u"/#document/a/"}, {u"/#document/a/", false, u"keep"},
                 {u"abc", false, u"keep"}};
    for (const Case& c : cases) {
        // The parent is the path up to and including its last slash: "/#document/a/b" gives
        // "/#document/a/". If nothing follows that slash, or there is none, the call fails and
        // leaves the text as it was, hence the "keep" marker.
        std::u16string parent = u"keep";
        EXPECT_EQ(GetXPathParent(parent, c.path), c.found);
        EXPECT_EQ(parent, c.parent);
    }
}

// One shared entry with two nodes and two attributes. The name "code" exists as both kinds with
// different values, so a result shows which kind was searched first.
class Entries : public ::testing::Test {
protected:
    void SetUp() override {
        settings.colGrps_xml = std::make_shared<clsGrpNames>();
        settings.colGrps_xad = std::make_shared<clsGrpNames>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        entry = std::make_shared<xmlInstance>();
        entry->cNodes_ = {Node(u"code", u"node", u"/#document/r/g/x"), Node(u"Depth", u"5", u"/#document/r/g/x", u"/t")};
        // The counts stand beside the vectors and have to agree with their sizes.
        entry->nChild = 2;
        entry->aNodes_ = {Attribute(u"code", u"attribute", u"/#document/r/g/x"), Attribute(u"only", u"a", u"/#document/r/g/x")};
        entry->nAttribs = 2;
        // The same entry is filed under two groups, and the order matters: "/#document/r/g/x" is
        // added second, which is the position checked in a later test.
        settings.colGrps_xml->addNode(u"/#document/r/g", entry);
        settings.colGrps_xml->addNode(u"/#document/r/g/x", entry);
        settings.colNodes_->push_back(entry);
    }
    clssGlobals_ settings;
    std::shared_ptr<xmlInstance> entry;
};

// Each row gives name, path and true path. In the second row the path carries a ":3" ending and
// still matches records stored under "/#document/r/g/x".
TEST_F(Entries, DefinitionRecordsOfAGroupEntry) {
    struct Case {
        const char16_t* name;
        const char16_t* path;
        const char16_t* truePath;
        const char16_t* mode;
        bool found;
        const char16_t* value;
    } cases[] = {
        {u"code", u"/#document/r/g/x", u"", u"", true, u"node"},  // the node before the attribute
        {u"only", u"/#document/r/g/x:3", u"", u"", true, u"a"},
        {u"depth", u"/#document/r/g/x", u"", u"", false, u""},  // exact case
        {u"Depth", u"/#document/r/g/x", u"/t", u"", true, u"5"},
        {u"code", u"/#document/r/g/x/y", u"", u"GRP_att", false, u""},  // group /r/g/x/y is unknown
        {u"code", u"/#document/q/x", u"", u"", false, u""},
    };
    for (const Case& c : cases) {
        std::int16_t number = 1;
        // This text works in both directions: it takes the mode in and brings the value out. A
        // failed lookup empties it, so "GRP_att" comes back as an empty text.
        std::u16string mode = c.mode;
        FoundRecord record;
        EXPECT_EQ(FindDefinitionInfo(*settings.colGrps_xml, c.name, c.path, c.truePath, number, mode, settings, record),
                  c.found);
        EXPECT_EQ(mode, c.value);
        EXPECT_EQ(static_cast<bool>(record), c.found);
    }
    // Entry numbers start at 1 and the group holds one entry, so 2 is just past the end and must
    // fail.
    std::int16_t outside = 2;
    std::u16string mode;
    FoundRecord record;
    EXPECT_FALSE(FindDefinitionInfo(*settings.colGrps_xml, u"code", u"/#document/r/g/x", u"", outside, mode, settings, record));
}

TEST_F(Entries, StoredValuesIgnoreTheNamesCase) {
    FoundRecord record;
    // The same spelling "depth" is refused by the exact definition lookup but finds "Depth" here.
    EXPECT_TRUE(FindNodeInfo(u"depth", *entry, record, u"/#document/r/g/x"));
    EXPECT_EQ(record.node->szValue, u"5");
    EXPECT_EQ(GetStoredValue(u"CODE", 1, u"/#document/r/g/x", settings), u"node");
    EXPECT_EQ(GetStoredValue(u"ONLY", 1, u"/#document/r/g/x", settings), u"a");
    EXPECT_EQ(GetStoredValue(u"none", 1, u"/#document/r/g/x", settings), u"");
    // A number past the last entry gives an empty text, the same answer as an unknown name.
    EXPECT_EQ(GetStoredValue(u"code", 2, u"/#document/r/g/x", settings), u"");
    std::int16_t position = 0;
    EXPECT_TRUE(FindGroupPathIndex(u"/#document/r/g/x", settings, position));
    // Positions count from 1: the path was the second group added in SetUp.
    EXPECT_EQ(position, 2);
    // Records added later are found: the index follows the counts.
    entry->cNodes_.push_back(Node(u"late", u"l", u"/p"));
    // The push alone is not enough, since the index notices new records by the changed count.
    ++entry->nChild;
    EXPECT_EQ(GetStoredValue(u"late", 1, u"/p", settings), u"l");
}

// The records of a model are indexed once: further lookups use that index
// (no walk over the records) until a count changes.
TEST(FormsRecords, LookupsUseOneIndexPerModel) {
    xmlInstance m;
    for (int i = 0; i < 1000; ++i) {
        const std::string s = std::to_string(i);
        // The digits are widened one character at a time, which is correct because they are plain
        // ASCII.
        m.aNodes_.push_back(Attribute(u"k" + std::u16string(s.begin(), s.end()), u"v" + std::u16string(s.begin(), s.end()), u"/p"));
    }
    m.nAttribs = 1000;
    std::u16string value;
    EXPECT_TRUE(FindAttributeValue(m, u"k0", u"/p", false, value));
    // The address serves as the identity of the index: as long as it stays the same, nothing was
    // rebuilt.
    const RecordIndex* index = m.index_.get();
    ASSERT_NE(index, nullptr);
    // Goes backwards through all 1000 names, so the records at the far end are reached as well as
    // the first one.
    for (int i = 999; i >= 0; --i) {
        const std::string s = std::to_string(i);
        ASSERT_TRUE(FindAttributeValue(m, u"k" + std::u16string(s.begin(), s.end()), u"/p", false, value));
        EXPECT_EQ(value, u"v" + std::u16string(s.begin(), s.end()));
    }
    EXPECT_EQ(m.index_.get(), index);
    m.aNodes_.push_back(Attribute(u"new", u"n", u"/p"));
    ++m.nAttribs;
    EXPECT_TRUE(FindAttributeValue(m, u"new", u"/p", false, value));
    // The old index may be gone by now, so its address may be compared but not read through.
    EXPECT_NE(m.index_.get(), index);
}

TEST(FormsRecords, CountersReset) {
    clssGlobals_ s;
    s.nCtrlTxt = s.nCtrlPic = s.nCtrlLbl = 4;
    ResetControlCounters(s);
    EXPECT_EQ(s.nCtrlTxt + s.nCtrlPic + s.nCtrlLbl, 0);
}

}  // namespace
}  // namespace forms
