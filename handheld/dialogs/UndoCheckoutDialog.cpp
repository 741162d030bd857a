/*
 * Lists the check-outs of a log and removes the ticked ones once the user has agreed. ReadRows
 * supplies the rows; OnAction works on the ticks, tells the outcome and posts the fill message.
 */
#include "handheld/dialogs/UndoCheckoutDialog.h"

#include "handheld/dialogs/DialogMessages.h"
#include "handheld/log/VzTransLog.h"
#include "platform/kernfold/objects.h"
#include "platform/win32/dialog.h"

namespace handheld {

namespace {

constexpr UINT kAskUndo = 2025;     // "Are you sure you want to undo the selected check out(s)?"
constexpr UINT kUndoCaption = 2045;  // "Undo CheckOut"

}  // namespace

UndoCheckoutDialog::UndoCheckoutDialog(IUnknown* log, IHostEditor* editor, CWnd* parent)
    : CheckoutListDialog({kUndoCheckoutDialog, kUndoButton, kUndoClearAll, RegisteredDialogMessages().undoCheckoutInit,
                          RegisteredDialogMessages().undoEnableOnCheck},
                         log, editor, parent) {}

bool UndoCheckoutDialog::ReadRows(std::vector<CheckoutRow>& rows) {
    _com_ptr_t<IVzTransLogEntries> entries;
    // The entries interface is asked for only as a test that the log can be read; on failure rows
    // stays as it was.
    if (!editor_ || !log_ || FAILED(log_->QueryInterface(IID_IVzTransLogEntries, reinterpret_cast<void**>(&entries))))
        return false;
    rows = ReadCheckoutRows(log_, nullptr, UserTimeLocale());
    return true;
}

void UndoCheckoutDialog::OnAction() {
    if (kf::ReportError(DialogResources(), kAskUndo, kUndoCaption, MB_YESNO | MB_ICONQUESTION, m_hWnd) != IDYES) return;
    _com_ptr_t<IVzTransLogEntries> entries;
    if (!log_ || FAILED(log_->QueryInterface(IID_IVzTransLogEntries, reinterpret_cast<void**>(&entries)))) return;
    int message = kMessageOperationSuccessful;
    // With no rows there is nothing to remove, so the log is just saved and the success message
    // stands.
    if (Rows().empty()) {
        if (_com_ptr_t<IVzTransLog> log = log_) log->Save();
    } else {
        message = UndoCheckouts(log_, TickedRows());
    }
    kf::ReportError(DialogResources(), static_cast<UINT>(message), kUndoCaption, MB_OK | MB_ICONINFORMATION, m_hWnd);
    // Posted, not sent, so this handler returns before the message is handled.
    PostMessage(ids_.fillMessage);
}

}  // namespace handheld
