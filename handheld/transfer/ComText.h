// BSTRs held for one call and the thread's error text, as the check-in
// code passes them to and from the host.
#pragma once

#include <string>

#include "platform/com/error.h"
#include "platform/win32/bstr.h"

namespace handheld::transfer {

inline std::u16string TextOf(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

// A BSTR owned for its scope: made of a text, or filled through &b.
struct Bstr {
    BSTR b = nullptr;
    Bstr() = default;
    explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    std::u16string Text() const { return TextOf(b); }
    operator BSTR() const { return b; }
};

// The description of the thread's error information (taken), or "".
inline std::u16string TakeError() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
    BSTR d = nullptr;
    info->GetDescription(&d);
    std::u16string text = TextOf(d);
    SysFreeString(d);
    info->Release();
    return text;
}

}  // namespace handheld::transfer
