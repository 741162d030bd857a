// Control tags: the comma-separated text each generated control carries to
// say what it edits, and the small window routines that read it.
//
// Fields are counted from 0. The writer escapes "\" and "," inside a field
// with a backslash, so a rule or help text holding a comma keeps every
// later field in place; SplitTag is the only reader that splits. From field
// 9 on the fields read as one tail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/model/Settings.h"
#include "platform/win32/types.h"

namespace forms {

class Control;
class Form;
class clsTT;

// The fields of a value control's tag.
enum TagField : std::int16_t {
    kTagName = 0,         // bound node or attribute
    kTagType = 1,         // value type code; 12 companion and group buttons, 13 command buttons
    kTagPath = 2,         // definition path, ":" and the true parent path when there is one
    kTagMultiSelect = 3,  // "M_NS" on multi-select lists
    kTagRule = 4,         // the validation rule
    kTagHelp = 5,         // the help text
    kTagGroup = 6,        // 0 no group, 1 member of a repeated group, 10 its entry selector
    kTagScriptId = 7,     // key of the jump table
    kTagLinked = 8,       // the linked colour swatch or date button, else 0
    kTagFlags = 9,        // "1" on spatial-reference controls; the tail from here on
};

// A 32-bit window handle as the windows take it, and back.
inline HWND HwndOf(WindowHandle handle) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(handle)));
}
inline WindowHandle HandleOf(HWND hwnd) {
    return static_cast<WindowHandle>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd)));
}

inline constexpr std::int16_t kTypeNoValue = 12;
inline constexpr std::int16_t kTypeCommand = 13;

// What a value control's tag holds.
struct ValueTag {
    std::u16string name{};
    std::int16_t type = 0;
    std::u16string path{};  // begins "/#document"
    std::u16string trueParent{};  // empty when the record has none
    bool multiSelect = false;
    std::u16string rule{};
    std::u16string help{};
    std::int16_t group = 0;
    std::u16string scriptId{};
    WindowHandle linked = 0;
    bool spatialReference = false;
};

// The fields joined with ",", each field's "\" and "," escaped.
std::u16string WriteTag(const std::vector<std::u16string>& fields);
// The fields of a tag, unescaped; an empty tag has none.
std::vector<std::u16string> SplitTag(std::u16string_view tag);

// The five tag layouts.
std::u16string MakeValueTag(const ValueTag& tag);
// A companion button: the served control, 12, the action keyword, its option.
std::u16string MakeCompanionTag(WindowHandle served, std::u16string_view action, std::u16string_view option);
// A spatial-reference information button: the PRJ button's tag with "PRJ"
// as the action replaced by "SRSINFO".
std::u16string MakeSrsInfoTag(std::u16string_view prjButtonTag);
// A group button: the selector, 12, "GROUP", the marker, the key, "ADD" or
// "REMOVE".
std::u16string MakeGroupButtonTag(WindowHandle selector, std::int16_t marker, std::u16string_view key, bool add);
// A script command button: its own window, 13, "ID", the command's id.
std::u16string MakeCommandTag(WindowHandle own, std::u16string_view commandId);

// Field n of the tag. n = 2: the whole field, rest = the text after its
// first ":" (unchanged without one). n = 9: the tail of fields 9 on joined
// with ","; when it holds "[" after its first character, the text before
// the "[" with rest = the text from it; otherwise field 9 alone. A field
// past the last reads empty and leaves rest unchanged.
std::u16string GetTagField(std::u16string_view tag, std::int16_t n, std::u16string& rest);
std::u16string GetTagField(std::u16string_view tag, std::int16_t n);
std::u16string GetTagField(const Control& control, std::int16_t n, std::u16string& rest);

// Field 1 as a type code; 0 when it is no number.
std::int16_t TagTypeCode(std::u16string_view tag);

// marker = field 6 as a number (0 when it is none); true when it is 1 or
// more.
bool IsInGroup(const Control& control, std::int16_t& marker);
// Field 9 as a number shares a bit with the mask; false for an empty field
// or one that is no number.
bool HasTagFlag(const Control& control, std::int32_t mask);

// The form's list box, text box, combo box, picture box, command button or
// check box with the handle; false, `control` untouched, for none.
bool FindControlByHwnd(const Form& form, WindowHandle handle, Control*& control);
// The visible combo box whose field 2 followed by "/" is the parent path of
// the control's field 2, when the control is a visible member of a group.
bool FindGroupSelector(const Control& control, const Form& form, Control*& selector);
// From the window on through its following siblings: with id -1 the first
// whose class name holds both texts (any case), otherwise the first with
// that control id. Not found: handle 0, false.
bool FindComboParent(WindowHandle& handle, std::u16string_view text1, std::u16string_view text2, std::int32_t id);
// Posts a left click at the window's client point 0,0.
void ClickWindow(WindowHandle handle);
// Locks a text box (read-only) and gives true; any other control is
// enabled or disabled instead and gives false. The run time's controls have
// no back colour, so `shade` changes nothing.
bool SetLocked(Control& control, bool locked, bool shade);
// An object of the programmatic identifier can be created and answers its
// hWnd property.
bool CanCreateControl(std::u16string_view progId);
// Unless the engine itself is filling controls, marks the dialog changed
// and enables its save button.
void MarkDirty(clssGlobals_& settings);
// The tooltip text of one control, backslash-n pairs as line breaks.
void ChangeTipText(clsTT& tooltips, WindowHandle handle, std::u16string_view text);

}  // namespace forms
