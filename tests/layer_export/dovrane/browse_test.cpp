// The browse buttons of the export dialogs and the wizard pages: the
// catalog dialog's title and filters, the choice written into the output or
// added to the input list, a cancel that changes nothing, and the location
// kept as the last browse location.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "layer_export/ExportRules.h"
#include "layer_export/dovrane/ExportDialogs.h"
#include "layer_export/dovrane/SubsetWizard.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/dialogs/sheet.h"
#include "platform/ui/test/session.h"
#include "platform/ui/tooltips.h"
#include "platform/win32/paths.h"
#include "tests/layer_export/dovrane/DefaultFolder.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kData = QUILLON_TEST_DATA_DIR;

std::u16string Text(HWND dialog, int id) {
    char16_t buffer[512] = {};
    const int n = GetDlgItemTextW(dialog, id, buffer, 512);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::u16string Wide(const std::string& s) { return win32::Utf16FromUtf8(s); }

class DovraneBrowse : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        folder = Wide(dir.Path());
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    // The last file dialog's title and kind.
    std::string LastDialog() const {
        for (auto it = session->ModalCalls().rbegin(); it != session->ModalCalls().rend(); ++it) {
            if (it->kind != ui::ModalKind::SaveFile && it->kind != ui::ModalKind::OpenFile) continue;
            std::string caption;
            win32::Utf8FromUtf16(it->caption, caption);
            return std::string(it->kind == ui::ModalKind::SaveFile ? "save " : "open ") + caption;
        }
        return "";
    }
    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    std::u16string folder;
    std::unique_ptr<ui::test::Session> session;
};

// "..." of the raster dialog: "Save As" over rasters; the output becomes the
// location and the typed name, and the location the last browse location
// (the default folder of later exports). A cancel leaves the output.
TEST_F(DovraneBrowse, RasterOutputFromTheCatalog) {
    dovrane::ExportToRasterDialog d;
    d.xmin = 0;
    d.ymin = 0;
    d.xmax = 10;
    d.ymax = 10;
    d.cellSize = 1;
    d.outputPath = u"C:\\out\\surface.tif";
    ASSERT_TRUE(d.Create());
    const HWND h = d.m_hWnd;
    d.ShowWindow(SW_SHOW);
    session->Respond(u"Save As", folder + u"/grid.tif");
    EXPECT_TRUE(session->Click(GetDlgItem(h, 4502)));
    EXPECT_EQ(LastDialog(), "save Save As");
    EXPECT_EQ(Text(h, 4513), folder + u"/grid.tif");
    EXPECT_EQ(layer_export::GetDefaultFolder(), folder + u"\\");
    session->Respond(u"Save As", u"0");
    EXPECT_TRUE(session->Click(GetDlgItem(h, 4502)));
    EXPECT_EQ(Text(h, 4513), folder + u"/grid.tif");
    d.DestroyWindow();
}

// "..." of the vector dialog: "Select Dataset" over feature datasets; a new
// shapefile names the output and the default name; an existing one kept on
// "No" changes nothing.
TEST_F(DovraneBrowse, VectorOutputFromTheCatalog) {
    std::ofstream(dir.Path() + "/kept.shp") << "x";
    dovrane::ExportToVectorDialog d({{u"points with prediction", true, {}}}, folder);
    ASSERT_TRUE(d.Create());
    const HWND h = d.m_hWnd;
    d.ShowWindow(SW_SHOW);
    session->Respond(u"Select Dataset", folder + u"/fresh.shp");
    EXPECT_TRUE(session->Click(GetDlgItem(h, 4501)));
    EXPECT_EQ(LastDialog(), "save Select Dataset");
    EXPECT_EQ(Text(h, 4512), folder + u"/fresh");
    EXPECT_EQ(d.defaultName, u"fresh");
    session->Respond(u"Select Dataset", folder + u"/kept.shp");
    session->Respond(u"Export to Vector", u"No");
    EXPECT_TRUE(session->Click(GetDlgItem(h, 4501)));
    EXPECT_EQ(Text(h, 4512), folder + u"/fresh");
    EXPECT_EQ(d.defaultName, u"fresh");
    d.DestroyWindow();
}

// The wizard's "..." buttons: page 1 opens a dataset that joins the list,
// selected, with Next; page 2's "Select Database" names the Terrastore.
TEST_F(DovraneBrowse, WizardInputAndTerrastoreFromTheCatalog) {
    dovrane::SubsetWizard wizard({{u"first", kData + "/shapefiles/columbus.shp"}}, 0);
    ASSERT_TRUE(wizard.Create());
    session->RunUntilIdle();
    HWND page = wizard.page1.m_hWnd;
    session->Respond(u"Select Dataset", Wide(kData) + u"/shapefiles/columbus.shp");
    EXPECT_TRUE(session->Click(GetDlgItem(page, 4503)));
    EXPECT_EQ(LastDialog(), "open Select Dataset");
    EXPECT_EQ(SendDlgItemMessageW(page, 4506, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(Text(page, 4506), u"columbus");
    ASSERT_NE(wizard.page1.ChosenInput(), nullptr);
    EXPECT_EQ(std::filesystem::path(wizard.page1.ChosenInput()->path).lexically_normal(),
              std::filesystem::path(kData + "/shapefiles/columbus.shp").lexically_normal());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(wizard.m_hWnd, ID_WIZNEXT)));
    wizard.PressButton(PSBTN_NEXT);
    session->RunUntilIdle();
    ASSERT_EQ(wizard.GetActiveIndex(), 1);
    page = wizard.page2.m_hWnd;
    session->Respond(u"Select Database", folder + u"/sets.trs");
    EXPECT_TRUE(session->Click(GetDlgItem(page, 4505)));
    EXPECT_EQ(LastDialog(), "save Select Database");
    EXPECT_EQ(Text(page, 4514), folder + u"/sets.trs");
    wizard.DestroyWindow();
}

// Every "..." is a browse button with the last browse location as its
// tooltip: the vector dialog's output starts there, and a browse that is
// taken shows its new location; one that changes nothing keeps the old.
TEST_F(DovraneBrowse, ButtonsShowTheLastBrowseLocation) {
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() + "/sub"));
    testsupport::ProposeOutputsIn(dir.Path());
    const std::u16string start = folder + u"/", sub = folder + u"/sub/";
    auto tooltipOf = [](const OpenBtn& b) {
        return IsWindow(b.Tooltip()) && SendMessageW(b.Tooltip(), TTM_GETTOOLCOUNT, 0, 0) == 1;
    };
    {
        dovrane::ExportToVectorDialog d({{u"points with prediction", true, {}}});
        ASSERT_TRUE(d.Create());
        const HWND h = d.m_hWnd;
        d.ShowWindow(SW_SHOW);
        EXPECT_EQ(d.BrowseButton().Button(), GetDlgItem(h, 4501));
        EXPECT_TRUE(tooltipOf(d.BrowseButton()));
        EXPECT_EQ(d.BrowseButton().GetTT(), start);
        EXPECT_EQ(Text(h, 4512), start + u"zv_vector.shp");
        session->Respond(u"Select Dataset", sub + u"fresh.shp");
        EXPECT_TRUE(session->Click(GetDlgItem(h, 4501)));
        EXPECT_EQ(d.BrowseButton().GetTT(), sub);
        d.DestroyWindow();
    }
    testsupport::ProposeOutputsIn(dir.Path());
    {
        dovrane::ExportToRasterDialog d;
        d.xmax = d.ymax = 10;
        d.cellSize = 1;
        d.outputPath = u"C:\\out\\surface.tif";
        ASSERT_TRUE(d.Create());
        const HWND h = d.m_hWnd;
        d.ShowWindow(SW_SHOW);
        EXPECT_EQ(d.BrowseButton().Button(), GetDlgItem(h, 4502));
        EXPECT_TRUE(tooltipOf(d.BrowseButton()));
        EXPECT_EQ(d.BrowseButton().GetTT(), start);
        session->Respond(u"Save As", u"0");
        EXPECT_TRUE(session->Click(GetDlgItem(h, 4502)));
        EXPECT_EQ(d.BrowseButton().GetTT(), start);
        session->Respond(u"Save As", sub + u"grid.tif");
        EXPECT_TRUE(session->Click(GetDlgItem(h, 4502)));
        EXPECT_EQ(d.BrowseButton().GetTT(), sub);
        d.DestroyWindow();
    }
    testsupport::ProposeOutputsIn(dir.Path());
    {
        dovrane::SubsetWizard wizard({{u"first", kData + "/shapefiles/columbus.shp"}}, 0);
        ASSERT_TRUE(wizard.Create());
        session->RunUntilIdle();
        HWND page = wizard.page1.m_hWnd;
        EXPECT_EQ(wizard.page1.BrowseButton().Button(), GetDlgItem(page, 4503));
        EXPECT_TRUE(tooltipOf(wizard.page1.BrowseButton()));
        EXPECT_EQ(wizard.page1.BrowseButton().GetTT(), start);
        session->Respond(u"Select Dataset", Wide(kData) + u"/shapefiles/columbus.shp");
        EXPECT_TRUE(session->Click(GetDlgItem(page, 4503)));
        EXPECT_EQ(wizard.page1.BrowseButton().GetTT(),
                  Wide(std::filesystem::path(kData + "/shapefiles").string()) + u"/");
        wizard.PressButton(PSBTN_NEXT);
        session->RunUntilIdle();
        ASSERT_EQ(wizard.GetActiveIndex(), 1);
        page = wizard.page2.m_hWnd;
        EXPECT_EQ(wizard.page2.BrowseButton().Button(), GetDlgItem(page, 4505));
        EXPECT_TRUE(tooltipOf(wizard.page2.BrowseButton()));
        session->Respond(u"Select Database", sub + u"sets.trs");
        EXPECT_TRUE(session->Click(GetDlgItem(page, 4505)));
        EXPECT_EQ(wizard.page2.BrowseButton().GetTT(), sub);
        wizard.DestroyWindow();
    }
}

}  // namespace
