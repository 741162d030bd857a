#include "forms/controls/GridHook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/modules/Tags.h"
#include "platform/ui/controls/common.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

using formstest::U8;

namespace forms {
namespace {

std::vector<UINT>& Seen() {
    static std::vector<UINT> seen;
    return seen;
}

// The grid host's own procedure: records what reaches it.
LRESULT HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KILLFOCUS || msg == WM_PARENTNOTIFY || msg == WM_USER) Seen().push_back(msg);
    return DefWindowProcW(h, msg, wp, lp);
}

// Fake windows of the user-control and grid classes, registered for the
// test.
struct Classes {
    std::vector<std::u16string> names;
    explicit Classes(std::initializer_list<const char16_t*> list) {
        for (const char16_t* n : list) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &HostProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = n;
            RegisterClassExW(&wc);
            names.emplace_back(n);
        }
    }
    ~Classes() {
        for (const auto& n : names) UnregisterClassW(n.c_str(), GetModuleHandleW(nullptr));
    }
};

std::u16string TextOf(HWND h) {
    char16_t buf[64] = {};
    GetWindowTextW(h, buf, 64);
    return buf;
}

TEST(FormsGridHook, TellsTheGridBoxTheHostOnFocusLossAndParentNotifications) {
    struct Case {
        const char16_t* hostClass;
        const char16_t* childClass;  // null: no child
        UINT msg;
        bool notifyWindow;
        bool told;
    };
    const Case cases[] = {
        {u"ThunderRT6UserControlDC", u"SGGrid.CtlWin.10", WM_KILLFOCUS, true, true},
        {u"thunderrt6usercontroldcx", u"sggrid.ctlwin.10.x", WM_PARENTNOTIFY, true, true},
        {u"ThunderRT6UserControlDC", u"SGGrid.CtlWin.10", WM_USER, true, false},
        {u"ThunderRT6UserControl", u"SGGrid.CtlWin.10", WM_KILLFOCUS, true, false},
        {u"ThunderRT6UserControlDC", u"SGGrid.CtlWin.9", WM_KILLFOCUS, true, false},
        {u"ThunderRT6UserControlDC", nullptr, WM_KILLFOCUS, true, false},
        {u"ThunderRT6UserControlDC", u"SGGrid.CtlWin.10", WM_KILLFOCUS, false, false},
    };
    for (const Case& c : cases) {
        formstest::WindowScope scope;
        Classes classes = c.childClass ? Classes{c.hostClass, c.childClass} : Classes{c.hostClass};
        {
            HWND host = CreateWindowExW(0, c.hostClass, nullptr, WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
            HWND grid = c.childClass ? CreateWindowExW(0, c.childClass, nullptr, WS_CHILD, 0, 0, 50, 50, host, nullptr,
                                                       GetModuleHandleW(nullptr), nullptr)
                                     : nullptr;
            HWND box = CreateWindowExW(0, WC_EDITW, u"", WS_OVERLAPPED, 0, 0, 50, 20, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
            g_hWndGridNotify = c.notifyWindow ? box : nullptr;
            Seen().clear();
            HookWindow(true, host, g_lpPrevWndProc, &HookWndProc);
            EXPECT_EQ(g_lpPrevWndProc, &HostProc);
            SendMessageW(host, c.msg, 0, 0);
            const std::string number = std::to_string(HandleOf(host));
            EXPECT_EQ(TextOf(box), c.told ? std::u16string(number.begin(), number.end()) : std::u16string())
                << U8(c.hostClass) << " " << c.msg;
            // The message went on to the window's own procedure.
            EXPECT_EQ(Seen(), std::vector<UINT>{c.msg});
            // Unhooked, the window has its procedure again.
            HookWindow(false, host, g_lpPrevWndProc, nullptr);
            EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(host, GWLP_WNDPROC)), &HostProc);
            SetWindowTextW(box, u"");
            SendMessageW(host, WM_KILLFOCUS, 0, 0);
            EXPECT_EQ(TextOf(box), u"");
            g_hWndGridNotify = nullptr;
            g_lpPrevWndProc = nullptr;
            if (grid) DestroyWindow(grid);
            DestroyWindow(host);
            DestroyWindow(box);
        }
    }
}

}  // namespace
}  // namespace forms
