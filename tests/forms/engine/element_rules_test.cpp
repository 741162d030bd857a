// List forms, pickers, labels, computed defaults and read-only rules of
// an element's controls.
#include <gtest/gtest.h>

#include <map>

#include "forms/engine/ComputedDefaults.h"
#include "forms/engine/ElementLabels.h"
#include "forms/engine/ListForms.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/engine/DefinitionSettings.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"
#include "platform/ui/paint.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// The part of the rule before the first semicolon picks the list form, and the part after it
// becomes the rule that remains. So " _list_ns_ ; [1-9] ; dropped" gives kKindComboNS and "[1-9]":
// blanks and case don't matter, and a third part is lost. A rule without a semicolon stays as it
// was.
TEST(FormsListForms, TheRuleNamesTheListForm) {
    const std::u16string list = u"a;b";
    const std::u16string picker = u"[COLOR]";
    struct Row {
        std::int16_t valueType;
        const std::u16string* list;
        const char16_t* rule;
        // The expected return value, which is not the same as having found a list form: a blank
        // rule returns true although the kind stays kKindText.
        bool counts;
        std::int16_t kind;
        const char16_t* ruleAfter;
    };
    // Where the result is false, neither kind nor rule changes. "RANGE;0-9" shows the rule being
    // shortened to "0-9" even though its first part is no list form.
    const Row rows[] = {
        {3, &list, u"_LIST_", true, kKindCombo, u"_LIST_"},
        {3, &list, u" _list_ns_ ; [1-9] ; dropped", true, kKindComboNS, u"[1-9]"},
        {0, &list, u"_M_LIST_", true, kKindList, u"_M_LIST_"},
        {2, &list, u"_M_LIST_NS_;x", true, kKindListNS, u"x"},
        {4, &list, u"_LIST_", false, kKindText, u"_LIST_"},     // a date
        {3, &list, u"  ", true, kKindText, u"  "},              // no rule
        {3, &picker, u"_LIST_", false, kKindText, u"_LIST_"},   // a picker
        {3, nullptr, u"_LIST_", false, kKindText, u"_LIST_"},   // no list
        {3, &list, u"RANGE;0-9", true, kKindText, u"0-9"},      // no list form
    };
    // Rule and kind are both written by the call, so each row starts with fresh copies.
    for (const Row& r : rows) {
        std::u16string rule = r.rule;
        std::int16_t kind = kKindText;
        EXPECT_EQ(ApplyListFormRule(r.valueType, r.list, rule, kind), r.counts) << U8(r.rule);
        EXPECT_EQ(kind, r.kind) << U8(r.rule);
        EXPECT_EQ(rule, r.ruleAfter) << U8(r.rule);
    }
    // The name and the control array of a kind are separate: LISTBOX_NS boxes live in ctrl_cb_ns,
    // the array that also holds the combo boxes of kKindComboNS.
    EXPECT_EQ(std::u16string(ListKindName(kKindListNS)), u"LISTBOX_NS");
    EXPECT_EQ(std::u16string(ListKindArray(kKindListNS)), u"ctrl_cb_ns");
    EXPECT_EQ(std::u16string(ListKindArray(kKindList)), u"ctrl_lst");
}

// The first argument chooses between the two combo kinds; the text decides on the buttons, with
// blanks around "yes" ignored. "no" and a null pointer both mean no buttons.
TEST(FormsListForms, GroupSelectorsAndTheirButtons) {
    const std::u16string yes = u" yes ", no = u"no";
    EXPECT_EQ(GetSelectorForm(true, nullptr).kind, kKindComboNS);
    EXPECT_EQ(GetSelectorForm(false, &yes).kind, kKindCombo);
    EXPECT_TRUE(GetSelectorForm(false, &yes).buttons);
    EXPECT_FALSE(GetSelectorForm(false, &no).buttons);
    // TabAfter gives the next free tab index. With buttons, the selector and its two buttons use
    // 5, 6 and 7, which leaves 8; without them only 5 is used, which leaves 6.
    EXPECT_EQ(GetSelectorForm(false, &yes).TabAfter(5), 8);
    EXPECT_EQ(GetSelectorForm(false, nullptr).TabAfter(5), 6);
}

// The call raises the counter of the control's array and uses the new value as index, so the first
// box is number 1. The counters are separate for each array: the second box goes into ctrl_cb_ns
// and starts that count at 1 again.
TEST(FormsListForms, AListElementGetsItsFilledBox) {
    formstest::WindowScope scope;
    xmlWin window;
    clssGlobals_ settings;
    Control& box = CreateListControl(window, settings, kKindList, u"kind,0,/#document/r/kind,,,,0,,0", u"A;B;C", 0,
                                     window.Items(), u"kind");
    EXPECT_EQ(box.Name(), u"ctrl_lst");
    EXPECT_EQ(box.Index(), 1);
    EXPECT_EQ(settings.nCtrllst, 1);
    // "A;B;C" is split at the semicolons into three entries.
    EXPECT_EQ(box.ListCount(), 3);
    Control& second = CreateListControl(window, settings, kKindListNS, u"t", u"x", 0, window.Items(), u"t");
    EXPECT_EQ(second.Name(), u"ctrl_cb_ns");
    EXPECT_EQ(settings.nCtrlCbNS, 1);
}

// A picker is written as [KEYWORD] or [KEYWORD=argument]. The keyword comes back in capitals and
// without blanks, while the argument keeps its case, since it can be a path or a file name.
TEST(FormsPickers, TheNineKeywordsAndTheirSideControls) {
    struct Row {
        const char16_t* list;
        const char16_t* keyword;
        const char16_t* argument;
        std::int16_t valueKind;
        SideKind side;
        const char16_t* icon;
        const char16_t* caption;
    };
    // Only DIR and PRJ change the kind of the value control; the others keep a text box. A side
    // button shows either an icon or the caption "...", and the swatch and the slider have
    // neither.
    const Row rows[] = {
        {u"[COLOR]", u"COLOR", u"", kKindText, SideKind::Swatch, u"", u""},
        {u"[FILE=*.txt]", u"FILE", u"*.txt", kKindText, SideKind::Button, u"imgFileOpen", u""},
        {u"[DIR=C:\\data]", u"DIR", u"C:\\data", kKindComboNS, SideKind::Button, u"imgFolder", u""},
        {u" [ font ] ", u"FONT", u"", kKindText, SideKind::Button, u"", u"..."},
        {u"[DATE]", u"DATE", u"", kKindText, SideKind::Button, u"imgMonthView", u""},
        {u"[SLIDER=0,100]", u"SLIDER", u"0,100", kKindText, SideKind::Slider, u"", u""},
        {u"[UserInput]", u"USERINPUT", u"", kKindText, SideKind::Button, u"", u"..."},
        {u"[TPDef=x.tpd]", u"TPDEF", u"x.tpd", kKindText, SideKind::Button, u"", u"..."},
        {u"[PRJ]", u"PRJ", u"", kKindCombo, SideKind::Button, u"imgFileOpen", u""},
    };
    for (const Row& r : rows) {
        PickerPlan p;
        ASSERT_TRUE(GetPickerPlan(r.list, p)) << U8(r.list);
        EXPECT_EQ(p.keyword, r.keyword);
        EXPECT_EQ(p.argument, r.argument) << U8(r.list);
        EXPECT_EQ(p.valueKind, r.valueKind) << U8(r.list);
        EXPECT_EQ(p.side, r.side) << U8(r.list);
        // The icon pointer may be null, which counts as the empty name here, because a string
        // can't be built from null.
        EXPECT_EQ(std::u16string(p.icon ? p.icon : u""), r.icon) << U8(r.list);
        EXPECT_EQ(p.caption, r.caption) << U8(r.list);
        EXPECT_EQ(p.infoButton, p.keyword == u"PRJ");
    }
    PickerPlan p;
    // Both brackets and a known keyword are needed: a bare COLOR is an ordinary list text, and the
    // misspelt COLOUR is refused even with an argument.
    for (const char16_t* none : {u"[]", u"[X]", u"COLOR", u"[COLOUR=1]", u"a;b"}) EXPECT_FALSE(GetPickerPlan(none, p));
}

// The two buttons are placed from the selector's position and tab index, so both are set before
// the call. Their tags hold what a click needs: GROUP in field 2, the number passed in field 3,
// the group's path in field 4 and the action in field 5.
TEST(FormsListForms, SelectorButtonsStandRightOfTheSelectorInTabOrder) {
    formstest::WindowScope scope;
    xmlWin window;
    clssGlobals_ settings;
    Control& selector = window.AddControl(u"ctrl_cb", 1, u"s");
    selector.Move(1500, 300, 2250, 300);
    selector.SetTabIndex(4);
    const SelectorButtons b = CreateSelectorButtons(window, settings, selector, 10, u"/#document/r/pts", 4, true);
    ASSERT_TRUE(b.add && b.remove);
    EXPECT_EQ(settings.nCtrlBtn, 2);
    EXPECT_EQ(GetTagField(b.add->Tag(), 2), u"GROUP");
    EXPECT_EQ(GetTagField(b.add->Tag(), 3), u"10");
    EXPECT_EQ(GetTagField(b.add->Tag(), 5), u"ADD");
    EXPECT_EQ(GetTagField(b.remove->Tag(), 5), u"REMOVE");
    EXPECT_EQ(GetTagField(b.remove->Tag(), 4), u"/#document/r/pts");
    EXPECT_EQ(b.add->Caption(), u"");
    // Positions are in twips with a gap of 30 between neighbours; each button starts from the
    // right edge of the control before it.
    EXPECT_EQ(b.add->Left(), selector.Left() + selector.Width() + 30);
    EXPECT_EQ(b.remove->Left(), b.add->Left() + b.add->Width() + 30);
    EXPECT_LT(selector.TabIndex(), b.add->TabIndex());
    EXPECT_LT(b.add->TabIndex(), b.remove->TabIndex());
    EXPECT_TRUE(b.add->Visible() && b.remove->Visible());
    // With false as the last argument the buttons are still made, only hidden, so the pointers can
    // be used in either case.
    const SelectorButtons hidden = CreateSelectorButtons(window, settings, selector, 10, u"/#document/r/pts", 4, false);
    EXPECT_FALSE(hidden.add->Visible());
}

// The scope is the first member because members are built in this order and destroyed in reverse:
// the window is made once the session exists and is gone before the session ends.
struct PickerWindow {
    formstest::WindowScope scope;
    testsupport::TempDir dir{"forms-pickers"};
    xmlWin window;
    clssGlobals_ settings;
    // Counts up before adding, since the counter has to equal the highest index in use. The PRJ
    // picker relies on this when it takes the box away again and lowers the counter.
    Control& Text() {
        ++settings.nCtrlTxt;
        Control& t = window.AddControl(u"ctrl_txt", settings.nCtrlTxt, u"v,0,/#document/r/v,,,,0,,0");
        t.Move(1500, 300, 2250, 300);
        return t;
    }
};

// These pickers keep the text box as their value control and add a button to it. The cache path
// names a file that doesn't exist, which must not stop them.
TEST(FormsPickers, FileAndFontButtonsCarryTheirTags) {
    PickerWindow w;
    for (const char16_t* list : {u"[FILE=*.txt]", u"[font]"}) {
        PickerPlan plan;
        ASSERT_TRUE(GetPickerPlan(list, plan));
        Control& text = w.Text();
        const PickerControls c = CreatePickerControls(w.window, w.settings, plan, text, w.dir.Win("none"), w.window.Items());
        ASSERT_NE(c.side, nullptr);
        EXPECT_EQ(c.value, &text);
        EXPECT_EQ(c.side->Name(), u"ctrl_btn");
        // Field 0 is the window handle of the value box in decimal digits; it ties the button to
        // the box it belongs to.
        EXPECT_EQ(GetTagField(c.side->Tag(), 0), std::u16string(win32::Utf16FromUtf8(std::to_string(text.hWnd()))));
        EXPECT_EQ(GetTagField(c.side->Tag(), 1), u"12");
        EXPECT_EQ(GetTagField(c.side->Tag(), 2), plan.keyword);
        EXPECT_EQ(GetTagField(c.side->Tag(), 3), plan.argument);
        EXPECT_EQ(c.side->Caption(), plan.keyword == u"FONT" ? u"..." : u"");
        // With the box at 1500 and 2250 wide, the button starts at 1500 + 2250 + 30 = 3780 twips.
        EXPECT_EQ(c.side->Left(), text.Left() + text.Width() + 30);
        EXPECT_EQ(c.side->Top(), text.Top());
    }
}

// PRJ replaces the text box by a combo box instead of keeping it. After the call the reference to
// the first box must not be used any more; the new value control is the one in the result.
TEST(FormsPickers, PrjMakesThreeControlsLeftToRightFromTheCache) {
    PickerWindow w;
    // The list shows only the quoted name of a cached entry, here Lambert out of
    // PROJCS["Lambert",1].
    w.dir.Write("Ptq.tmp", "<Ptq><CSRS><SRS>PROJCS[\"Lambert\",1]</SRS></CSRS><CFLD/></Ptq>");
    Control& first = w.Text();
    PickerPlan plan;
    ASSERT_TRUE(GetPickerPlan(u"[PRJ]", plan));
    const PickerControls c = CreatePickerControls(w.window, w.settings, plan, first, w.dir.Win("Ptq.tmp"), w.window.Items());
    // The counter falls from 1 back to 0 and the index list holds just 0, the entry that is there
    // without any added box.
    EXPECT_EQ(w.settings.nCtrlTxt, 0);
    EXPECT_EQ(w.window.Window().Indexes(u"ctrl_txt"), std::vector<std::int32_t>{0});
    ASSERT_TRUE(c.value && c.side && c.info);
    EXPECT_EQ(c.value->Name(), u"ctrl_cb");
    EXPECT_EQ(c.value->List(0), u"Lambert");
    EXPECT_LT(c.value->Left() + c.value->Width(), c.side->Left());
    EXPECT_LT(c.side->Left() + c.side->Width(), c.info->Left());
    EXPECT_EQ(c.info->Top(), c.side->Top());
    EXPECT_EQ(std::u16string(c.icon), u"imgFileOpen");
    EXPECT_EQ(std::u16string(c.infoIcon), u"imgSRSInfo");
    EXPECT_EQ(GetTagField(c.info->Tag(), 2), u"SRSINFO");
}

// LinkPickerTag stores the side control's handle only for COLOR and DATE; for FILE and PRJ the
// link stays 0. PRJ is marked by the spatialReference flag instead.
TEST(FormsPickers, SwatchesAndDateButtonsAreLinkedInTheValueTag) {
    PickerWindow w;
    for (const char16_t* list : {u"[COLOR]", u"[DATE]", u"[FILE]", u"[PRJ]"}) {
        PickerPlan plan;
        ASSERT_TRUE(GetPickerPlan(list, plan));
        const PickerControls c = CreatePickerControls(w.window, w.settings, plan, w.Text(), w.dir.Win("none"), w.window.Items());
        // A new tag for each picker, as a link left from the one before would hide a missing or
        // wrong one.
        ValueTag tag;
        LinkPickerTag(plan, c, tag);
        const bool linked = plan.keyword == u"COLOR" || plan.keyword == u"DATE";
        EXPECT_EQ(tag.linked, linked ? c.side->hWnd() : 0) << U8(list);
        EXPECT_EQ(tag.spatialReference, plan.keyword == u"PRJ") << U8(list);
        EXPECT_EQ(c.side->Name(), plan.keyword == u"COLOR" ? u"ctrl_pic" : u"ctrl_btn");
    }
}

// The folder given as argument comes first and is the text shown; the folders stored under CFLD in
// the cache file follow it. With one of each the list has two entries.
TEST(FormsPickers, DirStartsAtItsFolderThenTheRecentFolders) {
    PickerWindow w;
    std::filesystem::create_directory(w.dir.File("data"));
    const std::u16string data = w.dir.Win("data");
    w.dir.Write("Ptq.tmp", "<Ptq><CSRS/><CFLD><FLD>D:\\recent</FLD></CFLD></Ptq>");
    PickerPlan plan;
    ASSERT_TRUE(GetPickerPlan(u"[DIR=" + data + u"]", plan));
    // Set before the controls are made, because the side button gets its enabled state during
    // creation.
    w.settings.g_bisReadOnly = true;
    const PickerControls c = CreatePickerControls(w.window, w.settings, plan, w.Text(), w.dir.Win("Ptq.tmp"), w.window.Items());
    ASSERT_TRUE(c.value && c.side);
    EXPECT_EQ(c.value->Name(), u"ctrl_cb_ns");
    EXPECT_EQ(c.value->Text(), data);
    EXPECT_EQ(c.value->ListCount(), 2);
    EXPECT_EQ(c.value->List(1), u"D:\\recent");
    // The same list is kept as the DIR_CACHE property, one folder per line with CR LF between
    // them.
    EXPECT_EQ(GetProperty(w.settings, u"DIR_CACHE"), data + u"\r\nD:\\recent");
    EXPECT_FALSE(c.side->Enabled());  // a read-only dialog
}

// The pairs have a const key, exactly the value type of the map, so the list converts to a map on
// return and a table row can state its keys inline.
std::map<std::u16string, std::u16string> Keys(std::initializer_list<std::pair<const std::u16string, std::u16string>> k) {
    return k;
}

// The lookup holds a reference to the map, not a copy, so the map has to outlive it; the callers
// therefore keep theirs in a named variable or a table row. On a missing key it returns false and
// leaves the value alone.
KeywordLookup From(const std::map<std::u16string, std::u16string>& keys) {
    return [&keys](const std::u16string& key, std::u16string& value) {
        const auto it = keys.find(key);
        if (it == keys.end()) return false;
        value = it->second;
        return true;
    };
}

// GetElementTexts reads the keys of one element through the lookup and returns the texts without
// making a control, so the wording can be checked without a window.
TEST(FormsElementLabels, CaptionsUnitsAndTooltips) {
    struct Row {
        std::map<std::u16string, std::u16string> keys;
        const char16_t* label;
        const char16_t* unit;  // null: no unit label
    };
    // Without a description the id is used with a capital first letter. An empty description gives
    // an empty label, without even the colon. A written \n becomes CR LF, or is dropped at the end
    // of the text, while one with a doubled backslash stays as it is. A unit keeps its blanks, but
    // one of blanks alone counts as no unit.
    const Row rows[] = {
        {{}, u"Depth: ", nullptr},
        {Keys({{u"depth_DESCRIPTION_", u""}}), u"", nullptr},
        {Keys({{u"depth_DESCRIPTION_", u"Water\\ndepth"}}), u"Water\r\ndepth: ", nullptr},
        {Keys({{u"depth_DESCRIPTION_", u"a\\\\nb"}}), u"a\\\\nb: ", nullptr},
        {Keys({{u"depth_DESCRIPTION_", u"Line\\n"}, {u"depth_UOM_", u" m "}}), u"Line: ", u" m "},
        {Keys({{u"depth_UOM_", u"   "}}), u"Depth: ", nullptr},
    };
    for (const Row& r : rows) {
        const ElementTexts t = GetElementTexts(u"depth", From(r.keys));
        EXPECT_EQ(t.label, r.label);
        EXPECT_EQ(t.hasUnit, r.unit != nullptr);
        if (r.unit) {
            EXPECT_EQ(t.unit, r.unit);
        }
        EXPECT_FALSE(t.hasTooltip);
    }
    const auto run = Keys({{u"run_DESCRIPTION_", u"Run"}});
    // A button uses the description without the ": " that the label gets.
    EXPECT_EQ(GetElementTexts(u"run", From(run)).buttonCaption, u"Run");
    EXPECT_EQ(GetElementTexts(u"run", From(run)).label, u"Run: ");
    // Twenty words of five letters and a blank make 120 characters, more than fits on one tooltip
    // line, so at least one break has to be put in.
    std::u16string longText;
    for (int i = 0; i < 20; ++i) longText += u"word" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u" ";
    const auto tips = Keys({{u"d_LONGDESCRIPTION_", longText}, {u"e_LONGDESCRIPTION_", u"one\\ntwo"}});
    const ElementTexts wrapped = GetElementTexts(u"d", From(tips));
    ASSERT_TRUE(wrapped.hasTooltip);
    EXPECT_NE(wrapped.tooltip.find(u"\r\n"), std::u16string::npos);
    // The position of the first break equals the length of the first line, which may be 78
    // characters at most.
    EXPECT_LE(wrapped.tooltip.find(u"\r\n"), 78u);
    EXPECT_EQ(GetElementTexts(u"e", From(tips)).tooltip, u"one\r\ntwo");
}

// The language code stands before the last underscore of a key, as in depth_DESCRIPTION_DEU_. For
// a German user such a key wins over the plain one; for others it is ignored.
TEST(FormsElementLabels, AGermanUserGetsTheGermanDescription) {
    const auto keys = Keys({{u"depth_DESCRIPTION_", u"Depth"}, {u"depth_DESCRIPTION_DEU_", u"Tiefe"},
                            {u"depth_UOM_DEU_", u"Meter"}});
    {
        // The inner block ends the German locale before the English one is set, so the two don't
        // overlap.
        formstest::ScopedLocale german(0x0407);
        const ElementTexts t = GetElementTexts(u"depth", From(keys));
        EXPECT_EQ(t.label, u"Tiefe: ");
        EXPECT_EQ(t.unit, u"Meter");
    }
    formstest::ScopedLocale english(0x0409);
    const ElementTexts t = GetElementTexts(u"depth", From(keys));
    EXPECT_EQ(t.label, u"Depth: ");
    // The only unit has the DEU key, so an English user gets none.
    EXPECT_FALSE(t.hasUnit);
}

// AddElementLabels turns the texts into controls. The last argument decides whether they are
// shown, and the unit pointer is null when the element has no unit, as for "d", whose key is not
// in the map.
TEST(FormsElementLabels, LabelsAreMadeMeasuredAndShown) {
    formstest::WindowScope scope;
    xmlWin window;
    clssGlobals_ settings;
    const auto keys = Keys({{u"depth_UOM_", u"m"}});
    const ElementLabelControls a = AddElementLabels(window.Window(), settings, GetElementTexts(u"depth", From(keys)), true);
    ASSERT_TRUE(a.label && a.unit);
    EXPECT_EQ(a.label->Caption(), u"Depth: ");
    EXPECT_EQ(a.unit->Caption(), u"m");
    EXPECT_TRUE(a.label->Visible());
    const ElementLabelControls b = AddElementLabels(window.Window(), settings, GetElementTexts(u"d", From(keys)), false);
    EXPECT_EQ(b.unit, nullptr);
    EXPECT_FALSE(b.label->Visible());
    // Unit labels are counted together with captions: two captions and one unit make 3.
    EXPECT_EQ(settings.nCtrlLbl, 3);
    // Widths as the window's device context measures the captions.
    EXPECT_GT(a.label->Width(), b.label->Width());
    // The expected width is measured on the same window's device context, so no font size has to
    // be written down here. A context from GetDC must be released again.
    HDC dc = GetDC(window.Window().Window());
    EXPECT_EQ(a.label->Width(), LabelWidthTwips(dc, u"Depth: "));
    ReleaseDC(window.Window().Window(), dc);
}

TEST(FormsElementLabels, ACheckBoxTakesItsLabelCaptionAndWidth) {
    formstest::WindowScope scope;
    xmlWin window;
    Control& check = window.AddControl(u"ctrl_chk", 1, u"c");
    check.Move(1500, 300, 1500, 300);  // 100 pixels
    FitCheckBoxCaption(check, u"Visible: ", 900, 10);
    EXPECT_EQ(check.Caption(), u"Visible: ");
    // The sum in brackets is in pixels, at 15 twips each: 127 * 15 = 1905, and with the 900 twips
    // passed in the box becomes 2805 wide.
    EXPECT_EQ(check.Width(), 900 + (90 + 37) * 15);
    check.SetCaption(u"Same");
    check.SetWidth(600);
    // Apart from blanks this is the caption the box already has, so the call changes nothing and
    // the width set by hand remains.
    FitCheckBoxCaption(check, u" Same ", 900, 10);
    EXPECT_EQ(check.Width(), 600);
}

// Stands in for the system clock and always reads 16 December 2026, 23:05:09. The one-digit minute
// and second show that the texts are padded with zeros.
ClockReading Fixed() { return {2026, 12, 16, 23, 5, 9}; }

TEST(FormsComputedDefaults, TheClockAndAllowedVariablesOnly) {
    clssGlobals_ settings;
    // The variable really exists, so a refusal in the table below comes from the list of allowed
    // names, which is still empty, and not from a missing value.
    setenv("QUILLON_LISTS_PROBE", "probe-value", 1);
    struct Row {
        const char16_t* computeAs;
        bool computed;
        const char16_t* text;
        std::int32_t status;
    };
    // Names are matched without regard to case. A refused variable still counts as computed: the
    // text is emptied and the status is set. %TEMP% with single percent signs is not read from the
    // environment and gives an empty text without a status. For ABCD the result is false and the
    // old text stays.
    const Row rows[] = {
        {u"DATE_TIME_NOW", true, u"20261216T230509", 0},
        {u"date_now", true, u"20261216", 0},
        {u"TIME_NOW", true, u"230509", 0},
        {u"%%HOME%%", true, u"", kStatusEnvironmentRefused},
        {u"%%QUILLON_LISTS_PROBE%%", true, u"", kStatusEnvironmentRefused},
        {u"%TEMP%", true, u"", 0},
        {u"SOMETHING", true, u"", 0},
        {u"ABCD", false, u"keep", 0},
    };
    for (const Row& r : rows) {
        std::u16string text = u"keep";
        // Cleared for each row, or the status of a refused variable would show up in the rows
        // after it.
        settings.gnStatusCode = 0;
        EXPECT_EQ(ComputeDefaultText(r.computeAs, Fixed, settings, u"when", text), r.computed) << U8(r.computeAs);
        EXPECT_EQ(text, r.text) << U8(r.computeAs);
        EXPECT_EQ(settings.gnStatusCode, r.status) << U8(r.computeAs);
    }
    // The message of a refusal names the element; clearing the code in the loop did not remove it.
    EXPECT_NE(settings.gszStatusString.find(u"\"when\""), std::u16string::npos);
    // The allowed names are separated by semicolons, and blanks and case are ignored, so the entry
    // in small letters admits QUILLON_LISTS_PROBE.
    ASSERT_TRUE(SetProperty(settings, nullptr, u"ALLOWEDENVIRONMENT", u"PATH; quillon_lists_probe"));
    std::u16string text;
    settings.gnStatusCode = 0;
    EXPECT_TRUE(ComputeDefaultText(u"%%QUILLON_LISTS_PROBE%%", Fixed, settings, u"when", text));
    EXPECT_EQ(text, u"probe-value");
    EXPECT_EQ(settings.gnStatusCode, 0);
    // HOME is still not on the list; the text left by the call before is emptied rather than kept.
    EXPECT_TRUE(ComputeDefaultText(u"%%HOME%%", Fixed, settings, u"when", text));
    EXPECT_EQ(text, u"");
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow.
    unsetenv("QUILLON_LISTS_PROBE");
}

// A computed text is written only if the kind passed in is kKindText. The kind decides, not the
// control: the same text box with kKindCombo is refused.
TEST(FormsComputedDefaults, ComputedTextReachesTextBoxesOnlyAndLocksFollow) {
    formstest::WindowScope scope;
    xmlWin window;
    clssGlobals_ settings;
    Control& text = window.AddControl(u"ctrl_txt", 1, u"t");
    Control& check = window.AddControl(u"ctrl_chk", 1, u"c");
    Control& button = window.AddControl(u"ctrl_btn", 1, u"b");
    const std::u16string computed = u"computed", now = u"DATE_NOW", constant = u"constant";
    EXPECT_TRUE(ApplyComputedDefault(text, kKindText, &computed, &now, Fixed, settings, u"t"));
    EXPECT_EQ(text.Text(), u"20261216");
    EXPECT_FALSE(ApplyComputedDefault(check, 1, &computed, &now, Fixed, settings, u"c"));
    EXPECT_FALSE(ApplyComputedDefault(text, kKindCombo, &computed, &now, Fixed, settings, u"t"));

    // Without a reason ApplyLocks returns false and leaves both the control and its side button
    // usable.
    LockReasons none;
    EXPECT_FALSE(ApplyLocks(text, &button, none));
    EXPECT_FALSE(IsControlLocked(text));
    EXPECT_TRUE(button.Enabled());
    // A source of "constant" is enough to lock the control, and the side button is disabled with
    // it, since it could otherwise still change the value.
    LockReasons fixed;
    fixed.source = &constant;
    EXPECT_TRUE(ApplyLocks(text, &button, fixed));
    EXPECT_TRUE(IsControlLocked(text));
    EXPECT_FALSE(button.Enabled());
    // A locked check box is disabled, and a null pointer is accepted for a control that has no
    // side button.
    LockReasons group;
    group.groupSelectorLocked = true;
    EXPECT_TRUE(ApplyLocks(check, nullptr, group));
    EXPECT_FALSE(check.Enabled());
    // Goes through the flags by member pointer, with new reasons each time, to show that each one
    // locks on its own.
    for (auto set : {&LockReasons::dialogReadOnly, &LockReasons::displayReadOnly}) {
        LockReasons r;
        r.*set = true;
        EXPECT_TRUE(ShouldLock(r));
    }
}

}  // namespace
}  // namespace forms
