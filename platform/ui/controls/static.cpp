/*
 * Paints a window as text, a shape or an image, chosen by the type bits of its style, or hands the
 * painting to the parent for SS_OWNERDRAW. StaticProc holds two image handles per window and
 * invalidates after a change of image, text or enabled state; WM_PAINT then reaches Draw through
 * Paint. The style is read anew at each use, so the stored state is the images alone.
 */
#include "platform/ui/controls/static.h"

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

struct StaticState {
    // The handles are borrowed: nothing here destroys them, and whoever sets a new image gets the
    // old handle back.
    HANDLE image[2] = {};  // IMAGE_BITMAP, IMAGE_ICON
};

// The low five bits are one number and not a set of flags, so types are compared for equality.
// SS_ICON, 3, has the bits of both SS_CENTER and SS_RIGHT.
UINT TypeOf(HWND h) { return StyleOf(h) & SS_TYPEMASK; }

void Draw(HDC dc, HWND h) {
    StaticState* s = StateOf<StaticState>(h);
    PaintScope scope(dc, h, COLOR_BTNTEXT);
    RECT rc;
    GetClientRect(h, &rc);
    const bool enabled = IsWindowEnabled(h);
    const DWORD style = StyleOf(h);
    const std::u16string& text = detail::Peek(h)->text;
    switch (TypeOf(h)) {
        case SS_LEFT: case SS_CENTER: case SS_RIGHT: case SS_SIMPLE: case SS_LEFTNOWORDWRAP: {
            UINT f = TypeOf(h) == SS_CENTER ? DT_CENTER : TypeOf(h) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            if (TypeOf(h) != SS_SIMPLE && TypeOf(h) != SS_LEFTNOWORDWRAP) f |= DT_WORDBREAK;
            else f |= DT_SINGLELINE;
            if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
            // Vertical centring works on single-line text, so word breaking has to go: SS_CENTER
            // ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER.
            if (style & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
            Label(dc, text, rc, f, enabled);
            break;
        }
        case SS_BLACKRECT: Fill(dc, rc, COLOR_WINDOWFRAME); break;
        case SS_GRAYRECT: Fill(dc, rc, COLOR_BTNSHADOW); break;
        case SS_WHITERECT: Fill(dc, rc, COLOR_WINDOW); break;
        case SS_BLACKFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITEFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
        case SS_ETCHEDFRAME: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
        case SS_ETCHEDHORZ: DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP); break;
        case SS_ETCHEDVERT: DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT); break;
        case SS_ICON:
            if (s && s->image[IMAGE_ICON]) DrawIconEx(dc, 0, 0, reinterpret_cast<HICON>(s->image[IMAGE_ICON]), 0, 0, 0, nullptr, 3);
            break;
        case SS_BITMAP:
            if (s && s->image[IMAGE_BITMAP]) {
                BITMAP bm{};
                // Supplies the size for the copy, and fails for a handle that is not a bitmap, in
                // which case nothing is drawn.
                if (GetObjectW(s->image[IMAGE_BITMAP], sizeof bm, &bm)) {
                    HDC mem = CreateCompatibleDC(dc);
                    HGDIOBJ old = SelectObject(mem, s->image[IMAGE_BITMAP]);
                    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
                    // The caller's bitmap must leave the memory DC before the DC is deleted.
                    SelectObject(mem, old);
                    DeleteDC(mem);
                }
            }
            break;
        default: break;
    }
    // SS_SUNKEN lies outside the type bits, so it combines with any type, and its edge goes over
    // the content.
    if (style & SS_SUNKEN) DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
}

// BeginPaint and EndPaint stay paired on every path; without them the window would remain invalid
// and WM_PAINT would keep coming.
void Paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (TypeOf(h) == SS_OWNERDRAW) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_STATIC;
        di.CtlID = static_cast<UINT>(IdOf(h));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
        di.hwndItem = h;
        di.hDC = dc;
        GetClientRect(h, &di.rcItem);
        // The structure lives on this stack frame, so the parent can use it and its DC just while
        // the message is being handled.
        if (HWND p = ParentOf(h)) SendMessageW(p, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    } else if (dc) {
        Draw(dc, h);
    }
    EndPaint(h, &ps);
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<StaticState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    StaticState* s = StateOf<StaticState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case STM_SETICON:
        case STM_SETIMAGE: {
            // STM_SETICON carries the handle in wParam; moving it to lParam gives both messages
            // the form of STM_SETIMAGE.
            if (msg == STM_SETICON) {
                lp = static_cast<LPARAM>(wp);
                wp = IMAGE_ICON;
            }
            // wp is unsigned, so this one test keeps the index within the two slots.
            if (wp > IMAGE_ICON) return 0;
            HANDLE old = s->image[wp];
            s->image[wp] = reinterpret_cast<HANDLE>(lp);
            // Erases as well, since a smaller image would not cover the old one.
            InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON: return reinterpret_cast<LRESULT>(s->image[IMAGE_ICON]);
        case STM_GETIMAGE: return wp <= IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image[wp]) : 0;
        // Without SS_NOTIFY the mouse passes through to the window beneath, such as the dialog
        // that holds a label.
        case WM_NCHITTEST: return (StyleOf(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_LBUTTONDOWN:
            if (StyleOf(h) & SS_NOTIFY) Command(h, STN_CLICKED);
            return 0;
        case WM_LBUTTONUP: return 0;
        case WM_LBUTTONDBLCLK:
            if (StyleOf(h) & SS_NOTIFY) Command(h, STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            if (StyleOf(h) & SS_NOTIFY) Command(h, wp ? STN_ENABLE : STN_DISABLE);
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_SETTEXT: {
            // The default procedure has to store the text before the repaint, which reads it from
            // the window.
            const LRESULT r = DefWindowProcW(h, msg, wp, lp);
            InvalidateRect(h, nullptr, TRUE);
            return r;
        }
        case WM_PAINT: Paint(h); return 0;
        default: return Unhandled(h, msg, wp, lp);
    }
}

}  // namespace

// CS_DBLCLKS is what makes WM_LBUTTONDBLCLK, and so STN_DBLCLK, arrive.
ClassEntry StaticClass() { return {WC_STATICW, &StaticProc, CS_DBLCLKS | CS_PARENTDC, nullptr}; }

}  // namespace ui::controls
