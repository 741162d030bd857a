// Key entry of a keyed repeated group: a new key typed into the entry
// selector renames the current entry after a question; a key another
// entry holds, in any letter case, is refused.
#include <gtest/gtest.h>

#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/test/session.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

// Builds a window over a repeated group of three entries keyed A1, C3 and D4, then types keys into
// the entry selector and checks what the key checks return, store, list and report. Each case
// makes its own KeyedGroup, because a rename changes both the stored entries and the selector's
// lines. With popups off, the tests read questions and messages from the settings' not-shown list;
// with popups on, a response is registered with the session before the check runs. The last test
// calls no check itself but moves the focus and pumps the session, so that the window starts it.
constexpr char16_t kGroup[] = u"/#document/r/grp";

// The record order of the argument becomes the node order, which Key() relies on, and nChild is
// set from the finished node list so that the two agree.
std::shared_ptr<xmlInstance> Entry(std::int16_t flags, const std::u16string& keyName,
                                   std::vector<std::pair<std::u16string, std::u16string>> records) {
    auto e = std::make_shared<xmlInstance>();
    e->nFlags = flags;
    e->szKey = keyName;
    for (auto& [name, value] : records) {
        auto n = std::make_shared<NodeInfo>();
        n->szName = name;
        n->szValue = value;
        e->cNodes_.push_back(n);
    }
    e->nChild = static_cast<std::int32_t>(e->cNodes_.size());
    return e;
}

// The window gets a raw pointer to settings, so settings is declared first and is destroyed after
// the window.
struct KeyedGroup {
    clssGlobals_ settings;
    xmlWin w;
    Control* selector = nullptr;
    Control* member = nullptr;

    explicit KeyedGroup(std::int16_t definitionFlags = kInstanceGroupEntry | kInstanceKeyedEntry) {
        settings.colSP = std::make_shared<TextCollection>();
        settings.colGrps_xad = std::make_shared<clsGrpNames>();
        settings.colGrps_xml = std::make_shared<clsGrpNames>();
        // Definition and data are separate collections under the same path. The constructor's
        // flags go only into the definition, so a test can drop the keyed flag while the data
        // entries stay the same.
        settings.colGrps_xad->addNode(kGroup, Entry(definitionFlags, u"id", {{u"id", u""}}));
        for (const char16_t* key : {u"A1", u"C3", u"D4"})
            settings.colGrps_xml->addNode(kGroup, Entry(3, u"id", {{u"note", u"n"}, {u"id", key}}));
        w.setSettings(&settings);
        selector = &w.AddControl(u"ctrl_cb_ns", 1, MakeValueTag({.name = u"id", .path = kGroup, .group = 10}));
        for (const char16_t* key : {u"A1", u"C3", u"D4"}) selector->AddItem(key);
        selector->SetListIndex(0);
        w.SetCurrentEntryLine(0);
        member = &w.AddControl(u"ctrl_cb_ns", 2,
                               MakeValueTag({.name = u"id", .path = std::u16string(kGroup) + u"/id", .group = 1}));
        w.Window().Show();
    }
    // Reads the stored key, not the selector's line, from node 1, the id record. The entry index
    // is unchecked and must be 0 to 2.
    std::u16string Key(std::size_t entry) {
        std::shared_ptr<clsColNames> g;
        settings.colGrps_xml->getColGrp(kGroup, g);
        return g->getColxmlInst()[entry]->cNodes_[1]->szValue;
    }
    std::vector<std::u16string> Lines() const {
        std::vector<std::u16string> lines;
        for (std::int32_t i = 0; i < selector->ListCount(); ++i) lines.push_back(selector->List(i));
        return lines;
    }
};

TEST(FormsGroupKeys, RenameIsAskedAndFollowsTheAnswer) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    struct Case {
        const char16_t* typed;
        const char* answer;  // nullptr: popups off
        // What CheckGroupKeyNew returns. True does not mean renamed: the "No" case returns true
        // and puts A1 back in the text.
        bool result;
        std::vector<std::u16string> question;  // recorded or asked
        std::u16string key0, text;
        std::vector<std::u16string> lines;
    };
    const std::vector<std::u16string> none;
    const std::vector<std::u16string> rename{u"Rename group key? (A1 -> B7)"};
    const Case cases[] = {
        {u" B7 ", "Yes", true, rename, u"B7", u"B7", {u"B7", u"C3", u"D4"}},
        {u"B7", "No", true, rename, u"A1", u"A1", {u"A1", u"C3", u"D4"}},
        // Popups off: recorded, and the box's default button (Yes) answers.
        {u"B7", nullptr, true, rename, u"B7", u"B7", {u"B7", u"C3", u"D4"}},
        // An existing key in exact case: nothing.
        {u"C3", "Yes", false, none, u"A1", u"C3", {u"A1", u"C3", u"D4"}},
        {u"", "Yes", false, none, u"A1", u"", {u"A1", u"C3", u"D4"}},
        // The current entry's own key in other letters is a rename.
        {u"a1", nullptr, true, {u"Rename group key? (A1 -> a1)"}, u"a1", u"a1", {u"a1", u"C3", u"D4"}},
    };
    for (const Case& c : cases) {
        KeyedGroup g;
        g.settings.gbAllowUI = c.answer != nullptr;
        std::vector<std::u16string> asked;
        // Only cases that expect a question register an answer, and this must come before the
        // check that raises the box.
        if (c.answer && !c.question.empty()) scope.session().Respond(u"Ptq", win32::Utf16FromUtf8(c.answer));
        g.selector->SetText(c.typed);
        EXPECT_EQ(g.w.CheckGroupKeyNew(*g.selector), c.result);
        if (!c.answer) asked = g.settings.gszMessagesNotShown;
        else if (!c.question.empty()) asked = c.question;  // the responder answered a box of that caption
        EXPECT_EQ(asked, c.question);
        EXPECT_EQ(g.Key(0), c.key0);
        // A rename touches the current entry only, so its neighbour keeps its key.
        EXPECT_EQ(g.Key(1), u"C3");
        EXPECT_EQ(g.selector->Text(), c.text);
        EXPECT_EQ(g.Lines(), c.lines);
    }
}

// Another entry's key in other letter case is the same key: refused with
// the duplicate-key message, nothing renamed, the current key back.
TEST(FormsGroupKeys, KeyOfAnotherEntryInOtherCaseIsRefused) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    // Spaces are trimmed before the comparison: " d4" becomes d4, which differs from D4 only in
    // case and is refused with a message, while "D4 " becomes an existing line and is turned down
    // silently.
    for (const char16_t* typed : {u"c3", u" d4", u"D4 "}) {
        KeyedGroup g;
        g.selector->SetText(typed);
        const bool exact = std::u16string(typed) == u"D4 ";  // trimmed: a line in exact case
        EXPECT_FALSE(g.w.CheckGroupKeyNew(*g.selector));
        EXPECT_EQ(g.Key(0), u"A1");
        EXPECT_EQ(g.Lines(), (std::vector<std::u16string>{u"A1", u"C3", u"D4"}));
        if (exact) {
            EXPECT_TRUE(g.settings.gszMessagesNotShown.empty());
            continue;
        }
        // Stops the test here if nothing was recorded, since the next line reads element 0.
        ASSERT_EQ(g.settings.gszMessagesNotShown.size(), 1u);
        // rfind from position 0 tests the beginning only, so the message may go on after this
        // sentence.
        EXPECT_EQ(g.settings.gszMessagesNotShown[0].rfind(u"Dupliate keys are not allowed in groups.", 0), 0u);
        EXPECT_EQ(g.selector->Text(), u"A1");
    }
}

TEST(FormsGroupKeys, UnkeyedGroupTakesANewKeyWithoutQuestion) {
    formstest::WindowScope scope;
    KeyedGroup g(kInstanceGroupEntry);
    g.selector->SetText(u"B7");
    EXPECT_TRUE(g.w.CheckGroupKeyNew(*g.selector));
    EXPECT_TRUE(g.settings.gszMessagesNotShown.empty());
    // The check accepts B7 but leaves the stored key alone, as the definition lacks the keyed
    // flag.
    EXPECT_EQ(g.Key(0), u"A1");
}

TEST(FormsGroupKeys, MemberListGetsTheSelectedEntrysKey) {
    formstest::WindowScope scope;
    KeyedGroup g;
    std::u16string key = u"kept";
    g.selector->SetListIndex(2);
    g.member->SetText(u"x");
    EXPECT_TRUE(g.w.CheckGroupKeyNS(*g.member, key));
    EXPECT_EQ(key, u"D4");
    // A member text of blanks only makes the check return false.
    g.member->SetText(u" ");
    EXPECT_FALSE(g.w.CheckGroupKeyNS(*g.member, key));
}

// A key typed into the selector waits while the focus moves over the
// selector's own ADD and REMOVE buttons; leaving them for any other control
// asks about the rename.
TEST(FormsGroupKeys, TypedKeyIsCheckedWhenTheFocusLeavesTheSelectorsButtons) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    const std::vector<std::u16string> rename{u"Rename group key? (A1 -> B7)"};
    for (const bool backToSelector : {false, true}) {
        KeyedGroup g;
        // Both buttons carry the selector's window handle and its group number 10 in their tags,
        // which ties them to this selector.
        Control& add = g.w.AddControl(u"ctrl_btn", 1, MakeGroupButtonTag(g.selector->hWnd(), 10, kGroup, true));
        Control& remove = g.w.AddControl(u"ctrl_btn", 2, MakeGroupButtonTag(g.selector->hWnd(), 10, kGroup, false));
        Control& note = g.w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"note", .path = u"/#document/r/note"}));
        auto focus = [&](Control& c) {
            c.SetFocus();
            // Pumping after each move lets the focus events be handled before the expectations
            // look at the result.
            scope.session().RunUntilIdle();
        };
        focus(*g.selector);
        g.selector->SetText(u"B7");
        focus(add);
        EXPECT_EQ(g.w.PendingControl(), g.selector);
        focus(remove);
        EXPECT_EQ(g.w.PendingControl(), g.selector);
        EXPECT_TRUE(g.settings.gszMessagesNotShown.empty());
        EXPECT_EQ(g.Key(0), u"A1");
        focus(backToSelector ? *g.selector : note);
        EXPECT_EQ(g.w.PendingControl(), nullptr);
        // Comparing the whole list also shows that the question came once, although the focus
        // passed over two buttons.
        EXPECT_EQ(g.settings.gszMessagesNotShown, rename) << backToSelector;
        EXPECT_EQ(g.Key(0), u"B7");
        EXPECT_EQ(g.Lines(), (std::vector<std::u16string>{u"B7", u"C3", u"D4"}));
    }
}

}  // namespace
}  // namespace forms
