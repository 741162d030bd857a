// Narrow (ANSI code page) forms of the registry functions, over the wide ones.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/detail/host.h"
#include "platform/win32/registry.h"

namespace {

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// n bytes of ANSI text (n may be 0) as UTF-16, and back.
bool Widen(const char* s, std::size_t n, std::u16string& out) {
    return win32::detail::WideFromAcp(std::string_view(s, n), out);
}
bool Narrow(const char16_t* s, std::size_t n, std::string& out) {
    return win32::detail::AcpFromWide(std::u16string_view(s, n), out);
}

// A terminated narrow argument; null stays null.
class WideArg {
public:
    explicit WideArg(const char* s) : null_(!s) { ok_ = null_ || Widen(s, std::strlen(s), text_); }
    bool ok() const { return ok_; }
    const char16_t* get() const { return null_ ? nullptr : text_.c_str(); }
    char16_t* mutable_get() { return null_ ? nullptr : text_.data(); }

private:
    bool null_;
    bool ok_;
    std::u16string text_;
};

}  // namespace

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    WideArg sub(lpSubKey);
    if (!sub.ok()) return ERROR_INVALID_PARAMETER;
    return RegOpenKeyExW(hKey, sub.get(), ulOptions, samDesired, phkResult);
}

LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition) {
    WideArg sub(lpSubKey), cls(lpClass);
    if (!sub.ok() || !cls.ok()) return ERROR_INVALID_PARAMETER;
    return RegCreateKeyExW(hKey, sub.get(), Reserved, cls.mutable_get(), dwOptions, samDesired, lpSecurityAttributes,
                           phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
                           nullptr);
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    WideArg name(lpValueName);
    if (!name.ok()) return ERROR_INVALID_PARAMETER;
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(hKey, name.get(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (!IsText(type)) {
        if (lpType) *lpType = type;
        return RegQueryValueExW(hKey, name.get(), nullptr, lpType, lpData, lpcbData);
    }
    // Text: fetch the stored UTF-16 whole (it may grow between the calls).
    std::vector<BYTE> wide;
    do {
        wide.resize(size);
        rc = RegQueryValueExW(hKey, name.get(), nullptr, &type, wide.data(), &size);
    } while (rc == ERROR_MORE_DATA);
    if (rc != ERROR_SUCCESS) return rc;
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(wide[2 * i] | (wide[2 * i + 1] << 8));
    std::string text;
    if (!Narrow(units.data(), units.size(), text)) return ERROR_INVALID_DATA;
    if (lpType) *lpType = type;
    if (!lpcbData) return ERROR_SUCCESS;
    if (lpData) {
        if (*lpcbData < text.size()) {
            *lpcbData = static_cast<DWORD>(text.size());
            return ERROR_MORE_DATA;
        }
        std::memcpy(lpData, text.data(), text.size());
    }
    *lpcbData = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
    if (!lpData && cbData > 0) return ERROR_INVALID_PARAMETER;
    WideArg name(lpValueName);
    if (!name.ok()) return ERROR_INVALID_PARAMETER;
    if (!IsText(dwType)) return RegSetValueExW(hKey, name.get(), Reserved, dwType, lpData, cbData);
    std::u16string units;
    if (!Widen(reinterpret_cast<const char*>(lpData), cbData, units)) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<BYTE>(units[i]);
        bytes[2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
    }
    return RegSetValueExW(hKey, name.get(), Reserved, dwType, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    WideArg name(lpValueName);
    if (!name.ok()) return ERROR_INVALID_PARAMETER;
    return RegDeleteValueW(hKey, name.get());
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    WideArg sub(lpSubKey);
    if (!sub.ok()) return ERROR_INVALID_PARAMETER;
    return RegDeleteKeyW(hKey, sub.get());
}
