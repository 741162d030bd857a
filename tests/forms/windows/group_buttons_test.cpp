// The ADD and REMOVE buttons of a repeated group: new entries take the
// lowest free number, REMOVE takes the selected entry out, and the entry
// selector, the model entries and the XML keep one order.
#include <gtest/gtest.h>

#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/test/session.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

constexpr char16_t kGroup[] = u"/#document/r/grp";

struct NumberedGroup {
    clssGlobals_ settings;
    xmlWin w;
    Control* selector = nullptr;
    Control* add = nullptr;
    Control* remove = nullptr;

    // Entries holding the values, listed as "grp: 1", "grp: 2", ...
    explicit NumberedGroup(std::vector<std::u16string> values, std::int16_t keyFlags = kInstanceGroupEntry) {
        settings.colSP = std::make_shared<TextCollection>();
        settings.colGrps_xad = std::make_shared<clsGrpNames>();
        settings.colGrps_xml = std::make_shared<clsGrpNames>();
        settings.xml = dom::NewDocument();
        std::u16string xml = u"<r>";
        for (const std::u16string& v : values) xml += u"<grp><v a=\"x\">" + v + u"</v></grp>";
        EXPECT_TRUE(dom::LoadText(settings.xml, xml + u"</r>"));
        settings.colGrps_xad->addNode(kGroup, Entry(keyFlags));
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        EXPECT_TRUE(dom::Select(settings.xml, u"/r/grp/v", found));
        for (std::size_t i = 0; i < values.size(); ++i) {
            auto e = Entry(keyFlags);
            e->cNodes_[0]->szValue = values[i];
            e->cNodes_[0]->xmlNode_ = dom::FirstChildOf(found[i]);
            settings.colGrps_xml->addNode(kGroup, e);
        }
        w.setSettings(&settings);
        selector = &w.AddControl(u"ctrl_cb_ns", 1, MakeValueTag({.name = u"grp", .path = kGroup, .group = 10}));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            selector->AddItem(u"grp: " + std::u16string(n.begin(), n.end()));
        }
        add = &w.AddControl(u"ctrl_btn", 1, MakeGroupButtonTag(selector->hWnd(), 0, kGroup, true));
        remove = &w.AddControl(u"ctrl_btn", 2, MakeGroupButtonTag(selector->hWnd(), 0, kGroup, false));
        w.Window().Show();
    }
    static std::shared_ptr<xmlInstance> Entry(std::int16_t flags) {
        auto e = std::make_shared<xmlInstance>();
        e->nFlags = flags;
        e->szKey = u"v";
        auto n = std::make_shared<NodeInfo>();
        n->szName = u"v";
        n->szParents = u"/#document/r/grp/v";
        e->cNodes_.push_back(n);
        e->nChild = 1;
        auto a = std::make_shared<AttribInfo>();
        a->szAttribute = u"a";
        a->szParents = u"/#document/r/grp/v";
        e->aNodes_.push_back(a);
        e->nAttribs = 1;
        return e;
    }
    // Line | model value | XML value, one per entry; all three must agree
    // in count.
    std::vector<std::u16string> Rows() {
        std::shared_ptr<clsColNames> g;
        settings.colGrps_xml->getColGrp(kGroup, g);
        const InstanceCollection& entries = g->getColxmlInst();
        std::vector<_com_ptr_t<IXMLDOMNode>> elements;
        dom::Select(settings.xml, u"/r/grp/v", elements);
        EXPECT_EQ(entries.size(), elements.size());
        EXPECT_EQ(static_cast<std::size_t>(selector->ListCount()), elements.size());
        std::vector<std::u16string> rows;
        for (std::size_t i = 0; i < elements.size() && i < entries.size(); ++i) {
            const NodeInfo& n = *entries[i]->cNodes_[0];
            const std::u16string node = n.xmlNode_ ? dom::ValueOf(n.xmlNode_) : u"-";
            rows.push_back(selector->List(static_cast<std::int32_t>(i)) + u"|" + n.szValue + u"|" + node + u"|" +
                           dom::TextOf(elements[i]));
        }
        return rows;
    }
};

using Rows = std::vector<std::u16string>;

TEST(FormsGroupButtons, AddTakesTheLowestFreeNumber) {
    formstest::WindowScope scope;
    NumberedGroup g({u"a", u"b"});
    EXPECT_TRUE(g.w.CompanionClick(*g.add));
    EXPECT_EQ(g.Rows(), (Rows{u"grp: 1|a|a|a", u"grp: 2|b|b|b", u"grp: 3|||"}));
    EXPECT_EQ(g.selector->ListIndex(), 2);
    // The copy's attribute is emptied and its model points at it.
    std::shared_ptr<clsColNames> grp;
    g.settings.colGrps_xml->getColGrp(kGroup, grp);
    ASSERT_TRUE(grp->getColxmlInst().back()->aNodes_.at(0)->xmlNode_);
    std::vector<_com_ptr_t<IXMLDOMNode>> attrs;
    dom::Select(g.settings.xml, u"/r/grp/v/@a", attrs);
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(dom::ValueOf(attrs[0]), u"x");
    EXPECT_EQ(dom::ValueOf(attrs[2]), u"");
}

TEST(FormsGroupButtons, SequencesKeepLinesEntriesAndXmlInOneOrder) {
    formstest::WindowScope scope;
    struct Step {
        bool add;
        std::int32_t select;  // the line selected before the click; -1 none
    };
    struct Case {
        std::vector<Step> steps;
        Rows rows;
    };
    const Case cases[] = {
        // The entry numbered 2 removed from three: 2 is free again.
        {{{false, 1}, {true, -1}}, {u"grp: 1|a|a|a", u"grp: 3|c|c|c", u"grp: 2|||"}},
        // Nothing selected: nothing removed.
        {{{false, -1}}, {u"grp: 1|a|a|a", u"grp: 2|b|b|b", u"grp: 3|c|c|c"}},
        {{{false, 0}, {false, 0}}, {u"grp: 3|c|c|c"}},
        {{{true, -1}, {false, 3}, {true, -1}, {true, -1}},
         {u"grp: 1|a|a|a", u"grp: 2|b|b|b", u"grp: 3|c|c|c", u"grp: 4|||", u"grp: 5|||"}},
        {{{false, 2}, {false, 0}, {true, -1}, {true, -1}}, {u"grp: 2|b|b|b", u"grp: 1|||", u"grp: 3|||"}},
    };
    for (const Case& c : cases) {
        NumberedGroup g({u"a", u"b", u"c"});
        for (const Step& s : c.steps) {
            g.selector->SetListIndex(s.select);
            g.w.CompanionClick(s.add ? *g.add : *g.remove);
        }
        EXPECT_EQ(g.Rows(), c.rows);
    }
}

TEST(FormsGroupButtons, LastEntryIsNotRemoved) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    NumberedGroup g({u"a"});
    g.selector->SetListIndex(0);
    g.w.CompanionClick(*g.remove);
    EXPECT_EQ(g.Rows(), (Rows{u"grp: 1|a|a|a"}));
    EXPECT_EQ(g.settings.gszMessagesNotShown, (Rows{u"Deleting the last group entry is not allowed."}));
}

TEST(FormsGroupButtons, KeyedAddTakesTheTypedKeyOnce) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    NumberedGroup g({u"a", u"b"}, kInstanceGroupEntry | kInstanceKeyedEntry);
    g.selector->SetText(u" K7 ");
    g.w.CompanionClick(*g.add);
    EXPECT_EQ(g.Rows(), (Rows{u"grp: 1|a|a|a", u"grp: 2|b|b|b", u"K7|K7|K7|K7"}));
    g.selector->SetText(u"K7");
    g.w.CompanionClick(*g.add);
    EXPECT_EQ(g.Rows().size(), 3u);
    ASSERT_EQ(g.settings.gszMessagesNotShown.size(), 1u);
    EXPECT_EQ(g.settings.gszMessagesNotShown[0].rfind(u"Dupliate keys are not allowed in groups.", 0), 0u);
}

// A key another entry holds in other letter case is the same key to the
// group registry: refused with the duplicate-key message.
TEST(FormsGroupButtons, KeyedAddRefusesAKeyInOtherLetterCase) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    NumberedGroup g({u"a", u"b"}, kInstanceGroupEntry | kInstanceKeyedEntry);
    g.selector->SetText(u"K7");
    g.w.CompanionClick(*g.add);
    for (const char16_t* typed : {u"k7", u" K7", u"GRP: 1"}) {
        g.settings.gszMessagesNotShown.clear();
        g.selector->SetText(typed);
        g.w.CompanionClick(*g.add);
        EXPECT_EQ(g.Rows(), (Rows{u"grp: 1|a|a|a", u"grp: 2|b|b|b", u"K7|K7|K7|K7"})) << formstest::U8(typed);
        ASSERT_EQ(g.settings.gszMessagesNotShown.size(), 1u);
        EXPECT_EQ(g.settings.gszMessagesNotShown[0].rfind(u"Dupliate keys are not allowed in groups.", 0), 0u);
    }
}

TEST(FormsGroupButtons, UnregisteredGroupChangesNothing) {
    formstest::WindowScope scope;
    NumberedGroup g({u"a", u"b"});
    g.add->SetTag(MakeGroupButtonTag(g.selector->hWnd(), 0, u"/#document/r/other", true));
    g.w.CompanionClick(*g.add);
    EXPECT_EQ(g.Rows(), (Rows{u"grp: 1|a|a|a", u"grp: 2|b|b|b"}));
}

}  // namespace
}  // namespace forms
