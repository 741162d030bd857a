/*
 * Shows the result of a get-data run: the constructors fix the status and report texts, and
 * OnInitDialog copies them into the controls once the window exists.
 */
#include "handheld/dialogs/TransferReportDialog.h"

#include <utility>

#include "handheld/dialogs/DialogRuns.h"
#include "handheld/transfer/GetData.h"
#include "handheld/transfer/TransferReport.h"

namespace handheld {

TransferReportDialog::TransferReportDialog(std::u16string status, std::u16string report, CWnd* parent)
    : CHelpDialog(kTransferReportDialog, parent), status_(std::move(status)), report_(std::move(report)) {
    SetHelpFile(LindrelString(2000).c_str());
}

TransferReportDialog::TransferReportDialog(bool failed, std::u16string report, CWnd* parent)
    : TransferReportDialog(TransferReportStatus(failed), std::move(report), parent) {}

// The focus starts on OK, so that Enter closes the report and its text is
// not shown selected.
BOOL TransferReportDialog::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    SetDlgItemText(kReportStatus, status_.c_str());
    SetDlgItemText(kReportText, report_.c_str());
    ::SetFocus(GetDlgItem(IDOK));
    // FALSE tells Windows that the focus is already set; TRUE would move it to the default
    // control.
    return FALSE;
}

INT_PTR ShowTransferReport(const std::u16string& status, const std::u16string& report) {
    // Comes before the dialog is built and holds until the function returns, so it also covers
    // DoModal.
    AFX_MANAGE_STATE(LindrelModuleState());
    TransferReportDialog dialog(status, report);
    return dialog.DoModal();
}

}  // namespace handheld
