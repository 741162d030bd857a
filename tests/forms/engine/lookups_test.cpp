#include "forms/engine/Lookups.h"

#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "forms/model/Groups.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

TEST(FormsLookups, BracketKeywords) {
    struct Case {
        const char16_t* text;
        bool known;
        const char16_t* keyword;
        const char16_t* argument;
    } cases[] = {
        {u"  [ file =  *.txt ]  ", true, u"FILE", u"  *.txt"},
        {u"[tpdef]", true, u"TPDEF", u"-"},
        {u"[]", false, u"-", u"-"},
        {u"[x", false, u"-", u"-"},
        {u"[other=1]", false, u"OTHER", u"1"},
    };
    for (const Case& c : cases) {
        std::u16string keyword = u"-", argument = u"-";
        EXPECT_EQ(ParseBracketKeyword(c.text, true, keyword, argument), c.known);
        EXPECT_EQ(keyword, c.keyword);
        EXPECT_EQ(argument, c.argument);
    }
}

TEST(FormsLookups, InstanceValuesPlainAndInGroups) {
    auto attribute = [](const char16_t* name, const char16_t* value, const char16_t* parents, const char16_t* trueParent) {
        auto a = std::make_shared<AttribInfo>();
        a->szAttribute = name;
        a->szValue = value;
        a->szParents = parents;
        a->szTrueParent = trueParent;
        return a;
    };
    auto first = std::make_shared<xmlInstance>();
    first->aNodes_ = {attribute(u"A_TYPE_", u"INT", u"/r/A", u""), attribute(u"B_TYPE_", u"DATE", u"/r/B", u"")};
    first->nAttribs = 2;
    auto entry = std::make_shared<xmlInstance>();
    entry->aNodes_ = {attribute(u"N_TYPE_", u"STRING", u"/r/g/N", u"/t/N")};
    entry->nAttribs = 1;
    clsGrpNames groups;
    groups.addNode(u"/r/g", entry);
    const InstanceCollection instances{first};
    struct Case {
        const char16_t* key;
        const char16_t* parents;
        const char16_t* trueParent;
        bool member;
        const char16_t* value;  // nullptr: not found
    } cases[] = {
        {u"A_TYPE_", u"/r/A", u"", false, u"INT"},   {u"A_TYPE_", u"", u"", false, u"INT"},
        {u"a_type_", u"/r/A", u"", false, nullptr},  {u"B_TYPE_", u"/r/A", u"", false, nullptr},
        {u"N_TYPE_", u"/r/g/N", u"/t/N", true, u"STRING"}, {u"N_TYPE_", u"/r/h/N", u"/t/N", true, nullptr},
    };
    for (const Case& c : cases) {
        std::u16string value = u"unchanged";
        EXPECT_EQ(FindInstanceValue(instances, &groups, c.key, value, c.parents, c.trueParent, c.member), c.value != nullptr);
        EXPECT_EQ(value, c.value ? c.value : u"unchanged");
    }
    std::u16string value;
    EXPECT_FALSE(FindInstanceValue({}, &groups, u"A_TYPE_", value, u"/r/A", u"", false));
}

TEST(FormsLookups, FolderListValuesAndUnreadableLists) {
    testsupport::TempDir dir;
    dir.Write("XAD.LOC", "[loc]\nData = D:\\defs\n");
    clssGlobals_ g;
    std::u16string value;
    EXPECT_TRUE(ReadLocValue(g, dir.Win("XAD.LOC"), value, u"data"));
    EXPECT_EQ(value, u"D:\\defs");
    EXPECT_FALSE(ReadLocValue(g, dir.Win("XAD.LOC"), value, u"none"));
    EXPECT_EQ(g.gnStatusCode, 0);
    dir.Write("bad.LOC", "[loc]\nData\n");
    EXPECT_FALSE(ReadLocValue(g, dir.Win("bad.LOC"), value, u"data"));
    EXPECT_EQ(g.gnStatusCode, 408);
    EXPECT_EQ(g.gszStatusString, u"Err reading " + dir.Win("bad.LOC") + u": line 2: a line without \"=\"");
    EXPECT_EQ(g.gszMessagesNotShown.back(), g.gszStatusString);
}

TEST(FormsLookups, FoldersAndTextChildren) {
    std::u16string folder = u"x";
    GetFolderOfPath(u"\"C:\\a b\\f.xml\"", folder);
    EXPECT_EQ(folder, u"C:\\a b\\");
    GetFolderOfPath(u"bare", folder);
    EXPECT_EQ(folder, u"");
    auto doc = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(doc, u"<r><e><c/>t</e><f>t<c/></f></r>"));
    std::vector<_com_ptr_t<IXMLDOMNode>> e, f;
    dom::Select(doc, u"//e", e);
    dom::Select(doc, u"//f", f);
    std::int16_t index = -1;
    EXPECT_TRUE(FindTextChild(e[0], index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(FindTextChild(f[0], index));
}

}  // namespace
}  // namespace forms
