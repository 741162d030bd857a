/*
 * Implements the list box and the drop-down list of a combo box with one window procedure and one
 * state type. Messages that add, remove or select items change ListState directly, while mouse and
 * keyboard input go through UserSelect, which also tells the owner about the change. When
 * ListSetCombo has linked a list to a combo box, notifications go to that combo box and owner-draw
 * messages to its parent. Layout is derived from top and the items' heights, so hit testing,
 * painting and item rectangles agree. Indexes in the state must be adjusted whenever items are
 * inserted or removed.
 */
#include "platform/ui/controls/listbox.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/controls/list_items.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/threads.h"

namespace ui::controls {
namespace {

// Used until the owner measures the items or LB_SETITEMHEIGHT sets another height.
constexpr int kItemHeight = 13;
// The longest pause between two characters that still extends the prefix; each character restarts
// it.
constexpr ULONGLONG kTypeAheadMs = 1000;

// A list without strings keeps the caller's value in data and leaves text empty. height is stored
// per item so that ItemAt and ItemRect need not distinguish variable lists from fixed ones.
struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = kItemHeight;
};

struct ListState {
    std::vector<Item> items;
    // -1 while there is none. In a single-selection list SelectOnly keeps it in step with the
    // selected flags; in a multiple one it moves without them.
    int cur = -1;    // the single selection, or the caret of a multiple one
    int anchor = -1; // extended selection's fixed end
    // Index of the first item shown, not a pixel offset: scrolling goes by whole items.
    int top = 0;
    int itemHeight = kItemHeight;
    bool focus = false;
    bool tracking = false;
    std::u16string typed;  // type-ahead prefix
    ULONGLONG typedAt = 0;
    HWND combo = nullptr;  // the combo box a "ComboLBox" belongs to
};

bool Multi(HWND h) { return (StyleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool OwnerDraw(HWND h) { return (StyleOf(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Only an owner-drawn list without LBS_HASSTRINGS has no strings; there the lParam of an added
// item is its data and must not be read as text.
bool HasStrings(HWND h) { return !OwnerDraw(h) || (StyleOf(h) & LBS_HASSTRINGS); }
int Count(const ListState& s) { return static_cast<int>(s.items.size()); }
// The conversion to int makes a WPARAM of -1 negative, so it is refused like other bad indexes.
bool InRange(const ListState& s, WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(s); }

// Where owner-draw messages go and the id they carry.
HWND DrawTarget(HWND h, const ListState& s, UINT& type, UINT& id) {
    // A drop-down list answers in its combo box's name: the owner sees ODT_COMBOBOX and the combo
    // box's id, and need not know of the inner list.
    if (s.combo) {
        type = ODT_COMBOBOX;
        id = static_cast<UINT>(IdOf(s.combo));
        return ParentOf(s.combo);
    }
    type = ODT_LISTBOX;
    id = static_cast<UINT>(IdOf(h));
    return ParentOf(h);
}

void Notify(HWND h, const ListState& s, UINT code) {
    // A combo box is told whatever the list's style, as it relies on these codes; an ordinary
    // parent hears them only with LBS_NOTIFY.
    if (s.combo) SendMessageW(s.combo, WM_COMMAND, MAKEWPARAM(IdOf(h), code), reinterpret_cast<LPARAM>(h));
    else if (StyleOf(h) & LBS_NOTIFY) Command(h, code);
}

int Measure(HWND h, const ListState& s, int index, ULONG_PTR data) {
    MEASUREITEMSTRUCT mi{};
    UINT type = 0, id = 0;
    HWND target = DrawTarget(h, s, type, id);
    mi.CtlType = type;
    mi.CtlID = id;
    mi.itemID = static_cast<UINT>(index);
    // The current height is offered as the default, so an owner that does not answer leaves it as
    // it is.
    mi.itemHeight = static_cast<UINT>(s.itemHeight);
    mi.itemData = data;
    if (target) SendMessageW(target, WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&mi));
    // A height of 0 is not accepted, since such an item would take no room in ItemAt and could not
    // be clicked.
    return mi.itemHeight ? static_cast<int>(mi.itemHeight) : s.itemHeight;
}

int Insert(HWND h, ListState& s, int at, LPARAM lp) {
    Item it;
    if (HasStrings(h)) it.text = TextOf(reinterpret_cast<LPCWSTR>(lp));
    else it.data = static_cast<ULONG_PTR>(lp);
    // A negative position means add: at the end, or at the sorted place when there are strings to
    // compare. SortedPosition relies on the items being in order already; equal texts go behind
    // the earlier ones.
    if (at < 0) {
        at = Count(s);
        if ((StyleOf(h) & LBS_SORT) && HasStrings(h))
            at = static_cast<int>(SortedPosition(s.items, it.text, [](const Item& x) -> const std::u16string& { return x.text; }));
    }
    // Measured before the item is in the list, with the index it is about to get.
    if (StyleOf(h) & LBS_OWNERDRAWVARIABLE) it.height = Measure(h, s, at, it.data);
    else it.height = s.itemHeight;
    s.items.insert(s.items.begin() + at, std::move(it));
    // An item put at or before the current one pushes it down: with cur 3, inserting at 3 makes it
    // 4. With cur at -1 nothing moves, as at is never negative here.
    if (s.cur >= at) ++s.cur;
    if (s.anchor >= at) ++s.anchor;
    InvalidateRect(h, nullptr, TRUE);
    return at;
}

// Clears the marks of all items first, so -1 serves to remove the selection. The extended anchor
// is left to the caller.
void SelectOnly(ListState& s, int i) {
    for (Item& it : s.items) it.selected = false;
    if (i >= 0 && i < Count(s)) s.items[static_cast<std::size_t>(i)].selected = true;
    s.cur = i;
}

int Find(HWND h, const ListState& s, WPARAM start, std::u16string_view text, bool exact) {
    const int n = Count(s);
    if (!n) return LB_ERR;
    int from = static_cast<int>(start);
    // A start outside the list searches from the top; -1 is the usual way to ask for that.
    if (from < -1 || from >= n) from = -1;
    for (int k = 1; k <= n; ++k) {
        // The search begins after start, wraps round and tests start itself last: from 2 with 5
        // items the order is 3, 4, 0, 1, 2.
        const int i = (from + k) % n;
        const Item& it = s.items[static_cast<std::size_t>(i)];
        if (!HasStrings(h)) {
            // Without strings the view's pointer is not text but the data value sought, carried in
            // it by ListProc with length 0.
            if (it.data == reinterpret_cast<ULONG_PTR>(text.data())) return i;
            continue;
        }
        if (exact ? CompareNoCase(it.text, text) == 0 : StartsNoCase(it.text, text)) return i;
    }
    return LB_ERR;
}

// p is in client coordinates. A point above the first shown item or below the last one gives -1.
int ItemAt(const ListState& s, POINT p) {
    int y = 0;
    for (int i = s.top; i < Count(s); ++i) {
        const int hgt = s.items[static_cast<std::size_t>(i)].height;
        if (p.y >= y && p.y < y + hgt) return i;
        y += hgt;
    }
    return -1;
}

// The index must exist. Items above top get negative positions: with top 3 and heights of 13, item
// 1 starts at -26.
RECT ItemRect(HWND h, const ListState& s, int index) {
    RECT c;
    GetClientRect(h, &c);
    int y = 0;
    if (index >= s.top) {
        for (int i = s.top; i < index; ++i) y += s.items[static_cast<std::size_t>(i)].height;
    } else {
        for (int i = index; i < s.top; ++i) y -= s.items[static_cast<std::size_t>(i)].height;
    }
    return RECT{0, y, c.right, y + s.items[static_cast<std::size_t>(index)].height};
}

int Visible(HWND h, const ListState& s) {
    RECT c;
    GetClientRect(h, &c);
    // Counts whole items of the common height: 60 pixels at 13 give 4. The bounds avoid a division
    // by zero and report one item even in a window lower than that.
    return std::max(1, static_cast<int>(c.bottom) / std::max(1, s.itemHeight));
}

// Scrolls no further than needed. With 4 visible and top 0, item 6 sets top to 3, so items 3 to 6
// show; an item above top becomes the first.
void EnsureVisible(HWND h, ListState& s, int i) {
    if (i < 0) return;
    const int vis = Visible(h, s);
    if (i < s.top) s.top = i;
    else if (i >= s.top + vis) s.top = i - vis + 1;
}

// A user's move of the selection to i; LBN_SELCHANGE when it changed.
void UserSelect(HWND h, ListState& s, int i, bool extend, bool toggle) {
    if (i < 0 || i >= Count(s)) return;
    const DWORD style = StyleOf(h);
    bool changed = false;
    // In this mode items are switched one by one: without toggle only the caret moves and no
    // change is reported.
    if (style & LBS_MULTIPLESEL) {
        s.cur = i;
        if (toggle) {
            s.items[static_cast<std::size_t>(i)].selected = !s.items[static_cast<std::size_t>(i)].selected;
            changed = true;
        }
    } else if (style & LBS_EXTENDEDSEL) {
        // Shift selects the run between anchor and i in either direction and clears the rest. The
        // anchor stays put, so after anchor 5 and i 2 (2 to 5), a move to 7 gives 5 to 7. With no
        // anchor yet it falls to the cases below.
        if (extend && s.anchor >= 0) {
            const int a = std::min(s.anchor, i), b = std::max(s.anchor, i);
            for (int k = 0; k < Count(s); ++k) s.items[static_cast<std::size_t>(k)].selected = k >= a && k <= b;
        } else if (toggle) {
            s.items[static_cast<std::size_t>(i)].selected = !s.items[static_cast<std::size_t>(i)].selected;
            s.anchor = i;
        } else {
            SelectOnly(s, i);
            s.anchor = i;
        }
        s.cur = i;
        changed = true;
    } else {
        // Compared before SelectOnly overwrites cur; choosing the same item again sends no
        // LBN_SELCHANGE.
        changed = s.cur != i;
        SelectOnly(s, i);
    }
    EnsureVisible(h, s, i);
    InvalidateRect(h, nullptr, TRUE);
    // Comes last, so the owner's handler finds the new selection and scroll position when it
    // queries the list.
    if (changed) Notify(h, s, LBN_SELCHANGE);
}

void KeyDownMsg(HWND h, ListState& s, WPARAM vk) {
    const int n = Count(s);
    if (!n) return;
    const int vis = Visible(h, s);
    int to = s.cur;
    switch (vk) {
        case VK_UP: to = s.cur <= 0 ? 0 : s.cur - 1; break;
        case VK_DOWN: to = s.cur < 0 ? 0 : std::min(s.cur + 1, n - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        // A page is one item less than fits, which keeps one item in view as a bridge: from 10
        // with 4 visible, Page Up goes to 7 and Page Down to 13.
        case VK_PRIOR: to = std::max(0, (s.cur < 0 ? 0 : s.cur) - (vis - 1)); break;
        case VK_NEXT: to = std::min(n - 1, (s.cur < 0 ? 0 : s.cur) + (vis - 1)); break;
        case VK_SPACE:
            if (StyleOf(h) & LBS_MULTIPLESEL) UserSelect(h, s, s.cur < 0 ? 0 : s.cur, false, true);
            return;
        default: return;
    }
    const bool multiple = (StyleOf(h) & LBS_MULTIPLESEL) != 0;
    if (multiple) {  // the caret moves; space selects
        s.cur = to;
        EnsureVisible(h, s, to);
        InvalidateRect(h, nullptr, TRUE);
        return;
    }
    // Shift matters only with LBS_EXTENDEDSEL, where it extends from the anchor; the
    // single-selection branch ignores it.
    UserSelect(h, s, to, KeyDown(VK_SHIFT), false);
}

void CharMsg(HWND h, ListState& s, char16_t c) {
    if (c < 0x20 || !HasStrings(h)) return;
    const ULONGLONG now = GetTickCount64();
    const bool sorted = (StyleOf(h) & LBS_SORT) != 0;
    // A sorted list searches the prefix typed so far; another list the next
    // item starting with the character.
    if (sorted && !s.typed.empty() && now - s.typedAt < kTypeAheadMs) s.typed += c;
    else s.typed.assign(1, c);
    s.typedAt = now;
    // A longer prefix may still fit the current item, so the search starts one before it and tests
    // it first: with cur 3, start is 2. A single character starts after the current item, so
    // repeating it steps through the items with that initial.
    const int start = s.typed.size() > 1 ? s.cur - 1 : s.cur;
    const int i = Find(h, s, static_cast<WPARAM>(start), s.typed, false);
    if (i >= 0) UserSelect(h, s, i, false, false);
}

void Paint(HWND h, ListState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (OwnerDraw(h)) {
        UINT type = 0, id = 0;
        HWND target = DrawTarget(h, s, type, id);
        RECT c;
        GetClientRect(h, &c);
        // Without a target there is nobody to draw, so the loop does not run. Items start at top
        // and end with the first one wholly below the window; a partly visible one is still drawn.
        for (int i = s.top; i < Count(s) && target; ++i) {
            const RECT r = ItemRect(h, s, i);
            if (r.top >= c.bottom) break;
            const Item& it = s.items[static_cast<std::size_t>(i)];
            DRAWITEMSTRUCT di{};
            di.CtlType = type;
            di.CtlID = id;
            di.itemID = static_cast<UINT>(i);
            di.itemAction = ODA_DRAWENTIRE;
            // The focus state goes only to the caret item and only while the list has the focus; a
            // disabled window marks every item.
            di.itemState = (it.selected ? ODS_SELECTED : 0) | (s.focus && i == s.cur ? ODS_FOCUS : 0) |
                           (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
            // The owner is given the combo box as the item's window, in line with the type and id
            // from DrawTarget.
            di.hwndItem = s.combo ? s.combo : h;
            di.hDC = dc;
            di.rcItem = r;
            di.itemData = it.data;
            SendMessageW(target, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&di));
        }
    } else if (dc) {
        RECT c;
        GetClientRect(h, &c);
        const bool enabled = IsWindowEnabled(h);
        Fill(dc, c, COLOR_WINDOW);
        PaintScope scope(dc, h, COLOR_WINDOWTEXT);
        for (int i = s.top; i < Count(s); ++i) {
            RECT r = ItemRect(h, s, i);
            if (r.top >= c.bottom) break;
            const Item& it = s.items[static_cast<std::size_t>(i)];
            if (it.selected) Fill(dc, r, COLOR_HIGHLIGHT);
            // Text is inset by 2 pixels, while the highlight and focus rectangle use the full row.
            RECT t{r.left + 2, r.top, r.right, r.bottom};
            Label(dc, it.text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, enabled,
                  it.selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            if (s.focus && i == s.cur) DrawFocusRect(dc, &r);
        }
    }
    EndPaint(h, &ps);
}

LRESULT ListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        // Both list classes use this state type, which lets StateOf find it for a ComboLBox as
        // well.
        Attach<ListState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    ListState* s = StateOf<ListState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    const DWORD style = StyleOf(h);
    switch (msg) {
        case WM_CREATE:
            // A combo box's list is measured once it knows its combo box.
            if ((style & LBS_OWNERDRAWFIXED) && detail::Peek(h)->cls->name != WC_COMBOLBOXW)
                s->itemHeight = Measure(h, *s, 0, 0);
            return 0;
        case LB_ADDSTRING: return Insert(h, *s, -1, lp);
        case LB_INSERTSTRING: {
            const int at = static_cast<int>(wp);
            if (at < -1 || at > Count(*s)) return LB_ERR;
            // -1 becomes the end position here, before Insert could take it as a request to sort,
            // so this message appends even with LBS_SORT.
            return Insert(h, *s, at < 0 ? Count(*s) : at, lp);
        }
        case LB_DELETESTRING: {
            if (!InRange(*s, wp)) return LB_ERR;
            const int i = static_cast<int>(wp);
            s->items.erase(s->items.begin() + i);
            // The deleted item takes its selection with it, and later ones move up: with cur 3,
            // deleting item 1 makes it 2. The anchor follows the same rule.
            if (s->cur == i) s->cur = -1;
            else if (s->cur > i) --s->cur;
            if (s->anchor == i) s->anchor = -1;
            else if (s->anchor > i) --s->anchor;
            // Keeps top on an existing item, or at 0 in an empty list: with top 4, deleting one of
            // 5 items makes it 3.
            s->top = std::min(s->top, std::max(0, Count(*s) - 1));
            InvalidateRect(h, nullptr, TRUE);
            return Count(*s);
        }
        case LB_RESETCONTENT:
            s->items.clear();
            s->cur = s->anchor = -1;
            s->top = 0;
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case LB_GETCOUNT: return Count(*s);
        case LB_SETCURSEL: {
            if (Multi(h)) return LB_ERR;
            const int i = static_cast<int>(wp);
            if (i == -1) {
                SelectOnly(*s, -1);
                InvalidateRect(h, nullptr, TRUE);
                // Clearing the selection succeeds although LB_ERR is returned; that is the
                // message's documented answer to -1.
                return LB_ERR;
            }
            if (!InRange(*s, wp)) return LB_ERR;
            SelectOnly(*s, i);
            EnsureVisible(h, *s, i);
            InvalidateRect(h, nullptr, TRUE);
            return i;
        }
        case LB_GETCURSEL:
            // With multiple selection the answer is the caret, whether or not that item is
            // selected.
            if (Multi(h)) return s->cur;
            return s->cur >= 0 && s->items[static_cast<std::size_t>(s->cur)].selected ? s->cur : LB_ERR;
        case LB_SETSEL: {
            if (!Multi(h)) return LB_ERR;
            const int i = static_cast<int>(lp);
            if (i == -1) {
                // An index of -1 marks or clears all items and leaves the caret; a single index
                // moves it there.
                for (Item& it : s->items) it.selected = wp != 0;
            } else {
                if (!InRange(*s, static_cast<WPARAM>(lp))) return LB_ERR;
                s->items[static_cast<std::size_t>(i)].selected = wp != 0;
                s->cur = i;
            }
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        case LB_GETSEL:
            if (!InRange(*s, wp)) return LB_ERR;
            return s->items[wp].selected ? 1 : 0;
        case LB_GETSELCOUNT: {
            if (!Multi(h)) return LB_ERR;
            return std::count_if(s->items.begin(), s->items.end(), [](const Item& it) { return it.selected; });
        }
        case LB_GETSELITEMS: {
            if (!Multi(h)) return LB_ERR;
            auto* out = reinterpret_cast<int*>(lp);
            int k = 0;
            // wp is the number of entries the buffer can take, so extra selected items are left
            // out. A null buffer gives 0.
            for (int i = 0; i < Count(*s) && k < static_cast<int>(wp) && out; ++i)
                if (s->items[static_cast<std::size_t>(i)].selected) out[k++] = i;
            return k;
        }
        case LB_GETTEXT: {
            // The platform's contract: the buffer holds LB_GETTEXTLEN + 1 units.
            if (!InRange(*s, wp)) return LB_ERR;
            const Item& it = s->items[wp];
            if (!HasStrings(h)) {
                if (lp) *reinterpret_cast<ULONG_PTR*>(lp) = it.data;
                return sizeof(ULONG_PTR);
            }
            return CopyBounded(it.text, reinterpret_cast<LPWSTR>(lp), static_cast<int>(it.text.size()) + 1);
        }
        case LB_GETTEXTLEN:
            if (!InRange(*s, wp)) return LB_ERR;
            return HasStrings(h) ? static_cast<LRESULT>(s->items[wp].text.size()) : static_cast<LRESULT>(sizeof(ULONG_PTR));
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT: {
            if (HasStrings(h)) {
                const std::u16string text = TextOf(reinterpret_cast<LPCWSTR>(lp));
                return Find(h, *s, wp, text, msg == LB_FINDSTRINGEXACT);
            }
            // The data value sought travels as the view's pointer and is only compared, not read
            // through; Find does the same for both messages here.
            return Find(h, *s, wp, std::u16string_view(reinterpret_cast<const char16_t*>(lp), 0), true);
        }
        case LB_SELECTSTRING: {
            if (Multi(h)) return LB_ERR;
            const std::u16string text = TextOf(reinterpret_cast<LPCWSTR>(lp));
            const int i = Find(h, *s, wp, text, false);
            if (i < 0) return LB_ERR;
            SelectOnly(*s, i);
            EnsureVisible(h, *s, i);
            InvalidateRect(h, nullptr, TRUE);
            return i;
        }
        case LB_GETITEMDATA:
            if (!InRange(*s, wp)) return LB_ERR;
            return static_cast<LRESULT>(s->items[wp].data);
        case LB_SETITEMDATA:
            if (!InRange(*s, wp)) return LB_ERR;
            s->items[wp].data = static_cast<ULONG_PTR>(lp);
            return TRUE;
        case LB_GETTOPINDEX: return s->top;
        case LB_SETTOPINDEX:
            if (!InRange(*s, wp)) return LB_ERR;
            s->top = static_cast<int>(wp);
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case LB_GETITEMHEIGHT:
            if (style & LBS_OWNERDRAWVARIABLE) return InRange(*s, wp) ? s->items[wp].height : LB_ERR;
            return s->itemHeight;
        case LB_SETITEMHEIGHT: {
            // Only the low word counts, and 0 or anything above 255 is refused.
            const int hgt = LOWORD(lp);
            if (hgt < 1 || hgt > 255) return LB_ERR;
            if (style & LBS_OWNERDRAWVARIABLE) {
                if (!InRange(*s, wp)) return LB_ERR;
                s->items[wp].height = hgt;
            } else {
                s->itemHeight = hgt;
                // Layout reads each item's own height, so changing itemHeight alone would not move
                // the existing items.
                for (Item& it : s->items) it.height = hgt;
            }
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        case LB_GETITEMRECT: {
            if (!InRange(*s, wp) || !lp) return LB_ERR;
            *reinterpret_cast<RECT*>(lp) = ItemRect(h, *s, static_cast<int>(wp));
            return 1;
        }
        case LB_ITEMFROMPOINT: {
            const int i = ItemAt(*s, PointOf(lp));
            RECT c;
            GetClientRect(h, &c);
            const bool outside = i < 0 || !PtInRect(&c, PointOf(lp));
            // Low word the item, high word 1 when the point misses. Below the last of 5 items the
            // answer is item 4 with the high word set; an empty list reports 0, also as outside.
            return MAKELONG(i < 0 ? std::max(0, Count(*s) - 1) : i, outside ? 1 : 0);
        }
        case LB_SETCARETINDEX:
            if (!InRange(*s, wp)) return LB_ERR;
            s->cur = static_cast<int>(wp);
            // A single-selection list has no separate caret, so moving it selects the item too.
            if (!Multi(h)) SelectOnly(*s, s->cur);
            EnsureVisible(h, *s, s->cur);
            return 0;
        case LB_GETCARETINDEX: return s->cur < 0 ? 0 : s->cur;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            // A combo box's list does not take the focus for itself when clicked.
            if (!s->combo) SetFocus(h);
            const int i = ItemAt(*s, PointOf(lp));
            // With LBS_MULTIPLESEL every click toggles; with LBS_EXTENDEDSEL only Ctrl does, and a
            // plain click selects that item alone.
            if (i >= 0) UserSelect(h, *s, i, (wp & MK_SHIFT) != 0, (style & LBS_MULTIPLESEL) || (wp & MK_CONTROL));
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const int i = ItemAt(*s, PointOf(lp));
            // In a multiple-selection list the second click leaves the marks alone, so a double
            // click does not undo what the first click toggled.
            if (i >= 0 && !(style & LBS_MULTIPLESEL)) UserSelect(h, *s, i, false, false);
            Notify(h, *s, LBN_DBLCLK);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: return 0;
        case WM_KEYDOWN: KeyDownMsg(h, *s, wp); return 0;
        case WM_KEYUP: return 0;
        case WM_CHAR: CharMsg(h, *s, static_cast<char16_t>(wp)); return 0;
        case WM_SETFOCUS:
            s->focus = true;
            InvalidateRect(h, nullptr, FALSE);
            Notify(h, *s, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            InvalidateRect(h, nullptr, FALSE);
            Notify(h, *s, LBN_KILLFOCUS);
            return 0;
        case WM_PAINT: Paint(h, *s); return 0;
        default: return Unhandled(h, msg, wp, lp);
    }
}

// Reads for example "items=3 sel=0,2" for a multiple list and "items=3 cur=-1" for a single one
// with nothing selected.
std::string Describe(HWND h) {
    ListState* s = StateOf<ListState>(h);
    if (!s) return {};
    std::string out = "items=" + std::to_string(s->items.size());
    if (Multi(h)) {
        std::string sel;
        for (std::size_t i = 0; i < s->items.size(); ++i)
            if (s->items[i].selected) sel += (sel.empty() ? "" : ",") + std::to_string(i);
        out += " sel=" + (sel.empty() ? std::string("none") : sel);
    } else {
        out += " cur=" + std::to_string(s->cur);
    }
    return out;
}

}  // namespace

void ListSetCombo(HWND list, HWND combo) {
    if (ListState* s = StateOf<ListState>(list)) {
        // Set before measuring, because DrawTarget picks the owner and id from it. WM_CREATE skips
        // the measurement for this class for the same reason.
        s->combo = combo;
        // The combo box's owner measures a fixed owner-drawn list now it knows it.
        if (StyleOf(list) & LBS_OWNERDRAWFIXED) s->itemHeight = Measure(list, *s, 0, 0);
    }
}

ClassEntry ListBoxClass() { return {WC_LISTBOXW, &ListProc, CS_DBLCLKS | CS_PARENTDC, &Describe}; }
ClassEntry ComboLBoxClass() { return {WC_COMBOLBOXW, &ListProc, CS_DBLCLKS | CS_SAVEBITS, &Describe}; }

}  // namespace ui::controls

namespace ui {

// Serves both list classes. A list without strings has empty texts and so gives 0, while a window
// of another class or a bad index gives LB_ERR.
int ListBoxText(HWND listBox, int index, LPWSTR buffer, int size) {
    using namespace controls;
    ListState* s = StateOf<ListState>(listBox);
    if (!s || index < 0 || index >= Count(*s)) return LB_ERR;
    return CopyBounded(s->items[static_cast<std::size_t>(index)].text, buffer, size);
}

}  // namespace ui
