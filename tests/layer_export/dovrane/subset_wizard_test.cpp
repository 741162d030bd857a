// The Create Subsets wizard driven by the test session on real shapefiles:
// page 1's list and its count, page 2's defaults, counts, labels and
// buttons, the narrower sheet, and the subsets a Finish writes, read back
// by ogrinfo.
#include "layer_export/dovrane/SubsetWizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "layer_export/ExportRules.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "layer_export/dovrane/ExportDialogs.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/dialogs/sheet.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"
#include "tests/support/Command.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

using dovrane::SubsetInput;
using dovrane::SubsetWizard;

const std::string kData = QUILLON_TEST_DATA_DIR;

std::string Q(const std::string& s) { return "'" + s + "'"; }

long FeatureCount(const std::string& dataset, const std::string& layer) {
    const std::string out = testsupport::CommandOutput("ogrinfo -ro -so " + Q(dataset) + " " + Q(layer) + " 2>/dev/null");
    const std::size_t at = out.find("Feature Count: ");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 15));
}

std::u16string Text(HWND dialog, int id) {
    char16_t buffer[512] = {};
    const int n = GetDlgItemTextW(dialog, id, buffer, 512);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

class DovraneSubsetWizard : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        // An input with no feature.
        ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' " + Q(dir.Path() + "/empty.shp") + " " +
                               Q(kData + "/shapefiles/columbus.shp") + " -where 'POLYID < 0' >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::vector<SubsetInput> Inputs() const {
        return {{u"columbus", kData + "/shapefiles/columbus.shp"}, {u"my points", kData + "/shapefiles/columbus.shp"},
                {u"nothing", dir.Path() + "/empty.shp"}};
    }
    bool Enabled(HWND sheet, int id) const { return IsWindowEnabled(GetDlgItem(sheet, id)) != FALSE; }
    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    std::unique_ptr<ui::test::Session> session;
};

// Page 1 lists the inputs with the document's selection; an empty input
// keeps the wizard on page 1. Page 2 takes "my points" defaults, counts 33 %
// of 49 as 16 and 33, and its buttons follow the names and the output.
TEST_F(DovraneSubsetWizard, PagesFollowTheirRules) {
    SubsetWizard wizard(Inputs(), 2);
    ASSERT_TRUE(wizard.Create());
    session->RunUntilIdle();
    const HWND sheet = wizard.m_hWnd;
    HWND page = wizard.page1.m_hWnd;
    ASSERT_TRUE(page);
    EXPECT_NE(Text(page, 4529).find(u"Subsetting is the process of randomly dividing"), std::u16string::npos);
    EXPECT_EQ(SendDlgItemMessageW(page, 4506, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(page, 4506), u"nothing");
    EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
    EXPECT_FALSE(Enabled(sheet, ID_WIZBACK));
    // The empty input: Next counts 0 and stays.
    wizard.PressButton(PSBTN_NEXT);
    session->RunUntilIdle();
    EXPECT_EQ(wizard.GetActiveIndex(), 0);
    EXPECT_TRUE(session->Select(GetDlgItem(page, 4506), 1));
    EXPECT_EQ(wizard.page1.Chosen(), 1);
    wizard.PressButton(PSBTN_NEXT);
    session->RunUntilIdle();
    ASSERT_EQ(wizard.GetActiveIndex(), 1);
    EXPECT_EQ(wizard.page1.featureCount, 49);
    page = wizard.page2.m_hWnd;
    const std::u16string folder = layer_export::GetDefaultFolder();
    EXPECT_EQ(Text(page, 4517), u"my_points_training");
    EXPECT_EQ(Text(page, 4516), u"my_points_test");
    // Shown in native form.
    EXPECT_EQ(Text(page, 4514), win32::Utf16FromUtf8(win32::HostPath(folder)) + u"my_points_sets.trs");
    EXPECT_EQ(Text(page, 4531), u"50% / 24");
    EXPECT_EQ(Text(page, 4532), u"(50% / 25)");
    ::SetFocus(GetDlgItem(page, 4522));
    for (int i = 0; i < 17; ++i) session->Key(VK_LEFT);
    EXPECT_EQ(Text(page, 4531), u"33% / 16");
    EXPECT_EQ(Text(page, 4532), u"(67% / 33)");
    EXPECT_EQ(wizard.page2.trainingCount, 16u);
    EXPECT_EQ(wizard.page2.testCount, 33u);
    struct Case {
        int control;
        const char16_t* text;
        bool finish;
    };
    for (const Case& c : {Case{4517, u"", false}, Case{4517, u"train", true}, Case{4516, u"", false},
                          Case{4516, u"check", true}, Case{4514, u"", false}}) {
        SetDlgItemTextW(page, c.control, c.text);
        session->RunUntilIdle();
        EXPECT_EQ(Enabled(sheet, ID_WIZFINISH), c.finish) << c.control;
        EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
    }
    // Back and forth: the slider keeps its place, the names their text.
    wizard.PressButton(PSBTN_BACK);
    session->RunUntilIdle();
    wizard.PressButton(PSBTN_NEXT);
    session->RunUntilIdle();
    EXPECT_EQ(Text(page, 4531), u"33% / 16");
    EXPECT_EQ(Text(page, 4517), u"my_points_training");  // "train" does not hold the input name
    wizard.DestroyWindow();
}

// The sheet is 30 dialog units narrower than the plain wizard, its buttons
// moved left by as much, as far as the pages still fit: no page is cut off.
TEST_F(DovraneSubsetWizard, SheetIsNarrowerAsFarAsThePagesFit) {
    const int by = layer_export::SheetNarrowing(static_cast<unsigned>(GetDialogBaseUnits()));
    struct Measure {
        RECT frame{}, cancel{}, page{};
        RECT client{};
    };
    auto measure = [&](CPropertySheet& s, Measure& m) {
        ASSERT_TRUE(s.Create());
        session->RunUntilIdle();
        GetWindowRect(s.m_hWnd, &m.frame);
        GetClientRect(s.m_hWnd, &m.client);
        GetWindowRect(GetDlgItem(s.m_hWnd, IDCANCEL), &m.cancel);
        GetWindowRect(s.GetActivePage()->m_hWnd, &m.page);
        s.DestroyWindow();
    };
    Measure narrowed, plain;
    SubsetWizard wizard(Inputs(), 0);
    measure(wizard, narrowed);
    {
        AFX_MANAGE_STATE(dovrane::DovraneModuleState());
        CPropertyPage first(4002), second(4003);
        CPropertySheet sheet(u"Create Subsets");
        sheet.AddPage(&first);
        sheet.AddPage(&second);
        sheet.SetWizardMode();
        measure(sheet, plain);
    }
    // The page's offset in the client area, kept on both sides.
    const int border = (plain.frame.right - plain.frame.left - plain.client.right) / 2;
    const int offset = plain.page.left - plain.frame.left - border;
    const int room = plain.client.right - 2 * offset - (plain.page.right - plain.page.left);
    const int expected = std::max(0, std::min(by, room));
    EXPECT_GT(by, 0);
    EXPECT_EQ(plain.frame.right - plain.frame.left - (narrowed.frame.right - narrowed.frame.left), expected);
    EXPECT_EQ(plain.cancel.left - plain.frame.left - (narrowed.cancel.left - narrowed.frame.left), expected);
    EXPECT_LE(narrowed.page.right, narrowed.frame.right);
}

// A run to Finish writes both subsets: 33 % of columbus's 49 features as
// 16 and 33 under the typed names, read back by ogrinfo.
TEST_F(DovraneSubsetWizard, FinishWritesTheSubsets) {
    SubsetWizard wizard(Inputs(), 0);
    ASSERT_TRUE(wizard.Create());
    session->RunUntilIdle();
    wizard.PressButton(PSBTN_NEXT);
    session->RunUntilIdle();
    const HWND page = wizard.page2.m_hWnd;
    ASSERT_TRUE(page);
    ::SetFocus(GetDlgItem(page, 4522));
    for (int i = 0; i < 17; ++i) session->Key(VK_LEFT);
    const std::string store = dir.Path() + "/sets.trs";
    SetDlgItemTextW(page, 4514, win32::FromHostPath(store).c_str());
    SetDlgItemTextW(page, 4517, u"columbus set.1");
    SetDlgItemTextW(page, 4516, u"columbus test:2");
    session->RunUntilIdle();
    EXPECT_TRUE(wizard.PressButton(PSBTN_FINISH));
    session->RunUntilIdle();
    const layer_export::DivideOutcome outcome = wizard.Divide(7);
    EXPECT_EQ(outcome.status, layer_export::DivideStatus::Done) << outcome.message;
    EXPECT_EQ(FeatureCount(store + "/data.gpkg", "columbus_set_1"), 16);
    EXPECT_EQ(FeatureCount(store + "/data.gpkg", "columbus_test_2"), 33);
    if (wizard.m_hWnd) wizard.DestroyWindow();
}

}  // namespace
