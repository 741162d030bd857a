#include "platform/ui/controls/static.h"

#include "platform/ui/controls/detail.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

struct StaticState {
    HANDLE image[2] = {};  // IMAGE_BITMAP, IMAGE_ICON
};

UINT TypeOf(HWND h) { return StyleOf(h) & SS_TYPEMASK; }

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
        if (HWND p = ParentOf(h)) SendMessageW(p, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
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
            if (msg == STM_SETICON) {
                lp = static_cast<LPARAM>(wp);
                wp = IMAGE_ICON;
            }
            if (wp > IMAGE_ICON) return 0;
            HANDLE old = s->image[wp];
            s->image[wp] = reinterpret_cast<HANDLE>(lp);
            InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON: return reinterpret_cast<LRESULT>(s->image[IMAGE_ICON]);
        case STM_GETIMAGE: return wp <= IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image[wp]) : 0;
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
            const LRESULT r = DefWindowProcW(h, msg, wp, lp);
            InvalidateRect(h, nullptr, TRUE);
            return r;
        }
        case WM_PAINT: Paint(h); return 0;
        default: return Unhandled(h, msg, wp, lp);
    }
}

}  // namespace

ClassEntry StaticClass() { return {WC_STATICW, &StaticProc, CS_DBLCLKS | CS_PARENTDC, nullptr}; }

}  // namespace ui::controls
