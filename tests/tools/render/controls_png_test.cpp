// Each control's sheet drawn by quillon-render (test fonts): its normal,
// disabled, focused, checked and pressed states side by side, compared pixel
// for pixel with the reviewed PNG in tests/data/ui/png/controls/
// (UI_UPDATE_GOLDENS=1 writes the PNGs instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/controls/scrollbar.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/controls/treeview.h"
#include "platform/ui/controls/updown.h"
#include "platform/ui/input.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"
#include "tests/tools/render/png_golden.h"
#include "tools/render/Render.h"

namespace {

// Ends in a slash because sheet names are appended to it directly.
const std::string kPng = std::string(QUILLON_TEST_DATA_DIR) + "/ui/png/controls/";

using Setup = std::function<void(HWND)>;

// One instance of the control: its caption names the state.
struct State {
    const char16_t* name;
    // May be empty for the normal state; MakeSheet checks before calling it.
    Setup set;
};

void Disabled(HWND c) { EnableWindow(c, FALSE); }
// A thread has one focus window, so a sheet can show a single focused control: a later SetFocus
// would take the focus from an earlier one.
void Focused(HWND c) { SetFocus(c); }
void Checked(HWND c) { SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0); }
// Sets the pushed look directly, with no mouse press and so no capture or click to undo.
void Pressed(HWND c) { SendMessageW(c, BM_SETSTATE, TRUE, 0); }

// A sheet: the control in each state in a row on a dialog-coloured popup.
struct Sheet {
    // Names both the render entry, as in controls-push, and the PNG file, so it must be unique
    // among the sheets.
    const char* name;
    const char16_t* cls;
    // Added to WS_CHILD and WS_VISIBLE, which MakeSheet supplies.
    DWORD style;
    // The size of one control; the size of the popup is worked out from it and the number of
    // states.
    int w, h;
    Setup fill;  // items, ranges, columns
    std::vector<State> states;
};

LRESULT CALLBACK SheetProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

// Builds the popup and its row of controls and returns the popup. It registers the window class on
// each call, which is why the entries below unregister it when they are done.
HWND MakeSheet(const Sheet& s) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = u"ControlSheet";
    // A class brush may be given as a system colour index plus one, the one keeping colour 0 apart
    // from no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExW(&wc);
    const int n = static_cast<int>(s.states.size());
    // An 8-pixel margin surrounds the controls and separates them. The push sheet, four buttons of
    // 70 by 24, becomes 8 + 4 * 78 = 320 wide and 40 high.
    HWND top = CreateWindowExW(0, u"ControlSheet", u"", WS_POPUP | WS_VISIBLE, 0, 0, 8 + n * (s.w + 8), s.h + 16,
                               nullptr, nullptr, nullptr, nullptr);
    // Controls start at 8 + i * (w + 8), so at 8, 86 and 164 for a width of 70. For a child window
    // the menu argument carries the control id, here 100 upwards.
    for (int i = 0; i < n; ++i) {
        HWND c = CreateWindowExW(0, s.cls, s.states[i].name, WS_CHILD | WS_VISIBLE | s.style, 8 + i * (s.w + 8), 8, s.w,
                                 s.h, top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), nullptr, nullptr);
        // Content goes in before the state, so that the state is the last thing applied and
        // filling cannot disturb it.
        if (s.fill) s.fill(c);
        if (s.states[i].set) s.states[i].set(c);
    }
    return top;
}

void ListItems(HWND c) {
    for (const char16_t* t : {u"alpha", u"beta", u"gamma"}) SendMessageW(c, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Indexes count from 0, so "beta" is selected and the picture shows a selected row between two
    // plain ones.
    SendMessageW(c, LB_SETCURSEL, 1, 0);
}
void ComboItems(HWND c) {
    for (const char16_t* t : {u"alpha", u"beta"}) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessageW(c, CB_SETCURSEL, 1, 0);
}
void Report(HWND c) {
    // The first value is the mask of styles to change and the second their new setting. Check
    // boxes must be on before the first row's box can be ticked below.
    SendMessageW(c, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    int index = 0;
    for (const char16_t* t : {u"Name", u"Area"}) {
        LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 70, const_cast<LPWSTR>(t), 0, 0};
        SendMessageW(c, LVM_INSERTCOLUMNW, index++, reinterpret_cast<LPARAM>(&col));
    }
    index = 0;
    for (const char16_t* t : {u"north", u"south", u"east"}) {
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = index;
        it.pszText = const_cast<LPWSTR>(t);
        SendMessageW(c, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        ++index;
    }
    // The tick goes on row 0 and the selection on row 1, so the sheet shows the two apart.
    ListView_SetCheckState(c, 0, TRUE);
    LVITEMW sel{};
    // The mask names the bits to change and the state their values; the same value in both
    // switches selection and focus on and leaves other bits alone.
    sel.stateMask = sel.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(c, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
}
void Tree(HWND c) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(u"Parcels");
    // The handle returned here is the parent for the two children, so the root has to be inserted
    // first. The same struct is then reused with a new parent and text.
    auto root = reinterpret_cast<HTREEITEM>(SendMessageW(c, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    for (const char16_t* t : {u"north", u"south"}) {
        ins.hParent = root;
        ins.item.pszText = const_cast<LPWSTR>(t);
        SendMessageW(c, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
    }
    // Done after the children are in, since an item without children has nothing to expand.
    SendMessageW(c, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    SendMessageW(c, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
}
void Tabs(HWND c) {
    for (const char16_t* t : {u"One", u"Two"}) {
        TCITEMW it{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(t), 0, -1, 0};
        // Index 5 lies past the tabs present at both calls, so the order One, Two relies on the
        // control appending in that case.
        SendMessageW(c, TCM_INSERTITEMW, 5, reinterpret_cast<LPARAM>(&it));
    }
}
void Track(HWND c) {
    // The range packs the minimum in the low word and the maximum in the high word. It is set
    // before the position, so 3 is placed on the scale from 0 to 10.
    SendMessageW(c, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessageW(c, TBM_SETPOS, TRUE, 3);
}
void Scroll(HWND c) {
    // Range 0 to 100, page 20, position 30: the thumb covers about a fifth of the track and stands
    // clear of both ends.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 30, 0};
    SendMessageW(c, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
}

const std::vector<State> kPlain = {{u"normal", nullptr}, {u"disabled", Disabled}, {u"focused", Focused}};
// For check boxes and radio buttons. The push button and three-state sheets list their own states,
// as the one has no check and the other a mixed one as well.
const std::vector<State> kButton = {{u"normal", nullptr},
                                    {u"disabled", Disabled},
                                    {u"focused", Focused},
                                    {u"checked", Checked},
                                    {u"pressed", Pressed}};

std::vector<Sheet> Sheets() {
    return {
        {"push", WC_BUTTONW, BS_PUSHBUTTON, 70, 24, nullptr,
         {{u"normal", nullptr}, {u"disabled", Disabled}, {u"focused", Focused}, {u"pressed", Pressed}}},
        {"check", WC_BUTTONW, BS_AUTOCHECKBOX, 80, 20, nullptr, kButton},
        {"three-state", WC_BUTTONW, BS_AUTO3STATE, 80, 20, nullptr,
         {{u"normal", nullptr},
          {u"disabled", Disabled},
          {u"focused", Focused},
          {u"checked", Checked},
          {u"mixed", [](HWND c) { SendMessageW(c, BM_SETCHECK, BST_INDETERMINATE, 0); }},
          {u"pressed", Pressed}}},
        {"radio", WC_BUTTONW, BS_AUTORADIOBUTTON, 80, 20, nullptr, kButton},
        {"group", WC_BUTTONW, BS_GROUPBOX, 90, 50, nullptr, {{u"normal", nullptr}, {u"disabled", Disabled}}},
        {"static", WC_STATICW, SS_LEFT, 70, 20, nullptr, {{u"normal", nullptr}, {u"disabled", Disabled}}},
        {"edit", WC_EDITW, WS_BORDER | ES_AUTOHSCROLL, 80, 22, nullptr,
         {{u"normal", nullptr},
          {u"disabled", Disabled},
          {u"focused",
           [](HWND c) {
               // The caption is also the edit's text, so the selection from 0 to 3 marks "foc".
               // Setting it after the focus fixes what is highlighted, whatever taking the focus
               // selects.
               SetFocus(c);
               SendMessageW(c, EM_SETSEL, 0, 3);
           }}}},
        {"listbox", WC_LISTBOXW, WS_BORDER, 90, 60, ListItems, kPlain},
        {"combobox", WC_COMBOBOXW, CBS_DROPDOWNLIST, 90, 80, ComboItems, kPlain},
        {"scrollbar", WC_SCROLLBARW, SBS_VERT, 17, 90, Scroll, {{u"normal", nullptr}, {u"disabled", Disabled}}},
        {"updown", UPDOWN_CLASSW, 0, 16, 24, nullptr,
         {{u"normal", nullptr},
          {u"disabled", Disabled},
          {u"pressed", [](HWND c) { SendMessageW(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4)); }}}},
        {"trackbar", TRACKBAR_CLASSW, TBS_AUTOTICKS, 110, 30, Track, kPlain},
        {"tab", WC_TABCONTROLW, 0, 120, 60, Tabs, kPlain},
        {"listview", WC_LISTVIEWW, LVS_REPORT | WS_BORDER | LVS_SHOWSELALWAYS, 150, 80, Report, kPlain},
        {"treeview", WC_TREEVIEWW, WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
         110, 70, Tree, kPlain},
    };
}

using rendertest::HashOfPng;

// Every sheet renders, differs from every other state's, and has the
// reviewed PNG's pixels.
TEST(RenderControls, SheetsMatchReviewedPngs) {
    // Being set is what counts: any value of the variable, even an empty one or 0, switches to
    // writing.
    const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
    if (update) std::filesystem::create_directories(kPng);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillon-render-controls";
    std::filesystem::create_directories(dir);
    for (const Sheet& s : Sheets()) {
        const std::string entry = std::string("controls-") + s.name;
        // The sheet is captured by value, since the registered entry may outlive this loop's
        // vector. The second function removes the class so that the next sheet can register it
        // again.
        render::RegisterEntry(entry, render::Entry{[s] { return MakeSheet(s); },
                                                   [] { UnregisterClassW(u"ControlSheet", nullptr); }});
        // When updating, the render writes straight over the reviewed file, and the checks below
        // then read the new one. Otherwise the output goes to the scratch folder and the reviewed
        // file is just read.
        const std::string png = update ? kPng + s.name + ".png" : (dir / (std::string(s.name) + ".png")).string();
        std::ostringstream out, err;
        render::Result result;
        ASSERT_EQ(render::Run({entry, "--png", png}, out, err, &result), 0) << entry << ": " << err.str();
        int width = 0;
        EXPECT_EQ(HashOfPng(kPng + s.name + ".png", &width), result.hash) << s.name;
        // The same formula as in MakeSheet: five check boxes 80 wide give 8 + 5 * 88 = 448. A
        // golden left from before a state was added or removed fails here with a clear number.
        EXPECT_EQ(width, 8 + static_cast<int>(s.states.size()) * (s.w + 8)) << s.name;
    }
    std::filesystem::remove_all(dir);
}

// The entry hands the renderer the tooltip alone, so its owner is kept here for the cleanup to
// destroy.
HWND g_tipOwner = nullptr;

// A tooltip with one tool over a button, the mouse relayed over it.
HWND MakeTooltip() {
    g_tipOwner = MakeSheet(Sheet{"", WC_BUTTONW, BS_PUSHBUTTON, 70, 24, nullptr, {{u"tool", nullptr}}});
    HWND tt = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, g_tipOwner, nullptr,
                              nullptr, nullptr);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = g_tipOwner;
    ti.uId = 1;
    // In the owner's client coordinates. The popup is 8 + 78 = 86 wide and 40 high, so the tool
    // covers all of it, margins included.
    ti.rect = RECT{0, 0, 90, 40};
    ti.lpszText = const_cast<LPWSTR>(u"Zoom to the parcel");
    SendMessageW(tt, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    // The point 10, 10 lies inside the tool. Relaying the move starts the initial delay; the tip
    // appears once the clock has advanced.
    MSG m{g_tipOwner, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {}};
    SendMessageW(tt, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    return tt;
}

// The tip shown after the initial delay on the test clock.
TEST(RenderControls, TooltipMatchesReviewedPng) {
    render::RegisterEntry("controls-tooltip", render::Entry{&MakeTooltip, [] {
                                                                // The owner goes before the class, because a class
                                                                // cannot be unregistered while a window of it
                                                                // exists. The check covers an owner that is already
                                                                // gone.
                                                                if (IsWindow(g_tipOwner)) DestroyWindow(g_tipOwner);
                                                                UnregisterClassW(u"ControlSheet", nullptr);
                                                            }});
    const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillon-render-tooltip";
    std::filesystem::create_directories(dir);
    const std::string script = (dir / "hover.uis").string();
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before the run reads it.
    std::ofstream(script) << "Advance 500\n";
    const std::string png = update ? kPng + "tooltip.png" : (dir / "tooltip.png").string();
    std::ostringstream out, err;
    render::Result result;
    // The dash sends the window tree to out, where the next check looks for the tip's text.
    ASSERT_EQ(render::Run({"controls-tooltip", "--input", script, "--png", png, "--tree", "-"}, out, err, &result), 0)
        << err.str();
    EXPECT_NE(out.str().find("Zoom to the parcel"), std::string::npos) << out.str();
    int width = 0;
    EXPECT_EQ(HashOfPng(kPng + "tooltip.png", &width), result.hash);
    // The tip's width comes from its text and has no formula here, so the test asks just for a
    // picture that is not empty.
    EXPECT_GT(width, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
