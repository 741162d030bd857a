/*
 * Records names with their parent paths and later attaches controls to them. A group index other
 * than -1 must be in place before a name is accepted; otherwise a message is shown, if there are
 * settings, and the name is dropped. Controls are attached only to names already recorded.
 */
#include "forms/model/VisibleCtrls.h"

#include "forms/modules/Text.h"
#include "platform/forms/control.h"
#include "platform/win32/dialog.h"

namespace forms {

void clsVNames::AddName(const std::u16string& szName_, const std::u16string& szParents) {
    auto info = std::make_shared<clsNInfo_>();
    info->szName = szName_;
    info->szParents = szParents;
    colNames.push_back(std::move(info));
}

void clsVisibleCtrls::AddName(const std::u16string& szName_, const std::u16string& szParents) {
    if (grpIndex_ == -1) {
        if (settings_) {
            std::u16string title;
            ShowMessage(kGroupIndexFirst, MB_OK, *settings_, title);
        }
        return;
    }
    auto names = std::make_shared<clsVNames>();
    names->AddName(szName_, szParents);
    colNames.push_back(std::move(names));
}

bool clsVisibleCtrls::srchName(const std::u16string& szName, const std::u16string& szParents,
                               std::shared_ptr<clsVInfo>& clsVInfo_) const {
    const clsNInfo_* found = nullptr;
    for (const auto& names : colNames)
        for (const auto& info : names->colNames)
            if (info->szName == szName && info->szParents == szParents) found = info.get();
    if (!found) return false;
    clsVInfo_ = found->cVInfo_;
    return true;
}

bool clsVisibleCtrls::addCtrl(const std::u16string& szName_, const std::u16string& szParents, Control& objCtrl) {
    std::shared_ptr<clsVInfo> info;
    if (srchName(szName_, szParents, info)) {
        // The info object is shared with the stored record, so these additions reach it. Both
        // lists grow together: entry n of one belongs to entry n of the other.
        info->colhWnd_.push_back(objCtrl.weak_from_this());
        info->colGrpIndx.push_back(grpIndex_);
    }
    return false;
}

}  // namespace forms
