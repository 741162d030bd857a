// Which control an element gets when its definition offers a list or a
// picker: the list forms "_LIST_", "_LIST_NS_", "_M_LIST_" and
// "_M_LIST_NS_" named first in its rule, the selector of a repeated group
// (with ADD and REMOVE buttons under "_EDIT_"), and the nine bracket
// keywords of "_LIST_" ([COLOR], [FILE=pattern], [DIR=folder], [FONT],
// [DATE], [SLIDER], [USERINPUT], [TPDef], [PRJ]) that put a chooser beside
// a text element.
#pragma once

#include <cstdint>
#include <string>

#include "forms/engine/DialogLayout.h"
#include "forms/model/Settings.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"

namespace forms {

class Control;
class xmlWin;

// Control kinds of the list forms (a text element is kind 0).
// (kKindText, kKindCombo and kKindList are the layout's.)
inline constexpr std::int16_t kKindComboNS = kKindComboNoSort, kKindListNS = kKindListNoSort;

// The type name and the content window's array of a list kind; null for
// other kinds. Kind 7 is a free-entry combo box that collects several
// choices (its tag carries "M_NS").
const char16_t* ListKindName(std::int16_t kind);
const char16_t* ListKindArray(std::int16_t kind);

// The list-form rule for value types 0, 2 and 3: when "_LIST_" was found
// (listValue not null) and is no bracket keyword and the rule is not blank,
// the rule's first ";"-part names the form (kind 3, 4, 6 or 7; any other
// leaves `kind`) and its second part, trimmed, when there is one, becomes
// the rule. True when the element counts as a list.
bool ApplyListFormRule(std::int16_t valueType, const std::u16string* listValue, std::u16string& rule,
                       std::int16_t& kind);

// A repeated group's selector: kind 4 with "_KEY_", else 3; ADD and REMOVE
// buttons when "_EDIT_" is true. Tab indexes: selector n, ADD n + 1,
// REMOVE n + 2; the next element takes n + 3 (n + 1 without buttons).
struct SelectorForm {
    std::int16_t kind = kKindCombo;
    bool buttons = false;
    std::int16_t TabAfter(std::int16_t n) const { return static_cast<std::int16_t>(n + (buttons ? 3 : 1)); }
};
SelectorForm GetSelectorForm(bool hasKey, const std::u16string* edit);

// A group selector's ADD and REMOVE buttons (ctrl_btn, captions empty,
// tags of the selector, its marker and the group's parent path), tab
// indexes n + 1 and n + 2, shown when the element is on the first tab or
// the dialog is read-only.
struct SelectorButtons {
    Control* add = nullptr;
    Control* remove = nullptr;
};
SelectorButtons CreateSelectorButtons(xmlWin& window, clssGlobals_& settings, Control& selector, std::int16_t marker,
                                      const std::u16string& parentPath, std::int16_t tabIndex, bool firstTab);

// Makes a list element's box in the content window (the next member of its
// array, with the tag) and fills it from the "_LIST_" value.
Control& CreateListControl(xmlWin& window, clssGlobals_& settings, std::int16_t kind, const std::u16string& tag,
                           const std::u16string& listValue, std::int16_t valueType, ItemValueTable& items,
                           const std::u16string& element);

// The side control of a picker.
enum class SideKind { Button, Swatch, Slider };

struct PickerPlan {
    std::u16string keyword;   // upper case: COLOR ... TPDEF, PRJ
    std::u16string argument;  // after "=", as written
    std::int16_t valueKind = kKindText;  // PRJ: 3, DIR: 4
    SideKind side = SideKind::Button;
    const char16_t* icon = nullptr;  // the window's image: imgFileOpen, imgFolder, imgMonthView
    std::u16string caption;          // "..." for buttons without an icon
    bool infoButton = false;         // PRJ: a second button with imgSRSInfo
};
// False, plan untouched, when the value is no bracket keyword.
bool GetPickerPlan(const std::u16string& listValue, PickerPlan& plan);

struct PickerControls {
    Control* value = nullptr;  // the text box, or the combo box PRJ and DIR make
    Control* side = nullptr;   // null for a slider the window cannot make
    Control* info = nullptr;   // PRJ
    const char16_t* icon = nullptr;
    const char16_t* infoIcon = nullptr;
};

// What a picker adds to its value control's tag: the swatch or date
// button as the linked control, the spatial-reference flag for PRJ.
void LinkPickerTag(const PickerPlan& plan, const PickerControls& controls, ValueTag& tag);

// The picker's controls beside the element's text box `text` (the member
// just taken for it): PRJ and DIR give the text box back and take a combo
// box of the recent spatial references or folders from the cache file
// (DIR's text starting as its argument); the side control stands 30 twips
// right of the value control (a slider 7 pixels lower), PRJ's information
// button 30 twips right of that. The side control carries the companion
// tag (value control, 12, keyword, argument); it is locked in a read-only
// dialog.
PickerControls CreatePickerControls(xmlWin& window, clssGlobals_& settings, const PickerPlan& plan, Control& text,
                                    const std::u16string& cachePath, ItemValueTable& items);

}  // namespace forms
