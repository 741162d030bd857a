// Scripted sessions through the library's dialogs: an opener window's
// buttons show the raster dialog (50) and the Create Subsets wizard (51)
// modally; the scripts' keys and clicks go through their own loops. The
// outputs the wizard writes are read back by ogrinfo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "layer_export/dovrane/ExportDialogs.h"
#include "layer_export/dovrane/SubsetWizard.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/layer_export/dovrane/DefaultFolder.h"
#include "tests/support/Command.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

// The scripts and goldens sit beside the test data's folder. The trailing slash lets a scenario
// name be appended directly.
const std::string kDir = std::string(QUILLON_TEST_DATA_DIR) + "/../layer_export/dovrane/";
const std::string kData = QUILLON_TEST_DATA_DIR;

// OpenRaster and OpenWizard are reached from a window procedure, which has no way to the fixture,
// so the test publishes its session here before the opener exists and clears it before the session
// is destroyed.
ui::test::Session* g_session = nullptr;
std::string g_folder;

std::string Utf8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Gives -1 when ogrinfo prints no count, as for a layer that was not written, so a golden tells a
// missing layer from an empty one (0). The 15 is the length of "Feature Count: ".
long FeatureCount(const std::string& dataset, const std::string& layer) {
    const std::string out =
        testsupport::CommandOutput("ogrinfo -ro -so '" + dataset + "' '" + layer + "' 2>/dev/null");
    const std::size_t at = out.find("Feature Count: ");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 15));
}

// The extent is 600 wide and 300 high with a cell of 1. The fields are set before DoModal, which
// returns only once the script has closed the dialog. The note then records what the dialog left
// in them, whatever the result, and becomes part of the text compared with the golden.
void OpenRaster() {
    dovrane::ExportToRasterDialog d;
    d.xmin = 100;
    d.ymin = -50;
    d.xmax = 700;
    d.ymax = 250;
    d.cellSize = 1;
    d.blockAllowed = TRUE;
    d.outputPath = u"C:\\out\\surface.tif";
    const INT_PTR result = d.DoModal();
    g_session->Note("result " + std::to_string(result) + ": " + std::to_string(d.columns) + " columns, " +
                    std::to_string(d.rows) + " rows, cell " + std::to_string(d.cellSize) + ", block " +
                    std::to_string(d.blockX) + " x " + std::to_string(d.blockY) + ", " + Utf8(d.outputPath));
}

void OpenWizard() {
    // Both inputs read the same shapefile, so only the name differs. The one with a space shows
    // how output names are made from it: "my points" becomes "my_points".
    dovrane::SubsetWizard wizard({{u"columbus", kData + "/shapefiles/columbus.shp"},
                                  {u"my points", kData + "/shapefiles/columbus.shp"}},
                                 0);
    const INT_PTR result = wizard.DoModal();
    g_session->Note("result " + std::to_string(result) + ": " + std::to_string(wizard.page2.trainingCount) + " / " +
                    std::to_string(wizard.page2.testCount) + ", " + Utf8(wizard.page2.trainingName) + ", " +
                    Utf8(wizard.page2.testName));
    // Any other way out leaves just the first note, and nothing is divided.
    if (result != ID_WIZFINISH) return;
    const layer_export::DivideOutcome outcome = wizard.Divide(7);
    g_session->Note("divided: " + std::string(outcome.status == layer_export::DivideStatus::Done ? "done" : "not done") +
                    outcome.message);
    // These names fit a script that picks "my points", keeps the proposed output and names the
    // training subset "my_points_training_a". With other answers the counts read -1.
    const std::string store = g_folder + "/my_points_sets.trs/data.gpkg";
    g_session->Note("ogrinfo: my_points_training_a " + std::to_string(FeatureCount(store, "my_points_training_a")) +
                    ", my_points_test " + std::to_string(FeatureCount(store, "my_points_test")));
}

LRESULT CALLBACK OpenerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && LOWORD(wp) == 50) OpenRaster();
    if (m == WM_COMMAND && LOWORD(wp) == 51) OpenWizard();
    return DefWindowProcW(h, m, wp, lp);
}

// A file that cannot be opened reads as an empty string. Binary mode keeps line ends as they are,
// so the comparison is byte for byte.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DovraneScenario : public ::testing::TestWithParam<const char*> {};

TEST_P(DovraneScenario, MatchesItsGolden) {
    ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
    const testsupport::ScratchRegistry registry;
    const testsupport::TempDir dir;
    g_folder = dir.Path();
    // New outputs are proposed in the temporary folder.
    testsupport::ProposeOutputsIn(dir.Path());
    auto session = std::make_unique<ui::test::Session>();
    g_session = session.get();
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = OpenerProc;
    cls.lpszClassName = u"TExportOpener";
    ASSERT_TRUE(RegisterClassExW(&cls));
    HWND opener = CreateWindowExW(0, u"TExportOpener", u"Opener", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    // The id passed in the menu argument comes back in the low word of WM_COMMAND's wParam, where
    // OpenerProc tests it. Button 50 stands at x 0 and 51 at x 100, each 90 wide.
    for (int id : {50, 51})
        CreateWindowExW(0, u"Button", id == 50 ? u"Raster" : u"Subsets", WS_CHILD | WS_VISIBLE, (id - 50) * 100, 0, 90,
                        30, opener, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    session->RunUntilIdle();
    const std::string base = kDir + GetParam();
    std::vector<std::string> errors;
    EXPECT_TRUE(session->RunScript(Read(base + ".uis"), errors)) << (errors.empty() ? "" : errors.front());
    // With the variable set, the golden is rewritten and closed before the next line reads it, so
    // the comparison then passes on whatever the session produced.
    if (std::getenv("QUILLON_UPDATE_GOLDENS")) std::ofstream(base + ".golden", std::ios::binary) << session->Output();
    EXPECT_EQ(session->Output(), Read(base + ".golden"));
    // The window goes first, since a class cannot be unregistered while a window of it exists.
    DestroyWindow(opener);
    UnregisterClassW(u"TExportOpener", nullptr);
    session->Finish();
    g_session = nullptr;
    session.reset();
    ui::test::SetFailureReporter(nullptr);
}

// Each name needs a .uis script and a .golden file under kDir.
INSTANTIATE_TEST_SUITE_P(Scripts, DovraneScenario, ::testing::Values("raster", "wizard"));

}  // namespace
