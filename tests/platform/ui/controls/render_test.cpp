// Controls painted into one bitmap (test fonts): each control in its
// normal, disabled, focused, checked and pressed states. The pixel hashes
// are compared with tests/data/ui/controls/render.hashes (UI_UPDATE_GOLDENS=1
// writes them); states must draw differently.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/ui/render.h"
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

// Paints controls into a bitmap and checks the result as whole-picture hashes and as colours at
// chosen points. Hash builds a frame with one control, applies a state, paints it and frees what
// it made; Hex turns the hash into the text that the table test compares and stores. The later
// tests read single pixels instead, mostly through Pixels, which holds a painted bitmap for as
// long as it lives. Expected colours come from GetSysColor, so those checks follow the system
// palette and not fixed values.
class RenderTest : public ControlsTest {
protected:
    // The control alone on a fresh frame, in a state set by `state`.
    std::uint64_t Hash(const char16_t* cls, DWORD style, const char16_t* text, const std::function<void(HWND)>& state,
                       int w = 120, int h = 24) {
        HWND frame = Top(u"frame", 0, 0, 200, 120, WS_POPUP | WS_VISIBLE);
        // For a child window the menu argument carries the control's ID, here 70, which is why an
        // integer is cast to HMENU.
        HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, frame,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(70)), nullptr, nullptr);
        // The state is applied before the queue is run, so any repainting it causes is done before
        // the picture is taken. An empty function leaves the control as created.
        if (state) state(c);
        session->RunUntilIdle();
        HBITMAP bmp = ui::Render(frame);
        const std::uint64_t hash = gdi::PixelHash(bmp);
        // The bitmap belongs to the caller once Render returns it. It is hashed first, then
        // deleted, or the object count checked by the table test would grow with each case.
        DeleteObject(bmp);
        // Destroying the frame takes the control with it, so focus, pressed state or contents
        // cannot carry over into the next case.
        DestroyWindow(frame);
        return hash;
    }
};

// Pads to 16 hex digits so that each hash has the same width: 255 becomes 00000000000000ff. With
// the terminator that is 17 characters, within the buffer of 20.
std::string Hex(std::uint64_t v) {
    char b[20];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

TEST_F(RenderTest, StatesDrawDifferentlyAndMatchTheirHashes) {
    session->RunUntilIdle();  // the parent's first paint makes its window bitmap, which lives with it
    // Baseline for the leak check after the loop. It has to be taken after the parent has painted
    // and before the first case runs.
    const std::size_t objects = gdi::LiveObjects();
    auto checked = [](HWND c) { SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0); };
    auto indeterminate = [](HWND c) { SendMessageW(c, BM_SETCHECK, BST_INDETERMINATE, 0); };
    auto pressed = [](HWND c) { SendMessageW(c, BM_SETSTATE, TRUE, 0); };
    auto disabled = [](HWND c) { EnableWindow(c, FALSE); };
    auto focused = [](HWND c) { SetFocus(c); };
    auto items = [](HWND c) {
        for (const char16_t* t : {u"alpha", u"beta", u"gamma"}) SendMessageW(c, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        SendMessageW(c, LB_SETCURSEL, 1, 0);
    };
    auto combo = [](HWND c) {
        for (const char16_t* t : {u"alpha", u"beta"}) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        SendMessageW(c, CB_SETCURSEL, 1, 0);
    };
    // The row has to exist before its check box can be ticked, so ListView_SetCheckState comes
    // last. The column gives the report view somewhere to show the row's text.
    auto report = [](HWND c) {
        SendMessageW(c, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
        LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 60, const_cast<LPWSTR>(u"Name"), 0, 0};
        SendMessageW(c, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.pszText = const_cast<LPWSTR>(u"row");
        SendMessageW(c, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        ListView_SetCheckState(c, 0, TRUE);
    };
    auto tabs = [](HWND c) {
        for (const char16_t* t : {u"One", u"Two"}) {
            TCITEMW it{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(t), 0, -1, 0};
            // Index 5 lies past the end for both inserts, so the order One, Two rests on the
            // control adding such an item last. The -1 in the structure means no image.
            SendMessageW(c, TCM_INSERTITEMW, 5, reinterpret_cast<LPARAM>(&it));
        }
    };
    auto track = [](HWND c) {
        SendMessageW(c, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
        SendMessageW(c, TBM_SETPOS, TRUE, 3);
    };
    // Each name is both the failure message and the key in the stored hash file, so it must be
    // unique, and renaming a case changes that file. A null state draws the control as created.
    // The lambdas that combine contents with focus hold references to items and combo, which
    // outlive the table's use.
    const struct {
        const char* name;
        const char16_t* cls;
        DWORD style;
        std::function<void(HWND)> state;
        int w, h;
    } cases[] = {
        {"push", WC_BUTTONW, BS_PUSHBUTTON, nullptr, 80, 24},
        {"push pressed", WC_BUTTONW, BS_PUSHBUTTON, pressed, 80, 24},
        {"push disabled", WC_BUTTONW, BS_PUSHBUTTON, disabled, 80, 24},
        {"push focused", WC_BUTTONW, BS_PUSHBUTTON, focused, 80, 24},
        {"default push", WC_BUTTONW, BS_DEFPUSHBUTTON, nullptr, 80, 24},
        {"check", WC_BUTTONW, BS_AUTOCHECKBOX, nullptr, 120, 20},
        {"check checked", WC_BUTTONW, BS_AUTOCHECKBOX, checked, 120, 20},
        {"check indeterminate", WC_BUTTONW, BS_AUTO3STATE, indeterminate, 120, 20},
        {"check disabled", WC_BUTTONW, BS_AUTOCHECKBOX, disabled, 120, 20},
        {"check focused", WC_BUTTONW, BS_AUTOCHECKBOX, focused, 120, 20},
        {"radio checked", WC_BUTTONW, BS_AUTORADIOBUTTON, checked, 120, 20},
        {"group", WC_BUTTONW, BS_GROUPBOX, nullptr, 160, 80},
        {"static", WC_STATICW, SS_LEFT, nullptr, 120, 20},
        {"static disabled", WC_STATICW, SS_LEFT, disabled, 120, 20},
        {"edit", WC_EDITW, WS_BORDER, nullptr, 120, 20},
        {"edit focused", WC_EDITW, WS_BORDER, [](HWND c) { SetFocus(c); SendMessageW(c, EM_SETSEL, 0, -1); }, 120, 20},
        {"edit disabled", WC_EDITW, WS_BORDER, disabled, 120, 20},
        {"list", WC_LISTBOXW, WS_BORDER, items, 120, 60},
        {"list focused", WC_LISTBOXW, WS_BORDER, [&](HWND c) { items(c); SetFocus(c); }, 120, 60},
        {"combo", WC_COMBOBOXW, CBS_DROPDOWNLIST, combo, 120, 80},
        {"combo focused", WC_COMBOBOXW, CBS_DROPDOWNLIST, [&](HWND c) { combo(c); SetFocus(c); }, 120, 80},
        {"report", WC_LISTVIEWW, LVS_REPORT, report, 160, 80},
        {"tabs", WC_TABCONTROLW, 0, tabs, 160, 80},
        {"trackbar", TRACKBAR_CLASSW, TBS_AUTOTICKS, track, 160, 30},
        {"updown", UPDOWN_CLASSW, 0, nullptr, 16, 24},
        {"scrollbar", WC_SCROLLBARW, SBS_VERT, nullptr, 17, 90},
    };
    // A map sorted by name, so the order of the text written below does not depend on the order of
    // the cases.
    std::map<std::string, std::string> got;
    std::map<std::string, std::string> seen;  // hash -> name: no two states alike
    for (const auto& c : cases) {
        const std::string h = Hex(Hash(c.cls, c.style, u"Label", c.state, c.w, c.h));
        got[c.name] = h;
        // The message is evaluated only when the check fails, and then the key is present, so
        // seen[h] names the earlier case and does not insert an empty entry.
        EXPECT_EQ(seen.count(h), 0u) << c.name << " draws as " << seen[h];
        seen[h] = c.name;
    }
    // Compares the count after all the cases with the baseline, so a GDI object left behind by any
    // of them, in painting or in Hash, fails here with a listing.
    EXPECT_EQ(gdi::LiveObjects(), objects) << gdi::DescribeLiveObjects();
    const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/ui/controls/render.hashes";
    std::ostringstream out;
    for (const auto& [name, h] : got) out << h << " " << name << "\n";
    // The variable only has to exist; its value is not read. The file is then rewritten and the
    // comparison skipped, but the checks above for look-alike states and leftover objects have
    // already run.
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(path, std::ios::binary) << out.str();
        return;
    }
    // If the file cannot be opened, want stays empty and the comparison fails, since out has a
    // line for each case. The whole text is compared at once, so an added, removed or renamed case
    // shows up as well as a changed hash. Binary mode on both sides keeps line ends as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(out.str(), want.str());
}

TEST_F(RenderTest, TheTextIsDrawn) {
    HWND frame = Top(u"frame", 0, 0, 200, 60, WS_POPUP | WS_VISIBLE);
    HWND s = CreateWindowExW(0, WC_STATICW, u"MMMM", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, frame, nullptr, nullptr, nullptr);
    ASSERT_TRUE(s);
    HBITMAP bmp = ui::Render(frame);
    ASSERT_TRUE(bmp);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The frame and the static control are both expected to have this background, so any other
    // colour counts as ink. This checks that text appears in the right place without depending on
    // exact glyph shapes.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int inked = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (GetPixel(dc, x, y) == face) continue;
            // The control's own rectangle in the frame: 100 by 20 at (10, 10), right and bottom
            // edges excluded.
            if (x >= 10 && x < 110 && y >= 10 && y < 30) ++inked;
            else ++outside;
        }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(outside, 0);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

// Pixels of a frame holding one control at (10, 10), read back after Render.
class Pixels {
public:
    // Paints the frame once. What is read afterwards is that moment's picture, so a change to the
    // window needs a new Pixels.
    explicit Pixels(HWND frame) : bmp_(ui::Render(frame)), dc_(CreateCompatibleDC(nullptr)) {
        old_ = SelectObject(dc_, bmp_);
    }
    // Undoes the constructor in reverse: the bitmap has to be out of the device context before it
    // is deleted.
    ~Pixels() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bmp_);
    }
    // Coordinates are relative to the control, so negative ones reach the frame above or left of
    // it: At(100, -3) reads the frame's pixel (110, 7).
    COLORREF At(int x, int y) const { return GetPixel(dc_, 10 + x, 10 + y); }
    // The right and bottom edges are excluded, so RECT{80, 0, 160, 20} covers 80 * 20 = 1600
    // pixels.
    int Count(RECT r, COLORREF c) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += At(x, y) == c;
        return n;
    }

private:
    HBITMAP bmp_;
    HDC dc_;
    HGDIOBJ old_;
};

// The selected tab opens onto the body (no edge under it, one under the
// others); the scroll bar's trough is a checker, not the plain face; a tree
// with TVS_HASLINES draws its dotted lines.
TEST_F(RenderTest, TabTroughAndTreeLinesAreDrawn) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    HWND frame = Top(u"frame", 0, 0, 200, 120, WS_POPUP | WS_VISIBLE);
    HWND tab = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 160, 80, frame, nullptr,
                               nullptr, nullptr);
    for (const char16_t* t : {u"One", u"Two"}) {
        TCITEMW it{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(t), 0, -1, 0};
        SendMessageW(tab, TCM_INSERTITEMW, 5, reinterpret_cast<LPARAM>(&it));
    }
    session->RunUntilIdle();
    {
        Pixels p(frame);
        // x = 16 lies under the first tab, which is the selected one, and x = 100 lies to the
        // right of both tabs, where the body's top edge is drawn in the highlight colour.
        EXPECT_EQ(p.At(16, 20), face);
        EXPECT_EQ(p.At(16, 21), face);
        EXPECT_EQ(p.At(100, 21), light);
    }
    // The tab control goes before the scroll bar is made at the same place, or the two would
    // overlap in the next picture.
    DestroyWindow(tab);
    HWND bar = CreateWindowExW(0, WC_SCROLLBARW, nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 17, 90, frame,
                               nullptr, nullptr, nullptr);
    session->RunUntilIdle();
    {
        Pixels p(frame);
        EXPECT_NE(p.At(6, 60), p.At(7, 60));
        // The area is 13 by 30, or 390 pixels. A checker makes about half of them highlight, 195,
        // so 150 leaves some room while still ruling out a plain face trough.
        EXPECT_GT(p.Count(RECT{2, 40, 15, 70}, light), 150);
    }
    DestroyWindow(bar);
    // Builds a small tree with the extra style, counts its pixels in the shadow colour and removes
    // it again. Buttons and lines at the root are requested both times, so the two counts differ
    // only by what the passed style adds.
    const auto shadowed = [&](DWORD style) {
        HWND tree = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT |
                                                                  style,
                                    10, 10, 160, 80, frame, nullptr, nullptr, nullptr);
        TVINSERTSTRUCTW ins{};
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<LPWSTR>(u"root");
        auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        // The same structure is reused for the two children, with only the parent changed, so they
        // carry the root's text as well.
        ins.hParent = root;
        for (int i = 0; i < 2; ++i) SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
        // Expanding has to follow the inserts: an item without children has nothing to open, and
        // the child rows are where more lines are drawn.
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
        session->RunUntilIdle();
        // The temporary Pixels is gone at the end of this statement, before the tree is destroyed.
        const int n = Pixels(frame).Count(RECT{0, 0, 160, 80}, GetSysColor(COLOR_BTNSHADOW));
        DestroyWindow(tree);
        return n;
    };
    // Compared with a margin and not with zero, because the tree without lines may also use the
    // shadow colour, for instance in its button. Each call makes and destroys its own tree, so the
    // order in which the two run does not matter.
    EXPECT_GT(shadowed(TVS_HASLINES), shadowed(0) + 10);
    DestroyWindow(frame);
}

// A tab strip above a pane whose child reaches up under it: right of the
// tabs the strip's band covers the child; below the band the child shows
// (the body is left to what lies in it), and so does the child's part past
// the strip.
TEST_F(RenderTest, TabStripCoversALowerSiblingsChildren) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), white = GetSysColor(COLOR_WINDOW);
    HWND frame = Top(u"frame", 0, 0, 200, 120, WS_POPUP | WS_VISIBLE);
    HWND tab = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 160, 60,
                               frame, nullptr, nullptr, nullptr);
    for (const char16_t* t : {u"One", u"Two"}) {
        TCITEMW it{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(t), 0, -1, 0};
        SendMessageW(tab, TCM_INSERTITEMW, 5, reinterpret_cast<LPARAM>(&it));
    }
    HWND pane = Child(frame, u"pane", 60, 10, 0, 180, 100, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    // In the frame this white rectangle runs from (10, 5) to (185, 55). It therefore starts 5
    // pixels above the strip and ends 15 pixels to its right, which leaves white to be found on
    // both sides.
    CreateWindowExW(0, WC_STATICW, nullptr, WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0, 5, 175, 50, pane, nullptr,
                    nullptr, nullptr);
    // GW_CHILD gives the topmost child. The rest of the test means something only if the strip
    // lies above the pane, so it stops here otherwise.
    ASSERT_EQ(GetWindow(frame, GW_CHILD), tab);
    session->RunUntilIdle();
    {
        Pixels p(frame);
        // An exact count: a single pixel of the white child showing through the band would fail
        // it.
        EXPECT_EQ(p.Count(RECT{80, 0, 160, 20}, face), 80 * 20);  // the band right of the tabs
        EXPECT_EQ(p.At(100, 30), white);                           // in the body
        EXPECT_EQ(p.At(170, 10), white);                           // right of the strip
        EXPECT_EQ(p.At(100, -3), white);                           // above it
    }
    DestroyWindow(frame);
}

}  // namespace
