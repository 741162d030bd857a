// The chart pages of the page classes, hosted in a page frame over the
// host's charts: a chart without axes or outline, the 3-D thickness and
// tilt shown, each change written at once, leader lines on and off, the
// pie's start angle only once its orientation is chosen; the window trees
// of the pie and stacked pages as shown (tests/data/symbology/pages/).
#include <gtest/gtest.h>

#include <string>

#include "platform/com/classes.h"
#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/PropertySheet.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/trackbar.h"
#include "symbology/pages/ChartPages.h"
#include "tests/symbology/ModalHost.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CBarChartPage;
using symbology::CPieChartPage;
using symbology::CStackedChartPage;

const CLSID kBarChartPage = {0x901DB0F5, 0xF538, 0x11D3, {0x82, 0x47, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
const CLSID kPieChartPage = {0x901DB0F3, 0xF538, 0x11D3, {0x82, 0x47, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
const CLSID kStackedChartPage = {0x901DB0F4, 0xF538, 0x11D3, {0x82, 0x47, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

std::string TreeGolden(const char* name) { return std::string(QUILLON_TEST_DATA_DIR "/symbology/pages/") + name; }

// The host's property sheet as a test double: it records what the page
// gives it, edits a copy of the set's callout (a gap of 7) and puts the
// copy into the set, then answers OK or Cancel.
struct SheetScript {
    bool ok = false;
    int runs = 0;
    std::u16string category;
    VARIANT_BOOL categoryOnly = VARIANT_FALSE;
    HWND parent = nullptr;
    _com_ptr_t<IUnknown> given;
};
SheetScript g_sheet;

struct FakeSheet final : com::Object<IHostPropertySheet> {
    HRESULT AddCategoryID(IUID* category) override {
        VARIANT v;
        VariantInit(&v);
        category->get_Value(&v);
        g_sheet.category = v.vt == VT_BSTR ? std::u16string(reinterpret_cast<const char16_t*>(v.bstrVal)) : u"";
        VariantClear(&v);
        return S_OK;
    }
    HRESULT put_CategoryPagesOnly(VARIANT_BOOL only) override {
        g_sheet.categoryOnly = only;
        return S_OK;
    }
    HRESULT EditProperties(IHostSet* objects, HWND parent, VARIANT_BOOL* ok) override {
        ++g_sheet.runs;
        g_sheet.parent = parent;
        objects->Reset();
        g_sheet.given = nullptr;
        if (objects->Next(&g_sheet.given) != S_OK) return E_FAIL;
        _com_ptr_t<IHostClone> copy;
        symbology_test::As<IHostClone>(g_sheet.given)->Clone(&copy);
        symbology_test::As<IHostLineCallout>(copy)->put_Gap(7);
        objects->RemoveAll();
        objects->Add(copy);
        *ok = g_sheet.ok ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
};

class ChartPages : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        hostcarto::RegisterTextClasses();
        hostcarto::RegisterSetClass();
        g_sheet = SheetScript{};
        com::UnregisterClass(CLSID_HostPropertySheet);
        ASSERT_TRUE(com::RegisterClass(CLSID_HostPropertySheet, u"", [](IUnknown** out) {
            *out = static_cast<IHostPropertySheet*>(new FakeSheet);
            return S_OK;
        }));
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
        com::UnregisterClass(CLSID_HostPropertySheet);
        g_sheet = SheetScript{};
        hostcarto::UnregisterSetClass();
        hostcarto::UnregisterTextClasses();
        PageSite::TearDown();
    }
    void Click(HWND dlg, int id) { session->ClickAt(GetDlgItem(dlg, id), POINT{3, 3}); }
    // A slider moved to `position` and let go.
    void Slide(HWND dlg, int id, int position) {
        const HWND slider = GetDlgItem(dlg, id);
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
        SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
        session->RunUntilIdle();
    }
    static double AngleOf(IUnknown* pie) {
        double angle = -1;
        symbology_test::As<IHostMarkerSymbol>(_com_ptr_t<IUnknown>(pie))->get_Angle(&angle);
        return angle;
    }
    static bool HasCallout(IUnknown* chart) {
        _com_ptr_t<IUnknown> callout;
        symbology_test::As<IHostChartCalloutHolder>(_com_ptr_t<IUnknown>(chart))->get_Callout(&callout);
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

// A pie whose orientation is never touched keeps its start angle through
// other changes and apply; Arithmetic writes angle 0 and Geographic 90 at
// once. The tilt slider shows the pie's tilt and writes each move.
TEST_F(ChartPages, PieAngleOnlyOnceChosen) {
    _com_ptr_t<IHostPieChartSymbol> pie = hostcarto::NewPieChartSymbol();
    symbology_test::As<IHostMarkerSymbol>(pie)->put_Angle(33);
    symbology_test::As<IHostChart3D>(pie)->put_Display3D(VARIANT_TRUE);
    symbology_test::As<IHostChart3D>(pie)->put_Tilt(40);
    HWND dlg = OpenPage(kPieChartPage, pie, 2, CPieChartPage::kGeographic);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CPieChartPage::kGeographic), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(dlg, CPieChartPage::kTilt, TBM_GETPOS, 0, 0), 40);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CPieChartPage::kTilt)));
    symbology_test::ExpectTreeAsGolden(*session, TreeGolden("pie_chart_page"));

    Slide(dlg, CPieChartPage::kTilt, 60);
    double tilt = 0;
    symbology_test::As<IHostChart3D>(pie)->get_Tilt(&tilt);
    EXPECT_EQ(tilt, 60);
    Click(dlg, CPieChartPage::kUseOutline);
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    EXPECT_EQ(AngleOf(pie), 33);
    VARIANT_BOOL use = VARIANT_TRUE;
    pie->get_UseOutline(&use);
    EXPECT_EQ(use, VARIANT_FALSE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CPieChartPage::kOutlineWidth)));

    Click(dlg, CPieChartPage::kArithmetic);
    VARIANT_BOOL geographic = VARIANT_TRUE;
    pie->get_Geographic(&geographic);
    EXPECT_EQ(geographic, VARIANT_FALSE);
    EXPECT_EQ(AngleOf(pie), 0);
    Click(dlg, CPieChartPage::kGeographic);
    pie->get_Geographic(&geographic);
    EXPECT_EQ(geographic, VARIANT_TRUE);
    EXPECT_EQ(AngleOf(pie), 90);
}

// A pie without outline shows the new line's width and stores that line on
// apply; leader lines on make a callout, off take the pie's away; display
// in 3-D off disables both sliders.
TEST_F(ChartPages, PieWithoutOutlineAndLeaders) {
    _com_ptr_t<IHostPieChartSymbol> pie = hostcarto::NewPieChartSymbol();
    symbology_test::As<IHostChart3D>(pie)->put_Thickness(2.5);
    HWND dlg = OpenPage(kPieChartPage, pie, 2, CPieChartPage::kOutlineWidth);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, CPieChartPage::kOutlineWidth), u"3.0000");
    EXPECT_EQ(SendDlgItemMessageW(dlg, CPieChartPage::kThickness, TBM_GETPOS, 0, 0), 3);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CPieChartPage::kThickness)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CPieChartPage::kTilt)));
    Click(dlg, CPieChartPage::kShowLeaders);
    EXPECT_TRUE(HasCallout(pie));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CPieChartPage::kLeaderProperties)));
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    _com_ptr_t<IHostLineSymbol> outline;
    pie->get_Outline(&outline);
    ASSERT_TRUE(outline);
    double width = 0;
    outline->GetWidth(&width);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(AngleOf(pie), 90);
    Click(dlg, CPieChartPage::kShowLeaders);
    EXPECT_FALSE(HasCallout(pie));
    Click(dlg, CPieChartPage::kDisplay3D);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CPieChartPage::kTilt)));
    VARIANT_BOOL display = VARIANT_FALSE;
    symbology_test::As<IHostChart3D>(pie)->get_Display3D(&display);
    EXPECT_EQ(display, VARIANT_TRUE);
}

// The stacked chart page: its bar width shown and typed in, columns and the
// outline switch written at once, the new outline stored, a leader
// callout made and removed.
TEST_F(ChartPages, StackedChartChangesWrittenAtOnce) {
    _com_ptr_t<IHostStackedChartSymbol> chart = hostcarto::NewStackedChartSymbol();
    chart->put_Width(8);
    HWND dlg = OpenPage(kStackedChartPage, chart, 2, CStackedChartPage::kBarWidth);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, CStackedChartPage::kBarWidth), u"8.0000");
    EXPECT_EQ(Text(dlg, CStackedChartPage::kOutlineWidth), u"3.0000");
    EXPECT_EQ(IsDlgButtonChecked(dlg, CStackedChartPage::kBars), BST_CHECKED);
    symbology_test::ExpectTreeAsGolden(*session, TreeGolden("stacked_chart_page"));
    Click(dlg, CStackedChartPage::kColumns);
    VARIANT_BOOL vertical = VARIANT_FALSE;
    chart->get_VerticalBars(&vertical);
    EXPECT_EQ(vertical, VARIANT_TRUE);
    TypeInto(dlg, CStackedChartPage::kBarWidth, u"12", CStackedChartPage::kOutlineWidth);
    double width = 0;
    chart->get_Width(&width);
    EXPECT_EQ(width, 12);
    Click(dlg, CStackedChartPage::kUseOutline);
    VARIANT_BOOL use = VARIANT_TRUE;
    chart->get_UseOutline(&use);
    EXPECT_EQ(use, VARIANT_FALSE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CStackedChartPage::kOutline)));
    _com_ptr_t<IHostLineSymbol> outline;
    chart->get_Outline(&outline);
    EXPECT_TRUE(outline);
    Click(dlg, CStackedChartPage::kShowLeaders);
    EXPECT_TRUE(HasCallout(chart));
    Click(dlg, CStackedChartPage::kShowLeaders);
    EXPECT_FALSE(HasCallout(chart));
    ASSERT_EQ(frame->ApplyAll(), S_OK);
}

// Leader line "Properties...": the sheet gets the text background pages'
// category with its switch on and the chart's own callout over the page's
// parent; Cancel leaves the chart's callout as it was, OK puts the sheet's
// edited callout on the chart at once. Each chart page's button does so.
TEST_F(ChartPages, LeaderPropertiesOnTheHostSheet) {
    struct Case {
        const CLSID& page;
        int showLeaders, properties;
        _com_ptr_t<IUnknown> chart;
    };
    const Case cases[] = {
        {kBarChartPage, CBarChartPage::kShowLeaders, CBarChartPage::kLeaderProperties,
         _com_ptr_t<IUnknown>(hostcarto::NewBarChartSymbol())},
        {kPieChartPage, CPieChartPage::kShowLeaders, CPieChartPage::kLeaderProperties,
         _com_ptr_t<IUnknown>(hostcarto::NewPieChartSymbol())},
        {kStackedChartPage, CStackedChartPage::kShowLeaders, CStackedChartPage::kLeaderProperties,
         _com_ptr_t<IUnknown>(hostcarto::NewStackedChartSymbol())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showLeaders);
        g_sheet = SheetScript{};
        HWND dlg = OpenPage(c.page, c.chart, 2, c.showLeaders);
        ASSERT_NE(dlg, nullptr);
        Click(dlg, c.showLeaders);
        _com_ptr_t<IUnknown> before;
        symbology_test::As<IHostChartCalloutHolder>(c.chart)->get_Callout(&before);
        ASSERT_TRUE(before);

        Click(dlg, c.properties);
        ASSERT_EQ(g_sheet.runs, 1);
        EXPECT_EQ(g_sheet.category, u"{F1CAF8B0-25C3-11D3-80DA-0080C79F0371}");
        EXPECT_EQ(g_sheet.categoryOnly, VARIANT_TRUE);
        EXPECT_EQ(g_sheet.parent, GetParent(dlg));
        EXPECT_EQ(g_sheet.given, before);
        _com_ptr_t<IUnknown> afterCancel;
        symbology_test::As<IHostChartCalloutHolder>(c.chart)->get_Callout(&afterCancel);
        EXPECT_EQ(afterCancel, before);
        double gap = 0;
        symbology_test::As<IHostLineCallout>(afterCancel)->get_Gap(&gap);
        EXPECT_NE(gap, 7);

        g_sheet.ok = true;
        Click(dlg, c.properties);
        ASSERT_EQ(g_sheet.runs, 2);
        EXPECT_EQ(g_sheet.given, before);
        _com_ptr_t<IUnknown> afterOk;
        symbology_test::As<IHostChartCalloutHolder>(c.chart)->get_Callout(&afterOk);
        ASSERT_TRUE(afterOk);
        EXPECT_NE(afterOk, before);
        symbology_test::As<IHostLineCallout>(afterOk)->get_Gap(&gap);
        EXPECT_EQ(gap, 7);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        frame.reset();
        session->RunUntilIdle();
    }
}

}  // namespace
