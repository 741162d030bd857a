// Process environment seen as UTF-16, and %NAME% expansion over it.
#include <optional>
#include <string>

#include "platform/win32/detail/host.h"
#include "platform/win32/registry.h"

namespace {

std::size_t Length(const char16_t* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Host bytes are UTF-8 with the byte escapes of paths.h, as for every other
// text the layer takes from the host; a name that has no host form is not
// set.
std::optional<std::u16string> Lookup(const char16_t* name, std::size_t n) {
    std::string key;
    if (!win32::detail::Utf8FromUtf16(std::u16string_view(name, n), key)) return std::nullopt;
    std::optional<std::string> v = win32::detail::GetHostEnv(key.c_str());
    if (!v) return std::nullopt;
    return win32::detail::Utf16FromUtf8(*v);
}

}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
    if (!lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<std::u16string> v = Lookup(lpName, Length(lpName));
    if (!v) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    if (!lpBuffer || nSize <= v->size()) return static_cast<DWORD>(v->size() + 1);
    v->copy(lpBuffer, v->size());
    lpBuffer[v->size()] = 0;
    if (v->empty()) SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(v->size());
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
    if (!lpName || !*lpName || std::u16string_view(lpName).find(u'=') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string key, value;
    if (!win32::detail::Utf8FromUtf16(std::u16string_view(lpName, Length(lpName)), key) ||
        (lpValue && !win32::detail::Utf8FromUtf16(std::u16string_view(lpValue, Length(lpValue)), value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32::detail::SetHostEnv(key.c_str(), lpValue ? value.c_str() : nullptr)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
    if (!lpSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string_view src(lpSrc);
    std::u16string out;
    std::size_t i = 0;
    while (i < src.size()) {
        if (src[i] != u'%') {
            out += src[i++];
            continue;
        }
        std::size_t close = src.find(u'%', i + 1);
        if (close == std::u16string_view::npos) {
            out.append(src.substr(i));
            break;
        }
        std::optional<std::u16string> v;
        if (close > i + 1) v = Lookup(src.data() + i + 1, close - i - 1);
        if (v) {
            out += *v;
            i = close + 1;
        } else {
            // Keep "%NAME" as written; the closing '%' may open the next name.
            out.append(src.substr(i, close - i));
            i = close;
        }
    }
    const DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (lpDst && nSize >= needed) {
        out.copy(lpDst, out.size());
        lpDst[out.size()] = 0;
    }
    return needed;
}
