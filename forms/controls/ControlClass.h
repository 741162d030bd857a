// The window class of a public control: registered while an instance of the
// control lives, unregistered with the last one.
#pragma once

#include <string>

#include "platform/ui/messages.h"

namespace forms {

class ControlClass {
public:
    ControlClass(const char16_t* name, WNDPROC proc, UINT style = 0);
    ControlClass(const ControlClass&) = delete;
    ControlClass& operator=(const ControlClass&) = delete;
    // One per instance: the first registers the class.
    void Acquire();
    // The last unregisters it.
    void Release();
    LPCWSTR Name() const { return reinterpret_cast<LPCWSTR>(name_); }

private:
    const char16_t* name_;
    WNDPROC proc_;
    UINT style_;
    int users_ = 0;
};

}  // namespace forms
