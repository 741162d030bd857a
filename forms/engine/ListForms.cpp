/*
 * Turns the list side of a definition into controls: first a decision (kind, rule or picker plan),
 * then the controls, added as the next members of the content window's arrays. The counters in
 * clssGlobals_ give the index of the next member and are shared by the functions here that create
 * controls. For a picker the order is GetPickerPlan, CreatePickerControls, LinkPickerTag, because
 * the tag needs the window handle of a finished side control. Companion controls take their
 * position from the neighbour on their left, which must therefore be placed first.
 */
#include "forms/engine/ListForms.h"

#include "forms/engine/ComboLists.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Lookups.h"
#include "forms/engine/RecentCache.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"
#include "platform/forms/errors.h"

namespace forms {
namespace {

constexpr float kSideGap = 30;  // twips between an element's controls
// A picker's button or swatch is a square of the value's height; its slider
// a track of 100 pixels that ends level with the value's bottom edge.
constexpr std::int32_t kSideButtonPixels = 23, kSliderPixels = 100, kSliderHeightPixels = 13;

struct ListFormEntry {
    const char16_t* form;
    std::int16_t kind;
    const char16_t* name;
    const char16_t* array;
};
// The two NoSort kinds share the array ctrl_cb_ns, so they must share a counter as well (see
// CounterOf); separate counters would hand out the same index twice.
constexpr ListFormEntry kListForms[] = {
    {u"_LIST_", kKindCombo, u"COMBOBOX", u"ctrl_cb"},
    {u"_LIST_NS_", kKindComboNS, u"COMBOBOX_NS", u"ctrl_cb_ns"},
    {u"_M_LIST_", kKindList, u"LISTBOX", u"ctrl_lst"},
    {u"_M_LIST_NS_", kKindListNS, u"LISTBOX_NS", u"ctrl_cb_ns"},
};

const ListFormEntry* EntryOf(std::int16_t kind) {
    for (const ListFormEntry& e : kListForms)
        if (e.kind == kind) return &e;
    return nullptr;
}

// Returns a reference so that LoadNext advances the setting itself, not a copy.
std::int16_t& CounterOf(clssGlobals_& settings, std::int16_t kind) {
    if (kind == kKindCombo) return settings.nCtrlCb;
    if (kind == kKindList) return settings.nCtrllst;
    return settings.nCtrlCbNS;
}

// The counter goes up before the call: with the counter at 4, the new control becomes member 5 and
// the counter stays at 5.
Control* LoadNext(xmlWin& window, const char16_t* array, std::int16_t& counter, const std::u16string& tag) {
    ++counter;
    return &window.AddControl(array, counter, tag);
}

}  // namespace

const char16_t* ListKindName(std::int16_t kind) {
    const ListFormEntry* e = EntryOf(kind);
    return e ? e->name : nullptr;
}

const char16_t* ListKindArray(std::int16_t kind) {
    const ListFormEntry* e = EntryOf(kind);
    return e ? e->array : nullptr;
}

// Example: the rule " _m_list_ ; A/B ; C" sets kind to kKindList and leaves "A/B" as the rule; the
// third part is dropped. A rule without ";" is kept whole, form name included.
bool ApplyListFormRule(std::int16_t valueType, const std::u16string* listValue, std::u16string& rule,
                       std::int16_t& kind) {
    if (valueType != 0 && valueType != 2 && valueType != 3) return false;
    std::u16string keyword, argument;
    // The null test has to come first, since the parse dereferences listValue. A bracket keyword
    // is refused here because it belongs to GetPickerPlan.
    if (!listValue || ParseBracketKeyword(*listValue, false, keyword, argument)) return false;
    if (TrimBlanks(rule).empty()) return true;
    const std::vector<std::u16string> parts = SplitAll(rule, u";");
    const std::u16string form = dom::UpperAscii(std::u16string(TrimBlanks(parts[0])));
    // The rule is replaced even when the first part names no known form; in that case kind alone
    // stays as it was.
    if (parts.size() > 1) rule = std::u16string(TrimBlanks(parts[1]));
    for (const ListFormEntry& e : kListForms)
        if (form == e.form) kind = e.kind;
    return true;
}

SelectorForm GetSelectorForm(bool hasKey, const std::u16string* edit) {
    SelectorForm f;
    f.kind = hasKey ? kKindComboNS : static_cast<std::int16_t>(kKindCombo);
    f.buttons = edit && IsTrueString(*edit);
    return f;
}

// The selector must already have its final place and size, because both buttons are laid out from
// its right edge. tabIndex is a copy, so the caller's number does not move; SelectorForm::TabAfter
// gives the next free one.
SelectorButtons CreateSelectorButtons(xmlWin& window, clssGlobals_& settings, Control& selector, std::int16_t marker,
                                      const std::u16string& parentPath, std::int16_t tabIndex, bool firstTab) {
    SelectorButtons b;
    b.add = LoadNext(window, u"ctrl_btn", settings.nCtrlBtn, MakeGroupButtonTag(selector.hWnd(), marker, parentPath, true));
    b.remove = LoadNext(window, u"ctrl_btn", settings.nCtrlBtn, MakeGroupButtonTag(selector.hWnd(), marker, parentPath, false));
    float left = selector.Left() + selector.Width();
    // ADD comes before REMOVE, which fixes both tab order and place. With a selector at 100 that
    // is 2000 wide, ADD stands at 2130; if ADD is 300 wide, REMOVE stands at 2460.
    for (Control* button : {b.add, b.remove}) {
        button->SetCaption(u"");
        button->SetTabIndex(++tabIndex);
        button->Move(left + kSideGap, selector.Top(), button->Width(), button->Height());
        left = button->Left() + button->Width();
        button->SetVisible(firstTab || settings.g_bisReadOnly);
    }
    return b;
}

// The box is filled but not moved; its place is left to the caller.
Control& CreateListControl(xmlWin& window, clssGlobals_& settings, std::int16_t kind, const std::u16string& tag,
                           const std::u16string& listValue, std::int16_t valueType, ItemValueTable& items,
                           const std::u16string& element) {
    const char16_t* array = ListKindArray(kind);
    Control& box = *LoadNext(window, array ? array : u"ctrl_cb", CounterOf(settings, kind), tag);
    ListFill fill{settings, items, element};
    FillComboList(box, listValue, valueType, fill);
    return box;
}

// Example: [FILE=*.txt] gives the keyword FILE, the argument *.txt, the icon imgFileOpen and no
// caption, while [FONT] has no icon and keeps the caption "...".
bool GetPickerPlan(const std::u16string& listValue, PickerPlan& plan) {
    std::u16string keyword, argument;
    if (!ParseBracketKeyword(listValue, true, keyword, argument)) return false;
    PickerPlan p;
    p.keyword = keyword;
    p.argument = argument;
    p.caption = u"...";
    if (keyword == u"COLOR") p.side = SideKind::Swatch;
    if (keyword == u"SLIDER") p.side = SideKind::Slider;
    if (keyword == u"FILE" || keyword == u"PRJ") p.icon = u"imgFileOpen";
    if (keyword == u"DATE") p.icon = u"imgMonthView";
    if (keyword == u"DIR") p.icon = u"imgFolder";
    // Has to follow the icon and side choices above, since it clears the default caption according
    // to them.
    if (p.icon || p.side != SideKind::Button) p.caption.clear();
    if (keyword == u"PRJ") {
        p.valueKind = kKindCombo;
        p.infoButton = true;
    }
    if (keyword == u"DIR") p.valueKind = kKindComboNS;
    plan = std::move(p);
    return true;
}

// Call it after CreatePickerControls. The side control can be null when it could not be made, and
// the tag then gets no link.
void LinkPickerTag(const PickerPlan& plan, const PickerControls& controls, ValueTag& tag) {
    if ((plan.keyword == u"COLOR" || plan.keyword == u"DATE") && controls.side) tag.linked = controls.side->hWnd();
    if (plan.keyword == u"PRJ") tag.spatialReference = true;
}

// When the plan asks for a combo box, a text box with index 1 or higher is unloaded here, so the
// caller must go on with the returned value control and not with text.
PickerControls CreatePickerControls(xmlWin& window, clssGlobals_& settings, const PickerPlan& plan, Control& text,
                                    const std::u16string& cachePath, ItemValueTable& items) {
    PickerControls out;
    Form& form = window.Window();
    out.value = &text;
    if (plan.valueKind != kKindText) {
        // Place and tag are copied out before Unload, because the text box cannot be asked for
        // them afterwards.
        const float left = text.Left(), top = text.Top(), width = text.Width();
        const std::u16string tag = text.Tag();
        // Member 0 is never unloaded, and the counter then stays as it is. Lowering the counter
        // relies on text being the last member loaded: with nCtrlTxt at 5 and text as member 5,
        // the next text box takes 5 again.
        if (text.Index() >= 1) {
            form.Unload(u"ctrl_txt", text.Index());
            --settings.nCtrlTxt;
        }
        Control& combo = *LoadNext(window, ListKindArray(plan.valueKind), CounterOf(settings, plan.valueKind), tag);
        combo.Move(left, top, width, combo.Height());
        if (plan.valueKind == kKindComboNS) combo.SetText(plan.argument);
        ReadInSRS(combo, plan.valueKind == kKindComboNS ? u"DIR_CACHE" : u"SRS", cachePath, settings, items);
        out.value = &combo;
    }
    Control& value = *out.value;
    // Made after the possible swap to a combo box, so that the tag carries the handle of the
    // control that really holds the value.
    const std::u16string sideTag = MakeCompanionTag(value.hWnd(), plan.keyword, plan.argument);
    try {
        if (plan.side == SideKind::Slider) out.side = LoadNext(window, u"ctrl_sldr", settings.nCtrlSldr, sideTag);
        else if (plan.side == SideKind::Swatch) out.side = LoadNext(window, u"ctrl_pic", settings.nCtrlPic, sideTag);
        else out.side = LoadNext(window, u"ctrl_btn", settings.nCtrlBtn, sideTag);
    } catch (const RuntimeError&) {
        // A window without sliders: the value stands alone.
        out.side = nullptr;
    }
    out.icon = plan.icon;
    if (out.side) {
        Control& side = *out.side;
        if (plan.side == SideKind::Button) side.SetCaption(plan.caption);
        const bool slider = plan.side == SideKind::Slider;
        // At 15 twips to the pixel a slider starts 105 twips below the value's top and is 1500
        // wide and 195 high; a button or swatch starts level with the value and is 345 wide.
        const float sideTop = value.Top() + (slider ? static_cast<float>(PixelsToTwips(7, true)) : 0);
        const auto sideWidth = static_cast<float>(PixelsToTwips(slider ? kSliderPixels : kSideButtonPixels, false));
        const float sideHeight = slider ? static_cast<float>(PixelsToTwips(kSliderHeightPixels, true)) : value.Height();
        side.Move(value.Left() + value.Width() + kSideGap, sideTop, sideWidth, sideHeight);
        // The host's slider drives the value's text box.
        if (plan.side == SideKind::Slider) window.HostSlider(side);
        if (settings.g_bisReadOnly) SetLocked(side, true, true);
    }
    // The information button takes its place and size from the side control, so without one it is
    // not made either.
    if (plan.infoButton && out.side) {
        Control& info = *LoadNext(window, u"ctrl_btn", settings.nCtrlBtn, MakeSrsInfoTag(sideTag));
        info.SetCaption(u"");
        // Explicitly unlocked, also in a read-only dialog, where the side control is locked.
        SetLocked(info, false, true);
        info.Move(out.side->Left() + out.side->Width() + kSideGap, out.side->Top(), out.side->Width(), out.side->Height());
        out.info = &info;
        out.infoIcon = u"imgSRSInfo";
    }
    return out;
}

}  // namespace forms
