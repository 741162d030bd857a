// The library's dialogs drawn for review through quillon-render's dialog
// command: the two export dialogs (the raster one with its block group on
// and off) and the two wizard pages, each kept as a PNG and a tree dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "layer_export/ExportRules.h"
#include "layer_export/SubsetDivider.h"
#include "layer_export/SubsetPages.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/pump.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window.h"
#include "tools/render/Render.h"

namespace {

// Folder of the expected trees and images; the slash at the end matters because file names are
// appended directly.
const std::string kGoldens = std::string(QUILLON_TEST_DATA_DIR) + "/../layer_export/dovrane/";

// A file that cannot be opened reads as an empty string, so a missing golden shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Leaves the messages to the default dialog handling; TRUE for WM_INITDIALOG lets the system set
// the initial focus.
INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// The maker's up-down class of the module, as the platform's up-down control
// (registered for each drawing: the drawing leaves no class behind).
void RegisterOwnControls(HINSTANCE module) {
    // Copies the whole class description, window procedure and extra bytes included, and changes
    // only the owner and the name. Windows of the new class therefore behave like the platform's
    // control.
    WNDCLASSEXW updown{};
    updown.cbSize = sizeof updown;
    if (!GetClassInfoExW(nullptr, u"msctls_updown32", &updown)) return;
    updown.hInstance = module;
    updown.lpszClassName = u"UpDown";
    RegisterClassExW(&updown);
}

std::u16string String(HINSTANCE module, UINT id) {
    char16_t buffer[1024] = {};
    const int n = LoadStringW(module, id, buffer, 1024);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Widens byte by byte, which is right for ASCII only; a UTF-8 sequence would fall apart into
// separate characters.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A wizard page inside a plain frame sized to it, with the values it shows
// for the input "my points" of 10 features at 50 %.
HWND Page(HINSTANCE module, int id) {
    // The size of 100 by 100 is provisional, since the page's size is known only once the page has
    // been created inside the frame.
    HWND frame = CreateWindowExW(0, u"Static", u"Create Subsets", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(id), frame, PageProc, 0);
    if (!page) return nullptr;
    RECT r{};
    GetWindowRect(page, &r);
    // GetWindowRect answers in screen coordinates, so only the differences are used.
    // AdjustWindowRectEx then grows this client size by caption and borders and may make left and
    // top negative, which is why the frame's size is again taken from differences.
    RECT outer{0, 0, r.right - r.left, r.bottom - r.top};
    AdjustWindowRectEx(&outer, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, 0);
    MoveWindow(frame, 0, 0, outer.right - outer.left, outer.bottom - outer.top, TRUE);
    MoveWindow(page, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
    // Register asks for 4002 and 4003 only, so the other branch fills 4003.
    if (id == 4002) {
        SetWindowTextW(GetDlgItem(page, 4529), String(module, 4013).c_str());
    } else {
        // The texts come from the same rules the export uses, not from literals here, so a change
        // in a label or a proposed name shows up in the golden.
        layer_export::SubsetPageValues v;
        layer_export::ActivateSubsetPage("my points", "C:\\work\\", v);
        const auto counts = layer_export::CountsFor(10, 50);
        SetWindowTextW(GetDlgItem(page, 4531), U(layer_export::TrainingLabel(50, counts.training)).c_str());
        SetWindowTextW(GetDlgItem(page, 4532), U(layer_export::TestLabel(50, counts.test)).c_str());
        SetWindowTextW(GetDlgItem(page, 4514), U(v.outputPath).c_str());
        SetWindowTextW(GetDlgItem(page, 4517), U(v.trainingName).c_str());
        SetWindowTextW(GetDlgItem(page, 4516), U(v.testName).c_str());
        // The range comes before the position, because a trackbar clamps a position to the range
        // in force.
        SendMessageW(GetDlgItem(page, 4522), TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        SendMessageW(GetDlgItem(page, 4522), TBM_SETPOS, TRUE, 50);
    }
    ShowWindow(frame, SW_SHOWNORMAL);
    ShowWindow(page, SW_SHOW);
    return frame;
}

void Register() {
    // The static makes the registration happen once per process, however often Register is called.
    static const bool done = [] {
        const HINSTANCE module = dovrane::DovraneOwnModule();
        // The raster dialog when the data offers no block interpolation.
        render::RegisterEntry("dovrane-4001-no-block", {[module] {
                                  // The class has to exist before the dialog is created: a
                                  // template that names an unknown window class makes the creation
                                  // fail. The second function of the entry removes the class
                                  // again, so that the next drawing can register the same name.
                                  RegisterOwnControls(module);
                                  HWND d = CreateDialogParamW(module, MAKEINTRESOURCEW(4001), nullptr, PageProc, 0);
                                  // Disabled before the window is shown, so the drawing has these
                                  // controls greyed from the start.
                                  for (int id : {4518, 4508, 4509}) EnableWindow(GetDlgItem(d, id), FALSE);
                                  ShowWindow(d, SW_SHOWNORMAL);
                                  return d;
                              },
                              [module] { UnregisterClassW(u"UpDown", module); }});
        render::RegisterEntry("dovrane-4001", {[module] {
                                  RegisterOwnControls(module);
                                  HWND d = CreateDialogParamW(module, MAKEINTRESOURCEW(4001), nullptr, PageProc, 0);
                                  ShowWindow(d, SW_SHOWNORMAL);
                                  return d;
                              },
                              [module] { UnregisterClassW(u"UpDown", module); }});
        // The wizard pages are drawn without the up-down class, so their entries have no cleanup
        // function.
        for (int id : {4002, 4003})
            render::RegisterEntry("dovrane-" + std::to_string(id), {[module, id] { return Page(module, id); }, nullptr});
        return true;
    }();
    (void)done;
}

// `name` is the stem of both the golden files and the scratch image; `arguments` is the start of
// the render command line.
struct Shown {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(LayerExportDialogs, RenderedForReview) {
    Register();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "layer-export-dialogs";
    std::filesystem::create_directories(dir);
    const Shown shown[] = {
        {"dialog-4000", {"dialog", "Dovrane", "4000"}},
        {"dialog-4001", {"dovrane-4001"}},
        {"dialog-4001-no-block", {"dovrane-4001-no-block"}},
        {"dialog-4002", {"dovrane-4002"}},
        {"dialog-4003", {"dovrane-4003"}},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.name);
        const std::string png = (dir / (std::string(s.name) + ".png")).string();
        std::vector<std::string> arguments = s.arguments;
        // With "-" the tree goes to `out`, while the image goes to the file that is read back
        // below.
        arguments.insert(arguments.end(), {"--png", png, "--tree", "-"});
        std::ostringstream out, err;
        ASSERT_EQ(render::Run(arguments, out, err), 0) << err.str();
        const std::string tree = out.str(), pixels = ReadFile(png);
        // With this variable set, the goldens are overwritten first and the comparisons below then
        // read back what was just written, so such a run accepts the current drawing instead of
        // testing it.
        if (::getenv("QUILLON_UPDATE_GOLDENS")) {
            std::ofstream(kGoldens + s.name + ".tree", std::ios::binary) << tree;
            std::ofstream(kGoldens + s.name + ".png", std::ios::binary) << pixels;
        }
        EXPECT_EQ(tree, ReadFile(kGoldens + s.name + ".tree"));
        // The PNG files are compared byte for byte, so a change in the encoding fails as well,
        // even where the picture looks the same.
        EXPECT_EQ(pixels, ReadFile(kGoldens + s.name + ".png"));
    }
}

}  // namespace
