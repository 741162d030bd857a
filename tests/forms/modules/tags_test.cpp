/*
 * Checks the comma-separated tag texts that describe a control, first as plain strings and then on
 * live controls. The string tests build a tag, split it into fields and read single fields back by
 * index. The window tests open a WindowScope, build a Form and hang tags on its controls, so that
 * group lookup, handle lookup, locking, the dirty mark and posted clicks run against real window
 * handles. Several helpers answer through a reference argument as well as a return value, so the
 * tests preset that argument to tell "written" from "left alone".
 */
#include "forms/modules/Tags.h"

#include <gtest/gtest.h>

#include "forms/controls/Tooltips.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

using formstest::U8;

namespace forms {
namespace {

using Fields = std::vector<std::u16string>;

// Each of the five layouts, written and read back field by field; texts
// with commas and backslashes keep every later field in place.
TEST(FormsTags, EveryLayoutReadsBackFieldByField) {
    ValueTag value;
    value.name = u"qty";
    value.type = 3;
    value.path = u"/#document/r/x";
    value.trueParent = u"/#document/r/x[1]";
    value.multiSelect = true;
    // This comma and the one in the help text would shift later fields if the tag were cut at
    // every comma. The backslash in the help text covers the escape character itself.
    value.rule = u"1..10, or 20";
    value.help = u"Count, in C:\\units";
    value.group = 1;
    value.scriptId = u"s7";
    value.linked = 0;
    value.spatialReference = true;
    // Feeds MakeSrsInfoTag below, which keeps the id 4100 and the text "a,b" and puts SRSINFO
    // where PRJ stood.
    const std::u16string prj = MakeCompanionTag(4100, u"PRJ", u"a,b");
    struct Row {
        std::u16string tag;
        Fields fields;
    };
    const Row rows[] = {
        {MakeValueTag(value),
         {u"qty", u"3", u"/#document/r/x:/#document/r/x[1]", u"M_NS", u"1..10, or 20", u"Count, in C:\\units", u"1",
          u"s7", u"0", u"1"}},
        {MakeCompanionTag(4100, u"FONT", u"Bold"), {u"4100", u"12", u"FONT", u"Bold"}},
        {MakeSrsInfoTag(prj), {u"4100", u"12", u"SRSINFO", u"a,b"}},
        {MakeGroupButtonTag(4104, 10, u"k,1", false), {u"4104", u"12", u"GROUP", u"10", u"k,1", u"REMOVE"}},
        {MakeCommandTag(4108, u"cmdGo"), {u"4108", u"13", u"ID", u"cmdGo"}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SplitTag(r.tag), r.fields) << U8(r.tag);
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            // These two indexes are skipped for every kind of tag, but the SplitTag comparison
            // above still covers their text.
            if (i == kTagPath || i == kTagFlags) continue;
            EXPECT_EQ(GetTagField(r.tag, static_cast<std::int16_t>(i)), r.fields[i]) << U8(r.tag) << " field " << i;
        }
        // An index one past the last field gives empty text, so a reader can ask for a field that
        // a shorter tag does not have.
        EXPECT_EQ(GetTagField(r.tag, static_cast<std::int16_t>(r.fields.size())), u"");
    }
    // The comma in the help text does not move the script id.
    EXPECT_EQ(GetTagField(rows[0].tag, kTagScriptId), u"s7");
    EXPECT_EQ(GetTagField(rows[0].tag, kTagHelp), u"Count, in C:\\units");
    EXPECT_EQ(TagTypeCode(rows[0].tag), 3);
    EXPECT_EQ(MakeGroupButtonTag(4104, 1, u"k", true), u"4104,12,GROUP,1,k,ADD");
}

TEST(FormsTags, PathAndTailFields) {
    struct Row {
        std::u16string tag;
        std::int16_t n;
        const char16_t* field;
        const char16_t* rest;  // "-" when rest stays untouched
    };
    // At index 2 the whole text comes back and the part after the colon goes to rest. At index 9
    // the bracketed tail is cut off: "4[a,b]" gives "4" and "[a,b]", with the comma inside the
    // brackets kept. A plain comma still ends the field, so "4,5" gives just "4", and a bracket
    // with no text before it is not taken as a tail, so "[a,b]" stops at "[a".
    const Row rows[] = {
        {u"x,3,/#document/r/x:/#document/r/x[1],,,,1,,0", 2, u"/#document/r/x:/#document/r/x[1]",
         u"/#document/r/x[1]"},
        {u"x,3,/#document/r/x,,,,1,,0", 2, u"/#document/r/x", u"-"},
        {u"x,0,p,,,,0,,0,4[a,b]", 9, u"4", u"[a,b]"},
        {u"x,0,p,,,,0,,0,4,5", 9, u"4", u"-"},
        {u"x,0,p,,,,0,,0,[a,b]", 9, u"[a", u"-"},
        {u"x,0,p,,,,0,,0,4", 12, u"", u"-"},
        {u"", 0, u"", u"-"},
    };
    for (const Row& r : rows) {
        // The preset makes an untouched rest visible; an empty preset could not be told from a
        // call that cleared it.
        std::u16string rest = u"-";
        EXPECT_EQ(GetTagField(r.tag, r.n, rest), r.field) << U8(r.tag) << " " << r.n;
        EXPECT_EQ(rest, r.rest) << U8(r.tag) << " " << r.n;
    }
}

TEST(FormsTags, GroupMarkersFlagsAndControls) {
    formstest::WindowScope scope;
    Form form(u"frmTags", u"Tags", 6000, 3000);
    Control& text = form.Add(formstest::Desc(ControlKind::TextBox, u"txt"));
    Control& combo = form.Add(formstest::Desc(ControlKind::ComboBox, u"cmb"));
    Control& label = form.Add(formstest::Desc(ControlKind::Label, u"lbl"));
    // Field 6 is the group marker. The text box carries 1 and a path below /#document/r, while the
    // combo box carries 10 and that parent path itself, which is the pair FindGroupSelector has to
    // match further down.
    text.SetTag(u"x,3,/#document/r/x,,,,1,,0,6");
    combo.SetTag(u"r,0,/#document/r,,,,10,,0");
    struct Row {
        const char16_t* tag;
        bool inGroup;
        std::int16_t marker;
        std::int32_t mask;
        bool flag;
    };
    // The last field is a bit set: 6 is 4 + 2, so mask 2 hits and mask 1 misses. A marker of 0, a
    // marker that is no number and a tag too short to have one all count as "not in a group".
    const Row rows[] = {{u"x,3,p,,,,1,,0,6", true, 1, 2, true},  {u"x,3,p,,,,1,,0,6", true, 1, 1, false},
                        {u"x,3,p,,,,10,,0", true, 10, 1, false}, {u"x,3,p,,,,0,,0,", false, 0, 1, false},
                        {u"x,3,p,,,,a,,0,x", false, 0, 1, false}, {u"x", false, 0, -1, false}};
    for (const Row& r : rows) {
        label.SetTag(r.tag);
        // Starting from -1 shows that IsInGroup writes 0 when the control is in no group, instead
        // of leaving the old value.
        std::int16_t marker = -1;
        EXPECT_EQ(IsInGroup(label, marker), r.inGroup) << U8(r.tag);
        EXPECT_EQ(marker, r.marker) << U8(r.tag);
        EXPECT_EQ(HasTagFlag(label, r.mask), r.flag) << U8(r.tag);
    }

    Control* found = nullptr;
    EXPECT_TRUE(FindControlByHwnd(form, combo.hWnd(), found));
    EXPECT_EQ(found, &combo);
    found = nullptr;
    EXPECT_FALSE(FindControlByHwnd(form, label.hWnd(), found));  // labels are not looked at
    EXPECT_EQ(found, nullptr);

    form.Show();
    Control* selector = nullptr;
    EXPECT_TRUE(FindGroupSelector(text, form, selector));
    EXPECT_EQ(selector, &combo);
    // Hiding the member alone is enough to make the lookup fail, although the selector and both
    // tags are unchanged.
    text.SetVisible(false);
    // The pointer is cleared within the call, so the null checked next cannot be confused with the
    // combo box found before.
    EXPECT_FALSE(FindGroupSelector(text, form, selector = nullptr));
    EXPECT_EQ(selector, nullptr);
}

TEST(FormsTags, ComboParentByClassOrId) {
    formstest::WindowScope scope;
    Form form(u"frmCombo", u"Combo", 6000, 3000);
    Control& first = form.Add(formstest::Desc(ControlKind::TextBox, u"txt"));
    Control& combo = form.Add(formstest::Desc(ControlKind::ComboBox, u"cmb"));
    // The handle goes in as the text box and comes out as the window found, so it has to be set
    // again before each call.
    WindowHandle h = first.hWnd();
    EXPECT_TRUE(FindComboParent(h, u"COMBO", u"box", -1));
    EXPECT_EQ(h, combo.hWnd());
    h = first.hWnd();
    // With both class texts empty, the window id alone picks the combo box; the other calls pass
    // -1 and rely on the texts.
    EXPECT_TRUE(FindComboParent(h, u"", u"", GetWindowLongW(combo.Window(), GWL_ID)));
    EXPECT_EQ(h, combo.hWnd());
    h = first.hWnd();
    // Both texts have to fit the class: "box" matched above, "lbox" does not, and the failed
    // search sets the handle to 0.
    EXPECT_FALSE(FindComboParent(h, u"combo", u"lbox", -1));
    EXPECT_EQ(h, 0);
}

TEST(FormsTags, MarkDirtyOnlyForTheUsersChanges) {
    formstest::WindowScope scope;
    Form form(u"frmDirty", u"Dirty", 6000, 3000);
    Control& save = form.Add(formstest::Desc(ControlKind::CommandButton, u"cmdSave"));
    // The button starts disabled, so that being enabled later can be put down to MarkDirty.
    save.SetEnabled(false);
    clssGlobals_ settings;
    settings.gWndSaveBtn = save.hWnd();
    // While this flag is up, a change counts as made by the program: MarkDirty neither sets the
    // dirty mark nor enables the button.
    settings.g_IsIntrnChange = true;
    MarkDirty(settings);
    EXPECT_FALSE(settings.g_bIsDirty);
    EXPECT_FALSE(save.Enabled());
    settings.g_IsIntrnChange = false;
    MarkDirty(settings);
    EXPECT_TRUE(settings.g_bIsDirty);
    EXPECT_TRUE(save.Enabled());
}

TEST(FormsTags, LockedTextBoxesAndDisabledOthers) {
    formstest::WindowScope scope;
    Form form(u"frmLock", u"Lock", 6000, 3000);
    Control& text = form.Add(formstest::Desc(ControlKind::TextBox, u"txt"));
    Control& check = form.Add(formstest::Desc(ControlKind::CheckBox, u"chk", 900));
    // The result tells which way was taken, not whether it worked: true means the text box got the
    // read-only style and stayed enabled, false means the control was enabled or disabled instead,
    // as the check box shows.
    EXPECT_TRUE(SetLocked(text, true, true));
    EXPECT_NE(GetWindowLongW(text.Window(), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_TRUE(text.Enabled());
    EXPECT_TRUE(SetLocked(text, false, false));
    EXPECT_EQ(GetWindowLongW(text.Window(), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_FALSE(SetLocked(check, true, true));
    EXPECT_FALSE(check.Enabled());
    EXPECT_FALSE(SetLocked(check, false, false));
    EXPECT_TRUE(check.Enabled());
    EXPECT_FALSE(CanCreateControl(u"MatgridControl6.ctlMATgrid"));  // not registered here
    EXPECT_FALSE(CanCreateControl(u""));
}

TEST(FormsTags, ClickWindowPostsAClick) {
    formstest::WindowScope scope;
    Form form(u"frmClick", u"Click", 6000, 3000);
    Control& button = form.Add(formstest::Desc(ControlKind::CommandButton, u"cmdGo"));
    int clicks = 0;
    form.SetEventSink([&](EventArgs& a) { clicks += a.event == Event::Click && a.control == &button; });
    form.Show();
    // Empties the queue of what showing the form left there, so the next run handles the click by
    // itself.
    scope.session().RunUntilIdle();
    ClickWindow(button.hWnd());
    EXPECT_EQ(clicks, 0);  // posted: nothing before the queue runs
    scope.session().RunUntilIdle();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace forms
