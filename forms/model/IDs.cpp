/*
 * Answers questions about generated controls by scanning a vector of records for the id or window
 * handle. A record refers to its control weakly, so locking and reading values go through Ctrl()
 * and must cope with null. Ids are compared with SameKey, both when registering and when looking
 * up, which keeps them unique regardless of case.
 */
#include "forms/model/IDs.h"

#include "forms/model/Settings.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {

std::u16string KindWord(std::int32_t ctrlType) {
    switch (ctrlType) {
        case kIdTextBox: return u"TEXTBOX";
        case kIdComboBox: return u"COMBOBOX";
        case kIdComboBoxNoSort: return u"COMBOBOX_NS";
        case kIdCheckBox: return u"CHECKBOX";
        case kIdListBox: return u"LISTBOX";
        case kIdListBoxNoSort: return u"LISTBOX_NS";
        case kIdCommand: return u"COMMAND";
        default: return u"UNKNOWN";
    }
}

// The temporary strong reference ends on return, so the raw pointer does not keep the control
// alive: use it at once and do not store it.
Control* clsIDInfo::Ctrl() const {
    const std::shared_ptr<Control> c = ctrl_.lock();
    return c && c->Loaded() ? c.get() : nullptr;
}

const clsIDInfo* clsID::FindIDInfo(const std::u16string& szID) const {
    for (const auto& info : colIDs_)
        if (SameKey(info->szID, szID)) return info.get();
    return nullptr;
}

bool clsID::AddID(const std::u16string& szID, std::shared_ptr<clsIDInfo> objIDInfo) {
    if (!objIDInfo || FindIDInfo(szID)) return false;
    // The record takes the id it is registered under, replacing whatever szID it carried.
    objIDInfo->szID = szID;
    colIDs_.push_back(std::move(objIDInfo));
    return true;
}

bool clsID::getInfo(const std::u16string& szID, std::shared_ptr<clsIDInfo>& info) const {
    for (const auto& i : colIDs_)
        if (SameKey(i->szID, szID)) {
            info = i;
            return true;
        }
    return false;
}

bool clsID::getIdOf(WindowHandle handle, std::u16string& id) const {
    for (const auto& info : colIDs_)
        if (handle != 0 && info->hCtrlWnd == handle) {
            id = info->szID;
            return true;
        }
    return false;
}

// The empty text means there is no record; "UNKNOWN" means a record whose code has no word.
std::u16string clsID::getType(const std::u16string& szID) const {
    const clsIDInfo* info = FindIDInfo(szID);
    return info ? KindWord(info->ctrlType_) : std::u16string();
}

void clsID::Disabled(const std::u16string& szID, bool bDisabled) {
    const clsIDInfo* info = FindIDInfo(szID);
    Control* control = info ? info->Ctrl() : nullptr;
    if (control) {
        SetLocked(*control, bDisabled, true);
        // The run time's controls have no back colour: the walk of
        // WndxmlWin_ for the text or combo box to shade has nothing to set.
    }
    WndxmlWin_ = nullptr;
}

bool clsID::getValueOf(const std::u16string& szID, std::u16string& szReturn, bool bAlias) const {
    const clsIDInfo* info = FindIDInfo(szID);
    if (!info) return false;
    Control* control = info->Ctrl();
    // Work goes on in a copy, so each false return below leaves szReturn as passed. Kinds without
    // a case start from the passed text and need no loaded control.
    std::u16string text = szReturn;
    switch (info->ctrlType_) {
        case kIdTextBox:
            if (!control) return false;
            // The whole text: no cut at a fixed buffer size.
            text = control->Text();
            break;
        case kIdComboBox:
        case kIdComboBoxNoSort: {
            if (!control) return false;
            const std::int32_t index = control->ListIndex();
            // A child window means the combo box has an edit field, whose text may match no entry,
            // so the control's own text is taken. Without one the selected entry supplies the
            // text.
            const HWND child = GetWindow(control->Window(), GW_CHILD);
            if (child && IsWindow(child))
                text = control->Text();
            else if (index >= 0)
                text = control->List(index);
            else
                text.clear();
            if (!bAlias) {
                if (index < 0) return false;
                std::u16string stored;
                // An id of 0, no table or no stored text for the id leaves the shown text as the
                // value.
                const std::uint32_t id = GetItemValueId(*control, index);
                if (id != 0 && items && items->Find(id, stored)) text = stored;
            }
            const std::size_t nul = text.find(u'\0');
            if (nul != std::u16string::npos) text.resize(nul);
            break;
        }
        case kIdCheckBox:
            if (!control) return false;
            {
            // BM_GETCHECK gives 0, 1 or 2 for unchecked, checked and indeterminate, which become
            // "0", "1" and "2"; other results read as "0".
            const LRESULT check = SendMessageW(control->Window(), BM_GETCHECK, 0, 0);
            text = std::u16string(1, static_cast<char16_t>(u'0' + (check >= 0 && check <= 2 ? check : 0)));
            }
            break;
        default:
            break;
    }
    // Control can be null here only for kinds without a case, since the others have returned by
    // now.
    if (control) text = ConvertDecimal(control, text, false);
    szReturn = text;
    return true;
}

}  // namespace forms
