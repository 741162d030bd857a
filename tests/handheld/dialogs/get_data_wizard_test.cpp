// The get-data wizard: its text rules, its way through the pages, and a
// scripted run through the modal sheet into a real export read back by
// ogrinfo, with tree dumps and renders of the pages.
#include "handheld/dialogs/GetDataWizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

#include "handheld/log/VzTransLog.h"
#include "handheld/module/LindrelModule.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/unknown.h"
#include "platform/host/edit/interfaces.h"
#include "platform/kernfold/objects.h"
#include "platform/host/sr/interfaces.h"
#include "platform/gdi/image_files.h"
#include "handheld/containers/Naming.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/dialogs/sheet.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/render.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/ui/test/session.h"
#include "tests/handheld/transfer/TransferFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::ExtentType;
using handheld::GetDataChoices;
using handheld::GetDataWizardSettings;
using handheld::TransferContext;
namespace wz = handheld::wizard;
using hostcarto::Make;
using hostcarto::Ref;
// Control id of the form size box on the check-out page. It is a combo box, so typing has to go to
// its edit child.
constexpr int kFormSizeId = 15023;

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Reads in binary so that line ends reach the comparison unchanged. A file that cannot be opened
// gives an empty text, so a missing golden shows up as a difference.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Three rules work on one field: a filter while typing, a completion on leaving, and the parse on
// Next. The table runs each rule on the raw text by itself, so a row does not show their combined
// effect.
TEST(GetDataWizardRules, FormSizeTexts) {
    // Parsing stops at the first character that does not fit, and a side below 10 or absent
    // becomes 10. So "1a2x3" gives width 1, raised to 10, and no height, also 10, while the filter
    // would have made it "12x3". Only a lone number is completed on leaving: "200" becomes
    // "200x200".
    struct {
        const char16_t* typed;
        const char16_t* filtered;  // while typing
        const char16_t* left;      // on leaving the field
        long width, height;        // taken on Next
    } cases[] = {
        {u"200", u"200", u"200x200", 200, 10},
        {u"1a2x3", u"12x3", u"1a2x3", 10, 10},
        {u"5x300", u"5x300", u"5x300", 10, 300},
        {u"x12", u"12", u"x12", 10, 12},
        {u"12xX3", u"12x3", u"12xX3", 12, 10},
        {u"360x85 (for 1/2 VGA)", u"360x85", u"360x85 (for 1/2 VGA)", 360, 85},
        {u" 40x50", u"40x50", u" 40x50", 40, 50},
        {u"", u"", u"", 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.typed));
        EXPECT_EQ(wz::FilterFormSize(c.typed), c.filtered);
        EXPECT_EQ(wz::FormSizeOnLeave(c.typed), c.left);
        long w = 0, h = 0;
        wz::ParseFormSize(c.typed, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    // A side left alone becomes a square, taken as such.
    long w = 0, h = 0;
    // Chains the two rules as the page does: leaving the field makes "200x200", and the parse then
    // takes 200 for both sides. Parsed directly, "200" would give a height of 10, as in the table.
    wz::ParseFormSize(wz::FormSizeOnLeave(u"200"), w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 200);
}

// Checks how a typed name becomes a path and how a free default name is found.
TEST(GetDataWizardRules, FolderNamesAndOutputPaths) {
    // Blanks, tabs and line ends are trimmed only at the ends of the name, and each character a
    // file name may not hold becomes an underscore. A place that already ends in a backslash gets
    // no second one, so "C:\" gives "C:\DataForFennic1".
    struct {
        const char16_t *place, *name, *path;
    } cases[] = {
        {u"C:\\work", u"  my:data ", u"C:\\work\\my_data"},
        {u"C:\\", u"DataForFennic1", u"C:\\DataForFennic1"},
        {u"", u"a", u"\\a"},
        {u"D:\\x", u"a\\b/c:d*e?f<g>h|i", u"D:\\x\\a_b_c_d_e_f_g_h_i"},
        {u"D:\\x", u"\tin side\n", u"D:\\x\\in side"},
    };
    for (const auto& c : cases) EXPECT_EQ(wz::OutputPath(c.place, c.name), c.path) << Utf8(c.name);

    testsupport::TempDir dir("hh-wizard-names");
    const std::u16string place = dir.Win();
    // The search takes its existence test as a function. Here it asks the file system, and below
    // it always says yes, which a real folder could not do.
    const std::function<bool(const std::u16string&)> exists = [](const std::u16string& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; };
    EXPECT_EQ(wz::DefaultFolderName(place, exists), u"DataForFennic1");
    std::filesystem::create_directory(dir.File("DataForFennic1"));
    // With 1 and 3 taken the answer is 2: the search takes the first free number, not the one
    // after the highest.
    std::filesystem::create_directory(dir.File("DataForFennic3"));
    EXPECT_EQ(wz::DefaultFolderName(place, exists), u"DataForFennic2");
    // If every name is taken the search gives up with an empty name instead of running forever.
    EXPECT_EQ(wz::DefaultFolderName(place, [](const std::u16string&) { return true; }), u"");
}

TEST(GetDataWizardRules, WayThroughThePages) {
    using handheld::kCheckoutPage, handheld::kGetDataPage, handheld::kOptionsPage;
    // The flag says that the check-out page is skipped. It changes both directions, so Back from
    // the options goes to the layer page when Next came from there. 0 means that there is no such
    // page, which is also the answer for an unknown page number.
    struct {
        unsigned page;
        bool skip;
        unsigned next, previous;
    } cases[] = {
        {kGetDataPage, false, kCheckoutPage, 0},   {kGetDataPage, true, kOptionsPage, 0},
        {kCheckoutPage, false, kOptionsPage, kGetDataPage}, {kCheckoutPage, true, kOptionsPage, kGetDataPage},
        {kOptionsPage, false, 0, kCheckoutPage},   {kOptionsPage, true, 0, kGetDataPage},
        {1234, false, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wz::NextPage(c.page, c.skip), c.next) << c.page << " " << c.skip;
        EXPECT_EQ(wz::PreviousPage(c.page, c.skip), c.previous) << c.page << " " << c.skip;
    }
}

// ---- The scripted run

struct WizardRun {
    ui::test::Session* session = nullptr;
    TransferContext* context = nullptr;
    GetDataWizardSettings* settings = nullptr;
    // Starts as an error, so a script that never gets to click the opener cannot pass for a
    // finished run.
    HRESULT result = E_UNEXPECTED;
    std::u16string report;
    std::vector<std::u16string> messages;
    std::string renderDir;
    std::vector<std::string> renders;
    // Parts of each render that show where the data lie (the temporary
    // place, the checkout's data folder): left out of the comparison.
    std::vector<std::vector<RECT>> masks;
    // Steps run in order, one a tick of the test's timer (Advance 1000),
    // inside the wizard's modal loop; renders when there are none.
    std::vector<std::function<void()>> steps;
    // Index of the step for the next tick. Once it reaches the number of steps, further ticks do
    // nothing.
    std::size_t nextStep = 0;
    // What the opener runs instead of the transfer, when given.
    std::function<void()> action;
};
// Points at a local of the running test. It is set before the script starts and cleared before
// that local goes away, and both callbacks test it for null.
WizardRun* g_run = nullptr;

// Opens the wizard from inside a mouse click. The call returns only when the wizard closes, so the
// rest of the script and the timer ticks run in the wizard's own message loop while this procedure
// is still on the stack.
LRESULT CALLBACK OpenerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // A run with an action of its own comes first; the other runs do the whole transfer with the
    // wizard as its callback.
    if (m == WM_LBUTTONUP && g_run && g_run->action) {
        g_run->action();
    } else if (m == WM_LBUTTONUP && g_run) {
        g_run->result = g_run->context->GetDataForFennic(
            handheld::GetDataWizardCallback(g_run->settings),
            [](const std::u16string&, const std::u16string& report) { g_run->report = report; },
            [](const std::u16string& message) { g_run->messages.push_back(message); });
        g_run->session->Note("run answered " + std::to_string(static_cast<long>(g_run->result)));
    }
    return DefWindowProcW(h, m, wp, lp);
}

// Each tick of the test's timer renders the active sheet to the next PNG.
// The active sheet rendered to the run's folder under name; the parts
// that show where the data lie are noted to be left out.
void RenderActive(const std::string& name) {
    // While the wizard is up the active window is its sheet, so no handle has to be passed in.
    HWND sheet = GetActiveWindow();
    const HBITMAP bitmap = ui::Render(sheet);
    if (!bitmap) return;
    const std::string path = g_run->renderDir + "/" + name;
    std::string why;
    // The path is noted only after the file is written, and the masks are added in the same block.
    // So masks[i] belongs to renders[i], which the comparison relies on.
    if (gdi::WritePng(bitmap, path, why)) {
        g_run->renders.push_back(path);
        RECT frame{};
        GetWindowRect(sheet, &frame);
        std::vector<RECT> masks;
        // Looks at the controls whose text depends on the place of the data. Only those visible on
        // the current page give a mask.
        for (int id : {15011, 15020, 15028}) {
            HWND w = g_run->session->WindowById(id);
            RECT r{};
            if (!w || !IsWindowVisible(w) || !GetWindowRect(w, &r)) continue;
            // In the layer list the mask starts after the first column, so the layer names stay in
            // the comparison and only the columns to their right are left out.
            if (id == 15020) r.left += static_cast<LONG>(SendMessageW(w, LVM_GETCOLUMNWIDTH, 0, 0));
            // Moves the mask from screen coordinates to the sheet's own, with its top left corner
            // as 0,0, since the render is of the sheet alone.
            OffsetRect(&r, -frame.left, -frame.top);
            masks.push_back(r);
        }
        g_run->masks.push_back(masks);
    }
    // The bitmap belongs to the caller of the render and is freed whether or not the file could be
    // written.
    DeleteObject(bitmap);
}

// With steps given, a tick runs one of them. Without steps, a tick renders the active page under
// the next fixed name.
void CALLBACK RenderTick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_run && !g_run->steps.empty()) {
        // The index moves on before the step runs. A step may handle messages and let another tick
        // in, which then takes the following step instead of repeating this one.
        if (g_run->nextStep < g_run->steps.size()) g_run->steps[g_run->nextStep++]();
        return;
    }
    static const char* const names[] = {"wizard-layers.png", "wizard-options.png"};
    // The number of renders made so far picks the name: the first tick writes the layers page, the
    // second the options page, and later ones nothing.
    if (g_run && g_run->renders.size() < std::size(names)) RenderActive(names[g_run->renders.size()]);
}

// The run's renders against the reviewed ones, but for where the data lie.
void CompareRenders(const WizardRun& run, const std::string& reviewed) {
    // Pairs each render with the reviewed image of the same file name. The assertions leave this
    // helper only, so the calling test continues after a failed read.
    for (std::size_t r = 0; r < run.renders.size(); ++r) {
        const std::string& got = run.renders[r];
        const std::string want = reviewed + "/" + std::filesystem::path(got).filename().string();
        gdi::Image a, b;
        std::string why;
        ASSERT_TRUE(gdi::ReadImageFile(want, a, why)) << why;
        ASSERT_TRUE(gdi::ReadImageFile(got, b, why)) << why;
        // Equal sizes are required first, because one index is used for both pixel arrays below.
        ASSERT_TRUE(a.width == b.width && a.height == b.height) << got;
        std::size_t differing = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const POINT p{x, y};
                // A point inside a mask of this render is skipped. PtInRect leaves out the right
                // and bottom edges, which matches how window rectangles are given.
                if (std::any_of(run.masks[r].begin(), run.masks[r].end(), [&](const RECT& m) { return PtInRect(&m, p); })) continue;
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x);
                // Adds 1 for a pixel that differs and 0 otherwise. There is no tolerance, so a
                // single changed pixel outside the masks fails the test.
                differing += a.argb[i] != b.argb[i];
            }
        }
        EXPECT_EQ(differing, 0u) << "differs, see " << got;
    }
}

// Gives each test a user interface session and a window with one button that starts the wizard.
// The tests drive it by scripts which name controls by their ids.
class GetDataWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns failures found by the session into failures of the running test. It is set first,
        // so problems while the session starts are caught too.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        module = reinterpret_cast<HINSTANCE>(handheld::LindrelOwnModule());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OpenerProc;
        wc.hInstance = module;
        wc.lpszClassName = u"TGetDataOpener";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        owner = CreateWindowExW(0, u"Static", u"Map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                                nullptr, module, nullptr);
        // For a child window the menu argument is the control id, so 50 is what "Click 50" in the
        // scripts presses. The class name binds it to OpenerProc.
        opener = CreateWindowExW(0, u"TGetDataOpener", u"Get Data", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, owner,
                                 reinterpret_cast<HMENU>(50), module, nullptr);
        // Lets the new windows handle their first messages, so that a script starts from a settled
        // screen.
        session->RunUntilIdle();
    }
    void TearDown() override {
        // Destroying the owner also destroys the opener. This has to come before the class is
        // unregistered, which fails while a window of it exists.
        DestroyWindow(owner);
        UnregisterClassW(u"TGetDataOpener", module);
        // The session is finished and released while the reporter is still set, so what it finds
        // at the end is still reported. Only then is the reporter cleared.
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::unique_ptr<ui::test::Session> session;
    HINSTANCE module = nullptr;
    HWND owner = nullptr, opener = nullptr;
};

// Roads and places (folder layers: the check-out page is skipped both
// ways): no layer ticked keeps Next off, Select All turns it on; the
// default folder name passes over an existing one; an existing output
// folder keeps the wizard on its page; Finish exports into the typed,
// cleaned name, which ogrinfo reads back; the settings are remembered.
TEST_F(GetDataWizardTest, ScenarioIntoARealExport) {
    // The folder is new and empty, so what is in it at the end comes from this test. The two
    // folders made next push the default name on to 2 and give the script an existing output
    // folder to run into.
    testsupport::TempDir dir("hh-wizard");
    std::filesystem::create_directory(dir.File("DataForFennic1"));
    std::filesystem::create_directory(dir.File("DataForFennic2_x"));
    auto roads = transfertest::Layer(u"Roads", transfertest::kOntario, u"roads");
    auto places = transfertest::Layer(u"Places", transfertest::kOntario, u"popplaces");
    auto map = transfertest::MapOf({roads, places});
    TransferContext context(map, nullptr);
    GetDataWizardSettings settings;
    settings.outputFolder = dir.Win();
    settings.extentType = ExtentType::kSelectedGraphics;  // no graphics: the display extent
    WizardRun run;
    run.session = session.get();
    run.context = &context;
    run.settings = &settings;
    // With this variable set, the run writes the renders and the dump into the test data instead
    // of the temporary folder, as new references.
    const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
    const std::string data = std::string(QUILLON_TEST_DATA_DIR) + "/handheld";
    run.renderDir = update ? data + "/png" : dir.Path();
    std::filesystem::create_directories(run.renderDir);
    g_run = &run;
    // A timer without a window gets its id from the system, so the id is kept for KillTimer. Its
    // callback is called by whichever loop dispatches messages, and so also inside the modal
    // wizard.
    const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);

    std::vector<std::string> errors;
    EXPECT_TRUE(session->RunScript(ReadText(data + "/get_data_wizard.uis"), errors)) << (errors.empty() ? "" : errors.front());
    // The timer is stopped before g_run is cleared and before the run goes out of scope, so no
    // late tick can reach it.
    KillTimer(nullptr, timer);
    g_run = nullptr;

    EXPECT_EQ(run.result, S_OK);
    EXPECT_TRUE(run.messages.empty());
    const std::string out = dir.File("DataForFennic2_x y");
    for (const char* name : {"roads", "popplaces"}) {
        SCOPED_TRACE(name);
        const std::string shp = out + "/" + name + ".shp";
        ASSERT_TRUE(std::filesystem::exists(shp));
        // Compares the ids read from the exported shapefile with those of its source. The extent
        // ended as the full one, so no feature may be missing.
        EXPECT_EQ(transfertest::OgrIds(shp, ""), transfertest::OgrIds(transfertest::kOntario + "/" + name + ".shp", ""));
    }
    // The folders that were there before must still be empty: the export may not write into an
    // existing one.
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("DataForFennic1")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("DataForFennic2_x")));
    EXPECT_NE(run.report.find(u"DataForFennic2_x y"), std::u16string::npos);
    // What is remembered is the place alone, without the folder name typed for this run. The
    // extent and the map choice are those set by the script, not the ones the settings started
    // with.
    EXPECT_EQ(settings.outputFolder, dir.Win());
    EXPECT_EQ(settings.extentType, ExtentType::kFullExtent);
    EXPECT_FALSE(settings.createMap);
    EXPECT_TRUE(settings.useDefinitionQuery);

    // The dump with the temporary place and the data folder named.
    std::string dump = session->Output();
    // The temporary place occurs in its Windows and its host spelling, so both are replaced by the
    // same mark. The data folder is replaced as well, since it differs between machines.
    const std::pair<std::string, std::string> moving[] = {
        {Utf8(dir.Win()), "<place>"}, {dir.Path(), "<place>"}, {Utf8(win32::FromHostPath(transfertest::kOntario)), "<data>"}};
    for (const auto& [text, name] : moving)
        for (std::size_t at; (at = dump.find(text)) != std::string::npos;) dump.replace(at, text.size(), name);
    const std::string golden = data + "/get_data_wizard.golden";
    // An update run writes the dump as the new reference; a normal run compares with it.
    if (update) std::ofstream(golden, std::ios::binary) << dump;
    else EXPECT_EQ(dump, ReadText(golden));

    // The pages as reviewed.
    ASSERT_EQ(run.renders.size(), 2u);
    CompareRenders(run, data + "/png");
}

// Cancel on the first page writes nothing and leaves the choices alone.
TEST_F(GetDataWizardTest, CancelWritesNothing) {
    testsupport::TempDir dir("hh-wizard-cancel");
    auto map = transfertest::MapOf({transfertest::Layer(u"Roads", transfertest::kOntario, u"roads")});
    TransferContext context(map, nullptr);
    GetDataWizardSettings settings;
    settings.outputFolder = dir.Win();
    WizardRun run;
    run.session = session.get();
    run.context = &context;
    run.settings = &settings;
    g_run = &run;
    std::vector<std::string> errors;
    // 50 opens the wizard, 15016 is Select All, 12324 is Next (ID_WIZNEXT) and 2 is Cancel
    // (IDCANCEL).
    EXPECT_TRUE(session->RunScript("Click 50\nClick 15016\nClick 12324\nClick 2\n", errors));
    g_run = nullptr;
    // A cancelled wizard is reported as S_FALSE. That still counts as success for a SUCCEEDED
    // test, so callers have to compare the value itself to tell it from an export.
    EXPECT_EQ(run.result, S_FALSE);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_EQ(settings.outputFolder, dir.Win());
    EXPECT_TRUE(settings.createMap);
}

// The check states of a list's rows as "1 0 1".
std::string Checks(HWND list) {
    // Lists the states in row order with a blank between them; an empty list gives an empty text.
    std::string out;
    for (int i = 0, n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i)
        out += std::string(i ? " " : "") + (ListView_GetCheckState(list, i) ? "1" : "0");
    return out;
}

// A click on a row's check box, Ctrl held or not.
void ClickCheckBox(ui::test::Session& s, HWND list, int row, bool ctrl) {
    RECT r{};
    // The message reads the wanted part from the left field of the rectangle and then overwrites
    // the whole rectangle with the answer. It therefore has to be set before the call.
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    LVHITTESTINFO hit{};
    // Six pixels in from the left edge and halfway down the row lies on the check box. The hit
    // test below confirms this, so a changed layout fails here and not later as a puzzling tick
    // state.
    hit.pt = {r.left + 6, (r.top + r.bottom) / 2};
    SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.iItem, row);
    EXPECT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
    // Ctrl is pressed before the click and released after it, so that it is not still down for the
    // next input.
    if (ctrl) ui::InputKey(VK_CONTROL, true);
    s.ClickAt(list, hit.pt);
    if (ctrl) ui::InputKey(VK_CONTROL, false);
}

// Ctrl+click on a row's check box gives every row that row's state; a
// plain click ticks one row; Next follows the ticks.
TEST_F(GetDataWizardTest, CtrlClickTicksAndClearsEveryRow) {
    auto map = transfertest::MapOf({transfertest::Layer(u"Roads", transfertest::kOntario, u"roads"),
                                    transfertest::Layer(u"Places", transfertest::kOntario, u"popplaces"),
                                    transfertest::Layer(u"Roads 2", transfertest::kOntario, u"roads")});
    TransferContext context(map, nullptr);
    WizardRun run;
    run.session = session.get();
    run.context = &context;
    std::vector<std::string> seen;
    // The window is looked up on each use, because the list exists only while the wizard is open
    // and these functions are made before that.
    auto list = [&] { return session->WindowById(15020); };
    auto next = [&] { return std::string(IsWindowEnabled(session->WindowById(ID_WIZNEXT)) ? "Next+" : "Next-"); };
    auto record = [&] { seen.push_back(Checks(list()) + " " + next()); };
    // Each step records the state left by the step before and then clicks. The result of the last
    // click therefore needs a fourth step that only records.
    run.steps = {
        [&] { record(); ClickCheckBox(*session, list(), 1, true); },
        [&] { record(); ClickCheckBox(*session, list(), 0, true); },
        [&] { record(); ClickCheckBox(*session, list(), 2, false); },
        [&] { record(); },
    };
    g_run = &run;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
    std::vector<std::string> errors;
    // One "Advance 1000" lets the timer tick once, so there are as many of them as steps. The last
    // click cancels the wizard, which is why the run answers S_FALSE.
    EXPECT_TRUE(session->RunScript("Click 50\nAdvance 1000\nAdvance 1000\nAdvance 1000\nAdvance 1000\nClick 2\n", errors));
    KillTimer(nullptr, timer);
    g_run = nullptr;
    // Ctrl on row 1 ticks that row and so all three. Ctrl on row 0, ticked by then, clears all.
    // The plain click on row 2 changes only that row, and one tick is enough to turn Next on.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 0 0 Next-", "1 1 1 Next+", "0 0 0 Next-", "0 0 1 Next+"}));
    EXPECT_EQ(run.result, S_FALSE);
}

// Remembered "selected graphics": kept and Finish offered while the map
// holds a graphic, the display extent without one (nothing is exported
// unlimited for a choice of graphics that are not there).
TEST_F(GetDataWizardTest, SelectedGraphicsExtentNeedsAGraphic) {
    // The same remembered choice is tried with and without a graphic on the map, so the graphic
    // alone makes the difference.
    for (const bool graphic : {true, false}) {
        SCOPED_TRACE(graphic);
        auto map = transfertest::MapOf({transfertest::Layer(u"Roads", transfertest::kOntario, u"roads")});
        if (graphic) map->AddGraphic({u"polygon", {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}});
        TransferContext context(map, nullptr);
        GetDataWizardSettings settings;
        settings.extentType = ExtentType::kSelectedGraphics;
        // The place does not exist, so no folder name is taken there and the default keeps the
        // number 1. Nothing is written, as the action below runs only the wizard and not the
        // transfer.
        settings.outputFolder = u"\\no such place";
        GetDataChoices choices;
        WizardRun run;
        run.session = session.get();
        run.context = &context;
        std::string state;
        // Runs on the options page. 15006 is the choice of selected graphics and 15003 the display
        // extent; + or - tells whether a control is enabled, x or o whether it is checked.
        run.steps = {[&] {
            auto on = [&](int id) { return std::string(IsWindowEnabled(session->WindowById(id)) ? "+" : "-"); };
            auto checked = [&](int id) { return std::string(SendMessageW(session->WindowById(id), BM_GETCHECK, 0, 0) ? "x" : "o"); };
            state = "graphics " + on(15006) + checked(15006) + " display " + checked(15003) + " finish " + on(ID_WIZFINISH);
        }};
        g_run = &run;
        const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
        std::vector<std::string> errors;
        bool finished = false;
        // Calls the wizard directly, so its answer and the filled choices can be checked without
        // an export.
        run.action = [&] { finished = handheld::RunGetDataWizard(context, choices, &settings); };
        // The last click, 12325, is Finish (ID_WIZFINISH). One Next is enough to reach the
        // options, because a folder layer skips the check-out page.
        EXPECT_TRUE(session->RunScript("Click 50\nClick 15016\nRunUntilIdle\nClick 12324\nRunUntilIdle\nAdvance 1000\nClick 12325\n", errors));
        KillTimer(nullptr, timer);
        g_run = nullptr;
        EXPECT_TRUE(finished);
        EXPECT_EQ(state, graphic ? "graphics +x display o finish +" : "graphics -o display x finish +");
        // The choices must agree with what the page showed: without a graphic they hold the
        // display extent, although the settings asked for graphics.
        EXPECT_EQ(choices.extentType, graphic ? ExtentType::kSelectedGraphics : ExtentType::kDisplay);
        EXPECT_EQ(choices.outputPath, u"\\no such place\\DataForFennic1");
    }
}

// "Only get selected features": offered and ticked when a chosen layer has
// a selection; a user's untick kept while the chosen layers stay the same,
// ticked again when they change.
TEST_F(GetDataWizardTest, SelectedFeaturesFollowTheChosenLayers) {
    auto roads = transfertest::Layer(u"Roads", transfertest::kOntario, u"roads");
    // Only Roads gets a selection. The other layer has none, so one selected layer among the
    // chosen ones has to be enough to offer the option.
    roads->SelectIds({1, 2});
    auto map = transfertest::MapOf({roads, transfertest::Layer(u"Places", transfertest::kOntario, u"popplaces")});
    TransferContext context(map, nullptr);
    GetDataWizardSettings settings;
    settings.outputFolder = u"\\\\no such place";
    GetDataChoices choices;
    WizardRun run;
    run.session = session.get();
    run.context = &context;
    std::vector<std::string> seen;
    // 15025 is the check box for selected features and 15005 the extent of the features. Both are
    // read at once, as both depend on the chosen layers.
    auto record = [&] {
        auto on = [&](int id) { return std::string(IsWindowEnabled(session->WindowById(id)) ? "+" : "-"); };
        auto checked = [&](int id) { return std::string(SendMessageW(session->WindowById(id), BM_GETCHECK, 0, 0) ? "x" : "o"); };
        seen.push_back("only " + on(15025) + checked(15025) + " features extent " + on(15005));
    };
    // The third step runs on the layer page and unticks row 1, Places. The chosen layers thus
    // change while Roads with its selection stays chosen.
    run.steps = {record, record, [&] { ClickCheckBox(*session, session->WindowById(15020), 1, false); }, record};
    bool finished = false;
    run.action = [&] { finished = handheld::RunGetDataWizard(context, choices, &settings); };
    g_run = &run;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
    std::vector<std::string> errors;
    // Unticks the option, goes Back and Next with the same layers, then Back again to change them,
    // and Next. The ticks fall on the first visit to the options, the second, the layer page, and
    // the third visit.
    EXPECT_TRUE(session->RunScript(
        "Click 50\nClick 15016\nRunUntilIdle\nClick 12324\nRunUntilIdle\nAdvance 1000\n"
        "Click 15025\nClick 12323\nRunUntilIdle\nClick 12324\nRunUntilIdle\nAdvance 1000\n"
        "Click 12323\nRunUntilIdle\nAdvance 1000\nRunUntilIdle\nClick 12324\nRunUntilIdle\nAdvance 1000\n"
        "Click 12325\n",
        errors));
    KillTimer(nullptr, timer);
    g_run = nullptr;
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen, (std::vector<std::string>{"only +x features extent +", "only +o features extent +",
                                              "only +x features extent +"}));
    EXPECT_TRUE(choices.selectedOnly);
    // One flag for each layer in map order: Roads is fetched and the unticked Places is not.
    EXPECT_EQ(choices.getFlags, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(choices.outputPath, u"\\\\no such place\\DataForFennic1");
}

// A database layer: a feature layer of a class in a GeoPackage (the map's
// own layers open shapefiles only); the rest answered by a shapefile layer.
class DatabaseLayer : public hostcarto::IFeatureLayer {
public:
    // The class name is used twice, once to find the shapefile behind inner_ and once as the class
    // in the GeoPackage. It must therefore exist under the same name in both.
    DatabaseLayer(std::u16string name, const std::string& file, std::u16string className)
        : inner_(transfertest::Layer(name, transfertest::kOntario, className)),
          source_{u"kvo", win32::FromHostPath(file), u"db", className}, file_(file), className_(std::move(className)) {}
    hostcarto::LayerKind Kind() const override { return inner_->Kind(); }
    hostcarto::Text GetName() const override { return inner_->GetName(); }
    void SetName(const hostcarto::Text& name) override { inner_->SetName(name); }
    bool IsVisible() const override { return true; }
    double GetMinScale() const override { return 0; }
    double GetMaxScale() const override { return 0; }
    bool InScaleRange(double) const override { return true; }
    bool Valid() const override { return true; }
    bool GetExtent(hostcarto::Envelope& out) const override { return inner_->GetExtent(out); }
    // Answers with the database source, not with that of the shapefile behind it, so the layer
    // names a file and class in the GeoPackage.
    const hostcarto::DataSource& GetSource() const override { return source_; }
    void SetSource(const hostcarto::DataSource&) override {}
    int GetTransparency() const override { return 0; }
    Ref<hostcarto::IRenderer> GetRenderer() const override { return nullptr; }
    bool LabelsShown() const override { return false; }
    void ShowLabels(bool) override {}
    std::vector<Ref<hostcarto::ILabelClass>> GetLabelClasses() const override { return {}; }
    hostcarto::Text SourceType() const override { return u"Database Feature Class"; }
    // Opens the database afresh on each call and asks the workspace for the class by name. The
    // second condition runs only if the factory was created, since it calls through that pointer.
    HRESULT OpenFeatureClass(IHostFeatureClass** out) const override {
        _com_ptr_t<IHostWorkspaceFactory> f;
        _com_ptr_t<IHostWorkspace> ws;
        if (FAILED(f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7)) ||
            FAILED(f->OpenFromFile(handheld::transfer::Bstr(win32::FromHostPath(file_)), 0, &ws)))
            return E_FAIL;
        return _com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(handheld::transfer::Bstr(className_), out);
    }
    int ShapeType() const override { return inner_->ShapeType(); }
    int FieldType(const hostcarto::Text& name) const override { return inner_->FieldType(name); }
    hostcarto::Text GetDefinitionExpression() const override { return {}; }
    void SetDefinitionExpression(const hostcarto::Text&) override {}
    Selection GetSelection() const override { return Selection::kNone; }
    // Returns a reference, so the empty list has to be a member that lives as long as the layer.
    const std::vector<std::int32_t>& SelectedIds() const override { return none_; }
    void SelectAll() override {}
    void SelectIds(std::vector<std::int32_t>) override {}
    void ClearSelection() override {}

private:
    // Members are initialised in this order, and the constructor moves the class name into the
    // last one that takes it. Placing className_ before inner_ or source_ would leave them an
    // empty name.
    Ref<hostcarto::IFeatureLayer> inner_;
    hostcarto::DataSource source_;
    std::string file_;
    std::u16string className_;
    std::vector<std::int32_t> none_;
};

// Reads at most 63 characters and the final zero. It works on any window with a text and is also
// used for the folder name field.
std::string ComboText(HWND combo) {
    char16_t text[64] = {};
    GetWindowTextW(combo, text, 64);
    return Utf8(text);
}

// Database layers bring the check-out page: one database item for two
// layers of one file, a second for another file, the list showing the
// chosen database's layers; ticks become check-out flags; the form size
// field squares a lone side and keeps only digits and one x.
TEST_F(GetDataWizardTest, CheckoutPageOverDatabaseLayers) {
    // Has to come first: the layers create the GeoPackage factory by its class id when they are
    // opened.
    host::RegisterEditClasses();
    testsupport::TempDir dir("hh-wizard-db");
    const std::string db = dir.File("db.gpkg"), other = dir.File("other.gpkg");
    // db.gpkg gets two layers and other.gpkg one. The second layer of db.gpkg needs "-update" to
    // be added to the file, so it must come after the one that creates it.
    for (const auto& [file, layer, extra] : {std::tuple{db, "roads", ""}, {db, "popplaces", "-update "}, {other, "roads", ""}})
        ASSERT_EQ(std::system(("ogr2ogr -q " + std::string(extra) + "-f GPKG '" + file + "' '" + transfertest::kOntario + "/" +
                               layer + ".shp' -nln " + layer).c_str()), 0);
    // The host's maps take only their own layers: the list is given as is.
    const std::vector<Ref<hostcarto::ILayer>> layers{
        Make<DatabaseLayer>(u"Roads db", db, u"roads"), Make<DatabaseLayer>(u"Places db", db, u"popplaces"),
        Make<DatabaseLayer>(u"Roads other", other, u"roads"), transfertest::Layer(u"Roads file", transfertest::kOntario, u"roads")};
    GetDataWizardSettings settings;
    settings.outputFolder = u"\\no such place";
    // This size is shown as the list's entry "360x85 (for 1/2 VGA)", so the first records also
    // check that remembered numbers find their entry.
    settings.formWidth = 360;
    settings.formHeight = 85;
    GetDataChoices choices;
    WizardRun run;
    run.session = session.get();
    const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
    const std::string reviewed = std::string(QUILLON_TEST_DATA_DIR) + "/handheld/png";
    run.renderDir = update ? reviewed : dir.Path();
    std::vector<std::string> seen;
    // Writes each row as "layer/class", with a + when ticked. The same item structure reads both
    // columns, so the subitem and the buffer are changed between the two calls.
    auto rows = [&] {
        HWND list = session->WindowById(15015);
        std::string out;
        for (int i = 0, n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
            char16_t a[64] = {}, b[64] = {};
            LVITEMW it{};
            it.pszText = a;
            it.cchTextMax = 64;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
            it.iSubItem = 1;
            it.pszText = b;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
            out += (i ? ", " : "") + Utf8(a) + "/" + Utf8(b) + (ListView_GetCheckState(list, i) ? "+" : "");
        }
        return out;
    };
    auto record = [&] {
        seen.push_back(std::to_string(SendMessageW(session->WindowById(15028), CB_GETCOUNT, 0, 0)) + " databases: " + rows() +
                       " | size " + ComboText(session->WindowById(kFormSizeId)));
    };
    // Types as a user would: focus on the edit child of the combo box, select all so that the new
    // text replaces the old, then type. Tab moves the focus away, which is what starts the
    // completion on leaving.
    auto type = [&](std::u16string_view text) {
        HWND combo = session->WindowById(kFormSizeId);
        SetFocus(GetWindow(combo, GW_CHILD));
        SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        session->Type(text);
        ui::InputKeyStroke(VK_TAB, 0);
    };
    // A choice in the database list as the control reports it.
    auto choose = [&](int item) {
        HWND db = session->WindowById(15028);
        SendMessageW(db, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
        SendMessageW(GetParent(db), WM_COMMAND, MAKEWPARAM(15028, CBN_SELCHANGE), reinterpret_cast<LPARAM>(db));
    };
    // Seven steps with six records, as the third only changes the database. Selecting and
    // recording are kept in separate ticks where the script has to click or let the page settle in
    // between.
    run.steps = {
        [&] { record(); RenderActive("wizard-checkout.png"); choose(1); },
        [&] { record(); },
        [&] { choose(0); },
        [&] { record(); },
        [&] { record(); type(u"200"); },
        [&] { record(); type(u"1a2x3 (typed)"); },
        [&] { record(); },
    };
    bool finished = false;
    // This overload takes the layers directly and a null map, so no spatial reference limits the
    // check-out.
    run.action = [&] { finished = handheld::RunGetDataWizard(layers, nullptr, choices, &settings); };
    g_run = &run;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
    std::vector<std::string> errors;
    // Select All is clicked on the check-out page once for each database. The record after the
    // first such click shows the other database still unticked, so the button works only on the
    // layers listed at that time.
    EXPECT_TRUE(session->RunScript(
        "Click 50\nClick 15016\nRunUntilIdle\nClick 12324\nRunUntilIdle\nAdvance 1000\nRunUntilIdle\nAdvance 1000\n"
        "Click 15016\nRunUntilIdle\nAdvance 1000\nRunUntilIdle\nAdvance 1000\nClick 15016\nRunUntilIdle\n"
        "Advance 1000\nRunUntilIdle\nAdvance 1000\nRunUntilIdle\nAdvance 1000\nClick 12324\nRunUntilIdle\nClick 12325\n",
        errors)) << (errors.empty() ? "" : errors.front());
    KillTimer(nullptr, timer);
    g_run = nullptr;
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "2 databases: Roads db/roads, Places db/popplaces | size 360x85 (for 1/2 VGA)",
                        "2 databases: Roads other/roads | size 360x85 (for 1/2 VGA)",
                        "2 databases: Roads db/roads, Places db/popplaces | size 360x85 (for 1/2 VGA)",
                        "2 databases: Roads db/roads+, Places db/popplaces+ | size 360x85 (for 1/2 VGA)",
                        "2 databases: Roads db/roads+, Places db/popplaces+ | size 200x200",
                        "2 databases: Roads db/roads+, Places db/popplaces+ | size 12x3",
                    }));
    // All four layers were ticked on the first page.
    EXPECT_EQ(choices.getFlags, (std::vector<std::uint8_t>{1, 1, 1, 1}));
    // The ticks of the second database survive although the first was shown at the end. The
    // shapefile layer was never offered and keeps 0.
    EXPECT_EQ(choices.checkoutFlags, (std::vector<std::uint8_t>{1, 1, 1, 0}));
    // The field ended as "12x3", and a side under 10 is raised: 12 stays and 3 becomes 10. The
    // settings take the raised values, not the typed ones.
    EXPECT_EQ(choices.formWidth, 12);
    EXPECT_EQ(choices.formHeight, 10);
    EXPECT_EQ(settings.formWidth, 12);
    EXPECT_EQ(settings.formHeight, 10);
    _com_ptr_t<IHostFeatureClass> fc;
    // Opens the first layer again and follows its class to its workspace, which must be the very
    // object the wizard returned. The first database was the last one chosen.
    ASSERT_EQ(layers[0].As<hostcarto::IFeatureLayer>()->OpenFeatureClass(&fc), S_OK);
    _com_ptr_t<IHostWorkspace> ws;
    _com_ptr_t<IHostDataset>(fc)->GetWorkspace(&ws);
    EXPECT_TRUE(handheld::SameObject(ws, choices.selectedDatabase));
    ASSERT_EQ(run.renders.size(), 1u);
    CompareRenders(run, reviewed);
}

// ---- Layers of another spatial reference than the map's

constexpr const char* kWgs84Ogc =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
    "UNIT[\"degree\",0.0174532925199433],AUTHORITY[\"EPSG\",\"4326\"]]";
// The same datum, spheroid and unit as the text above, but with other names and no authority code.
// A comparison of texts or codes would call them different.
constexpr const char* kWgs84Esri =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

std::string OntarioPrj() { return ReadText(transfertest::kOntario + "/roads.prj"); }

// The page shown, by a control of its own: the layer list (page 1), the
// check-out list (page 2) or the folder name (page 3); 0 for none.
int ShownPage(ui::test::Session& session) {
    for (int id : {15020, 15015, 15013}) {
        HWND w = session.WindowById(id);
        if (w && IsWindowVisible(w)) return id;
    }
    return 0;
}

// Missing or unknown references and one object pass unasked; otherwise
// the systems decide, whatever dialect spells them.
TEST(GetDataWizardRules, SpatialReferenceTest) {
    // Two references are made from one text so that a case can have equal contents in different
    // objects, next to the case of one object on both sides.
    const auto lambert = host::ReferenceFromText(OntarioPrj());
    const auto lambertAgain = host::ReferenceFromText(OntarioPrj());
    const auto ogc = host::ReferenceFromText(kWgs84Ogc);
    const auto esri = host::ReferenceFromText(kWgs84Esri);
    const auto unknown = host::UnknownReference();
    // A null here would turn a case into one without a reference, which passes unasked, so the
    // table could succeed without comparing anything.
    ASSERT_TRUE(lambert && lambertAgain && ogc && esri && unknown);
    const struct {
        const char* what;
        IHostSpatialReference* map;
        IHostSpatialReference* layer;
        bool same;
    } cases[] = {
        {"no map reference", nullptr, lambert, true},
        {"no layer reference", lambert, nullptr, true},
        {"unknown map reference", unknown, lambert, true},
        {"unknown layer reference", lambert, unknown, true},
        {"one object", lambert, lambert, true},
        {"same text", lambert, lambertAgain, true},
        {"two dialects of one system", ogc, esri, true},
        {"projected against geographic", lambert, ogc, false},
        {"geographic against projected", esri, lambert, false},
    };
    for (const auto& c : cases) EXPECT_EQ(wz::SameSpatialReference(c.map, c.layer), c.same) << c.what;
}

// A database layer in another reference than the map's is not offered
// for check-out: the warning comes once per wizard, the check-out page
// lists only the database of the map's reference, and with no such layer
// chosen the page is skipped.
TEST_F(GetDataWizardTest, OtherSpatialReferenceNotOfferedForCheckout) {
    host::RegisterEditClasses();
    testsupport::TempDir dir("hh-wizard-sr");
    const std::string same = dir.File("same.gpkg"), lonlat = dir.File("lonlat.gpkg");
    // The first file keeps the reference of the shapefile; the second is converted to EPSG:4326
    // with "-t_srs". The layers differ only in that.
    ASSERT_EQ(std::system(("ogr2ogr -q -f GPKG '" + same + "' '" + transfertest::kOntario + "/roads.shp' -nln roads").c_str()), 0);
    ASSERT_EQ(std::system(("ogr2ogr -q -f GPKG -t_srs EPSG:4326 '" + lonlat + "' '" + transfertest::kOntario +
                           "/roads.shp' -nln roads").c_str()), 0);
    auto map = hostcarto::NewMap();
    // The map gets the text of the shapefile's .prj file, so its reference is the one the first
    // database was made from.
    map->SetSpatialReferenceText(win32::Utf16FromUtf8(OntarioPrj()));
    _com_ptr_t<IHostSpatialReference> mapReference;
    ASSERT_EQ(map->GetSpatialReference(&mapReference), S_OK);
    const Ref<hostcarto::ILayer> sameLayer = Make<DatabaseLayer>(u"Roads same", same, u"roads");
    const Ref<hostcarto::ILayer> lonlatLayer = Make<DatabaseLayer>(u"Roads lonlat", lonlat, u"roads");
    // The GeoPackage spells the reference in its own dialect.
    EXPECT_TRUE(wz::LayerMatchesMap(mapReference, *sameLayer));
    EXPECT_FALSE(wz::LayerMatchesMap(mapReference, *lonlatLayer));

    const std::u16string warning = handheld::LindrelString(2077);
    // The text and caption are checked before any wizard runs, because the scripts answer the box
    // by its caption and the counter below looks for both.
    ASSERT_EQ(warning, u"Only those layers that have the map frame's spatial reference can be checked out.");
    ASSERT_EQ(handheld::LindrelString(2078), u"Spatial Reference Warning");
    // Counts over all message boxes of the session, and the session lasts for the whole test. The
    // counts below therefore add up over the three wizards.
    auto warnings = [&] {
        return std::count_if(session->ModalCalls().begin(), session->ModalCalls().end(),
                             [&](const ui::ModalCall& c) { return c.text == warning && c.caption == u"Spatial Reference Warning"; });
    };
    auto databases = [&] {
        HWND db = session->WindowById(15028);
        std::string out = std::to_string(SendMessageW(db, CB_GETCOUNT, 0, 0)) + " databases:";
        HWND list = session->WindowById(15015);
        for (int i = 0, n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
            char16_t a[64] = {};
            LVITEMW it{};
            it.pszText = a;
            it.cchTextMax = 64;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
            out += " " + Utf8(a);
        }
        return out;
    };
    auto page = [&] { return ShownPage(*session); };

    {
        SCOPED_TRACE("both databases chosen");
        // The layer with the other reference comes first, so the single database listed was not
        // simply taken from the first layer.
        const std::vector<Ref<hostcarto::ILayer>> layers{lonlatLayer, sameLayer,
                                                         transfertest::Layer(u"Roads file", transfertest::kOntario, u"roads")};
        GetDataChoices choices;
        WizardRun run;
        run.session = session.get();
        std::vector<std::string> seen;
        auto record = [&] { seen.push_back(std::to_string(page()) + " " + databases()); };
        // The first record is made on the first visit to the check-out page, the second after
        // going Back and Next again.
        run.steps = {record, record};
        run.action = [&] { handheld::RunGetDataWizard(layers, map.get(), choices, nullptr); };
        g_run = &run;
        const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
        std::vector<std::string> errors;
        // The answer to the warning is given before the click on Next that brings it up, because
        // that click does not return while the box is open. Only one answer is prepared, although
        // Next leaves the layer page twice.
        EXPECT_TRUE(session->RunScript("Click 50\nClick 15016\nRunUntilIdle\nRespond \"Spatial Reference Warning\" OK\n"
                                       "Click 12324\nRunUntilIdle\nAdvance 1000\nClick 12323\nRunUntilIdle\n"
                                       "Click 12324\nRunUntilIdle\nAdvance 1000\nClick 2\n",
                                       errors)) << (errors.empty() ? "" : errors.front());
        KillTimer(nullptr, timer);
        g_run = nullptr;
        EXPECT_EQ(seen, (std::vector<std::string>{"15015 1 databases: Roads same", "15015 1 databases: Roads same"}));
        // Next left the layer page twice, yet the warning came once.
        EXPECT_EQ(warnings(), 1);
    }
    {
        SCOPED_TRACE("only the other reference chosen");
        const std::vector<Ref<hostcarto::ILayer>> layers{lonlatLayer,
                                                         transfertest::Layer(u"Roads file", transfertest::kOntario, u"roads")};
        GetDataChoices choices;
        WizardRun run;
        run.session = session.get();
        std::vector<int> seen;
        run.steps = {[&] { seen.push_back(page()); }};
        run.action = [&] { handheld::RunGetDataWizard(layers, map.get(), choices, nullptr); };
        g_run = &run;
        const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
        std::vector<std::string> errors;
        EXPECT_TRUE(session->RunScript("Click 50\nClick 15016\nRunUntilIdle\nRespond \"Spatial Reference Warning\" OK\n"
                                       "Click 12324\nRunUntilIdle\nAdvance 1000\nClick 2\n",
                                       errors)) << (errors.empty() ? "" : errors.front());
        KillTimer(nullptr, timer);
        g_run = nullptr;
        // 15013 is the folder name on the options page: the database layer was filtered out and
        // the file layer is never offered, so the check-out page has nothing to show.
        EXPECT_EQ(seen, (std::vector<int>{15013}));
        // One warning more than before: a new wizard warns again, even if the warning was shown in
        // an earlier one.
        EXPECT_EQ(warnings(), 2);
    }
    {
        SCOPED_TRACE("a map without a reference");
        // A map without a reference cannot disagree with a layer, so the same layer that was
        // refused above reaches the check-out page and no answer to a warning is prepared.
        auto bare = hostcarto::NewMap();
        const std::vector<Ref<hostcarto::ILayer>> layers{lonlatLayer};
        GetDataChoices choices;
        WizardRun run;
        run.session = session.get();
        std::vector<int> seen;
        run.steps = {[&] { seen.push_back(page()); }};
        run.action = [&] { handheld::RunGetDataWizard(layers, bare.get(), choices, nullptr); };
        g_run = &run;
        const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
        std::vector<std::string> errors;
        EXPECT_TRUE(session->RunScript("Click 50\nClick 15016\nRunUntilIdle\nClick 12324\nRunUntilIdle\nAdvance 1000\nClick 2\n",
                                       errors)) << (errors.empty() ? "" : errors.front());
        KillTimer(nullptr, timer);
        g_run = nullptr;
        EXPECT_EQ(seen, (std::vector<int>{15015}));
        // Still two, so this wizard added no warning.
        EXPECT_EQ(warnings(), 2);
    }
}

// A class of a versioned database, registered for versions or not, over a
// GeoPackage class.
class VersionedClass final
    : public com::Object<IHostFeatureClass, IHostDataset, IHostSpatialDataset, IHostVersionedObject> {
public:
    // Keeps a reference to the real class and passes each call on to it. Only the question about
    // versions is answered here.
    VersionedClass(_com_ptr_t<IHostFeatureClass> inner, bool registered) : inner_(std::move(inner)), registered_(registered) {}
    HRESULT GetFields(IHostFields** fields) override { return inner_->GetFields(fields); }
    HRESULT FindField(BSTR name, LONG* index) override { return inner_->FindField(name, index); }
    HRESULT GetOIDFieldName(BSTR* name) override { return inner_->GetOIDFieldName(name); }
    HRESULT GetShapeFieldName(BSTR* name) override { return inner_->GetShapeFieldName(name); }
    HRESULT GetShapeType(LONG* type) override { return inner_->GetShapeType(type); }
    HRESULT FeatureCount(IHostQueryFilter* filter, LONG* count) override { return inner_->FeatureCount(filter, count); }
    HRESULT Search(IHostQueryFilter* filter, VARIANT_BOOL recycling, IHostFeatureCursor** cursor) override {
        return inner_->Search(filter, recycling, cursor);
    }
    // Name, workspace and reference belong to other interfaces of the inner class, so the smart
    // pointer asks for the right one at each call.
    HRESULT GetName(BSTR* name) override { return _com_ptr_t<IHostDataset>(inner_)->GetName(name); }
    HRESULT GetFullName(IHostName** name) override { return _com_ptr_t<IHostDataset>(inner_)->GetFullName(name); }
    HRESULT GetWorkspace(IHostWorkspace** ws) override { return _com_ptr_t<IHostDataset>(inner_)->GetWorkspace(ws); }
    HRESULT GetSpatialReference(IHostSpatialReference** r) override {
        return _com_ptr_t<IHostSpatialDataset>(inner_)->GetSpatialReference(r);
    }
    HRESULT GetExtent(IHostEnvelope** extent) override { return _com_ptr_t<IHostSpatialDataset>(inner_)->GetExtent(extent); }
    // Offering this interface at all marks the class as one of a versioned database. The flag then
    // tells whether it is registered, so the two facts can be tested apart.
    HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override {
        *registered = registered_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    _com_ptr_t<IHostFeatureClass> inner_;
    bool registered_;
};

class VersionedLayer final : public DatabaseLayer {
public:
    VersionedLayer(std::u16string name, const std::string& file, std::u16string className, bool registered)
        : DatabaseLayer(std::move(name), file, std::move(className)), registered_(registered) {}
    // Opens the class as the base does and wraps it. On failure the error goes back before
    // anything is wrapped; on success the reference made by new passes to the caller.
    HRESULT OpenFeatureClass(IHostFeatureClass** out) const override {
        _com_ptr_t<IHostFeatureClass> inner;
        if (HRESULT hr = DatabaseLayer::OpenFeatureClass(&inner); FAILED(hr)) return hr;
        *out = new VersionedClass(inner, registered_);
        return S_OK;
    }

private:
    bool registered_;
};

// A ticked class of a versioned database not registered for versions
// keeps the wizard on the check-out page with message 2052 naming its
// dataset; unticked, or registered, it lets the wizard go on.
TEST_F(GetDataWizardTest, UnregisteredVersionedClassKeepsTheCheckoutPage) {
    host::RegisterEditClasses();
    testsupport::TempDir dir("hh-wizard-versions");
    const std::string db = dir.File("db.gpkg");
    for (const auto& [layer, extra] : {std::pair{"roads", ""}, {"popplaces", "-update "}})
        ASSERT_EQ(std::system(("ogr2ogr -q " + std::string(extra) + "-f GPKG '" + db + "' '" + transfertest::kOntario + "/" +
                               layer + ".shp' -nln " + layer).c_str()), 0);
    // Both layers come from one database, so they appear in one list. Roads is registered and
    // Places, in row 1, is not.
    const std::vector<Ref<hostcarto::ILayer>> layers{Make<VersionedLayer>(u"Roads", db, u"roads", true),
                                                     Make<VersionedLayer>(u"Places", db, u"popplaces", false)};
    // The message is built from the dataset's name, popplaces, and not from the layer's name,
    // Places. The next line checks the whole text, so the format and its argument are both
    // covered.
    const std::u16string message = kf::String::Format(handheld::LindrelString(2052).c_str(), u"popplaces").Text();
    EXPECT_EQ(message, u"One or more Sorvend layers (i.e., popplaces) is not registered. You need to register these before "
                       u"you can check them out.");
    auto page = [&] { return ShownPage(*session); };
    GetDataChoices choices;
    WizardRun run;
    run.session = session.get();
    std::vector<int> seen;
    auto record = [&] { seen.push_back(page()); };
    // Untick the unregistered class (row 1) by its check box.
    auto untick = [&] { ListView_SetCheckState(session->WindowById(15015), 1, FALSE); };
    // Tick one falls before the refused Next, tick two after it, where the cause is removed, and
    // tick three after the Next that succeeds.
    run.steps = {record, [&] { record(); untick(); }, record};
    run.action = [&] { handheld::RunGetDataWizard(layers, nullptr, choices, nullptr); };
    g_run = &run;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
    std::vector<std::string> errors;
    // The second click on 15016 ticks all rows of the check-out list, including the class that may
    // not be checked out. The answer to the message is prepared before the Next that raises it.
    EXPECT_TRUE(session->RunScript("Click 50\nClick 15016\nRunUntilIdle\nClick 12324\nRunUntilIdle\nClick 15016\nRunUntilIdle\n"
                                   "Advance 1000\nRespond \"Get Data For Fennic\" OK\nClick 12324\nRunUntilIdle\n"
                                   "Advance 1000\nClick 12324\nRunUntilIdle\nAdvance 1000\nClick 2\n",
                                   errors)) << (errors.empty() ? "" : errors.front());
    KillTimer(nullptr, timer);
    g_run = nullptr;
    // The check-out page twice, as the first Next was refused, and then the options page.
    EXPECT_EQ(seen, (std::vector<int>{15015, 15015, 15013}));
    // Exactly one box for two tries: the second Next finds only the registered class ticked and
    // asks nothing.
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    EXPECT_EQ(session->ModalCalls()[0].text, message);
    EXPECT_EQ(session->ModalCalls()[0].caption, u"Get Data For Fennic");
}

// Without a place Finish stays off; the folder browser's choice becomes
// the place and Finish comes on; the name found for no place is taken
// there, so Finish is refused until it is changed; the place is remembered.
TEST_F(GetDataWizardTest, BrowsedPlaceEnablesFinish) {
    testsupport::TempDir dir("hh-wizard-browse");
    // Takes the default name in the folder that will be browsed to, so the name already in the
    // field clashes once the place is known.
    std::filesystem::create_directory(dir.File("DataForFennic1"));
    const std::vector<Ref<hostcarto::ILayer>> layers{transfertest::Layer(u"Roads", transfertest::kOntario, u"roads")};
    // The settings have no output folder, so the wizard opens without a place. They are passed in
    // all the same, to see the browsed one come back.
    GetDataWizardSettings settings;
    GetDataChoices choices;
    WizardRun run;
    run.session = session.get();
    std::vector<std::string> seen;
    auto record = [&] {
        seen.push_back(std::string(IsWindowEnabled(session->WindowById(ID_WIZFINISH)) ? "Finish+ " : "Finish- ") +
                       ComboText(session->WindowById(15013)));
    };
    // One record before the browse button is pressed and one after it.
    run.steps = {record, record};
    bool finished = false;
    run.action = [&] { finished = handheld::RunGetDataWizard(layers, nullptr, choices, &settings); };
    g_run = &run;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1000, RenderTick);
    std::vector<std::string> errors;
    // Prepares the answer to the folder browser by its title. It must be there before the script
    // presses the browse button, as the browser is modal.
    session->Respond(u"Select checkout folder.", dir.Win());
    // 15012 opens the browser. The first Finish is refused and its box answered; then End puts the
    // caret behind the name, "b" is added, and the second Finish goes through.
    EXPECT_TRUE(session->RunScript("Click 50\nClick 15016\nRunUntilIdle\nClick 12324\nRunUntilIdle\nAdvance 1000\n"
                                   "Click 15012\nRunUntilIdle\nAdvance 1000\nRespond \"Get Data For Fennic\" OK\n"
                                   "Click 12325\nClick 15013\nKey END\nType \"b\"\nClick 12325\n",
                                   errors));
    KillTimer(nullptr, timer);
    g_run = nullptr;
    EXPECT_TRUE(finished);
    // The name stays DataForFennic1 in both records: choosing a place turns Finish on but does not
    // search for a free name again.
    EXPECT_EQ(seen, (std::vector<std::string>{"Finish- DataForFennic1", "Finish+ DataForFennic1"}));
    EXPECT_EQ(settings.outputFolder, dir.Win());
    EXPECT_EQ(choices.outputPath, dir.Win() + u"\\DataForFennic1b");
    // The browser counts as a modal call as well, so it is entry 0 and the refusal entry 1. The
    // second Finish adds none.
    ASSERT_EQ(session->ModalCalls().size(), 2u);
    EXPECT_EQ(session->ModalCalls()[1].text, handheld::LindrelString(2020));
}

}  // namespace
