// The report dialog at the end of a get-data run: its status line, the
// report in a read-only box that scrolls, OK ending the modal run, and its
// render for review.
#include "handheld/dialogs/TransferReportDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "handheld/dialogs/DialogRuns.h"
#include "handheld/transfer/TransferReport.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/test/session.h"
#include "tests/handheld/dialogs/RenderSupport.h"
#include "tests/support/TempDir.h"

namespace {

std::u16string ControlText(HWND w) {
    const int n = GetWindowTextLengthW(w);
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    GetWindowTextW(w, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// A report with an error line, its explanation and a font of each kind.
std::u16string SampleReport() {
    handheld::TransferReportFields f;
    f.outputFolder = u"C:\\handheld\\DataForFennic1";
    f.mapFile = u"C:\\handheld\\DataForFennic1\\Fennic.vzm";
    f.projection = u"NAD83 / Canada Atlas Lambert";
    f.totalLayers = 3;
    f.featureLayers = 2;
    f.featureLayersSucceeded = 1;
    f.featureErrors = {u"Roads 2", u"   (references the same data source as layer: Roads)"};
    f.imageLayers = 1;
    f.imageLayersSucceeded = 1;
    f.labelFonts = {u"Arial"};
    f.symbolFonts = {u"ESRI Default Marker"};
    return handheld::ComposeTransferReport(f);
}

class TransferReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::unique_ptr<ui::test::Session> session;
};

// Status line by outcome; the report as composed, CR LF and all, in a
// multi-line read-only box; the render as reviewed.
TEST_F(TransferReportDialogTest, ShowsStatusAndReportReadOnly) {
    testsupport::TempDir dir("hh-report");
    const std::u16string report = SampleReport();
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "failed" : "succeeded");
        handheld::TransferReportDialog dlg(failed, report);
        ASSERT_TRUE(dlg.Create(handheld::kTransferReportDialog));
        dlg.ShowWindow(SW_SHOW);
        session->RunUntilIdle();
        EXPECT_EQ(ControlText(dlg.m_hWnd), u"Get Data For Fennic");
        EXPECT_EQ(ControlText(dlg.GetDlgItem(handheld::kReportStatus)),
                  failed ? u"Operation failed on at least one layer" : u"Operation successful");
        HWND box = dlg.GetDlgItem(handheld::kReportText);
        EXPECT_EQ(ControlText(box), report);
        const LONG style = GetWindowLongW(box, GWL_STYLE);
        EXPECT_TRUE(style & ES_READONLY);
        EXPECT_TRUE(style & ES_MULTILINE);
        EXPECT_TRUE(style & ES_AUTOVSCROLL);
        EXPECT_EQ(dlg.GetHelpFile(), u"vosk_csEditorExt.hlp");
        EXPECT_EQ(GetFocus(), dlg.GetDlgItem(IDOK));
        if (failed) dialogtest::ExpectRenderAsReviewed(dlg.m_hWnd, "transfer_report.png", dir.Path());
        dlg.DestroyWindow();
    }
}

// The modal run, opened by a click as the command opens it, ends with OK.
INT_PTR g_answer = -1;

LRESULT CALLBACK OpenerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LBUTTONUP) g_answer = handheld::ShowTransferReport(u"Operation successful", SampleReport());
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(TransferReportDialogTest, ModalRunEndsWithOk) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OpenerProc;
    wc.lpszClassName = u"TReportOpener";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND owner = CreateWindowExW(0, u"Static", u"Map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    CreateWindowExW(0, u"TReportOpener", u"Get Data", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, owner, reinterpret_cast<HMENU>(50),
                    nullptr, nullptr);
    session->RunUntilIdle();
    std::vector<std::string> errors;
    EXPECT_TRUE(session->RunScript("Click 50\nKey RETURN\n", errors)) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(g_answer, IDOK);
    DestroyWindow(owner);
    UnregisterClassW(u"TReportOpener", nullptr);
}

}  // namespace
