/*
 * Runs a list view window in four layouts: report rows under a header, list, small icons and large
 * icon cells. ViewProc attaches a ViewState on WM_NCCREATE and hands it, with the window, to the
 * helpers that answer each message. Changes to an item's state, text or data go through Change,
 * which asks the owner first and tells it afterwards. Since the owner's handler may delete items
 * during such a call, indexes are tested again after many notifications. PartRect gives the
 * geometry that painting, hit testing and the label editor share. A label edit runs from BeginEdit
 * through EditSubclass to EndEdit.
 */
#include "platform/ui/controls/listview.h"

#include <algorithm>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_items.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

// Heights and widths are fixed pixel counts, not measured from the font. PartRect and HitTest both
// compute with them, so a change here moves drawing and clicking together.
constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 17;
constexpr int kStateWidth = 16;
constexpr int kSmallIcon = 16;
// Text widths are estimated as UTF-16 units times this value. LVM_GETSTRINGWIDTHW and AutoWidth
// use the same estimate and so agree.
constexpr int kCharWidth = 6;
// A 32 pixel icon centred in a 76 pixel cell leaves (76 - 32) / 2 = 22 pixels on each side, which
// is room for the 16 pixel state box on its left.
constexpr int kIconCellW = 76, kIconCellH = 64, kIconSize = 32;
constexpr int kEditId = 1;

// The defaults stand when LVM_INSERTCOLUMNW leaves a field out of its mask. The messages that set
// cx keep it at zero or more.
struct Column {
    int fmt = LVCFMT_LEFT;
    int cx = 60;
    std::u16string text;
};

// Both vectors are grown and erased together, so one column index fits both. They may be shorter
// than the column list, and a missing entry reads as empty text.
struct Item {
    std::vector<std::u16string> texts;  // by column; the label first
    std::vector<bool> callback;          // texts asked for with LVN_GETDISPINFOW
    int image = 0;
    LPARAM param = 0;
    UINT state = 0;
    int indent = 0;
};

// Items are held by pointer, so an insertion or a sort moves the pointers and leaves each Item at
// its address. Only deletion ends a reference to one.
struct ViewState {
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Item>> items;
    DWORD ex = 0;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. The handles are the caller's and are
    // not destroyed here.
    HIMAGELIST images[3] = {};
    int top = 0;  // report: first row shown
    // Index of the selection mark, -1 for none. InsertItem and DeleteItem shift it so that it
    // stays on the same item.
    int mark = -1;
    HWND edit = nullptr;
    // Index of the item whose label is being edited, -1 for none. It is set together with edit and
    // cleared together with it.
    int editing = -1;
    // The edit control's own window procedure, saved when EditSubclass takes its place.
    // EditSubclass passes on to it what it does not handle.
    WNDPROC editProc = nullptr;
    bool focus = false;
    // True while EndEdit runs. Destroying the editor takes its focus away, and without this flag
    // that WM_KILLFOCUS would start a second EndEdit.
    bool ending = false;
};

int Count(const ViewState& s) { return static_cast<int>(s.items.size()); }
// Often asked twice in one function, because a notification lets the owner delete items before it
// returns.
bool InRange(const ViewState& s, int i) { return i >= 0 && i < Count(s); }
UINT ViewOf(HWND h) { return StyleOf(h) & LVS_TYPEMASK; }
bool Report(HWND h) { return ViewOf(h) == LVS_REPORT; }
// Zero when no header is shown, so row arithmetic can add it in each layout without a test.
int HeaderHeight(HWND h) { return Report(h) && !(StyleOf(h) & LVS_NOCOLUMNHEADER) ? kHeaderHeight : 0; }

// Returns a reference, so a missing subitem needs a static empty string to refer to. The reference
// holds until the item's texts change.
const std::u16string& TextAt(const Item& it, int sub) {
    static const std::u16string empty;
    return sub >= 0 && static_cast<std::size_t>(sub) < it.texts.size() ? it.texts[static_cast<std::size_t>(sub)] : empty;
}

// Setting subitem 3 of an item with one text grows both vectors to 4 and leaves 1 and 2 empty. A
// negative subitem is ignored.
void SetTextAt(Item& it, int sub, LPCWSTR text) {
    if (sub < 0) return;
    if (it.texts.size() <= static_cast<std::size_t>(sub)) {
        it.texts.resize(static_cast<std::size_t>(sub) + 1);
        it.callback.resize(static_cast<std::size_t>(sub) + 1);
    }
    // LPSTR_TEXTCALLBACKW is a marker value and not a string, so it is compared and never read.
    // The stored text is then left empty and the flag makes DisplayText ask the owner.
    const bool cb = text == LPSTR_TEXTCALLBACKW;
    it.callback[static_cast<std::size_t>(sub)] = cb;
    it.texts[static_cast<std::size_t>(sub)] = cb ? std::u16string() : TextOf(text);
}

bool IsCallback(const Item& it, int sub) {
    return sub >= 0 && static_cast<std::size_t>(sub) < it.callback.size() && it.callback[static_cast<std::size_t>(sub)];
}

// The text shown for a subitem: stored, or the owner's answer.
std::u16string DisplayText(HWND h, const ViewState& s, int i, int sub) {
    const Item& it = *s.items[static_cast<std::size_t>(i)];
    if (!IsCallback(it, sub)) return TextAt(it, sub);
    NMLVDISPINFOW di{};
    // The owner may fill this buffer or point pszText at a string of its own. Both answers are
    // handled below.
    char16_t buf[260] = {};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buf;
    di.item.cchTextMax = 260;
    di.item.lParam = it.param;
    Notify(h, di, LVN_GETDISPINFOW);
    // A null pointer or the marker itself is no text, and reading through the marker would fault.
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKW) return {};
    // Ends the text even when the owner filled all 260 units, so at most 259 are taken from the
    // buffer.
    buf[259] = 0;
    // Copied into a string because the buffer dies with this call and the owner's string may
    // change later.
    return di.item.pszText == buf ? std::u16string(buf) : std::u16string(di.item.pszText);
}

// The image index stored, or the owner's answer for I_IMAGECALLBACK. An owner that leaves the
// field alone gets image 0.
int DisplayImage(HWND h, const ViewState& s, int i) {
    const Item& it = *s.items[static_cast<std::size_t>(i)];
    if (it.image != I_IMAGECALLBACK) return it.image;
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_IMAGE;
    di.item.iItem = i;
    di.item.lParam = it.param;
    di.item.iImage = 0;
    Notify(h, di, LVN_GETDISPINFOW);
    return di.item.iImage;
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// LVN_ITEMCHANGING (the owner may refuse), the change, LVN_ITEMCHANGED.
bool Change(HWND h, ViewState& s, int i, UINT changed, UINT newState, const std::function<void(Item&)>& apply) {
    Item& it = *s.items[static_cast<std::size_t>(i)];
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uChanged = changed;
    nm.uOldState = it.state;
    nm.uNewState = newState;
    nm.lParam = it.param;
    // A nonzero answer refuses the change. Nothing has been altered yet, so there is nothing to
    // undo.
    if (Notify(h, nm, LVN_ITEMCHANGING)) return false;
    if (!InRange(s, i)) return false;
    // Looked up afresh, since the reference taken before the notification may belong to an item
    // deleted by the handler.
    Item& now = *s.items[static_cast<std::size_t>(i)];
    apply(now);
    Redraw(h);
    nm.uOldState = nm.uOldState;
    // Read back from the item after apply, so the owner is told the state that was really stored.
    nm.uNewState = now.state;
    nm.lParam = now.param;
    Notify(h, nm, LVN_ITEMCHANGED);
    return true;
}

// Replaces the bits in mask and keeps the others: with old state 3 (focused 1, selected 2), state
// 0 and mask 2, next is 1. Returns false for an index out of range or a refused change, and true
// without any notification when nothing would differ.
bool SetState(HWND h, ViewState& s, int i, UINT state, UINT mask) {
    if (!InRange(s, i)) return false;
    const UINT old = s.items[static_cast<std::size_t>(i)]->state;
    const UINT next = (old & ~mask) | (state & mask);
    if (next == old) return true;
    // One focused item; one selected item in a single-selection view.
    if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
        for (int k = 0; k < Count(s); ++k)
            if (k != i && (s.items[static_cast<std::size_t>(k)]->state & LVIS_FOCUSED)) SetState(h, s, k, 0, LVIS_FOCUSED);
    // The nested call clears the bit, so it does not enter these loops again and the recursion
    // stops one level down.
    if ((StyleOf(h) & LVS_SINGLESEL) && (next & LVIS_SELECTED) && !(old & LVIS_SELECTED))
        for (int k = 0; k < Count(s); ++k)
            if (k != i && (s.items[static_cast<std::size_t>(k)]->state & LVIS_SELECTED)) SetState(h, s, k, 0, LVIS_SELECTED);
    // Clearing the other items sent notifications, and the owner may have deleted items in answer.
    if (!InRange(s, i)) return false;
    // Computed again from the item's state at that moment instead of storing next, so other bits
    // the owner changed during LVN_ITEMCHANGING survive.
    return Change(h, s, i, LVIF_STATE, next, [&](Item& it) { it.state = (it.state & ~mask) | (state & mask); });
}

// Returns the index where the item landed, or -1 for a null pointer, a subitem or a negative
// index. An index past the end appends: 10 in a list of 3 gives 3.
int InsertItem(HWND h, ViewState& s, const LVITEMW* lv) {
    if (!lv || lv->iSubItem != 0 || lv->iItem < 0) return -1;
    auto it = std::make_unique<Item>();
    // The label slot must exist even without LVIF_TEXT, because the sorted search below reads
    // texts[0].
    it->texts.resize(1);
    it->callback.resize(1);
    if (lv->mask & LVIF_TEXT) SetTextAt(*it, 0, lv->pszText);
    if (lv->mask & LVIF_IMAGE) it->image = lv->iImage;
    if (lv->mask & LVIF_PARAM) it->param = lv->lParam;
    if (lv->mask & LVIF_STATE) it->state = lv->state & lv->stateMask;
    if (lv->mask & LVIF_INDENT) it->indent = lv->iIndent;
    // State image 1 is the unchecked box and 2 the checked one. An item that brings its own state
    // image keeps it.
    if ((s.ex & LVS_EX_CHECKBOXES) && !(it->state & LVIS_STATEIMAGEMASK)) it->state |= INDEXTOSTATEIMAGEMASK(1);
    int at = std::min(lv->iItem, Count(s));
    const DWORD style = StyleOf(h);
    // A sorted list ignores the index asked for. The scan stops at the first item that must follow
    // the new one, so equal labels keep insertion order: "b" into a, b, c in ascending order goes
    // to 2. Texts supplied by callback are stored empty and compare as empty.
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const std::u16string& t = it->texts[0];
        at = 0;
        while (at < Count(s)) {
            const int c = CompareNoCase(t, s.items[static_cast<std::size_t>(at)]->texts[0]);
            if ((style & LVS_SORTASCENDING) ? c < 0 : c > 0) break;
            ++at;
        }
    }
    s.items.insert(s.items.begin() + at, std::move(it));
    // Items from at onwards moved down by one, so indexes kept in the state follow them. The value
    // -1 is below any position and stays.
    if (s.mark >= at) ++s.mark;
    if (s.editing >= at) ++s.editing;
    Redraw(h);
    NMLISTVIEW nm{};
    nm.iItem = at;
    nm.lParam = s.items[static_cast<std::size_t>(at)]->param;
    Notify(h, nm, LVN_INSERTITEM);
    return at;
}

// Declared early because the deletions and EditSubclass end an edit before its definition appears.
void EndEdit(HWND h, ViewState& s, bool accept);

// Sent while the item is still in the list, so that the owner can use its lParam to release what
// belongs to it. The index must be in range.
void DeleteNotify(HWND h, ViewState& s, int i) {
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.lParam = s.items[static_cast<std::size_t>(i)]->param;
    Notify(h, nm, LVN_DELETEITEM);
}

// The order matters: an open edit of this item is dropped, the owner is told, the index is tested
// again, and then the item is erased.
bool DeleteItem(HWND h, ViewState& s, int i) {
    if (!InRange(s, i)) return false;
    if (s.editing == i) EndEdit(h, s, false);
    DeleteNotify(h, s, i);
    if (!InRange(s, i)) return false;
    s.items.erase(s.items.begin() + i);
    // A mark on the deleted item is lost, and one behind it moves up: mark 4 becomes 3 when item 2
    // goes.
    if (s.mark == i) s.mark = -1;
    else if (s.mark > i) --s.mark;
    if (s.editing > i) --s.editing;
    // Keeps the first row shown on an existing item, or at 0 when the list becomes empty.
    s.top = std::min(s.top, std::max(0, Count(s) - 1));
    Redraw(h);
    return true;
}

// Used for LVM_DELETEALLITEMS and when the window is destroyed. An open edit is cancelled first,
// while its item still exists.
void DeleteAll(HWND h, ViewState& s) {
    if (s.editing >= 0) EndEdit(h, s, false);
    NMLISTVIEW nm{};
    nm.iItem = -1;
    // A nonzero answer asks for no LVN_DELETEITEM per item. The items are removed whatever the
    // answer.
    const bool quiet = Notify(h, nm, LVN_DELETEALLITEMS) != 0;
    if (!quiet)
        for (int i = 0; i < Count(s); ++i) DeleteNotify(h, s, i);
    s.items.clear();
    s.top = 0;
    s.mark = -1;
    Redraw(h);
}

// Counts whole rows, so a row cut off at the bottom is left out: a client height of 200 with a
// header gives (200 - 20) / 17 = 10. At least 1, so paging and scrolling work in a tiny window.
int RowsPerPage(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    return std::max(1, static_cast<int>(c.bottom - HeaderHeight(h)) / kRowHeight);
}

// At least 1, because PartRect divides by it. A client width of 200 gives 200 / 76 = 2 cells.
int PerRow(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    return std::max(1, static_cast<int>(c.right) / kIconCellW);
}

// The x where the first column's label begins: 2 alone, 18 with a state box, 34 with a state box
// and a small icon.
int LabelLeft(HWND h, const ViewState& s) {
    int x = 2;
    if (s.ex & LVS_EX_CHECKBOXES || s.images[LVSIL_STATE]) x += kStateWidth;
    if (s.images[LVSIL_SMALL]) x += kSmallIcon;
    (void)h;
    return x;
}

int TotalWidth(const ViewState& s) {
    int w = 0;
    for (const Column& c : s.columns) w += c.cx;
    return w;
}

// The rectangle of an item's part in client coordinates.
RECT PartRect(HWND h, const ViewState& s, int i, int part) {
    // These three layouts share one geometry, a single stack of rows. The list and small icon
    // views differ from report in having no header.
    if (Report(h) || ViewOf(h) == LVS_LIST || ViewOf(h) == LVS_SMALLICON) {
        // Rows above top get a y above the header's lower edge. With a header, item 5 and top 3
        // give 20 + 2 * 17 = 54.
        const int y = HeaderHeight(h) + (i - s.top) * kRowHeight;
        // A view without columns still has one part, 100 pixels wide. Paint and HitTest use the
        // same fallback.
        const int width = s.columns.empty() ? 100 : s.columns[0].cx;
        RECT r{0, y, width, y + kRowHeight};
        if (part == LVIR_BOUNDS) {
            r.right = std::max(width, TotalWidth(s));
        } else if (part == LVIR_ICON) {
            r.left = (s.ex & LVS_EX_CHECKBOXES || s.images[LVSIL_STATE]) ? kStateWidth + 2 : 2;
            // Without a small image list the rectangle has no width, and HitTest takes that as no
            // icon.
            r.right = r.left + (s.images[LVSIL_SMALL] ? kSmallIcon : 0);
        } else if (part == LVIR_LABEL || part == LVIR_SELECTBOUNDS) {
            r.left = part == LVIR_LABEL ? LabelLeft(h, s) : 0;
            if ((s.ex & LVS_EX_FULLROWSELECT) && part == LVIR_SELECTBOUNDS) r.right = std::max(width, TotalWidth(s));
        }
        return r;
    }
    // Icon cells fill rows from left to right and do not depend on top. With 3 cells in a row,
    // item 5 is at column 2 of row 1, so x = 152 and y = 64.
    const int per = PerRow(h);
    const int x = (i % per) * kIconCellW, y = (i / per) * kIconCellH;
    RECT cell{x, y, x + kIconCellW, y + kIconCellH};
    // Inside the cell the icon spans x + 22 to x + 54 and y + 2 to y + 34. The label takes the
    // rest from y + 36 down.
    if (part == LVIR_ICON) return RECT{x + (kIconCellW - kIconSize) / 2, y + 2, x + (kIconCellW + kIconSize) / 2, y + 2 + kIconSize};
    if (part == LVIR_LABEL) return RECT{x, y + 2 + kIconSize + 2, x + kIconCellW, y + kIconCellH};
    return cell;
}

// In the row layouts the box is the first 16 pixels of the row. In the icon view it sits left of
// the icon with its lower edge on the icon's, from x + 6 to x + 22 in the cell.
RECT StateIconRect(HWND h, const ViewState& s, int i) {
    if (Report(h) || ViewOf(h) != LVS_ICON) {
        const RECT r = PartRect(h, s, i, LVIR_BOUNDS);
        return RECT{0, r.top, kStateWidth, r.bottom};
    }
    const RECT icon = PartRect(h, s, i, LVIR_ICON);
    return RECT{icon.left - kStateWidth, icon.bottom - kStateWidth, icon.left, icon.bottom};
}

// Fills flags, iItem and iSubItem from pt and returns the item or -1. The fields are set to a miss
// first, so the early returns leave a definite answer. The column is searched for only when sub is
// set.
int HitTest(HWND h, const ViewState& s, LVHITTESTINFO& hi, bool sub) {
    hi.flags = LVHT_NOWHERE;
    hi.iItem = -1;
    hi.iSubItem = 0;
    RECT c;
    GetClientRect(h, &c);
    if (Report(h) || ViewOf(h) == LVS_LIST || ViewOf(h) == LVS_SMALLICON) {
        // Turns away header points, and points above the window too, so the division below never
        // sees a negative number.
        if (hi.pt.y < HeaderHeight(h)) return -1;
        // With a header, y = 60 and top 3 give 3 + 40 / 17 = 5.
        const int i = s.top + (hi.pt.y - HeaderHeight(h)) / kRowHeight;
        if (!InRange(s, i)) {
            hi.flags = LVHT_NOWHERE;
            return -1;
        }
        const int width = s.columns.empty() ? 100 : s.columns[0].cx;
        if (hi.pt.x >= std::max(width, TotalWidth(s)) || hi.pt.x < 0) return -1;
        if (sub) {
            // Walks the columns' right edges: with widths 100 and 60, x = 120 falls in column 1.
            int x = 0;
            for (std::size_t k = 0; k < s.columns.size(); ++k) {
                if (hi.pt.x < x + s.columns[k].cx) {
                    hi.iSubItem = static_cast<int>(k);
                    break;
                }
                x += s.columns[k].cx;
            }
        }
        const RECT st = StateIconRect(h, s, i);
        const RECT ic = PartRect(h, s, i, LVIR_ICON);
        // Tested from the narrowest part to the widest, because the label case accepts the whole
        // first column, including the state box and the icon. Past the first column a hit needs
        // full row selection or a subitem found above.
        if ((s.ex & LVS_EX_CHECKBOXES || s.images[LVSIL_STATE]) && PtInRect(&st, hi.pt)) hi.flags = LVHT_ONITEMSTATEICON;
        else if (ic.right > ic.left && PtInRect(&ic, hi.pt)) hi.flags = LVHT_ONITEMICON;
        else if (hi.pt.x < width || (s.ex & LVS_EX_FULLROWSELECT) || hi.iSubItem > 0) hi.flags = LVHT_ONITEMLABEL;
        else return -1;
        hi.iItem = i;
        return i;
    }
    // Cells are tried one by one, and a point in the blank margin beside the icon hits nothing.
    for (int i = 0; i < Count(s); ++i) {
        const RECT st = StateIconRect(h, s, i), ic = PartRect(h, s, i, LVIR_ICON), lb = PartRect(h, s, i, LVIR_LABEL);
        if ((s.ex & LVS_EX_CHECKBOXES) && PtInRect(&st, hi.pt)) hi.flags = LVHT_ONITEMSTATEICON;
        else if (PtInRect(&ic, hi.pt)) hi.flags = LVHT_ONITEMICON;
        else if (PtInRect(&lb, hi.pt)) hi.flags = LVHT_ONITEMLABEL;
        else continue;
        hi.iItem = i;
        return i;
    }
    return -1;
}

// Moves top by the least that shows the row: with 10 rows on a page and top 0, item 12 gives top
// 3, which shows 3 to 12. The other layouts do not scroll here.
void EnsureVisible(HWND h, ViewState& s, int i) {
    if (!Report(h)) return;
    const int per = RowsPerPage(h);
    if (i < s.top) s.top = i;
    else if (i >= s.top + per) s.top = i - per + 1;
    Redraw(h);
}

// The state image index is in the bits from 12 up, so 0x2000 reads as 2, checked, and turns into
// 1. Any other value turns into 2. The owner may refuse, since the change goes through SetState.
// The index must be in range.
void ToggleCheck(HWND h, ViewState& s, int i) {
    const UINT img = (s.items[static_cast<std::size_t>(i)]->state & LVIS_STATEIMAGEMASK) >> 12;
    SetState(h, s, i, INDEXTOSTATEIMAGEMASK(img == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// A user's choice of item i: focus and selection move to it (Ctrl toggles
// its selection and keeps the others).
void UserSelect(HWND h, ViewState& s, int i, bool toggle) {
    if (!InRange(s, i)) return;
    // A single-selection view has no toggle, and Ctrl there selects like a plain click.
    if (toggle && !(StyleOf(h) & LVS_SINGLESEL)) {
        const bool on = (s.items[static_cast<std::size_t>(i)]->state & LVIS_SELECTED) != 0;
        // Both bits are in the mask, so leaving LVIS_SELECTED out of the state clears it while the
        // focus still arrives.
        SetState(h, s, i, on ? LVIS_FOCUSED : LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    } else {
        // The others are cleared one by one through SetState, so the owner hears of each change
        // and may refuse it.
        for (int k = 0; k < Count(s); ++k)
            if (k != i && (s.items[static_cast<std::size_t>(k)]->state & LVIS_SELECTED)) SetState(h, s, k, 0, LVIS_SELECTED);
        SetState(h, s, i, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    }
    s.mark = i;
    EnsureVisible(h, s, i);
}

int Focused(const ViewState& s) {
    for (int i = 0; i < Count(s); ++i)
        if (s.items[static_cast<std::size_t>(i)]->state & LVIS_FOCUSED) return i;
    return -1;
}

// Stands before the label editor's own procedure: Enter accepts, Escape cancels, and losing the
// focus accepts.
LRESULT EditSubclass(HWND e, UINT msg, WPARAM wp, LPARAM lp) {
    HWND h = GetParent(e);
    ViewState* s = StateOf<ViewState>(h);
    WNDPROC base = s ? s->editProc : nullptr;
    if (s && msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
        // EndEdit destroys this edit window, so the message is not passed on to it afterwards.
        EndEdit(h, *s, wp == VK_RETURN);
        return 0;
    }
    // Keeps the characters for Enter and Escape away from the edit control, as their key presses
    // were already handled here.
    if (s && msg == WM_CHAR && (wp == u'\r' || wp == 0x1B)) return 0;
    // The edit control must handle its focus loss before EndEdit, which destroys it.
    if (s && msg == WM_KILLFOCUS && !s->ending) {
        const LRESULT r = base ? CallWindowProcW(base, e, msg, wp, lp) : 0;
        EndEdit(h, *s, true);
        return r;
    }
    return base ? CallWindowProcW(base, e, msg, wp, lp) : DefWindowProcW(e, msg, wp, lp);
}

// Returns the editor window, or null when the index is out of range, the owner refuses or the
// window cannot be created. The F2 and click paths test LVS_EDITLABELS before calling.
HWND BeginEdit(HWND h, ViewState& s, int i) {
    if (!InRange(s, i)) return nullptr;
    // One editor at a time: an earlier edit is finished and its text offered to the owner.
    if (s.editing >= 0) EndEdit(h, s, true);
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = i;
    di.item.lParam = s.items[static_cast<std::size_t>(i)]->param;
    di.item.state = s.items[static_cast<std::size_t>(i)]->state;
    // Kept in a local string, because the notification and the new window both use a pointer to
    // it.
    const std::u16string text = DisplayText(h, s, i, 0);
    di.item.pszText = const_cast<LPWSTR>(text.c_str());
    // A nonzero answer forbids the edit, before any window or state exists to clean up.
    if (Notify(h, di, LVN_BEGINLABELEDITW)) return nullptr;
    if (!InRange(s, i)) return nullptr;
    const RECT r = PartRect(h, s, i, LVIR_LABEL);
    // Laid over the label's rectangle and at least 40 pixels wide, so a narrow column still leaves
    // room to type.
    s.edit = CreateWindowExW(0, WC_EDITW, text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left,
                             r.top, std::max<int>(r.right - r.left, 40), r.bottom - r.top, h,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
    if (!s.edit) return nullptr;
    s.editing = i;
    // Subclassed before SetFocus, so that the first key or focus loss already reaches
    // EditSubclass.
    s.editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass)));
    // Selects the whole text, so typing replaces the label.
    SendMessageW(s.edit, EM_SETSEL, 0, -1);
    SetFocus(s.edit);
    return s.edit;
}

// Ends the edit once, whether by key, focus loss, deletion or message. Reads the text, asks the
// owner with LVN_ENDLABELEDITW, stores the text if both agree, and destroys the window. Does
// nothing without an open edit.
void EndEdit(HWND h, ViewState& s, bool accept) {
    if (s.editing < 0 || !s.edit || s.ending) return;
    s.ending = true;
    const int i = s.editing;
    HWND e = s.edit;
    const int n = GetWindowTextLengthW(e);
    // One unit more than the length, for the terminator that GetWindowTextW writes. It is cut off
    // again below.
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    GetWindowTextW(e, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = i;
    di.item.lParam = InRange(s, i) ? s.items[static_cast<std::size_t>(i)]->param : 0;
    // A null text tells the owner that the edit was cancelled. Otherwise the owner gets this very
    // buffer, and what it writes there is what gets stored.
    di.item.pszText = accept ? text.data() : nullptr;
    di.item.cchTextMax = n + 1;
    // Cleared before the notification, so a handler that deletes the item or asks for the editor
    // finds no edit in progress.
    s.editing = -1;
    s.edit = nullptr;
    // Noted before the owner and DestroyWindow can move the focus.
    const bool hadFocus = GetFocus() == e;
    const LRESULT keep = Notify(h, di, LVN_ENDLABELEDITW);
    // A nonzero answer accepts the text. Storing it goes through Change, so LVN_ITEMCHANGING can
    // still refuse it.
    if (accept && keep && InRange(s, i)) {
        Change(h, s, i, LVIF_TEXT, s.items[static_cast<std::size_t>(i)]->state,
               [&](Item& it) { SetTextAt(it, 0, text.c_str()); });
    }
    if (IsWindow(e)) DestroyWindow(e);
    // The list takes the focus back only if the editor had it, so a focus moved elsewhere stays
    // there.
    if (hadFocus && IsWindow(h)) SetFocus(h);
    s.ending = false;
}

// Tells the owner of the key, then turns it into a move of the focus or an action on the focused
// item. With no item focused, the arrow keys that apply go to item 0.
void KeyDownMsg(HWND h, ViewState& s, WPARAM vk) {
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    Notify(h, kd, LVN_KEYDOWN);
    // Counted after LVN_KEYDOWN, since its handler may add or delete items.
    const int n = Count(s);
    if (!n) return;
    const int cur = Focused(s);
    int to = cur;
    const bool icons = ViewOf(h) == LVS_ICON;
    // In the icon view up and down move by a whole row of cells: with 3 cells in a row, down from
    // item 4 goes to 7.
    const int step = icons ? PerRow(h) : 1;
    switch (vk) {
        case VK_UP: to = cur < 0 ? 0 : std::max(0, cur - step); break;
        case VK_DOWN: to = cur < 0 ? 0 : std::min(n - 1, cur + step); break;
        // Left and right do nothing in the row layouts, where no item lies beside another.
        case VK_LEFT: if (!icons) return; to = cur <= 0 ? 0 : cur - 1; break;
        case VK_RIGHT: if (!icons) return; to = cur < 0 ? 0 : std::min(n - 1, cur + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        // Moves one row less than a page, so one row stays in view: with 10 rows, page down from
        // item 3 goes to 12.
        case VK_PRIOR: to = std::max(0, (cur < 0 ? 0 : cur) - (RowsPerPage(h) - 1)); break;
        case VK_NEXT: to = std::min(n - 1, (cur < 0 ? 0 : cur) + (RowsPerPage(h) - 1)); break;
        case VK_SPACE:
            if ((s.ex & LVS_EX_CHECKBOXES) && cur >= 0) ToggleCheck(h, s, cur);
            return;
        case VK_F2:
            if ((StyleOf(h) & LVS_EDITLABELS) && cur >= 0) BeginEdit(h, s, cur);
            return;
        case VK_RETURN: {
            NMITEMACTIVATE ia{};
            // This is -1 when no item has the focus; the notification is sent all the same.
            ia.iItem = cur;
            Notify(h, ia, LVN_ITEMACTIVATE);
            return;
        }
        default: return;
    }
    UserSelect(h, s, to, KeyDown(VK_CONTROL));
}

// Handles a left press or its double click: header, then check box, item or empty space, then the
// notifications, and last a possible label edit.
void Click(HWND h, ViewState& s, LPARAM lp, WPARAM keys, bool dbl) {
    // Done before anything is looked up. An open label editor loses the focus here and finishes
    // its edit.
    if (GetFocus() != h) SetFocus(h);
    const POINT p = PointOf(lp);
    // A press on the header never touches the selection. It names the column by iSubItem, and the
    // second press of a double click reports nothing.
    if (Report(h) && p.y < HeaderHeight(h)) {
        int x = 0;
        for (std::size_t k = 0; k < s.columns.size(); ++k) {
            if (p.x < x + s.columns[k].cx) {
                if (!(StyleOf(h) & LVS_NOSORTHEADER) && !dbl) {
                    NMLISTVIEW nm{};
                    nm.iItem = -1;
                    nm.iSubItem = static_cast<int>(k);
                    Notify(h, nm, LVN_COLUMNCLICK);
                }
                return;
            }
            x += s.columns[k].cx;
        }
        return;
    }
    LVHITTESTINFO hi{};
    hi.pt = p;
    HitTest(h, s, hi, true);
    const int i = hi.iItem;
    // Read before UserSelect changes the state. Otherwise the click that first selects an item
    // would also open its label for editing.
    const bool wasChosen = i >= 0 && (s.items[static_cast<std::size_t>(i)]->state & (LVIS_SELECTED | LVIS_FOCUSED)) ==
                                         (LVIS_SELECTED | LVIS_FOCUSED);
    // A check box changes without moving the selection. The second press of a double click is left
    // out, since the first already toggled it.
    if (i >= 0 && hi.flags == LVHT_ONITEMSTATEICON && (s.ex & LVS_EX_CHECKBOXES)) {
        if (!dbl) ToggleCheck(h, s, i);
    } else if (i >= 0) {
        UserSelect(h, s, i, (keys & MK_CONTROL) != 0);
    } else if (!(keys & MK_CONTROL)) {
        // A press on empty space clears the selection, unless Ctrl is held to keep it.
        for (int k = 0; k < Count(s); ++k)
            if (s.items[static_cast<std::size_t>(k)]->state & LVIS_SELECTED) SetState(h, s, k, 0, LVIS_SELECTED);
    }
    NMITEMACTIVATE ia{};
    ia.iItem = i;
    ia.iSubItem = hi.iSubItem;
    ia.ptAction = p;
    ia.uKeyFlags = 0;
    Notify(h, ia, dbl ? NM_DBLCLK : NM_CLICK);
    // Double clicking a check box does not count as opening the item.
    if (dbl && i >= 0 && hi.flags != LVHT_ONITEMSTATEICON) Notify(h, ia, LVN_ITEMACTIVATE);
    // A click on the label of the chosen item edits it.
    if (!dbl && wasChosen && hi.flags == LVHT_ONITEMLABEL && hi.iSubItem == 0 && (StyleOf(h) & LVS_EDITLABELS) &&
        IsWindow(h) && InRange(s, i))
        BeginEdit(h, s, i);
}

// Text and image may come from the owner, so the index is tested again after each. Fields filled
// before a FALSE answer stay filled.
LRESULT GetItem(HWND h, ViewState& s, LVITEMW* lv) {
    if (!lv || !InRange(s, lv->iItem)) return FALSE;
    const int i = lv->iItem;
    const Item& it = *s.items[static_cast<std::size_t>(i)];
    if (lv->mask & LVIF_TEXT) CopyBounded(DisplayText(h, s, i, lv->iSubItem), lv->pszText, lv->cchTextMax);
    if (!InRange(s, i)) return FALSE;
    if (lv->mask & LVIF_IMAGE) lv->iImage = lv->iSubItem == 0 ? DisplayImage(h, s, i) : 0;
    if (!InRange(s, i)) return FALSE;
    if (lv->mask & LVIF_PARAM) lv->lParam = it.param;
    // Only the state bits named in stateMask are reported, the others read as zero.
    if (lv->mask & LVIF_STATE) lv->state = it.state & lv->stateMask;
    if (lv->mask & LVIF_INDENT) lv->iIndent = it.indent;
    return TRUE;
}

LRESULT SetItem(HWND h, ViewState& s, const LVITEMW* lv) {
    if (!lv || !InRange(s, lv->iItem) || lv->iSubItem < 0) return FALSE;
    // A subitem needs its column, but subitem 0 is accepted even in a view without columns.
    if (lv->iSubItem > 0 && static_cast<std::size_t>(lv->iSubItem) >= std::max<std::size_t>(s.columns.size(), 1)) return FALSE;
    const int i = lv->iItem;
    // State is kept apart because SetState also holds to one focused item. A call that sets text
    // and state can therefore notify the owner twice.
    const UINT others = lv->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
    if (others) {
        // A copy, so that a handler writing to the caller's structure cannot alter what is applied
        // after it. The text pointer is still the caller's.
        const LVITEMW copy = *lv;
        if (!Change(h, s, i, others, s.items[static_cast<std::size_t>(i)]->state, [&](Item& it) {
                if (copy.mask & LVIF_TEXT) SetTextAt(it, copy.iSubItem, copy.pszText);
                if ((copy.mask & LVIF_IMAGE) && copy.iSubItem == 0) it.image = copy.iImage;
                if (copy.mask & LVIF_PARAM) it.param = copy.lParam;
                if (copy.mask & LVIF_INDENT) it.indent = copy.iIndent;
            }))
            return FALSE;
    }
    if (lv->mask & LVIF_STATE) return SetState(h, s, i, lv->state, lv->stateMask);
    return TRUE;
}

// The longest text in units times 6, plus 12 for margins: 10 units in column 1 give 72. Column 0
// adds the room before its label. With header set, the title is a lower limit. Texts supplied by
// callback are asked for row by row.
int AutoWidth(HWND h, ViewState& s, std::size_t col, bool header) {
    int w = 0;
    for (int i = 0; i < Count(s); ++i)
        w = std::max(w, static_cast<int>(DisplayText(h, s, i, static_cast<int>(col)).size()) * kCharWidth);
    w += 12 + (col == 0 ? LabelLeft(h, s) : 0);
    if (header) w = std::max(w, static_cast<int>(s.columns[col].text.size()) * kCharWidth + 12);
    return w;
}

// Image 0 means the item has no box. The 13 pixel box is centred in the height: a row from 20 to
// 37 gives (57 - 13) / 2 = 22, so 22 to 35.
void CheckBox(HDC dc, const RECT& row, const Item& it) {
    const UINT img = (it.state & LVIS_STATEIMAGEMASK) >> 12;
    if (!img) return;
    RECT b{row.left + 1, (row.top + row.bottom - 13) / 2, row.left + 14, (row.top + row.bottom - 13) / 2 + 13};
    DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (img == 2 ? DFCS_CHECKED : 0));
}

// The header, then the rows shown (report, list and small icons) or the
// icon cells; a selected item highlighted while focused or LVS_SHOWSELALWAYS.
void Paint(HWND h, ViewState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (!dc) {
        EndPaint(h, &ps);
        return;
    }
    RECT c;
    GetClientRect(h, &c);
    const bool enabled = IsWindowEnabled(h);
    const bool showSel = s.focus || (StyleOf(h) & LVS_SHOWSELALWAYS);
    Fill(dc, c, COLOR_WINDOW);
    PaintScope scope(dc, h, COLOR_WINDOWTEXT);
    const bool rows = ViewOf(h) != LVS_ICON;
    if (rows) {
        const int head = HeaderHeight(h);
        if (head) {
            int x = 0;
            for (const Column& col : s.columns) {
                RECT r{x, 0, x + col.cx, head};
                DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
                RECT t{r.left + 6, r.top, r.right - 6, r.bottom};
                Label(dc, col.text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, enabled);
                x += col.cx;
            }
            // Carries the header on to the right edge of the window when the columns end before
            // it.
            if (x < c.right) {
                RECT r{x, 0, c.right, head};
                DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
            }
        }
        // The list and small icon views draw the first column alone. The minimum of 1 draws the
        // label even without columns.
        const std::size_t ncols = Report(h) ? std::max<std::size_t>(s.columns.size(), 1) : 1;
        for (int i = s.top; i < Count(s); ++i) {
            const RECT row = PartRect(h, s, i, LVIR_BOUNDS);
            // Rows come in order of y, so the first one below the window ends the loop.
            if (row.top >= c.bottom) break;
            const Item& it = *s.items[static_cast<std::size_t>(i)];
            const bool sel = (it.state & LVIS_SELECTED) && showSel;
            if (s.ex & LVS_EX_CHECKBOXES) CheckBox(dc, row, it);
            if (s.images[LVSIL_SMALL]) {
                const RECT icon = PartRect(h, s, i, LVIR_ICON);
                ImageList_Draw(s.images[LVSIL_SMALL], DisplayImage(h, s, i), dc, icon.left, icon.top, ILD_TRANSPARENT);
            }
            RECT label = PartRect(h, s, i, LVIR_LABEL);
            if (s.ex & LVS_EX_FULLROWSELECT) label.right = row.right;
            if (sel) Fill(dc, label, COLOR_HIGHLIGHT);
            int x = 0;
            for (std::size_t k = 0; k < ncols; ++k) {
                const int cx = s.columns.empty() ? 100 : s.columns[k].cx;
                // The first cell starts after the state box and icon, while later ones start 6
                // pixels inside their own column.
                RECT t{k == 0 ? label.left + 2 : x + 6, row.top, x + cx - 2, row.bottom};
                // The low two bits hold the alignment. Column 0 is drawn left aligned whatever it
                // says.
                const int fmt = s.columns.empty() ? LVCFMT_LEFT : s.columns[k].fmt & 3;
                const UINT align = k > 0 && fmt == LVCFMT_RIGHT ? DT_RIGHT : k > 0 && fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
                const bool hi = sel && (k == 0 || (s.ex & LVS_EX_FULLROWSELECT));
                Label(dc, DisplayText(h, s, i, static_cast<int>(k)), t, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                      enabled, hi ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
                x += cx;
            }
            // Drawn after the fill and the text, which would otherwise cover it.
            if (s.focus && (it.state & LVIS_FOCUSED)) DrawFocusRect(dc, &label);
            if (s.ex & LVS_EX_GRIDLINES) {
                RECT line{row.left, row.bottom - 1, row.right, row.bottom};
                Fill(dc, line, COLOR_BTNFACE);
            }
        }
    } else {
        // Starts at item 0 and not at top, as icon cells have no scroll position.
        for (int i = 0; i < Count(s); ++i) {
            const RECT cell = PartRect(h, s, i, LVIR_BOUNDS);
            if (cell.top >= c.bottom) break;
            const Item& it = *s.items[static_cast<std::size_t>(i)];
            const bool sel = (it.state & LVIS_SELECTED) && showSel;
            const RECT icon = PartRect(h, s, i, LVIR_ICON);
            // Without a normal image list an empty frame marks the icon's place.
            if (s.images[LVSIL_NORMAL])
                ImageList_Draw(s.images[LVSIL_NORMAL], DisplayImage(h, s, i), dc, icon.left, icon.top, ILD_TRANSPARENT);
            else
                FrameRect(dc, &icon, GetSysColorBrush(COLOR_BTNSHADOW));
            if (s.ex & LVS_EX_CHECKBOXES) CheckBox(dc, StateIconRect(h, s, i), it);
            RECT label = PartRect(h, s, i, LVIR_LABEL);
            if (sel) Fill(dc, label, COLOR_HIGHLIGHT);
            Label(dc, DisplayText(h, s, i, 0), label, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX, enabled,
                  sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        }
    }
    EndPaint(h, &ps);
}

// The state is attached on WM_NCCREATE. A message that arrives while there is no state goes to
// DefWindowProcW.
LRESULT ViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<ViewState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    ViewState* s = StateOf<ViewState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    const int iw = static_cast<int>(wp);
    switch (msg) {
        case LVM_GETITEMCOUNT: return Count(*s);
        // Only reserves memory, limited to 1 << 24 entries. The number of items does not change.
        case LVM_SETITEMCOUNT: s->items.reserve(static_cast<std::size_t>(std::clamp(iw, 0, 1 << 24))); return TRUE;
        case LVM_INSERTITEMW: return InsertItem(h, *s, reinterpret_cast<const LVITEMW*>(lp));
        case LVM_DELETEITEM: return DeleteItem(h, *s, iw);
        case LVM_DELETEALLITEMS: DeleteAll(h, *s); return TRUE;
        case LVM_GETITEMW: return GetItem(h, *s, reinterpret_cast<LVITEMW*>(lp));
        case LVM_SETITEMW: return SetItem(h, *s, reinterpret_cast<const LVITEMW*>(lp));
        case LVM_GETITEMTEXTW: {
            auto* lv = reinterpret_cast<LVITEMW*>(lp);
            // For a bad index the caller's buffer is emptied, so it does not keep an older text.
            if (!lv || !InRange(*s, iw)) {
                if (lv && lv->pszText && lv->cchTextMax > 0) lv->pszText[0] = 0;
                return 0;
            }
            return CopyBounded(DisplayText(h, *s, iw, lv->iSubItem), lv->pszText, lv->cchTextMax);
        }
        case LVM_SETITEMTEXTW: {
            auto* lv = reinterpret_cast<LVITEMW*>(lp);
            if (!lv) return FALSE;
            LVITEMW copy{};
            copy.mask = LVIF_TEXT;
            copy.iItem = iw;
            copy.iSubItem = lv->iSubItem;
            copy.pszText = lv->pszText;
            return SetItem(h, *s, &copy);
        }
        case LVM_SETITEMSTATE: {
            auto* lv = reinterpret_cast<LVITEMW*>(lp);
            if (!lv) return FALSE;
            // Index -1 means all items. The count is read again on each turn, because the
            // notifications may shrink the list.
            if (iw == -1) {
                for (int i = 0; i < Count(*s); ++i) SetState(h, *s, i, lv->state, lv->stateMask);
                return TRUE;
            }
            return SetState(h, *s, iw, lv->state, lv->stateMask);
        }
        case LVM_GETITEMSTATE:
            if (!InRange(*s, iw)) return 0;
            return s->items[static_cast<std::size_t>(iw)]->state & static_cast<UINT>(lp);
        // Searches after wp, so -1 starts at item 0. An item must have both states when both flags
        // are given, and with neither flag the next index is returned.
        case LVM_GETNEXTITEM: {
            const UINT flags = LOWORD(lp);
            const UINT want = (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
            for (int i = std::max(iw + 1, 0); i < Count(*s); ++i)
                if ((s->items[static_cast<std::size_t>(i)]->state & want) == want) return i;
            return -1;
        }
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(s->items.begin(), s->items.end(), [](const auto& it) { return (it->state & LVIS_SELECTED) != 0; });
        case LVM_GETSELECTIONMARK: return s->mark;
        case LVM_SETSELECTIONMARK: {
            const int old = s->mark;
            // An index outside -1 to the last item leaves the mark as it was. The old mark is
            // returned either way.
            s->mark = static_cast<int>(lp) >= -1 && static_cast<int>(lp) < Count(*s) ? static_cast<int>(lp) : old;
            return old;
        }
        case LVM_FINDITEMW: {
            const auto* fi = reinterpret_cast<const LVFINDINFOW*>(lp);
            const int n = Count(*s);
            if (!fi || !n) return -1;
            // The search begins after this item, and an index out of range means from the top.
            const int start = iw < -1 || iw >= n ? -1 : iw;
            // With 5 items and start 3, one item is tried (4), or with LVFI_WRAP all five in the
            // order 4, 0, 1, 2, 3.
            const int span = (fi->flags & LVFI_WRAP) ? n : n - start - 1;
            const std::u16string text = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) ? TextOf(fi->psz) : std::u16string();
            for (int k = 1; k <= span; ++k) {
                const int i = (start + k) % n;
                const Item& it = *s->items[static_cast<std::size_t>(i)];
                // A search by lParam takes precedence over a search by text.
                if (fi->flags & LVFI_PARAM) {
                    if (it.param == fi->lParam) return i;
                } else if (fi->flags & LVFI_PARTIAL ? StartsNoCase(DisplayText(h, *s, i, 0), text)
                                                     : CompareNoCase(DisplayText(h, *s, i, 0), text) == 0) {
                    return i;
                }
            }
            return -1;
        }
        case LVM_SORTITEMS: {
            auto cmp = reinterpret_cast<PFNLVCOMPARE>(lp);
            if (!cmp) return FALSE;
            const LPARAM sortParam = static_cast<LPARAM>(wp);
            // Keys beside the items: each comparison reads two keys; equal
            // items keep their order.
            struct Key {
                LPARAM param;
                std::size_t at;
            };
            std::vector<Key> keys(s->items.size());
            for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = Key{s->items[i]->param, i};
            // The comparison gets the items' lParams and not their indexes. The old position
            // decides ties, as std::sort alone gives no order to equal keys.
            std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
                const int c = cmp(a.param, b.param, sortParam);
                return c != 0 ? c < 0 : a.at < b.at;
            });
            std::vector<std::unique_ptr<Item>> sorted(keys.size());
            // The pointers are moved, so texts, state and check marks travel with their item.
            for (std::size_t i = 0; i < keys.size(); ++i) sorted[i] = std::move(s->items[keys[i].at]);
            s->items.swap(sorted);
            Redraw(h);
            return TRUE;
        }
        case LVM_INSERTCOLUMNW: {
            const auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
            if (!c || iw < 0) return -1;
            Column col;
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
            if (c->mask & LVCF_TEXT) col.text = TextOf(c->pszText);
            const int at = std::min(iw, static_cast<int>(s->columns.size()));
            s->columns.insert(s->columns.begin() + at, std::move(col));
            Redraw(h);
            return at;
        }
        case LVM_DELETECOLUMN: {
            if (iw < 0 || iw >= static_cast<int>(s->columns.size())) return FALSE;
            s->columns.erase(s->columns.begin() + iw);
            // The texts of the column go with it, so later columns keep their own. An item with
            // fewer texts has nothing to remove.
            for (auto& it : s->items)
                if (static_cast<std::size_t>(iw) < it->texts.size()) {
                    it->texts.erase(it->texts.begin() + iw);
                    it->callback.erase(it->callback.begin() + iw);
                }
            Redraw(h);
            return TRUE;
        }
        case LVM_GETCOLUMNW: {
            auto* c = reinterpret_cast<LVCOLUMNW*>(lp);
            if (!c || iw < 0 || iw >= static_cast<int>(s->columns.size())) return FALSE;
            const Column& col = s->columns[static_cast<std::size_t>(iw)];
            if (c->mask & LVCF_FMT) c->fmt = col.fmt;
            if (c->mask & LVCF_WIDTH) c->cx = col.cx;
            if (c->mask & LVCF_TEXT) CopyBounded(col.text, c->pszText, c->cchTextMax);
            if (c->mask & LVCF_SUBITEM) c->iSubItem = iw;
            return TRUE;
        }
        case LVM_SETCOLUMNW: {
            const auto* c = reinterpret_cast<const LVCOLUMNW*>(lp);
            if (!c || iw < 0 || iw >= static_cast<int>(s->columns.size())) return FALSE;
            Column& col = s->columns[static_cast<std::size_t>(iw)];
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
            if (c->mask & LVCF_TEXT) col.text = TextOf(c->pszText);
            Redraw(h);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            if (iw < 0 || iw >= static_cast<int>(s->columns.size())) return 0;
            return s->columns[static_cast<std::size_t>(iw)].cx;
        case LVM_SETCOLUMNWIDTH: {
            if (iw < 0 || iw >= static_cast<int>(s->columns.size())) return FALSE;
            // Read as a signed 16 bit value, so that the negative codes LVSCW_AUTOSIZE and
            // LVSCW_AUTOSIZE_USEHEADER are recognised.
            const int cx = static_cast<short>(LOWORD(lp));
            s->columns[static_cast<std::size_t>(iw)].cx =
                cx == LVSCW_AUTOSIZE ? AutoWidth(h, *s, static_cast<std::size_t>(iw), false)
                : cx == LVSCW_AUTOSIZE_USEHEADER ? AutoWidth(h, *s, static_cast<std::size_t>(iw), true)
                                                 : std::max(0, cx);
            Redraw(h);
            return TRUE;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD old = s->ex;
            // A zero mask replaces all the styles. Otherwise only the bits in the mask change and
            // the others stay.
            const DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
            s->ex = (s->ex & ~mask) | (static_cast<DWORD>(lp) & mask);
            // When check boxes are switched on, items without a state image become unchecked. This
            // is written directly and sends no notifications.
            if ((s->ex & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
                for (auto& it : s->items)
                    if (!(it->state & LVIS_STATEIMAGEMASK)) it->state |= INDEXTOSTATEIMAGEMASK(1);
            Redraw(h);
            return static_cast<LRESULT>(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(s->ex);
        case LVM_SETIMAGELIST: {
            if (iw < 0 || iw > LVSIL_STATE) return 0;
            // The old handle goes back to the caller, who may still need to release it.
            HIMAGELIST old = s->images[iw];
            s->images[iw] = reinterpret_cast<HIMAGELIST>(lp);
            Redraw(h);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETIMAGELIST: return iw >= 0 && iw <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s->images[iw]) : 0;
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* hi = reinterpret_cast<LVHITTESTINFO*>(lp);
            if (!hi) return -1;
            return HitTest(h, *s, *hi, msg == LVM_SUBITEMHITTEST);
        }
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            // On entry left holds the code of the part wanted. It is read before the rectangle is
            // written over it.
            if (!r || !InRange(*s, iw) || r->left < LVIR_BOUNDS || r->left > LVIR_SELECTBOUNDS) return FALSE;
            *r = PartRect(h, *s, iw, r->left);
            return TRUE;
        }
        case LVM_ENSUREVISIBLE:
            if (!InRange(*s, iw)) return FALSE;
            EnsureVisible(h, *s, iw);
            return TRUE;
        case LVM_GETTOPINDEX: return Report(h) ? s->top : 0;
        case LVM_GETCOUNTPERPAGE: return Report(h) ? RowsPerPage(h) : Count(*s);
        case LVM_REDRAWITEMS: Redraw(h); return TRUE;
        case LVM_ARRANGE: Redraw(h); return TRUE;
        case LVM_EDITLABELW:
            // Index -1 cancels an open edit.
            if (iw == -1) {
                EndEdit(h, *s, false);
                return 0;
            }
            return reinterpret_cast<LRESULT>(BeginEdit(h, *s, iw));
        case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(s->edit);
        case LVM_GETSTRINGWIDTHW: return static_cast<LRESULT>(TextOf(reinterpret_cast<LPCWSTR>(lp)).size()) * kCharWidth;
        // Makes a dialog leave the arrow keys and characters to the list instead of moving between
        // its controls.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: Click(h, *s, lp, wp, false); return 0;
        case WM_LBUTTONDBLCLK: Click(h, *s, lp, wp, true); return 0;
        case WM_RBUTTONDOWN: {
            if (GetFocus() != h) SetFocus(h);
            LVHITTESTINFO hi{};
            hi.pt = PointOf(lp);
            HitTest(h, *s, hi, true);
            // An item already selected keeps the whole selection, so a right click on one of
            // several selected items can act on them all.
            if (hi.iItem >= 0 && !(s->items[static_cast<std::size_t>(hi.iItem)]->state & LVIS_SELECTED))
                UserSelect(h, *s, hi.iItem, false);
            NMITEMACTIVATE ia{};
            ia.iItem = hi.iItem;
            ia.iSubItem = hi.iSubItem;
            ia.ptAction = hi.pt;
            Notify(h, ia, NM_RCLICK);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MOUSEMOVE: return 0;
        case WM_KEYDOWN: KeyDownMsg(h, *s, wp); return 0;
        case WM_KEYUP:
        case WM_CHAR: return 0;
        case WM_SETFOCUS: {
            // Paint uses this flag for the focus rectangle and the highlight, hence the redraw.
            s->focus = true;
            Redraw(h);
            NMHDR nm{};
            Notify(h, nm, NM_SETFOCUS);
            return 0;
        }
        case WM_KILLFOCUS: {
            s->focus = false;
            Redraw(h);
            NMHDR nm{};
            Notify(h, nm, NM_KILLFOCUS);
            return 0;
        }
        case WM_COMMAND: return 0;  // the label editor's notifications
        case WM_DESTROY:
            if (s->editing >= 0) EndEdit(h, *s, false);
            // Gives the owner LVN_DELETEITEM for the items left, unless it declines, so it can
            // release their data before the window is gone.
            DeleteAll(h, *s);
            return 0;
        case WM_PAINT: Paint(h, *s); return 0;
        default: return Unhandled(h, msg, wp, lp);
    }
}

// A one-line summary such as "items=3 columns=2 sel=0,2 checked=1 caret=2". The last three parts
// appear only when there is something to show, and a window without state gives an empty string.
std::string Describe(HWND h) {
    ViewState* s = StateOf<ViewState>(h);
    if (!s) return {};
    std::string out = "items=" + std::to_string(s->items.size()) + " columns=" + std::to_string(s->columns.size());
    std::string sel, checked;
    for (std::size_t i = 0; i < s->items.size(); ++i) {
        if (s->items[i]->state & LVIS_SELECTED) sel += (sel.empty() ? "" : ",") + std::to_string(i);
        if (((s->items[i]->state & LVIS_STATEIMAGEMASK) >> 12) == 2) checked += (checked.empty() ? "" : ",") + std::to_string(i);
    }
    if (!sel.empty()) out += " sel=" + sel;
    if (!checked.empty()) out += " checked=" + checked;
    const int f = Focused(*s);
    if (f >= 0) out += " caret=" + std::to_string(f);
    return out;
}

}  // namespace

// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive. Without it the second press would come as
// another WM_LBUTTONDOWN.
ClassEntry ListViewClass() { return {WC_LISTVIEWW, &ViewProc, CS_DBLCLKS, &Describe}; }

}  // namespace ui::controls
