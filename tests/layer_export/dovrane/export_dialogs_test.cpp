// The raster export dialog driven by the test session: its start from the
// stored sizes and the caller's cell size, the cell-size and row/column
// rules as typed, OK refused on bad values, and the members after OK.
#include "layer_export/dovrane/ExportDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>

#include "layer_export/dovrane/DovraneModule.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/updown.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

using dovrane::ExportToRasterDialog;

std::u16string Text(HWND dialog, int id) {
    char16_t buffer[256] = {};
    const int n = GetDlgItemTextW(dialog, id, buffer, 256);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void Store(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Geostat\\Exp2GRID", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The raster dialog that presses one of its buttons once it is open.
class PressingDialog : public ExportToRasterDialog {
public:
    explicit PressingDialog(int button) : button_(button) {}
    BOOL OnInitDialog() override {
        const BOOL result = ExportToRasterDialog::OnInitDialog();
        PostMessage(WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
        return result;
    }

private:
    int button_;
};

class DovraneRasterDialog : public ::testing::Test {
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
    // A dialog over a 600 × 300 extent with the first cell size of 300 rows.
    static void Prepare(ExportToRasterDialog& d, BOOL block = TRUE) {
        d.xmin = 100;
        d.ymin = -50;
        d.xmax = 700;
        d.ymax = 250;
        d.cellSize = 1;
        d.blockAllowed = block;
        d.outputPath = u"C:\\out\\surface.tif";
    }
    testsupport::ScratchRegistry registry;
    std::unique_ptr<ui::test::Session> session;
};

// Shown modally on the library's own resources: the stored 300 × 300 and
// the caller's cell of 1 give 600 columns and 300 rows; OK hands them back.
TEST_F(DovraneRasterDialog, ModalStartFollowsTheCellSize) {
    PressingDialog d(4504);
    EXPECT_EQ(d.rows, 300);
    EXPECT_EQ(d.columns, 300);
    Prepare(d);
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.columns, 600);
    EXPECT_EQ(d.rows, 300);
    EXPECT_EQ(d.cellSize, 1.0);
    EXPECT_EQ(d.blockX, 1);
    EXPECT_EQ(d.blockY, 1);
    EXPECT_EQ(d.outputPath, u"C:\\out\\surface.tif");
}

// The cell size is written with 7 significant digits, in plain notation
// down to 1e-5 (where "%.7g" turns to an exponent), and the rules read it
// back: a small extent's fine cell keeps its counts.
TEST_F(DovraneRasterDialog, CellSizeTextReadsBack) {
    const struct {
        double extent, cell;
        const char16_t *text, *counts;
    } cases[] = {
        {0.1, 1.234e-5, u"0.00001234", u"8104"},
        {0.01, 1.234e-6, u"1.234e-06", u"8104"},
        {1000, 1.0 / 3, u"0.3333333", u"3001"},
    };
    for (const auto& c : cases) {
        ExportToRasterDialog d;
        d.xmax = d.ymax = c.extent;
        d.cellSize = c.cell;
        d.outputPath = u"C:\\out\\surface.tif";
        ASSERT_TRUE(d.Create());
        const HWND h = d.m_hWnd;
        EXPECT_EQ(Text(h, 4510), c.text);
        EXPECT_EQ(Text(h, 4515), c.counts);
        EXPECT_EQ(Text(h, 4511), c.counts);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, 4504)));
        d.DestroyWindow();
    }
}

// Each typed value from the start above: the rule it runs, the texts it
// writes and whether OK stays enabled. A refused value rewrites nothing.
TEST_F(DovraneRasterDialog, TypedValuesRunTheRules) {
    struct Case {
        int control;
        const char16_t* typed;
        const char16_t *rows, *columns, *cell;
        bool ok;
    };
    const Case cases[] = {
        {4515, u"150", u"150", u"300", u"2", true},          // cell = height ÷ rows
        {4515, u"7", u"7", u"15", u"42.85714", true},        // columns rounded up
        {4511, u"7", u"4", u"7", u"85.71429", true},         // rows rounded up
        {4510, u"0.5", u"600", u"1200", u"0.5", true},       // cell-size rule
        {4510, u"0", u"300", u"600", u"0", false},
        {4510, u"-2", u"300", u"600", u"-2", false},
        {4510, u"abc", u"300", u"600", u"abc", false},
        {4510, u"1e-9", u"300", u"600", u"1e-9", false},     // more than 32767 columns
        {4515, u"0", u"0", u"600", u"1", false},
        {4511, u"40000", u"300", u"40000", u"1", false},
        {4511, u"-3", u"300", u"-3", u"1", false},
        {4515, u"32767", u"32767", u"600", u"1", false},     // would need 65534 columns
        {4513, u"", u"300", u"600", u"1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        ExportToRasterDialog d;
        Prepare(d);
        ASSERT_TRUE(d.Create());
        const HWND h = d.m_hWnd;
        d.ShowWindow(SW_SHOW);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, 4504)));
        SetDlgItemTextW(h, c.control, c.typed);
        EXPECT_EQ(Text(h, 4515), c.rows);
        EXPECT_EQ(Text(h, 4511), c.columns);
        EXPECT_EQ(Text(h, 4510), c.cell);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, 4504)) != FALSE, c.ok);
        EXPECT_EQ(d.Refusal().empty(), c.ok || c.control == 4513);
        // OK (clicked or by Enter) closes only on good values.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(4504, BN_CLICKED), 0);
        EXPECT_EQ(IsWindowVisible(h) == FALSE, c.ok);
        d.DestroyWindow();
    }
}

// A refused value followed by a good one enables OK again, and the members
// after OK are the good one's.
TEST_F(DovraneRasterDialog, GoodValueAfterARefusedOne) {
    ExportToRasterDialog d;
    Prepare(d);
    ASSERT_TRUE(d.Create());
    const HWND h = d.m_hWnd;
    SetDlgItemTextW(h, 4510, u"0");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 4504)));
    SetDlgItemTextW(h, 4510, u"4");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, 4504)));
    EXPECT_TRUE(session->Click(GetDlgItem(h, 4504)));
    EXPECT_EQ(d.columns, 150);
    EXPECT_EQ(d.rows, 75);
    EXPECT_EQ(d.cellSize, 4.0);
    d.DestroyWindow();
}

// Without block interpolation the group and its edits are disabled and keep
// the stored values; with it they are typed and handed back.
TEST_F(DovraneRasterDialog, BlockGroupFollowsTheData) {
    Store(u"block_x", 3);
    Store(u"block_y", 0);  // clamped to 1
    for (BOOL block : {FALSE, TRUE}) {
        SCOPED_TRACE(block);
        ExportToRasterDialog d;
        Prepare(d, block);
        ASSERT_TRUE(d.Create());
        const HWND h = d.m_hWnd;
        for (int id : {4518, 4508, 4509}) EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, id)), block);
        EXPECT_EQ(Text(h, 4508), u"3");
        EXPECT_EQ(Text(h, 4509), u"1");
        if (block) SetDlgItemTextW(h, 4509, u"5");
        d.SendMessage(WM_COMMAND, MAKEWPARAM(4504, BN_CLICKED), 0);
        EXPECT_EQ(d.blockX, 3);
        EXPECT_EQ(d.blockY, block ? 5 : 1);
        d.DestroyWindow();
    }
}

// Cancel leaves the members as the caller set them.
TEST_F(DovraneRasterDialog, CancelKeepsTheMembers) {
    PressingDialog d(4500);
    Prepare(d);
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(d.outputPath, u"C:\\out\\surface.tif");
}

// Each up-down is bound to its edit over 1..32767; its arrow steps the
// edit's number, and the row rule follows.
TEST_F(DovraneRasterDialog, UpDownsAreBoundToTheirEdits) {
    ExportToRasterDialog d;
    Prepare(d);
    ASSERT_TRUE(d.Create());
    const HWND h = d.m_hWnd;
    d.ShowWindow(SW_SHOW);
    for (const auto& [updown, edit] : {std::pair{4542, 4515}, {4541, 4511}, {4539, 4508}, {4540, 4509}}) {
        SCOPED_TRACE(updown);
        const HWND u = GetDlgItem(h, updown);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(u, UDM_GETBUDDY, 0, 0)), GetDlgItem(h, edit));
        int low = 0, high = 0;
        SendMessageW(u, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
        EXPECT_EQ(low, 1);
        EXPECT_EQ(high, 32767);
    }
    const HWND rowsUpDown = GetDlgItem(h, 4542);
    RECT r{};
    GetClientRect(rowsUpDown, &r);
    EXPECT_TRUE(session->ClickAt(rowsUpDown, POINT{r.right / 2, 2}));
    EXPECT_EQ(Text(h, 4515), u"301");
    EXPECT_EQ(Text(h, 4511), u"602");  // cell 300 ÷ 301, columns rounded up
    d.DestroyWindow();
}

class DovraneVectorDialog : public DovraneRasterDialog {};

std::vector<dovrane::ExportItem> Items() {
    return {{u"points with prediction", true, layer_export::VectorItem::PointsWithPrediction},
            {u"surface", false, layer_export::VectorItem::PointsWithPrediction},
            {u"contours", true, layer_export::VectorItem::Contours}};
}

// The list holds the exportable items only, the first selected; no such
// item keeps OK disabled. The output starts as the location, the stored
// default name and the extension its place takes.
TEST_F(DovraneVectorDialog, OpeningListsTheExportableItems) {
    const testsupport::TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() + "/sets.trs"));
    struct Case {
        std::vector<dovrane::ExportItem> items;
        std::string location;
        const char16_t* stored;
        int listed;
        std::u16string output;
    };
    const std::u16string folder = win32::Utf16FromUtf8(dir.Path());
    const Case cases[] = {
        {Items(), dir.Path(), nullptr, 2, folder + u"/zv_vector.shp"},
        {{{u"surface", false, {}}}, dir.Path(), nullptr, 0, folder + u"/zv_vector.shp"},
        {Items(), dir.Path() + "/sets.trs/", u"mine", 2, folder + u"/sets.trs/mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        if (c.stored) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Geostat\\Export2Vector", 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            const std::u16string v = c.stored;
            RegSetValueExW(key, u"Default_TerrastoreName", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                           static_cast<DWORD>((v.size() + 1) * sizeof(char16_t)));
            RegCloseKey(key);
        }
        dovrane::ExportToVectorDialog d(c.items, win32::Utf16FromUtf8(c.location));
        ASSERT_TRUE(d.Create());
        const HWND h = d.m_hWnd;
        EXPECT_EQ(SendDlgItemMessageW(h, 4507, CB_GETCOUNT, 0, 0), c.listed);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(h, 4504)) != FALSE, c.listed > 0);
        EXPECT_EQ(Text(h, 4512), c.output);
        if (c.listed) {
            EXPECT_EQ(Text(h, 4507), u"points with prediction");
        }
        d.DestroyWindow();
    }
}

// OK names the output from the typed path (relative to the location when
// it names nothing alone), asks before an existing output is replaced, and
// stays open for a missing folder or a "No".
TEST_F(DovraneVectorDialog, OkNamesTheOutput) {
    const testsupport::TempDir dir;
    const std::string d = dir.Path();
    ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' '" + d + "/old.shp' '" + std::string(QUILLON_TEST_DATA_DIR) +
                           "/shapefiles/columbus.shp' >/dev/null 2>&1").c_str()),
              0);
    ASSERT_EQ(std::system(("mkdir '" + d + "/sets.trs' && ogr2ogr -f GPKG '" + d + "/sets.trs/data.gpkg' '" +
                           std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/columbus.shp' -nln fc >/dev/null 2>&1")
                              .c_str()),
              0);
    struct Case {
        std::string typed;
        const char16_t* answer;  // to the replace question, or none asked
        bool closes;
        std::string path;
        bool featureClass;
    };
    const Case cases[] = {
        {d + "/new.shp", nullptr, true, d + "/new.shp", false},
        {d + "/plain", nullptr, true, d + "/plain.shp", false},
        {"relative.shp", nullptr, true, d + "/relative.shp", false},
        {d + "/missing/x.shp", nullptr, false, "", false},
        {d + "/old.shp", u"No", false, "", false},
        {d + "/old.shp", u"Yes", true, d + "/old.shp", false},
        {d + "/sets.trs/fresh", nullptr, true, d + "/sets.trs/fresh", true},
        {d + "/sets.trs/fc", u"No", false, "", true},
        {d + "/sets.trs/fc", u"Yes", true, d + "/sets.trs/fc", true},
        {d + "/none.trs/fc", nullptr, false, "", true},
        {"", nullptr, false, "", false},
        {d + "/", nullptr, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dovrane::ExportToVectorDialog dlg(Items(), win32::Utf16FromUtf8(d));
        ASSERT_TRUE(dlg.Create());
        const HWND h = dlg.m_hWnd;
        dlg.ShowWindow(SW_SHOW);
        EXPECT_TRUE(session->Select(GetDlgItem(h, 4507), 1));
        SetDlgItemTextW(h, 4512, win32::Utf16FromUtf8(c.typed).c_str());
        if (c.answer) session->Respond(u"Export to Vector", c.answer);
        EXPECT_TRUE(session->Click(GetDlgItem(h, 4504)));
        EXPECT_EQ(IsWindowVisible(h) == FALSE, c.closes);
        if (c.closes) {
            EXPECT_EQ(dlg.chosenItem, 2);  // "contours", the second listed
            EXPECT_EQ(dlg.outputName.path, c.path);
            EXPECT_EQ(dlg.outputName.featureClass, c.featureClass);
            EXPECT_EQ(dlg.defaultName, dlg.outputName.name);
        } else {
            EXPECT_EQ(dlg.chosenItem, -1);
        }
        dlg.DestroyWindow();
    }
}

}  // namespace
