// The modal dialog 2067 "Undo Check Out For Editing": every check-out of the
// log; the ticked ones are removed from the log and nothing else is touched.
#pragma once

#include "handheld/dialogs/CheckoutListDialog.h"

namespace handheld {

inline constexpr UINT kUndoCheckoutDialog = 2067;
inline constexpr UINT kUndoButton = 15010;
inline constexpr UINT kUndoClearAll = 15024;

class UndoCheckoutDialog : public CheckoutListDialog {
public:
    UndoCheckoutDialog(IUnknown* log, IHostEditor* editor, CWnd* parent = nullptr);

protected:
    bool ReadRows(std::vector<CheckoutRow>& rows) override;
    void OnAction() override;
};

}  // namespace handheld
