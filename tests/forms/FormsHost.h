// A host window of 400 x 300 pixels at (30, 40) for embedded dialogs, its
// class registered for its life.
#pragma once

#include <gtest/gtest.h>

#include "forms/model/Settings.h"
#include "platform/ui/window.h"
#include "platform/win32/handles.h"

namespace formstest {

class HostWindow {
public:
    explicit HostWindow(bool visible = false) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Plain;
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, kClass, u"Host", WS_POPUP | (visible ? WS_VISIBLE : 0), 30, 40, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
    }
    ~HostWindow() {
        DestroyWindow(window);
        UnregisterClassW(kClass, nullptr);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    forms::WindowHandle Handle() const { return static_cast<forms::WindowHandle>(win32::HandleValue(window)); }

    HWND window = nullptr;

private:
    static constexpr const char16_t* kClass = u"FormsDialogHost";
    static LRESULT Plain(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }
};

}  // namespace formstest
