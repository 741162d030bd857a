// The default window procedure.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/detail/state.h"
#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

using namespace ui::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

LRESULT HitTest(Window* w, POINT screen) {
    const POINT o = ScreenOrigin(w);
    const RECT win{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    if (!PtInRect(&win, screen)) return HTNOWHERE;
    const POINT p{screen.x - o.x, screen.y - o.y};  // window coordinates
    const RECT c = ClientInWindow(w);
    if (PtInRect(&c, p)) return HTCLIENT;
    const LONG width = win.right - win.left, height = win.bottom - win.top;
    int frame = 0;
    if (w->style & WS_THICKFRAME) frame = GetSystemMetrics(SM_CXFRAME);
    else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER) frame = GetSystemMetrics(SM_CXBORDER);
    if (p.x < frame || p.y < frame || p.x >= width - frame || p.y >= height - frame) {
        if (!(w->style & WS_THICKFRAME)) return HTBORDER;
        const bool left = p.x < frame, right = p.x >= width - frame;
        const bool top = p.y < frame, bottom = p.y >= height - frame;
        if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        return left ? HTLEFT : HTRIGHT;
    }
    const int edge = (w->exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0;
    int y = frame;
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        const int ch = (w->exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        if (p.y < y + ch) return HTCAPTION;
        y += ch;
    }
    if (!(w->style & WS_CHILD) && w->menu) {
        if (p.y < y + GetSystemMetrics(SM_CYMENU)) return HTMENU;
    }
    if ((w->style & WS_VSCROLL) && p.x >= c.right && p.x < c.right + GetSystemMetrics(SM_CXVSCROLL)) return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && p.y >= c.bottom && p.y < c.bottom + GetSystemMetrics(SM_CYHSCROLL)) return HTHSCROLL;
    (void)edge;
    return HTBORDER;
}

}  // namespace

LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = Peek(hWnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: return TRUE;
        case WM_SETTEXT: {
            Lock lock(G().mutex);
            const auto* s = reinterpret_cast<LPCWSTR>(lp);
            w->text = s ? s : u"";
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* buf = reinterpret_cast<LPWSTR>(lp);
            if (!buf || wp == 0) return 0;
            const std::size_t k = std::min<std::size_t>(w->text.size(), wp - 1);
            w->text.copy(buf, k);
            buf[k] = 0;
            return static_cast<LRESULT>(k);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
        case WM_NCHITTEST: {
            Lock lock(G().mutex);
            return HitTest(w, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH b = w->cls->background;
            if (!b) return 0;
            // A class brush may be a system colour's index + 1.
            const auto v = reinterpret_cast<std::uintptr_t>(b);
            if (v <= COLOR_MENUBAR + 1) b = GetSysColorBrush(static_cast<int>(v) - 1);
            if (wp && b) {
                RECT c;
                GetClientRect(hWnd, &c);
                FillRect(reinterpret_cast<HDC>(wp), &c, b);
            }
            return 1;
        }
        case WM_NCPAINT: PaintNonClient(hWnd); return 0;
        case WM_CLOSE: DestroyWindow(hWnd); return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) SetFocus(hWnd);
            return 0;
        case WM_NCACTIVATE: return TRUE;
        case WM_MOUSEACTIVATE:
            if ((w->style & WS_CHILD) && w->parent) {
                const LRESULT r = SendMessageW(ToHwnd(w->parent->handle), WM_MOUSEACTIVATE, wp, lp);
                if (r) return r;
            }
            return MA_ACTIVATE;
        case WM_SETCURSOR:
            if ((w->style & WS_CHILD) && w->parent)
                return SendMessageW(ToHwnd(w->parent->handle), WM_SETCURSOR, wp, lp);
            return FALSE;
        case WM_CONTEXTMENU:
            if ((w->style & WS_CHILD) && w->parent) SendMessageW(ToHwnd(w->parent->handle), WM_CONTEXTMENU, wp, lp);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
            RECT c;
            GetClientRect(hWnd, &c);
            POINT o{0, 0};
            ClientToScreen(hWnd, &o);
            if (w->parent) ScreenToClient(ToHwnd(w->parent->handle), &o);
            if (!(pos->flags & SWP_NOMOVE)) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
            if (!(pos->flags & SWP_NOSIZE))
                SendMessageW(hWnd, WM_SIZE, IsZoomed(hWnd) ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
            return 0;
        }
        case WM_GETFONT:
        case WM_GETICON:
        case WM_GETDLGCODE:
        case WM_GETMINMAXINFO:
            return 0;
        case WM_SYSKEYDOWN:
            if (wp == VK_F4 && (GetKeyState(VK_MENU) < 0)) PostMessageW(GetAncestor(hWnd, GA_ROOT), WM_CLOSE, 0, 0);
            return 0;
        default: return 0;
    }
}
