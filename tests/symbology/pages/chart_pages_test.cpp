// The bar chart page of the page classes, hosted in a page frame over the
// host's bar chart: a chart without axes, the 3-D thickness shown, each
// change written at once, leader lines on and off.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/classes.h"
#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/trackbar.h"
#include "symbology/pages/ChartPages.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CBarChartPage;

const CLSID kBarChartPage = {0x901DB0F5, 0xF538, 0x11D3, {0x82, 0x47, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

class ChartPages : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        hostcarto::RegisterTextClasses();
        // The new line symbol a chart without axes gets: 3 points wide, red.
        com::UnregisterClass(CLSID_HostCartographicLineSymbol);
        ASSERT_TRUE(com::RegisterClass(CLSID_HostCartographicLineSymbol, u"", [](IUnknown** out) {
            auto line = symbology_test::NewHostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
            line->PutWidth(3);
            line->PutColor(symbology_test::HostColor(RGB(255, 0, 0)));
            *out = line.Detach();
            return S_OK;
        }));
    }
    void TearDown() override {
        com::UnregisterClass(CLSID_HostCartographicLineSymbol);
        hostcarto::UnregisterTextClasses();
        PageSite::TearDown();
    }
    static bool HasCallout(const _com_ptr_t<IHostBarChartSymbol>& chart) {
        _com_ptr_t<IUnknown> callout;
        symbology_test::As<IHostChartCalloutHolder>(chart)->get_Callout(&callout);
        return callout != nullptr;
    }
};

// A chart without axes shows the new line's width; a thickness of 2.5
// shows as 3 on the slider; once changed and applied the chart holds the
// new line as its axes.
TEST_F(ChartPages, ChartWithoutAxesGetsANewLine) {
    _com_ptr_t<IHostBarChartSymbol> chart = hostcarto::NewBarChartSymbol();
    symbology_test::As<IHostChart3D>(chart)->put_Thickness(2.5);
    HWND dlg = OpenPage(kBarChartPage, chart, 2, CBarChartPage::kAxesWidth);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, CBarChartPage::kAxesWidth), u"3.0000");
    EXPECT_EQ(SendDlgItemMessageW(dlg, CBarChartPage::kThickness, TBM_GETPOS, 0, 0), 3);
    session->ClickAt(GetDlgItem(dlg, CBarChartPage::kBars), POINT{3, 3});
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    _com_ptr_t<IHostLineSymbol> axes;
    chart->get_Axes(&axes);
    ASSERT_TRUE(axes);
    double width = 0;
    axes->GetWidth(&width);
    EXPECT_EQ(width, 3);
}

// Each click is written into the chart before any apply: columns, leader
// lines on (a callout without border and accent bar) and off (none).
TEST_F(ChartPages, ChangesWrittenAtOnce) {
    _com_ptr_t<IHostBarChartSymbol> chart = hostcarto::NewBarChartSymbol();
    HWND dlg = OpenPage(kBarChartPage, chart, 2, CBarChartPage::kShowLeaders);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CBarChartPage::kLeaderProperties)));
    session->ClickAt(GetDlgItem(dlg, CBarChartPage::kColumns), POINT{3, 3});
    VARIANT_BOOL vertical = VARIANT_FALSE;
    chart->get_VerticalBars(&vertical);
    EXPECT_EQ(vertical, VARIANT_TRUE);

    session->ClickAt(GetDlgItem(dlg, CBarChartPage::kShowLeaders), POINT{3, 3});
    ASSERT_TRUE(HasCallout(chart));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CBarChartPage::kLeaderProperties)));
    _com_ptr_t<IUnknown> callout;
    symbology_test::As<IHostChartCalloutHolder>(chart)->get_Callout(&callout);
    _com_ptr_t<IHostLineCallout> line = symbology_test::As<IHostLineCallout>(callout);
    ASSERT_TRUE(line);
    _com_ptr_t<IHostFillSymbol> border;
    _com_ptr_t<IHostLineSymbol> accent;
    line->get_Border(&border);
    line->get_AccentBar(&accent);
    EXPECT_FALSE(border);
    EXPECT_FALSE(accent);

    session->ClickAt(GetDlgItem(dlg, CBarChartPage::kShowLeaders), POINT{3, 3});
    EXPECT_FALSE(HasCallout(chart));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CBarChartPage::kLeaderProperties)));
}

}  // namespace
