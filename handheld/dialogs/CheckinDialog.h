// The modal dialog 2059 "Check In Edits From Fennic": the check-outs taken
// from the workspace and version being edited, each ticked one checked in
// by its own edit operation and removed from the log when checked in.
#pragma once

#include "handheld/dialogs/CheckoutListDialog.h"
#include "handheld/dialogs/DialogRuns.h"

namespace handheld {

inline constexpr UINT kCheckinDialog = 2059;
inline constexpr UINT kCheckinButton = 15009;
inline constexpr UINT kCheckinClearAll = 15017;

class CheckinDialog : public CheckoutListDialog {
public:
    // The log and the editor the opening command holds (either may be null:
    // the list stays empty).
    CheckinDialog(IUnknown* log, IHostEditor* editor, CWnd* parent = nullptr);
    // The document whose map is redrawn after a check-in with changes (may
    // be null: nothing is redrawn).
    void SetDocument(IUnknown* document) { document_ = document; }

protected:
    bool ReadRows(std::vector<CheckoutRow>& rows) override;
    void OnAction() override;

private:
    _com_ptr_t<IUnknown> document_;
};

// Redraws the document's active view whole: its screen display erased and
// every cache drawn again. False when the document gives no display.
bool RedrawActiveView(IUnknown* document);

// The workspace and version the editor is editing; false outside a session.
bool EditedWorkspaceOf(IHostEditor* editor, EditedWorkspace& edited);

}  // namespace handheld
