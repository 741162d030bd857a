/*
 * Runs the two directions between a content window and the document's records: ShowGroupEntry
 * fills the controls, and SetValue writes a typed value back. The fixture builds the records
 * first, then control arrays whose loaded members carry tags with the paths of those records.
 * Tests change the selector or a value and look at the control, at the record and at the dirty
 * mark. Records are shared objects, so a write through settings can be seen through the pointers
 * the fixture keeps.
 */
#include "forms/modules/ValueStore.h"

#include <gtest/gtest.h>

#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "platform/forms/form.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

using formstest::ScopedLocale;

// The parents text is the full path including the node's own name, such as /#document/r/d for d.
// The tags below use the same paths, which is how a control and its record are brought together.
std::shared_ptr<NodeInfo> Node(const std::u16string& name, const std::u16string& value, const std::u16string& parents) {
    auto n = std::make_shared<NodeInfo>();
    n->szName = name;
    n->szValue = value;
    n->szParents = parents;
    return n;
}

// The defaults describe a control outside any group, with marker 0 and no jump script.
std::u16string Tag(const char16_t* name, std::int16_t type, const char16_t* path, std::int16_t group = 0,
                   const char16_t* scriptId = u"") {
    ValueTag t;
    t.name = name;
    t.type = type;
    t.path = path;
    t.group = group;
    t.scriptId = scriptId;
    return MakeValueTag(t);
}

// A content window whose arrays hold member 0 (design time, no tag) and one
// value control each, over records of the plain entry and of a group
// /r/g with three entries.
class FormsValueStore : public ::testing::Test {
protected:
    void SetUp() override {
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.colGrps_xml = std::make_shared<clsGrpNames>();
        settings.colJmpID = std::make_shared<TextCollection>();
        auto plain = std::make_shared<xmlInstance>();
        plain->cNodes_ = {Node(u"d", u"20041231", u"/#document/r/d"), Node(u"f", u"2.5", u"/#document/r/f"),
                          Node(u"b", u"Yes", u"/#document/r/b"),      Node(u"l", u"Z", u"/#document/r/l"),
                          Node(u"e", u"Z", u"/#document/r/e"),        Node(u"j", u"B", u"/#document/r/j")};
        // The child count is a separate field and has to follow the vector; the list box test sets
        // it again after adding a node.
        plain->nChild = static_cast<std::int32_t>(plain->cNodes_.size());
        settings.colNodes_->push_back(plain);
        // Three entries go in under one path, in order, so entry 1 holds "1", entry 2 holds "2"
        // and so on. A text shown in qty therefore names the entry it came from.
        for (const char16_t* qty : {u"1", u"2", u"3"}) {
            auto entry = std::make_shared<xmlInstance>();
            entry->cNodes_ = {Node(u"qty", qty, u"/#document/r/g/qty")};
            entry->nChild = 1;
            settings.colGrps_xml->addNode(u"/#document/r/g", entry);
            groupEntries.push_back(entry);
        }
        for (const char16_t* name : {u"ctrl_txt", u"ctrl_cb", u"ctrl_cb_ns", u"ctrl_chk"}) {
            ControlDesc d;
            d.name = name;
            d.array = true;
            // Picks the kind from the letters after "ctrl_": "cb" gives a combo box for ctrl_cb
            // and ctrl_cb_ns, another "c" as in ctrl_chk gives a check box, and the rest a text
            // box.
            d.kind = name[5] == u'c' && name[6] == u'b' ? ControlKind::ComboBox
                     : name[5] == u'c'                  ? ControlKind::CheckBox
                                                        : ControlKind::TextBox;
            window.Add(d);
        }
        date = Load(u"ctrl_txt", 1, Tag(u"d", 4, u"/#document/r/d"));
        number = Load(u"ctrl_txt", 2, Tag(u"f", 2, u"/#document/r/f"));
        // Marker 1 makes this a member of the group, and the selector below carries 10 together
        // with the group's own path /#document/r/g.
        qty = Load(u"ctrl_txt", 3, Tag(u"qty", 0, u"/#document/r/g/qty", 1));
        check = Load(u"ctrl_chk", 1, Tag(u"b", 1, u"/#document/r/b"));
        list = Load(u"ctrl_cb", 1, Tag(u"l", 0, u"/#document/r/l"));
        // The script id s1 is the key added to colJmpID at the end of SetUp; it sets this list
        // apart from the plain one before it.
        jump = Load(u"ctrl_cb", 2, Tag(u"j", 0, u"/#document/r/j", 0, u"s1"));
        edit = Load(u"ctrl_cb_ns", 1, Tag(u"e", 0, u"/#document/r/e"));
        selector = Load(u"ctrl_cb_ns", 2, Tag(u"g", 0, u"/#document/r/g", 10));
        for (Control* c : {list, jump, edit})
            for (const char16_t* item : {u"A", u"B"}) c->AddItem(item);
        // One item per group entry, so entry n is shown by list index n - 1.
        for (const char16_t* item : {u"1", u"2", u"3"}) selector->AddItem(item);
        settings.colJmpID->Add(u"s1", u"Sub s1");
    }
    // Indexes start at 1 because member 0 exists already. The control is made visible since a
    // hidden group member stores nothing, as a later test shows. The window owns the control; the
    // returned pointer is for use while the window lives.
    Control* Load(const char16_t* name, std::int32_t index, const std::u16string& tag) {
        Control& c = window.Load(name, index);
        c.SetTag(tag);
        c.SetVisible(true);
        return &c;
    }
    // The internal-change flag is up while the controls are filled, so that filling them does not
    // count as the user's edit and g_bIsDirty stays false. It is lowered again because later steps
    // stand for the user's own changes. The entry number n starts at 1.
    void Show(std::int16_t n, bool skip, bool reloading = false) {
        settings.g_IsIntrnChange = true;
        ShowGroupEntry(window, n, skip, u"/#document/r/g", settings, items, reloading);
        settings.g_IsIntrnChange = false;
    }

    // Members are built in this order and destroyed in reverse, so the window scope is ready
    // before the form and outlives it.
    formstest::WindowScope scope;
    clssGlobals_ settings;
    ItemValueTable items;
    Form window{u"xmlWin", u"CHS", 6000, 4000};
    std::vector<std::shared_ptr<xmlInstance>> groupEntries;
    Control *date = nullptr, *number = nullptr, *qty = nullptr, *check = nullptr, *list = nullptr, *jump = nullptr,
            *edit = nullptr, *selector = nullptr;
};

TEST_F(FormsValueStore, LoaderShowsTheShownForm) {
    // The locale is set before loading because the shown forms are made then: the stored 2.5 has
    // to appear as "2,5".
    ScopedLocale german(0x0407);
    ASSERT_TRUE(german.ok());
    Show(3, false);
    EXPECT_EQ(date->Text(), u"31/12/2004");
    EXPECT_EQ(number->Text(), u"2,5");
    EXPECT_EQ(check->Value(), 1);
    // The stored value Z is not among the items A and B, so there is nothing to select.
    EXPECT_EQ(list->ListIndex(), -1);  // a drop-down list shows no selection
    EXPECT_EQ(edit->ListIndex(), -1);
    EXPECT_EQ(edit->Text(), u"Z");  // the editable list shows the value
    EXPECT_EQ(jump->ListIndex(), 0);  // a list with a jump script starts at its first item
    EXPECT_EQ(qty->Text(), u"3");
    EXPECT_EQ(selector->ListIndex(), 2);
    EXPECT_FALSE(settings.g_bIsDirty);
    // Member 0 of each array is no value control.
    EXPECT_EQ(window.Item(u"ctrl_txt", 0).Text(), u"");

    // During a reload the jump list shows its stored value.
    Show(1, false, true);
    // The stored value B is the second item, hence index 1, where the first load above gave 0.
    EXPECT_EQ(jump->ListIndex(), 1);
    // With skip the selector keeps its entry and the group members are filled.
    selector->SetListIndex(0);
    Show(2, true);
    // The selector and the entry number are out of step on purpose: index 0 would mean entry 1,
    // yet qty shows "2", so the members follow the number passed in.
    EXPECT_EQ(selector->ListIndex(), 0);
    EXPECT_EQ(qty->Text(), u"2");
    // Another group's path: its members show their first entry.
    ShowGroupEntry(window, 3, false, u"/#document/other", settings, items, false);
    EXPECT_EQ(qty->Text(), u"1");
}

TEST_F(FormsValueStore, StoreTakesTheStoredFormAfterTheCheck) {
    ScopedLocale german(0x0407);
    ASSERT_TRUE(german.ok());
    std::vector<std::u16string> checked;
    // Notes each name and value it is given and refuses one date. That date is written in stored
    // form because the check runs after the conversion.
    const ValueCheck accept = [&](const std::u16string& name, const std::u16string& value, const std::u16string&) {
        checked.push_back(name + u"=" + value);
        return value != u"20991231";
    };
    // These references stay good because SetValue changes the text inside the existing node; the
    // loop can read the result through them after each case.
    const NodeInfo& d = *settings.colNodes_->front()->cNodes_[0];
    const NodeInfo& f = *settings.colNodes_->front()->cNodes_[1];
    // Cases run in order and build on each other: the refused third one expects 20050301, left by
    // the second. It also shows that the caller's text is converted to 20991231 even though the
    // record does not take it. The second case types a date that is already in stored form, which
    // passes through unchanged.
    struct Case {
        Control* control;
        const char16_t* name;
        const char16_t* path;
        const char16_t* typed;
        bool stored;
        const char16_t* converted;
        const NodeInfo* record;
        const char16_t* recordAfter;
    } cases[] = {
        {date, u"d", u"/#document/r/d", u"01/02/2005", true, u"20050201", &d, u"20050201"},
        {date, u"d", u"/#document/r/d", u"20050301", true, u"20050301", &d, u"20050301"},
        {date, u"d", u"/#document/r/d", u"31/12/2099", false, u"20991231", &d, u"20050301"},  // refused: kept out
        {number, u"f", u"/#document/r/f", u"3,75", true, u"3.75", &f, u"3.75"},
    };
    for (const Case& c : cases) {
        // Both marks are reset for each case, so what is found afterwards was set by that call.
        settings.g_bIsDirty = false;
        settings.g_ctrlAtPrompt.reset();
        std::u16string value = c.typed;
        EXPECT_EQ(SetValue(window, *c.control, c.name, value, c.path, settings, accept), c.stored);
        EXPECT_EQ(value, c.converted);
        EXPECT_EQ(c.record->szValue, c.recordAfter);
        EXPECT_EQ(settings.g_bIsDirty, c.stored);
        // The control is remembered here just when its value was stored; after a refusal the field
        // stays empty.
        EXPECT_EQ(settings.g_ctrlAtPrompt.get(), c.stored ? c.control : nullptr);
    }
    EXPECT_EQ(checked, (std::vector<std::u16string>{u"d=20050201", u"d=20050301", u"d=20991231", u"f=3.75"}));
    // Without a check the value goes in as before.
    std::u16string plain = u"02/02/2006";
    // A null check means nothing can refuse the value, but it is still converted: 02/02/2006 goes
    // in as 20060202.
    EXPECT_TRUE(SetValue(window, *date, u"d", plain, u"/#document/r/d", settings, nullptr));
    EXPECT_EQ(d.szValue, u"20060202");
}

TEST_F(FormsValueStore, AGroupMemberUpdatesTheEntryItsSelectorShows) {
    // Index 2 stands for the third entry, so the write must reach groupEntries[2] and leave the
    // first entry at "1".
    selector->SetListIndex(2);
    std::u16string value = u"30";
    EXPECT_TRUE(SetValue(window, *qty, u"qty", value, u"/#document/r/g/qty", settings, nullptr));
    EXPECT_EQ(groupEntries[2]->cNodes_[0]->szValue, u"30");
    EXPECT_EQ(groupEntries[0]->cNodes_[0]->szValue, u"1");
    EXPECT_TRUE(settings.g_bIsDirty);
    // A refused group value stays out and marks nothing.
    settings.g_bIsDirty = false;
    value = u"x";
    EXPECT_FALSE(SetValue(window, *qty, u"qty", value, u"/#document/r/g/qty", settings,
                          [](const std::u16string&, const std::u16string&, const std::u16string&) { return false; }));
    EXPECT_EQ(groupEntries[2]->cNodes_[0]->szValue, u"30");
    EXPECT_FALSE(settings.g_bIsDirty);
    // A hidden control outside the records stores nothing.
    qty->SetVisible(false);
    value = u"40";
    // The null check rules out a refusal, so false here comes from the control being hidden; the
    // entry keeps the 30 stored earlier.
    EXPECT_FALSE(SetValue(window, *qty, u"qty", value, u"/#document/r/g/qty", settings, nullptr));
    EXPECT_EQ(groupEntries[2]->cNodes_[0]->szValue, u"30");
}

TEST_F(FormsValueStore, ListBoxesShowTheirStoredItem) {
    // The fixture has no list boxes, so this test adds an array of its own and a record for it
    // before loading members.
    ControlDesc d;
    d.kind = ControlKind::ListBox;
    d.name = u"ctrl_lst";
    d.array = true;
    window.Add(d);
    auto& plain = *settings.colNodes_->front();
    plain.cNodes_.push_back(Node(u"k", u"B", u"/#document/r/k"));
    plain.nChild = static_cast<std::int32_t>(plain.cNodes_.size());
    Control* one = Load(u"ctrl_lst", 1, Tag(u"k", 0, u"/#document/r/k"));
    // Two controls share one record, and the second gets no items, which separates "value not
    // found" from "nothing to search".
    Control* empty = Load(u"ctrl_lst", 2, Tag(u"k", 0, u"/#document/r/k"));
    for (const char16_t* item : {u"A", u"B", u"C"}) one->AddItem(item);
    Show(1, false);
    // B is the second of the three items, hence index 1.
    EXPECT_EQ(one->ListIndex(), 1);
    EXPECT_EQ(empty->ListIndex(), -1);  // an empty list is left alone
    // A value no item shows selects nothing.
    plain.cNodes_.back()->szValue = u"Z";
    Show(1, false);
    EXPECT_EQ(one->ListIndex(), -1);
}

}  // namespace
}  // namespace forms
