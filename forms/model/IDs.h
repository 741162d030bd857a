// The registry of a dialog's generated controls: one record per control
// under its id (ids compare without regard to letter case, insertion order
// kept). Scripts and the engine ask it by id whether a control exists, its
// kind, the value it shows, and lock or unlock it. No operation raises: an
// unknown id gives false, the empty text or no action.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class Control;
class Form;
class ItemValueTable;

// Handles of this system's windows are 32-bit.
using WindowHandle = std::int32_t;

// Kind codes of the records and the words getType gives for them.
inline constexpr std::int32_t kIdTextBox = 0;
inline constexpr std::int32_t kIdComboBox = 3;
inline constexpr std::int32_t kIdComboBoxNoSort = 4;
inline constexpr std::int32_t kIdCheckBox = 5;
inline constexpr std::int32_t kIdListBox = 6;
inline constexpr std::int32_t kIdListBoxNoSort = 7;
inline constexpr std::int32_t kIdCommand = 11;
// "TEXTBOX", "COMBOBOX", "COMBOBOX_NS", "CHECKBOX", "LISTBOX", "LISTBOX_NS",
// "COMMAND"; "UNKNOWN" for any other code.
std::u16string KindWord(std::int32_t ctrlType);

// One generated control. The record never owns the control, which the
// dialog may unload while the registry lives on.
struct clsIDInfo {
    std::u16string szID;
    std::u16string szXPath;  // the element's parent path
    WindowHandle hCtrlWnd = 0;
    WindowHandle hCmdWnd = 0;  // its picker button or picture, else 0
    std::int32_t ctrlType_ = 0;
    std::int16_t nValType = 0;
    std::weak_ptr<Control> ctrl_;
    // The control while it is loaded; null once it is gone.
    Control* Ctrl() const;
};

class clsID {
public:
    // The window whose controls Disabled walks; set right before each
    // Disabled, cleared by it.
    Form* WndxmlWin_ = nullptr;
    // The stored values behind list items (getValueOf of combo boxes); none:
    // an item stands for its text.
    const ItemValueTable* items = nullptr;

    std::int32_t getCount() const { return static_cast<std::int32_t>(colIDs_.size()); }
    // False, the registry unchanged, when the id is registered already or
    // the record is none.
    bool AddID(const std::u16string& szID, std::shared_ptr<clsIDInfo> objIDInfo);
    // False, `info` untouched, for an unknown id.
    bool getInfo(const std::u16string& szID, std::shared_ptr<clsIDInfo>& info) const;
    // The id of the record of the window; false for none.
    bool getIdOf(WindowHandle handle, std::u16string& id) const;
    // The kind word; empty for an unknown id.
    std::u16string getType(const std::u16string& szID) const;
    // Locks (read-only) or unlocks the control; clears WndxmlWin_.
    void Disabled(const std::u16string& szID, bool bDisabled);
    // The value the control shows, in stored notation: a text box's whole
    // text, a combo box's stored value behind the selected entry (with
    // bAlias its shown text), a check box's "0", "1" or "2"; other kinds
    // leave szReturn as passed. False, szReturn unchanged, for an unknown
    // id or a combo box whose stored value is asked with no entry selected.
    bool getValueOf(const std::u16string& szID, std::u16string& szReturn, bool bAlias) const;

private:
    const clsIDInfo* FindIDInfo(const std::u16string& szID) const;
    std::vector<std::shared_ptr<clsIDInfo>> colIDs_;
};

}  // namespace forms
