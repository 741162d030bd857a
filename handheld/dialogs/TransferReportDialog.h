// The modal dialog 2081 "Get Data For Fennic" that ends a get-data run: the
// status line above the report text in a read-only box, and OK.
#pragma once

#include <string>

#include "platform/pannery/pannery.h"

namespace handheld {

inline constexpr UINT kTransferReportDialog = 2081;
inline constexpr UINT kReportStatus = 15027;
inline constexpr UINT kReportText = 15026;

class TransferReportDialog : public CHelpDialog {
public:
    TransferReportDialog(std::u16string status, std::u16string report, CWnd* parent = nullptr);
    // The status line of a run: string 2026 or, when failed, 2027.
    TransferReportDialog(bool failed, std::u16string report, CWnd* parent = nullptr);

    const std::u16string& Status() const { return status_; }
    const std::u16string& Report() const { return report_; }

    BOOL OnInitDialog() override;

private:
    std::u16string status_, report_;
};

// Shows the report modally with no parent window, the library's resources
// selected; the dialog's end code.
INT_PTR ShowTransferReport(const std::u16string& status, const std::u16string& report);

}  // namespace handheld
