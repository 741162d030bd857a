/*
 * Exercises the registry of control records, whose ids compare without regard to case: storing and
 * finding records, naming a control's kind, reading its value and locking it. Tests of records
 * alone build a registry of their own, while those that need live controls take the one in a
 * ScriptDialog's settings, with a WindowScope opened before the dialog. The closing test unloads
 * the dialog first, to separate what a record knows by itself from what it has to ask its control.
 */
#include "forms/model/IDs.h"

#include <gtest/gtest.h>

#include "platform/ui/controls/edit.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

using formstest::ScriptDialog;

TEST(FormsIds, AddAndKinds) {
    clsID ids;
    auto first = std::make_shared<clsIDInfo>();
    first->ctrlType_ = kIdListBox;
    EXPECT_TRUE(ids.AddID(u"Road", first));
    auto second = std::make_shared<clsIDInfo>();
    second->ctrlType_ = kIdCheckBox;
    // An id is taken once, whatever its case, and a null record is refused, so the count stays at
    // 1 and Road still leads to the first record.
    EXPECT_FALSE(ids.AddID(u"Road", second));
    EXPECT_FALSE(ids.AddID(u"ROAD", second));
    EXPECT_FALSE(ids.AddID(u"other", nullptr));
    EXPECT_EQ(ids.getCount(), 1);
    std::shared_ptr<clsIDInfo> found;
    ASSERT_TRUE(ids.getInfo(u"rOAD", found));
    EXPECT_EQ(found, first);
    // Set to a real record beforehand, so that a miss can be seen to leave the out parameter as it
    // was.
    std::shared_ptr<clsIDInfo> untouched = second;
    EXPECT_FALSE(ids.getInfo(u"none", untouched));
    EXPECT_EQ(untouched, second);

    // Codes with no word of their own, such as 1, 12 and -1 here, answer UNKNOWN. An id that is
    // not registered gives an empty text instead.
    const struct {
        std::int32_t code;
        const char16_t* word;
    } kinds[] = {{0, u"TEXTBOX"},  {1, u"UNKNOWN"},    {3, u"COMBOBOX"}, {4, u"COMBOBOX_NS"}, {5, u"CHECKBOX"},
                 {6, u"LISTBOX"}, {7, u"LISTBOX_NS"}, {11, u"COMMAND"}, {12, u"UNKNOWN"},    {-1, u"UNKNOWN"}};
    for (const auto& k : kinds) {
        // A fresh registry for each code, because the id x could not be added a second time.
        clsID one;
        auto info = std::make_shared<clsIDInfo>();
        info->ctrlType_ = k.code;
        ASSERT_TRUE(one.AddID(u"x", info));
        EXPECT_EQ(one.getType(u"X"), k.word) << k.code;
    }
    EXPECT_EQ(ids.getType(u"unknown"), u"");
}

TEST(FormsIds, ValuesOfEachKind) {
    formstest::WindowScope scope;
    ScriptDialog d;
    clsID& ids = *d.settings.gclsID;
    ids.items = &d.content.Items();
    std::u16string v = u"kept";
    EXPECT_FALSE(ids.getValueOf(u"none", v, false));
    EXPECT_EQ(v, u"kept");
    // Nothing selected: no stored value; the shown text is empty.
    EXPECT_FALSE(ids.getValueOf(u"kind", v, false));
    EXPECT_EQ(v, u"kept");
    d.kind->SetListIndex(0);
    // The last argument picks the side of the selected item: false reads its stored value, B12,
    // true its shown text, Bridge.
    EXPECT_TRUE(ids.getValueOf(u"KIND", v, false));
    EXPECT_EQ(v, u"B12");
    EXPECT_TRUE(ids.getValueOf(u"kind", v, true));
    EXPECT_EQ(v, u"Bridge");
    d.kind->SetListIndex(1);  // an item without a stored value stands for its text
    EXPECT_TRUE(ids.getValueOf(u"kind", v, false));
    EXPECT_EQ(v, u"Road");
    // A list box: found, the text as passed in.
    v = u"as passed";
    EXPECT_TRUE(ids.getValueOf(u"many", v, false));
    EXPECT_EQ(v, u"as passed");
    // The button states are unchecked, checked and indeterminate. The value is the state as one
    // digit, so the third comes back as 2 and is not folded into checked.
    for (int state : {0, 1, 2}) {
        SendMessageW(d.flag->Window(), BM_SETCHECK, static_cast<WPARAM>(state), 0);
        EXPECT_TRUE(ids.getValueOf(u"flag", v, false));
        EXPECT_EQ(v, std::u16string(1, static_cast<char16_t>(u'0' + state)));
    }
    // A long text comes back whole.
    const std::u16string longText(300, u'w');
    d.note->SetText(longText);
    EXPECT_TRUE(ids.getValueOf(u"note", v, false));
    EXPECT_EQ(v, longText);
}

TEST(FormsIds, FloatTextInStoredNotation) {
    formstest::WindowScope scope;
    // German writes the decimal separator as a comma; the locale has to be in force before the
    // values are read.
    formstest::ScopedLocale german(0x0407);
    ScriptDialog d;
    // Both controls hold the same text, so the difference in the results can only come from the
    // field behind them.
    d.width->SetText(u"3,5");
    d.note->SetText(u"3,5");
    std::u16string v;
    EXPECT_TRUE(d.settings.gclsID->getValueOf(u"width", v, false));
    EXPECT_EQ(v, u"3.5");
    EXPECT_TRUE(d.settings.gclsID->getValueOf(u"note", v, false));
    EXPECT_EQ(v, u"3,5");  // not a number field
}

TEST(FormsIds, DisabledLocksAndUnlocks) {
    formstest::WindowScope scope;
    ScriptDialog d;
    clsID& ids = *d.settings.gclsID;
    // The lock on note shows in its edit style ES_READONLY, the one on kind in its Enabled state.
    const auto readOnly = [](Control* c) { return (GetWindowLongW(c->Window(), GWL_STYLE) & ES_READONLY) != 0; };
    // Disabled sets WndxmlWin_ to null whether or not it finds the id, so the pointer is set anew
    // before each call whose clearing is checked.
    ids.WndxmlWin_ = &d.content.Window();
    ids.Disabled(u"NOTE", true);
    EXPECT_TRUE(readOnly(d.note));
    EXPECT_EQ(ids.WndxmlWin_, nullptr);
    ids.WndxmlWin_ = &d.content.Window();
    ids.Disabled(u"note", false);
    EXPECT_FALSE(readOnly(d.note));
    EXPECT_EQ(ids.WndxmlWin_, nullptr);
    ids.WndxmlWin_ = &d.content.Window();
    ids.Disabled(u"kind", true);
    EXPECT_FALSE(d.kind->Enabled());
    ids.Disabled(u"kind", false);
    EXPECT_TRUE(d.kind->Enabled());
    ids.WndxmlWin_ = &d.content.Window();
    ids.Disabled(u"none", true);  // no record: nothing but the clearing
    EXPECT_EQ(ids.WndxmlWin_, nullptr);
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// The registry outlives the controls: once the dialog unloads them, their
// records answer as records without a control.
TEST(FormsIds, RecordsOutliveTheirControls) {
    formstest::WindowScope scope;
    formstest::ScriptDialog d;
    clsID& ids = *d.settings.gclsID;
    d.content.extrnUnload();
    std::u16string v = u"kept";
    EXPECT_FALSE(ids.getValueOf(u"note", v, false));
    EXPECT_FALSE(ids.getValueOf(u"kind", v, true));
    EXPECT_FALSE(ids.getValueOf(u"flag", v, false));
    EXPECT_EQ(v, u"kept");
    // The kind comes from the code kept in the record, so it can still be named when the control
    // is gone.
    EXPECT_EQ(ids.getType(u"note"), u"TEXTBOX");
    // Locking has to cope with a record that has no control; the record itself stays registered.
    ids.Disabled(u"note", true);
    std::shared_ptr<clsIDInfo> info;
    ASSERT_TRUE(ids.getInfo(u"note", info));
    EXPECT_EQ(info->Ctrl(), nullptr);
}

}  // namespace
}  // namespace forms
