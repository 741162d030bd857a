#include "platform/fidgel/updown.h"

#include <cstdlib>
#include <string>

#include "platform/ui/controls/updown.h"

namespace fidgel {

namespace {

WNDPROC g_base = nullptr;

// WM_USER: the edit of the record becomes the buddy whose number follows the
// arrows, within the record's range and step, starting from the edit's
// number (clamped). Answers TRUE when bound.
LRESULT Bind(HWND h, const UpDownSetup* setup) {
    if (!setup || setup->minimum > setup->maximum) return FALSE;
    HWND edit = ::GetDlgItem(::GetParent(h), setup->edit);
    if (!edit) return FALSE;
    ::SetWindowLongW(h, GWL_STYLE, ::GetWindowLongW(h, GWL_STYLE) | UDS_SETBUDDYINT | UDS_ARROWKEYS);
    ::CallWindowProcW(g_base, h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    ::CallWindowProcW(g_base, h, UDM_SETRANGE32, static_cast<WPARAM>(setup->minimum), setup->maximum);
    UDACCEL accel{0, static_cast<UINT>(setup->step > 0 ? setup->step : 1)};
    ::CallWindowProcW(g_base, h, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    char16_t text[32] = {};
    ::GetWindowTextW(edit, text, 32);
    std::string narrow;
    for (const char16_t* p = text; *p; ++p) narrow += static_cast<char>(*p < 0x80 ? *p : '?');
    long long value = std::strtoll(narrow.c_str(), nullptr, 10);
    if (value < setup->minimum) value = setup->minimum;
    if (value > setup->maximum) value = setup->maximum;
    // The position only: the edit keeps the text it holds.
    ::SetWindowLongW(h, GWL_STYLE, ::GetWindowLongW(h, GWL_STYLE) & ~UDS_SETBUDDYINT);
    ::CallWindowProcW(g_base, h, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
    ::SetWindowLongW(h, GWL_STYLE, ::GetWindowLongW(h, GWL_STYLE) | UDS_SETBUDDYINT);
    return TRUE;
}

LRESULT CALLBACK UpDownProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) return Bind(h, reinterpret_cast<const UpDownSetup*>(lParam));
    return ::CallWindowProcW(g_base, h, message, wParam, lParam);
}

}  // namespace

BOOL RegisterUpDownClass(HINSTANCE module) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    if (!::GetClassInfoExW(nullptr, u"msctls_updown32", &cls)) return FALSE;
    g_base = cls.lpfnWndProc;
    cls.lpfnWndProc = UpDownProc;
    cls.hInstance = module;
    cls.lpszClassName = u"UpDown";
    return ::RegisterClassExW(&cls) != 0;
}

BOOL UnregisterUpDownClass(HINSTANCE module) { return ::UnregisterClassW(u"UpDown", module); }

}  // namespace fidgel
