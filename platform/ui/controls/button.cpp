/*
 * Implements the built-in button class: push buttons, check boxes, radio buttons, group boxes and
 * owner-drawn buttons, told apart by the type bits of the window style. ButtonProc attaches a
 * ButtonState on WM_NCCREATE, and later messages change that state and invalidate the window, so
 * drawing happens only when WM_PAINT arrives. Mouse, space key and BM_CLICK all end in Clicked,
 * which updates the check mark and then notifies through Command. The dialog functions at the end
 * work purely by sending BM_SETCHECK and BM_GETCHECK to the child controls.
 */
#include "platform/ui/controls/button.h"

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

struct ButtonState {
    UINT check = BST_UNCHECKED;
    // Whether the button is shown pressed. During a mouse press it follows the pointer, so it can
    // be false while tracking is still true.
    bool pushed = false;
    bool focus = false;
    bool tracking = false;  // mouse captured since a press on the button
    // Set from the first space key-down until its key-up, so that auto-repeat does not count as
    // new presses.
    bool spaceDown = false;
    // Indexed directly by the image type, so BM_GETIMAGE and BM_SETIMAGE must bound wParam first.
    // The handles are only stored here and never freed.
    HANDLE image[2] = {};   // IMAGE_BITMAP, IMAGE_ICON
};

// Read from the style each time, so a type changed through BM_SETSTYLE takes effect at once.
UINT TypeOf(HWND h) { return StyleOf(h) & BS_TYPEMASK; }
bool IsCheck(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
// The type bits mean something only for this class; another control may use the same low style
// bits for its own purposes.
bool IsButton(HWND h) {
    detail::Window* w = detail::Peek(h);
    return w && w->cls && w->cls->name == WC_BUTTONW;
}

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// An automatic radio button's group: the siblings from the group's first
// (WS_GROUP) window up to the next group.
void UncheckGroup(HWND h) {
    HWND parent = GetParent(h);
    if (!parent) return;
    HWND first = h;
    while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(first, GW_HWNDPREV);
        if (!prev) break;
        first = prev;
    }
    for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The first window normally carries WS_GROUP itself, so it must be exempt or the loop
        // would stop before reaching any button.
        if (c != first && (GetWindowLongW(c, GWL_STYLE) & WS_GROUP)) break;
        // Siblings of other kinds within the group are passed over, and h is left for Clicked to
        // check.
        if (c != h && IsButton(c) && TypeOf(c) == BS_AUTORADIOBUTTON) SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The manual types fall to the default case: their check mark stays as it is and the owner has to
// set it on BN_CLICKED.
void Clicked(HWND h) {
    ButtonState* s = StateOf<ButtonState>(h);
    if (!s) return;
    switch (TypeOf(h)) {
        // An indeterminate box also becomes checked here, as only a checked one is cleared.
        case BS_AUTOCHECKBOX: SendMessageW(h, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0); break;
        // Cycles unchecked 0, checked 1, indeterminate 2 and back to 0.
        case BS_AUTO3STATE: SendMessageW(h, BM_SETCHECK, (s->check + 1) % 3, 0); break;
        case BS_AUTORADIOBUTTON:
            UncheckGroup(h);
            SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
            break;
        default: break;
    }
    // Sent after the state change, so a handler that asks for the check state sees the new value.
    // The handler may do anything to the window, so s is not used after this call.
    Command(h, BN_CLICKED);
}

void SetPushed(HWND h, ButtonState& s, bool on) {
    // Mouse moves call this constantly; without the early return each one would cause a repaint.
    if (s.pushed == on) return;
    s.pushed = on;
    Redraw(h);
}

void Draw(HDC dc, HWND h, RECT rc, const ButtonState& s, UINT type, bool enabled) {
    PaintScope scope(dc, h, COLOR_BTNTEXT);
    const std::u16string& text = detail::Peek(h)->text;
    // A check box or radio button with BS_PUSHLIKE is drawn as a push button that stays down while
    // checked.
    const bool pushLike = (StyleOf(h) & BS_PUSHLIKE) && (IsCheck(type) || IsRadio(type));
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || pushLike) {
        const bool down = s.pushed || (pushLike && s.check == BST_CHECKED);
        RECT r = rc;
        // The default button gets a dark outline, and everything after it is drawn one pixel
        // further in.
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&r, -1, -1);
        }
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
        RECT t = r;
        if (down) OffsetRect(&t, 1, 1);
        // An image needs both a handle and the matching style bit; otherwise the text is drawn.
        if (HANDLE img = s.image[IMAGE_BITMAP]; img && (StyleOf(h) & BS_BITMAP)) {
            BITMAP bm{};
            if (GetObjectW(img, sizeof bm, &bm)) {
                HDC mem = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(mem, img);
                BitBlt(dc, (t.left + t.right - bm.bmWidth) / 2, (t.top + t.bottom - bm.bmHeight) / 2, bm.bmWidth,
                       bm.bmHeight, mem, 0, 0, SRCCOPY);
                // The bitmap is taken out of the memory DC before the DC is deleted, so the handle
                // stays usable for the next paint.
                SelectObject(mem, old);
                DeleteDC(mem);
            }
        } else if (HANDLE icon = s.image[IMAGE_ICON]; icon && (StyleOf(h) & BS_ICON)) {
            DrawIconEx(dc, (t.left + t.right - 32) / 2, (t.top + t.bottom - 32) / 2, reinterpret_cast<HICON>(icon), 32, 32,
                       0, nullptr, 0);
        } else {
            Label(dc, text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
        }
        if (s.focus) {
            RECT f = r;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
        return;
    }
    if (type == BS_GROUPBOX) {
        SIZE ext{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        // The frame starts half a text height down, so its top edge runs through the middle of the
        // caption. With text 16 high it begins at rc.top + 8.
        RECT frame{rc.left, rc.top + ext.cy / 2, rc.right, rc.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            RECT t{rc.left + 8, rc.top, rc.left + 8 + ext.cx + 4, rc.top + ext.cy};
            // Wipes the piece of the edge behind the caption, so it must come after DrawEdge and
            // before Label.
            Fill(dc, t, COLOR_BTNFACE);
            OffsetRect(&t, 2, 0);
            Label(dc, text, t, DT_LEFT | DT_SINGLELINE, enabled);
        }
        return;
    }
    // Check boxes and radio buttons: the box, then the text beside it.
    const int box = 13;
    const bool left = (StyleOf(h) & BS_LEFTTEXT) != 0;
    // The box is centred vertically: in a client area 20 high its top is at (20 - 13) / 2 = 3.
    RECT b{left ? rc.right - box : rc.left, (rc.top + rc.bottom - box) / 2, 0, 0};
    b.right = b.left + box;
    b.bottom = b.top + box;
    UINT state = IsRadio(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (s.check == BST_CHECKED) state |= DFCS_CHECKED;
    if (s.pushed) state |= DFCS_PUSHED;
    // Indeterminate combines the inactive and checked looks, which gives a greyed tick.
    if (!enabled || s.check == BST_INDETERMINATE) state |= DFCS_INACTIVE;
    if (s.check == BST_INDETERMINATE) state |= DFCS_CHECKED;
    if (IsRadio(type)) {  // a sunken circle, a dot when checked
        HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(enabled && !s.pushed ? COLOR_WINDOW : COLOR_BTNFACE));
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        Ellipse(dc, b.left, b.top, b.right, b.bottom);
        if (s.check == BST_CHECKED) {
            // The objects replaced here are the ones selected above, so their return values are
            // not needed; oldPen and oldBrush still restore the DC's original pair.
            SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            SelectObject(dc, GetStockObject(NULL_PEN));
            Ellipse(dc, b.left + 4, b.top + 4, b.right - 3, b.bottom - 3);
        }
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    } else {
        DrawFrameControl(dc, &b, DFC_BUTTON, state);
    }
    RECT t{left ? rc.left : b.right + 4, rc.top, left ? b.left - 4 : rc.right, rc.bottom};
    Label(dc, text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
    if (s.focus && !text.empty()) {
        SIZE ext{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        // Encloses the measured text with one pixel to spare, not the whole label area.
        RECT f{t.left - 1, (t.top + t.bottom - ext.cy) / 2 - 1, t.left + ext.cx + 1, (t.top + t.bottom + ext.cy) / 2 + 1};
        DrawFocusRect(dc, &f);
    }
}

void Paint(HWND h, ButtonState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    const UINT type = TypeOf(h);
    const bool enabled = IsWindowEnabled(h);
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.CtlID = static_cast<UINT>(IdOf(h));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        di.hwndItem = h;
        di.hDC = dc;
        di.rcItem = rc;
        // The parent draws during this call, as di lives on the stack and dc is valid only until
        // EndPaint.
        if (HWND p = ParentOf(h)) SendMessageW(p, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    } else if (dc) {
        Draw(dc, h, rc, s, type, enabled);
    }
    // Needed on every path, even when nothing was drawn: it validates the window, which would
    // otherwise keep receiving WM_PAINT.
    EndPaint(h, &ps);
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<ButtonState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    ButtonState* s = StateOf<ButtonState>(h);
    // Without attached state every message gets default handling, so the cases below can use s
    // freely.
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    const UINT type = TypeOf(h);
    switch (msg) {
        case BM_GETCHECK: return IsCheck(type) || IsRadio(type) ? s->check : BST_UNCHECKED;
        case BM_SETCHECK: {
            UINT v = static_cast<UINT>(wp);
            if (v > BST_INDETERMINATE) return 0;
            // Only the three-state types can show indeterminate; the others take it as checked.
            if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) v = BST_CHECKED;
            if (!IsCheck(type) && !IsRadio(type)) return 0;
            if (s->check != v) {
                s->check = v;
                Redraw(h);
            }
            if (IsRadio(type)) {  // a checked radio button is the group's tab stop
                const LONG st = GetWindowLongW(h, GWL_STYLE);
                // Unchecking removes the tab stop, so the Tab key lands on the checked member of a
                // group.
                SetWindowLongW(h, GWL_STYLE, v ? (st | WS_TABSTOP) : (st & ~WS_TABSTOP));
            }
            return 0;
        }
        case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focus ? BST_FOCUS : 0);
        case BM_SETSTATE: SetPushed(h, *s, wp != 0); return 0;
        case BM_SETSTYLE: {
            const LONG st = GetWindowLongW(h, GWL_STYLE);
            // Only the low word, which holds the button styles, is replaced; the window styles in
            // the high word survive.
            SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((st & 0xFFFF0000) | (wp & 0xFFFF)));
            if (LOWORD(lp)) Redraw(h);
            return 0;
        }
        case BM_CLICK:
            // A disabled button ignores the message. No pressed look is shown, because Clicked is
            // called directly.
            if (IsWindowEnabled(h)) Clicked(h);
            return 0;
        case BM_GETIMAGE: return wp <= IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image[wp]) : 0;
        case BM_SETIMAGE: {
            if (wp > IMAGE_ICON) return 0;
            HANDLE old = s->image[wp];
            s->image[wp] = reinterpret_cast<HANDLE>(lp);
            Redraw(h);
            // The earlier handle goes back to the caller, who can then release it.
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETDLGCODE:
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            return DLGC_BUTTON;
        case WM_NCHITTEST:
            // Lets the mouse reach sibling controls that the group box surrounds.
            if (type == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProcW(h, msg, wp, lp);
        case WM_LBUTTONDBLCLK:
            if (type == BS_OWNERDRAW || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON || (StyleOf(h) & BS_NOTIFY)) {
                Command(h, BN_DOUBLECLICKED);
                return 0;
            }
            [[fallthrough]];  // others take a double-click as a second press
        case WM_LBUTTONDOWN:
            SetFocus(h);
            SetCapture(h);
            s->tracking = true;
            SetPushed(h, *s, true);
            return 0;
        case WM_MOUSEMOVE:
            if (s->tracking) {
                RECT rc;
                GetClientRect(h, &rc);
                // Dragging off the button releases its look and dragging back presses it again.
                SetPushed(h, *s, PtInRect(&rc, PointOf(lp)) != 0);
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!s->tracking) return 0;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED, so that case finds
            // nothing left to cancel.
            s->tracking = false;
            // Saved before SetPushed clears it. It tells whether the pointer was last over the
            // button, so a release outside gives no click.
            const bool inside = s->pushed;
            SetPushed(h, *s, false);
            ReleaseCapture();
            if (inside) Clicked(h);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Losing the capture to another window cancels the press without a click.
            if (s->tracking) {
                s->tracking = false;
                SetPushed(h, *s, false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_SPACE && !s->spaceDown) {
                s->spaceDown = true;
                SetPushed(h, *s, true);
            }
            return 0;
        case WM_KEYUP:
            if (wp == VK_SPACE && s->spaceDown) {
                s->spaceDown = false;
                SetPushed(h, *s, false);
                Clicked(h);
            }
            return 0;
        case WM_CHAR: return 0;
        case WM_SETFOCUS:
            s->focus = true;
            Redraw(h);
            if (StyleOf(h) & BS_NOTIFY) Command(h, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            // A space key released after the focus has gone finds spaceDown false and causes no
            // click.
            s->spaceDown = false;
            SetPushed(h, *s, false);
            Redraw(h);
            if (StyleOf(h) & BS_NOTIFY) Command(h, BN_KILLFOCUS);
            return 0;
        case WM_ENABLE: Redraw(h); return 0;
        case WM_SETTEXT: {
            // Default handling stores the new text first; the repaint then picks it up.
            const LRESULT r = DefWindowProcW(h, msg, wp, lp);
            Redraw(h);
            return r;
        }
        case WM_PAINT: Paint(h, *s); return 0;
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    ButtonState* s = StateOf<ButtonState>(h);
    if (!s) return {};
    const UINT type = TypeOf(h);
    std::string out;
    if (IsCheck(type) || IsRadio(type))
        out = s->check == BST_CHECKED ? "checked" : s->check == BST_INDETERMINATE ? "indeterminate" : "unchecked";
    // A pressed, ticked check box reads "checked pushed", a pressed push button just "pushed", and
    // an idle one gives an empty text.
    if (s->pushed) out += out.empty() ? "pushed" : " pushed";
    return out;
}

}  // namespace

// CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK; without it BN_DOUBLECLICKED would not
// occur.
ClassEntry ButtonClass() { return {WC_BUTTONW, &ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, &Describe}; }

}  // namespace ui::controls

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
    HWND b = GetDlgItem(hDlg, id);
    if (!b) return FALSE;
    // Setting the check by message bypasses Clicked, so no BN_CLICKED is sent and the rest of a
    // radio group is left alone.
    SendMessageW(b, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
    HWND b = GetDlgItem(hDlg, id);
    // A missing control gives 0, the same value as BST_UNCHECKED.
    return b ? static_cast<UINT>(SendMessageW(b, BM_GETCHECK, 0, 0)) : 0;
}

// Works by id range, not by WS_GROUP: with 10, 12 and 11 it checks 11 and clears 10 and 12. Gaps
// in the ids are skipped, and FALSE means that none of them exists. If check lies outside the
// range, all are cleared.
BOOL CheckRadioButton(HWND hDlg, int first, int last, int check) {
    bool any = false;
    for (int id = first; id <= last; ++id) {
        HWND b = GetDlgItem(hDlg, id);
        if (!b) continue;
        any = true;
        SendMessageW(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return any;
}
