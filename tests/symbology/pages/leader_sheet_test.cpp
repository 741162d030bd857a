// The chart pages' leader line "Properties..." on the host's own property
// sheet class: the sheet shows the line callout page of the text background
// pages over a copy of the chart's callout. OK puts the edited copy on the
// chart; Cancel, even after Apply, leaves the callout and the chart's bytes
// as they were.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/classes.h"
#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/PropertySheet.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/ui/controls/button.h"
#include "symbology/pages/BackgroundPages.h"
#include "symbology/pages/ChartPages.h"
#include "tests/symbology/editors/DecorationFakes.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CBarChartPage;
using symbology::CLineCalloutPage;

const CLSID kBarChartPage = {0x901DB0F5, 0xF538, 0x11D3, {0x82, 0x47, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

// Inside the sheet's loop: the line callout page's gap typed as 9 and its
// style 6 chosen (written into the page's object at once).
void CALLBACK EditOnTheSheet(HWND owner, UINT, UINT_PTR id, DWORD) {
    KillTimer(owner, id);
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char16_t caption[32] = {};
        GetWindowTextW(w, caption, 32);
        if (std::u16string(caption) != u"Properties") continue;
        for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (GetDlgItem(c, CLineCalloutPage::kGap)) {
                SetDlgItemTextW(c, CLineCalloutPage::kGap, u"9");
                const int radio = CLineCalloutPage::kStyleRadios[6];
                CheckDlgButton(c, radio, BST_CHECKED);
                SendMessageW(c, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(c, radio)));
            }
    }
}

class LeaderSheet : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        ASSERT_EQ(symbology::SelvaneRegisterServer(u"C:\\Selvane.dll"), S_OK);
        symbology::SelvaneModule().Server().AddToClassTable();
        hostcarto::RegisterTextClasses();
        hostcarto::RegisterSetClass();
        com::UnregisterClass(CLSID_HostPropertySheet);
        hostcarto::RegisterPropertySheetClass();
        com::UnregisterClass(CLSID_HostCartographicLineSymbol);
        ASSERT_TRUE(com::RegisterClass(CLSID_HostCartographicLineSymbol, u"", [](IUnknown** out) {
            *out = symbology_test::NewHostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine).Detach();
            return S_OK;
        }));
    }
    void TearDown() override {
        com::UnregisterClass(CLSID_HostCartographicLineSymbol);
        hostcarto::UnregisterPropertySheetClass();
        hostcarto::UnregisterSetClass();
        hostcarto::UnregisterTextClasses();
        PageSite::TearDown();
        symbology::SelvaneUnregisterServer();
    }
    // "Properties..." clicked, the gap and border edited inside the sheet,
    // then the sheet's buttons of `end` ("Click 1" etc.) clicked.
    void RunSheet(const std::string& end) {
        SetTimer(owner, 7, 10, EditOnTheSheet);
        std::vector<std::string> errors;
        EXPECT_TRUE(session->RunScript(
            "Click " + std::to_string(CBarChartPage::kLeaderProperties) + "\nAdvance 20\n" + end, errors))
            << (errors.empty() ? "" : errors.front());
        session->RunUntilIdle();
        KillTimer(owner, 7);
    }
    static _com_ptr_t<IUnknown> CalloutOf(IUnknown* chart) {
        _com_ptr_t<IUnknown> callout;
        symbology_test::As<IHostChartCalloutHolder>(_com_ptr_t<IUnknown>(chart))->get_Callout(&callout);
        return callout;
    }
    static double GapOf(IUnknown* callout) {
        double gap = -1;
        symbology_test::As<IHostLineCallout>(_com_ptr_t<IUnknown>(callout))->get_Gap(&gap);
        return gap;
    }
    static LONG StyleOf(IUnknown* callout) {
        LONG style = -1;
        symbology_test::As<IHostLineCallout>(_com_ptr_t<IUnknown>(callout))->get_Style(&style);
        return style;
    }
    static bool Equal(IUnknown* a, IUnknown* b) {
        VARIANT_BOOL equal = VARIANT_FALSE;
        _com_ptr_t<IHostClone> other = symbology_test::As<IHostClone>(_com_ptr_t<IUnknown>(b));
        symbology_test::As<IHostClone>(_com_ptr_t<IUnknown>(a))->IsEqual(other, &equal);
        return equal == VARIANT_TRUE;
    }
};

TEST_F(LeaderSheet, CancelLeavesTheCalloutAndOkKeepsTheEdit) {
    _com_ptr_t<IUnknown> chart(hostcarto::NewBarChartSymbol());
    HWND dlg = OpenPage(kBarChartPage, chart, 2, CBarChartPage::kShowLeaders);
    ASSERT_NE(dlg, nullptr);
    session->ClickAt(GetDlgItem(dlg, CBarChartPage::kShowLeaders), POINT{3, 3});
    const _com_ptr_t<IUnknown> before = CalloutOf(chart);
    ASSERT_TRUE(before);
    _com_ptr_t<IHostClone> snapshot;
    symbology_test::As<IHostClone>(before)->Clone(&snapshot);
    const std::string chartBytes = symbology_test::Persisted(chart);
    ASSERT_FALSE(chartBytes.empty());
    const double gap = GapOf(before);
    const LONG style = StyleOf(before);
    ASSERT_NE(gap, 9);
    ASSERT_NE(style, 6);

    // Apply, then Cancel: the chart keeps its callout, unedited.
    RunSheet("Click " + std::to_string(IDC_PAGE_APPLY) + "\nClick 2\n");
    EXPECT_EQ(CalloutOf(chart), before);
    EXPECT_TRUE(Equal(before, snapshot));
    EXPECT_EQ(GapOf(before), gap);
    EXPECT_EQ(StyleOf(before), style);
    EXPECT_EQ(symbology_test::Persisted(chart), chartBytes);

    // OK: the edited copy becomes the chart's callout; the old one is as it was.
    RunSheet("Click 1\n");
    const _com_ptr_t<IUnknown> after = CalloutOf(chart);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(GapOf(after), 9);
    EXPECT_EQ(StyleOf(after), 6);
    EXPECT_TRUE(Equal(before, snapshot));
    ASSERT_EQ(frame->ApplyAll(), S_OK);
}

}  // namespace
