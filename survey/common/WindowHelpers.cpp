#include "survey/common/WindowHelpers.h"

#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/metrics.h"
#include "platform/win32/rect.h"
#include "platform/win32/threads.h"

namespace survey {

HWND EtchedSeparatorWnd::Create(HWND parent, int x, int y, int width, UINT id) {
    const RECT r{x, y, x + width, y + kHeight};
    return CWindowImpl::Create(parent, r, nullptr, WS_CHILD | WS_VISIBLE, 0, id);
}

BOOL EtchedSeparatorWnd::Move(int x, int y, int width, BOOL repaint) {
    return MoveWindow(x, y, width, kHeight, repaint);
}

LRESULT EtchedSeparatorWnd::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT r;
    GetClientRect(&r);
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, shadow);
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, light);
    MoveToEx(dc, r.left, r.top + 1, nullptr);
    LineTo(dc, r.right, r.top + 1);
    LineTo(dc, r.right, r.top);
    SelectObject(dc, old);
    DeleteObject(shadow);
    DeleteObject(light);
    EndPaint(m_hWnd, &ps);
    return 0;
}

namespace {

void FillTriangle(HDC dc, const POINT (&points)[3], UINT flags) {
    HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ brush = SelectObject(dc, GetSysColorBrush((flags & 4) ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    Polygon(dc, points, 3);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
}

}  // namespace

void DrawRightTriangle(HDC dc, int x, int y, int s, UINT flags) {
    const POINT p[3] = {{x, y}, {x + s / 2, y + s / 2}, {x, y + s}};
    FillTriangle(dc, p, flags);
}

void DrawDownTriangle(HDC dc, int x, int y, int s, UINT flags) {
    if (s % 2 != 0) s += 1;
    const POINT p[3] = {{x, y}, {x + s, y}, {x + s / 2, y + s / 2}};
    FillTriangle(dc, p, flags);
}

void DrawLeftTriangle(HDC dc, int x, int y, int s, UINT flags) {
    const POINT p[3] = {{x, y + s / 2}, {x + s / 2, y}, {x + s / 2, y + s}};
    FillTriangle(dc, p, flags);
}

int GetFontLineHeight(HFONT font) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    const int h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    return h + h / 3;
}

SIZE GetTextExtent(HDC dc, std::u16string_view text) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

BOOL ModifyWindowStyle(HWND window, DWORD remove, DWORD add, UINT flags) {
    return CWindow(window).ModifyStyle(remove, add, flags);
}

BOOL ModifyWindowExStyle(HWND window, DWORD remove, DWORD add, UINT flags) {
    return CWindow(window).ModifyStyleEx(remove, add, flags);
}

namespace {

bool Inside(const RECT& r, const RECT& work) {
    RECT i;
    return IntersectRect(&i, &r, &work) && EqualRect(&i, &r);
}

// The part of r outside the work area, by the platform's subtraction.
RECT Outside(const RECT& r, const RECT& work) {
    RECT i, out;
    IntersectRect(&i, &r, &work);
    SubtractRect(&out, &r, &i);
    return out;
}

}  // namespace

RECT PlacePopupInWorkArea(const RECT& anchor, RECT& rect, BOOL beside) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (beside)
        OffsetRect(&rect, anchor.right - rect.left, anchor.top - rect.top);
    else
        OffsetRect(&rect, anchor.left - rect.left, anchor.bottom + 1 - rect.top);
    if (Inside(rect, work)) return rect;
    const RECT out = Outside(rect, work);
    int dx = 0, dy = 0;
    if (out.right > work.right) dx = beside ? anchor.left - rect.right : -(out.right - out.left);
    if (out.left < work.left) dx = beside ? anchor.right - rect.left : out.right - out.left;
    if (out.bottom > work.bottom) {
        dy = beside ? anchor.bottom - rect.bottom
                    : -((rect.bottom - rect.top) + (anchor.bottom - anchor.top) + 1);
        RECT moved = rect;
        OffsetRect(&moved, dx, dy);
        if (!Inside(moved, work)) {
            const RECT out2 = Outside(moved, work);
            if (out2.top < work.top && out2.bottom - out2.top > out.bottom - out.top) dy = 0;
        }
    }
    OffsetRect(&rect, dx, dy);
    return rect;
}

BOOL ForwardMouseMessage(POINT point, UINT message, WPARAM wParam) {
    HWND target = WindowFromPoint(point);
    if (!target) return FALSE;
    const LPARAM screen = MAKELPARAM(point.x, point.y);
    const LRESULT hit = DefWindowProcW(target, WM_NCHITTEST, 0, screen);
    if (hit == HTCLIENT) {
        POINT client = point;
        ScreenToClient(target, &client);
        return PostMessageW(target, message, wParam, MAKELPARAM(client.x, client.y));
    }
    return PostMessageW(target, message - 0x160, static_cast<WPARAM>(hit), screen);
}

namespace {

struct DialogHook {
    HINSTANCE instance = nullptr;
    int count = 0;
    HHOOK hook = nullptr;
    std::vector<HWND> dialogs;
    int unbalanced = 0;
};

DialogHook& Hook() {
    static DialogHook h;
    return h;
}

}  // namespace

void SetModelessHookInstance(HINSTANCE instance) { Hook().instance = instance; }
void ClearModelessHookInstance() { Hook().instance = nullptr; }

void RegisterModelessDialog(HWND dialog) {
    DialogHook& h = Hook();
    if (!h.instance) return;
    if (h.count == 0) h.hook = SetWindowsHookExW(WH_GETMESSAGE, ModelessDialogHookProc, h.instance, GetCurrentThreadId());
    h.dialogs.push_back(dialog);
    ++h.count;
}

int UnregisterModelessDialog(HWND dialog) {
    DialogHook& h = Hook();
    // Paired with a registration that was ignored: the count stays at 0,
    // so the next registration still installs the hook.
    if (h.count <= 0) {
        ++h.unbalanced;
        return 0;
    }
    for (HWND& d : h.dialogs)
        if (d == dialog) d = nullptr;
    if (--h.count != 0) return h.count;
    const BOOL removed = UnhookWindowsHookEx(h.hook);
    h.hook = nullptr;
    return removed;
}

BOOL IsReservedDialogKey(WPARAM key) {
    if (key == VK_RETURN || key == VK_ESCAPE) return TRUE;
    return key == VK_F6 && GetKeyState(VK_MENU) < 0;
}

LRESULT CALLBACK ModelessDialogHookProc(int code, WPARAM removal, LPARAM message) {
    DialogHook& h = Hook();
    auto* msg = reinterpret_cast<MSG*>(message);
    if (code >= 0 && removal == PM_REMOVE && msg->message >= WM_KEYFIRST && msg->message <= 0x0108 &&
        !IsReservedDialogKey(msg->wParam)) {
        // By index: a dialog's handling may register another.
        for (std::size_t i = 0; i < h.dialogs.size(); ++i) {
            HWND d = h.dialogs[i];
            if (d && IsDialogMessageW(d, msg)) {
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
                return 0;
            }
        }
    }
    return CallNextHookEx(h.hook, code, removal, message);
}

int ModelessDialogRegistrations() { return Hook().count; }
bool ModelessDialogHookInstalled() { return Hook().hook != nullptr; }
int UnbalancedModelessUnregistrations() { return Hook().unbalanced; }

}  // namespace survey
