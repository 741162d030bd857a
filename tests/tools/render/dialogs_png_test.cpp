// A property sheet with three tabs and a wizard page drawn by quillon-render
// (test fonts), compared pixel for pixel with the reviewed PNGs in
// tests/data/ui/png/dialogs/ (UI_UPDATE_GOLDENS=1 writes the PNGs instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/dialogs/sheet.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/resource_layouts.h"
#include "tests/tools/render/png_golden.h"
#include "tools/render/Render.h"

namespace {

// Builds a three-page property sheet from in-memory dialog templates, renders it once as a tabbed
// sheet and once as a wizard, and compares pixel hashes with stored PNGs. The pages are serialised
// once and shared by both cases, while the page headers are refilled for each sheet. The page
// procedure only matters when the last page becomes active, where it switches the wizard's
// buttons. The test registers a maker for each case under an entry name and then runs the renderer
// on that name.
const std::string kPng = std::string(QUILLON_TEST_DATA_DIR) + "/ui/png/dialogs/";

win32::DialogItem Item(const char16_t* cls, const char16_t* text, int id, DWORD style, std::int16_t x, std::int16_t y,
                       std::int16_t cx, std::int16_t cy) {
    win32::DialogItem i;
    i.windowClass = win32::ResourceId::Text(cls);
    i.title = win32::ResourceId::Text(text);
    // The labels pass -1, which becomes 0xFFFFFFFF in the unsigned 32-bit id.
    i.id = static_cast<std::uint32_t>(id);
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    return i;
}

std::vector<std::uint8_t> Page(const char16_t* title, std::vector<win32::DialogItem> items) {
    win32::DialogTemplate t;
    t.style = DS_SETFONT | WS_CHILD | WS_CAPTION;
    t.title = title;
    t.cx = 200, t.cy = 90;
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";
    t.items = std::move(items);
    return win32::WriteDialogTemplate(t);
}

// The pages live as long as the process: a sheet makes its pages when first shown.
const std::vector<std::vector<std::uint8_t>>& Pages() {
    // The order matters: a page's index here becomes its lParam, and PageProc looks for 2, the
    // Summary page. Being static, the byte buffers stay put, so the pResource pointers into them
    // remain valid after MakeSheet returns.
    static const std::vector<std::vector<std::uint8_t>> pages = {
        Page(u"General", {Item(u"Static", u"&Name:", -1, SS_LEFT, 7, 9, 40, 8),
                          Item(u"Edit", u"Roads", 101, WS_TABSTOP | WS_BORDER, 50, 7, 140, 12),
                          Item(u"Button", u"&Visible", 102, WS_TABSTOP | BS_AUTOCHECKBOX, 7, 26, 80, 10)}),
        Page(u"Scale", {Item(u"Static", u"&Denominator:", -1, SS_LEFT, 7, 9, 50, 8),
                        Item(u"Edit", u"25000", 111, WS_TABSTOP | WS_BORDER, 60, 7, 60, 12)}),
        Page(u"Summary", {Item(u"Static", u"The layer is made when you press Finish.", -1, SS_LEFT, 7, 7, 186, 20)}),
    };
    return pages;
}

INT_PTR CALLBACK PageProc(HWND h, UINT m, WPARAM, LPARAM lp) {
    if (m == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == PSN_SETACTIVE) {
        // The last page offers Finish.
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(h, DWLP_USER));
        // Only the wizard case starts on page index 2, so the tabbed sheet never gets here while
        // it is rendered. The message is posted, not sent, so it is handled after this
        // notification has returned.
        if (psp && psp->lParam == 2)
            PostMessageW(GetParent(h), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
        SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    // For a sheet page lp points to its PROPSHEETPAGEW. It is kept in DWLP_USER because
    // PSN_SETACTIVE brings only a notification header, and the handler above needs the page's
    // lParam.
    if (m == WM_INITDIALOG) SetWindowLongPtrW(h, DWLP_USER, lp);
    return m == WM_INITDIALOG;
}

HWND MakeSheet(DWORD flags, UINT start) {
    // Static because the sheet is modeless and is still open when this function returns. The
    // assign below clears what the previous case left.
    static std::vector<PROPSHEETPAGEW> psp;
    psp.assign(3, PROPSHEETPAGEW{});
    for (std::size_t i = 0; i < 3; ++i) {
        psp[i].dwSize = sizeof(PROPSHEETPAGEW);
        psp[i].dwFlags = PSP_DLGINDIRECT;
        psp[i].pResource = reinterpret_cast<LPCDLGTEMPLATEW>(Pages()[i].data());
        psp[i].pfnDlgProc = &PageProc;
        psp[i].lParam = static_cast<LPARAM>(i);
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    // PSH_MODELESS makes PropertySheetW return the sheet's window at once instead of running its
    // own loop, which is why the result can be cast to HWND. PSH_PROPSHEETPAGE makes it read ppsp.
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | flags;
    // With PSH_PROPTITLE the sheet puts its own words before this caption, so "Roads" shows up in
    // the tree as "Properties for Roads".
    h.pszCaption = flags & PSH_WIZARD ? u"New layer" : u"Roads";
    h.nPages = 3;
    h.nStartPage = start;
    h.ppsp = psp.data();
    return reinterpret_cast<HWND>(PropertySheetW(&h));
}

using rendertest::HashOfPng;

TEST(RenderDialogs, SheetsMatchReviewedPngs) {
    const struct {
        const char* name;
        DWORD flags;
        UINT start;
        const char* inTree;  // a line the tree dump must hold
    } cases[] = {
        {"property-sheet", PSH_PROPTITLE, 0, "\"Properties for Roads\""},
        {"wizard-page", PSH_WIZARD, 2, "\"Finish\""},
    };
    const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillon-render-dialogs";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        const std::string entry = std::string("dialogs-") + c.name;
        // The case is captured by copy, so the registered entry holds no reference to the loop
        // variable.
        render::RegisterEntry(entry, render::Entry{[c] { return MakeSheet(c.flags, c.start); }, nullptr});
        // When updating, the render is written straight over the golden, so the hash comparison
        // below reads back the file just made.
        const std::string png = update ? kPng + c.name + ".png" : (dir / (std::string(c.name) + ".png")).string();
        std::ostringstream out, err;
        render::Result result;
        ASSERT_EQ(render::Run({entry, "--png", png}, out, err, &result), 0) << entry << ": " << err.str();
        EXPECT_NE(result.tree.find(c.inTree), std::string::npos) << result.tree;
        int width = 0;
        EXPECT_EQ(HashOfPng(kPng + c.name + ".png", &width), result.hash) << c.name;
        EXPECT_GT(width, 300) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
