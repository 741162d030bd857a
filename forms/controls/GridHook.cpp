#include "forms/controls/GridHook.h"

#include <string>

#include "forms/modules/Caseless.h"
#include "forms/modules/Tags.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {

WNDPROC g_lpPrevWndProc = nullptr;
HWND g_hWndGridNotify = nullptr;

namespace {

constexpr int kClassNameLength = 128;

std::u16string ClassOf(HWND hwnd) {
    char16_t name[kClassNameLength + 1] = {};
    const int n = GetClassNameW(hwnd, name, kClassNameLength);
    return std::u16string(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

}  // namespace

void HookWindow(bool bSet, HWND hWnd, WNDPROC& lpPrevWndProc, WNDPROC lpNewWndProc) {
    if (bSet) {
        lpPrevWndProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(lpNewWndProc));
    } else {
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(lpPrevWndProc));
    }
}

LRESULT HookWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if ((uMsg == WM_KILLFOCUS || uMsg == WM_PARENTNOTIFY) &&
        ContainsAsciiCaseless(ClassOf(hWnd), u"THUNDERRT6USERCONTROLDC")) {
        HWND child = GetWindow(hWnd, GW_CHILD);
        if (child && ContainsAsciiCaseless(ClassOf(child), u"SGGrid.CtlWin.10") && IsWindow(g_hWndGridNotify)) {
            const std::string number = std::to_string(HandleOf(hWnd));
            const std::u16string text(number.begin(), number.end());
            SendMessageW(g_hWndGridNotify, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    if (!g_lpPrevWndProc) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return CallWindowProcW(g_lpPrevWndProc, hWnd, uMsg, wParam, lParam);
}

}  // namespace forms
