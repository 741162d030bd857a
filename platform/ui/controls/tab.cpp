/*
 * Holds a row of tabs with one selected and draws them as a strip above a raised body. TabRect
 * works out the layout afresh from texts and images whenever it is asked, and painting, hit
 * testing and TCM_GETITEMRECT share it. Mouse, keys and TCM_SETCURFOCUS change the selection
 * through UserSelect, which asks the owner first and informs it afterwards, while TCM_SETCURSEL
 * changes it silently. Inserting and deleting tabs shift the stored index so that it stays with
 * the same tab.
 */
#include "platform/ui/controls/tab.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

constexpr int kTabHeight = 20;
// Widths come from a fixed size per character and not from the font, so the layout needs no device
// context. "General" takes 7 * 6 + 12 = 54 pixels.
constexpr int kCharWidth = 6;
constexpr int kPad = 12;
constexpr int kBorder = 2;

// An image of -1 means no icon; param is stored and returned for the owner without being
// interpreted.
struct Tab {
    std::u16string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

struct TabState {
    std::vector<Tab> tabs;
    // -1 while no tab is selected, as in an empty control or after the selected tab is deleted.
    int cur = -1;
    // Follows cur: the code that changes one changes the other alongside it.
    int focusTab = -1;
    // Borrowed from the owner and not destroyed here.
    HIMAGELIST images = nullptr;
    bool focus = false;
};

// Signed, so that it compares properly with the -1 used for no tab.
int Count(const TabState& s) { return static_cast<int>(s.tabs.size()); }
bool InRange(const TabState& s, int i) { return i >= 0 && i < Count(s); }

// The index must be in range. Starting at kBorder, tabs "One" and "Two" without images lie at
// 2..32 and 32..62. The 16 extra pixels for an image count once an image list is set.
RECT TabRect(const TabState& s, int i) {
    int x = kBorder;
    for (int k = 0; k < i; ++k) x += static_cast<int>(s.tabs[static_cast<std::size_t>(k)].text.size()) * kCharWidth + kPad + (s.tabs[static_cast<std::size_t>(k)].image >= 0 && s.images ? 16 : 0);
    const Tab& t = s.tabs[static_cast<std::size_t>(i)];
    const int w = static_cast<int>(t.text.size()) * kCharWidth + kPad + (t.image >= 0 && s.images ? 16 : 0);
    return RECT{x, 0, x + w, kTabHeight};
}

// A user's change of tab: false when the owner refused it.
bool UserSelect(HWND h, TabState& s, int i) {
    // Choosing the tab that is already selected counts as no change, so the owner hears nothing.
    if (!InRange(s, i) || i == s.cur) return false;
    NMHDR nm{};
    // Any nonzero answer from the owner is a refusal.
    if (Notify(h, nm, TCN_SELCHANGING)) return false;
    // Checked again because the owner may have removed tabs while it handled the notification.
    if (!InRange(s, i)) return false;
    // Stored before TCN_SELCHANGE, so an owner that asks for the selection in its handler gets the
    // new tab.
    s.cur = s.focusTab = i;
    InvalidateRect(h, nullptr, TRUE);
    Notify(h, nm, TCN_SELCHANGE);
    return true;
}

void Draw(HWND h, HDC dc, TabState& s) {
    RECT c;
    GetClientRect(h, &c);
    PaintScope scope(dc, h, COLOR_BTNTEXT);
    const bool enabled = IsWindowEnabled(h);
    // The strip's whole band, so that nothing below the control in the
    // z-order shows between or beside the tabs.
    Fill(dc, RECT{c.left, c.top, c.right, c.top + kTabHeight}, COLOR_BTNFACE);
    RECT body{c.left, c.top + kTabHeight, c.right, c.bottom};
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
    // The selected tab last, over its neighbours, and open onto the body.
    std::vector<int> order;
    for (int i = 0; i < Count(s); ++i)
        if (i != s.cur) order.push_back(i);
    if (InRange(s, s.cur)) order.push_back(s.cur);
    for (const int i : order) {
        RECT r = TabRect(s, i);
        const bool cur = i == s.cur;
        if (cur) {
            // The selected tab grows by 2 pixels on each side, which brings the first tab from x =
            // 2 to the window's edge, and by 2 at the bottom, which covers the body's top edge.
            InflateRect(&r, 2, 0);
            r.bottom += 2;
        } else {
            // The other tabs start 2 pixels lower, so the selected one stands out above them.
            r.top += 2;
        }
        Fill(dc, r, COLOR_BTNFACE);
        DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        RECT t = r;
        Label(dc, s.tabs[static_cast<std::size_t>(i)].text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
        if (cur && s.focus) {
            InflateRect(&t, -3, -3);
            DrawFocusRect(dc, &t);
        }
    }
}

LRESULT TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<TabState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    TabState* s = StateOf<TabState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    // A negative index sent in wParam turns negative again here and fails the range checks.
    const int iw = static_cast<int>(wp);
    switch (msg) {
        case TCM_GETITEMCOUNT: return Count(*s);
        case TCM_INSERTITEMW: {
            const auto* it = reinterpret_cast<const TCITEMW*>(lp);
            if (!it || iw < 0) return -1;
            Tab t;
            if (it->mask & TCIF_TEXT) t.text = TextOf(it->pszText);
            if (it->mask & TCIF_IMAGE) t.image = it->iImage;
            if (it->mask & TCIF_PARAM) t.param = it->lParam;
            if (it->mask & TCIF_STATE) t.state = it->dwState & it->dwStateMask;
            // An index past the end appends. With tab 2 selected, inserting at 1 moves the
            // selection index to 3.
            const int at = std::min(iw, Count(*s));
            s->tabs.insert(s->tabs.begin() + at, std::move(t));
            // The first tab is selected; later ones keep the selection's tab.
            if (s->cur < 0) s->cur = s->focusTab = 0;
            else if (s->cur >= at && Count(*s) > 1) ++s->cur, ++s->focusTab;
            InvalidateRect(h, nullptr, TRUE);
            return at;
        }
        case TCM_DELETEITEM: {
            if (!InRange(*s, iw)) return FALSE;
            s->tabs.erase(s->tabs.begin() + iw);
            // Deleting the selected tab leaves none selected and sends no notification. Deleting
            // tab 1 while 3 is selected turns the index into 2.
            if (s->cur == iw) s->cur = -1;
            else if (s->cur > iw) --s->cur;
            s->focusTab = s->cur;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            s->tabs.clear();
            s->cur = s->focusTab = -1;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMW: {
            auto* it = reinterpret_cast<TCITEMW*>(lp);
            if (!it || !InRange(*s, iw)) return FALSE;
            const Tab& t = s->tabs[static_cast<std::size_t>(iw)];
            // The caller supplies the buffer and its capacity in cchTextMax.
            if (it->mask & TCIF_TEXT) CopyBounded(t.text, it->pszText, it->cchTextMax);
            if (it->mask & TCIF_IMAGE) it->iImage = t.image;
            if (it->mask & TCIF_PARAM) it->lParam = t.param;
            if (it->mask & TCIF_STATE) it->dwState = t.state & it->dwStateMask;
            return TRUE;
        }
        case TCM_SETITEMW: {
            const auto* it = reinterpret_cast<const TCITEMW*>(lp);
            if (!it || !InRange(*s, iw)) return FALSE;
            Tab& t = s->tabs[static_cast<std::size_t>(iw)];
            if (it->mask & TCIF_TEXT) t.text = TextOf(it->pszText);
            if (it->mask & TCIF_IMAGE) t.image = it->iImage;
            if (it->mask & TCIF_PARAM) t.param = it->lParam;
            // Changes just the bits named in the mask: state 5 with mask 3 and new value 2 becomes
            // 4 | 2 = 6.
            if (it->mask & TCIF_STATE) t.state = (t.state & ~it->dwStateMask) | (it->dwState & it->dwStateMask);
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case TCM_GETCURSEL: return s->cur;
        case TCM_SETCURSEL: {
            // An index out of range leaves the selection alone. The -1 returned here is also what
            // a valid call returns when nothing was selected before.
            if (!InRange(*s, iw)) return -1;
            const int old = s->cur;
            s->cur = s->focusTab = iw;
            InvalidateRect(h, nullptr, TRUE);
            return old;
        }
        case TCM_GETCURFOCUS: return s->focusTab;
        case TCM_SETCURFOCUS:
            // Unlike TCM_SETCURSEL this counts as a user's change, so the owner is notified and
            // may refuse.
            if (InRange(*s, iw)) UserSelect(h, *s, iw);
            return 0;
        case TCM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r || !InRange(*s, iw)) return FALSE;
            *r = TabRect(*s, iw);
            return TRUE;
        }
        case TCM_HITTEST: {
            auto* hi = reinterpret_cast<TCHITTESTINFO*>(lp);
            if (!hi) return -1;
            hi->flags = TCHT_NOWHERE;
            for (int i = 0; i < Count(*s); ++i) {
                // Uses the plain layout, without the enlargement of the selected tab. PtInRect
                // leaves out the right edge, so a point between two tabs belongs to one of them.
                const RECT r = TabRect(*s, i);
                if (PtInRect(&r, hi->pt)) {
                    // The first 22 pixels of a tab count as its icon when it has an image and a
                    // list is set.
                    const bool icon = s->tabs[static_cast<std::size_t>(i)].image >= 0 && s->images && hi->pt.x < r.left + 6 + 16;
                    hi->flags = icon ? TCHT_ONITEMICON : TCHT_ONITEMLABEL;
                    return i;
                }
            }
            return -1;
        }
        case TCM_ADJUSTRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return 0;
            // The two branches undo each other. A window of 0, 0, 200, 100 gives a display area of
            // 2, 22, 198, 98.
            if (wp) {  // display rectangle to window rectangle
                r->left -= kBorder;
                r->right += kBorder;
                r->top -= kTabHeight + kBorder;
                r->bottom += kBorder;
            } else {
                r->left += kBorder;
                r->right -= kBorder;
                r->top += kTabHeight + kBorder;
                r->bottom -= kBorder;
            }
            return 0;
        }
        case TCM_SETIMAGELIST: {
            HIMAGELIST old = s->images;
            s->images = reinterpret_cast<HIMAGELIST>(lp);
            // Setting or clearing the list changes the width of tabs that have an image, so the
            // whole strip is redrawn.
            InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->images);
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            if (!(StyleOf(h) & TCS_FOCUSNEVER) && GetFocus() != h) SetFocus(h);
            TCHITTESTINFO hi{PointOf(lp), 0};
            // Sends the control its own hit test message, so a click and an owner's TCM_HITTEST
            // agree on the tab.
            const int i = static_cast<int>(SendMessageW(h, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
            if (i >= 0) UserSelect(h, *s, i);
            NMHDR nm{};
            // Sent for a press anywhere in the control, on a tab or not, and after any selection
            // notices.
            Notify(h, nm, NM_CLICK);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE: return 0;
        case WM_KEYDOWN: {
            // The header is the first member, so the address the owner receives for it is also
            // that of the key data.
            struct {
                NMHDR hdr;
                WORD wVKey;
                UINT flags;
            } kd{};
            kd.wVKey = static_cast<WORD>(wp);
            Notify(h, kd.hdr, TCN_KEYDOWN);
            // Counted after the notification, in which the owner may have added or removed tabs.
            const int n = Count(*s);
            if (!n) return 0;
            // At the first tab the maximum yields the current index, which UserSelect ignores, so
            // the selection stops at the ends. With nothing selected, Left and Right both choose
            // tab 0.
            if (wp == VK_LEFT) UserSelect(h, *s, std::max(0, s->cur - 1));
            else if (wp == VK_RIGHT) UserSelect(h, *s, std::min(n - 1, s->cur + 1));
            else if (wp == VK_HOME) UserSelect(h, *s, 0);
            else if (wp == VK_END) UserSelect(h, *s, n - 1);
            return 0;
        }
        case WM_KEYUP:
        case WM_CHAR: return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The focus flag decides whether Draw puts a focus rectangle on the selected tab.
            s->focus = msg == WM_SETFOCUS;
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_PAINT: return PaintWith(h, *s, &Draw);
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    TabState* s = StateOf<TabState>(h);
    if (!s) return {};
    return "tabs=" + std::to_string(s->tabs.size()) + " cur=" + std::to_string(s->cur);
}

}  // namespace

// The second press of a double-click arrives as WM_LBUTTONDBLCLK, which TabProc swallows, so
// NM_CLICK is not sent twice.
ClassEntry TabClass() { return {WC_TABCONTROLW, &TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &Describe}; }

}  // namespace ui::controls
