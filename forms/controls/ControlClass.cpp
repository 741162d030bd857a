#include "forms/controls/ControlClass.h"

#include "platform/ui/window.h"
#include "platform/win32/module.h"

namespace forms {

ControlClass::ControlClass(const char16_t* name, WNDPROC proc, UINT style) : name_(name), proc_(proc), style_(style) {}

void ControlClass::Acquire() {
    if (users_++ > 0) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style_;
    wc.lpfnWndProc = proc_;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = Name();
    RegisterClassExW(&wc);
}

void ControlClass::Release() {
    if (users_ > 0 && --users_ == 0) UnregisterClassW(Name(), GetModuleHandleW(nullptr));
}

}  // namespace forms
