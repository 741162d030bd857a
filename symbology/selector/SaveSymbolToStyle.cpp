#include "symbology/selector/SaveSymbolToStyle.h"

#include "platform/kernfold/kernfold.h"
#include "platform/mfcui/exchange.h"
#include "symbology/module/SelvaneModule.h"

namespace symbology {

SaveSymbolToStyleDialog::SaveSymbolToStyleDialog(CWnd* parent) : CHelpDialog(kDialog, parent) {
    SetHelpFile(u"vosk_csDisplayUI.hlp");
}

void SaveSymbolToStyleDialog::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, kName, name_);
    DDV_MaxChars(dx, name_, kMaxChars);
    // A name of blanks looks like none in the gallery; an empty one is passed
    // on as the selector has always done.
    if (dx->m_bSaveAndValidate && !name_.empty() && name_.find_first_not_of(u" \t") == std::u16string::npos) {
        kf::String text;
        text.LoadStringW(SelvaneResourceModule(), kNameMissing);
        dx->Fail(text.Text());
    }
    DDX_Text(dx, kCategory, category_);
    DDV_MaxChars(dx, category_, kMaxChars);
}

}  // namespace symbology
