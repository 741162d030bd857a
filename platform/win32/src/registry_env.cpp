// Process environment seen as UTF-16, and %NAME% expansion over it.
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <unicode/ustring.h>

#include "win32/registry.h"

namespace {

// Serialises this layer's own getenv / setenv calls.
std::mutex& EnvMutex() {
    static std::mutex m;
    return m;
}

// ICU is called twice: the first call, with no buffer, only measures and reports an overflow
// error, so the status must be reset before the second call. Unpaired surrogates become U+FFFD
// instead of failing the conversion.
std::string ToUtf8(const char16_t* s, std::size_t n) {
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8WithSub(nullptr, 0, &len, s, static_cast<int32_t>(n), 0xFFFD, nullptr, &st);
    std::string out(static_cast<std::size_t>(len), '\0');
    st = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), len, &len, s, static_cast<int32_t>(n), 0xFFFD, nullptr, &st);
    return U_SUCCESS(st) ? out : std::string();
}

std::u16string FromUtf8(const char* s) {
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8WithSub(nullptr, 0, &len, s, -1, 0xFFFD, nullptr, &st);
    std::u16string out(static_cast<std::size_t>(len), u'\0');
    st = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), len, &len, s, -1, 0xFFFD, nullptr, &st);
    return U_SUCCESS(st) ? out : std::u16string();
}

std::size_t Length(const char16_t* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

std::optional<std::u16string> Lookup(const char16_t* name, std::size_t n) {
    std::string key = ToUtf8(name, n);
    std::lock_guard<std::mutex> g(EnvMutex());
    const char* v = std::getenv(key.c_str());
    if (!v) return std::nullopt;
    // The text is converted while the lock is still held, because a later setenv may invalidate
    // the pointer getenv returned.
    return FromUtf8(v);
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
    // Too small a buffer is left untouched and the result counts the terminator, while a
    // successful copy's result doesn't. For "abc", nSize 3 returns 4 and copies nothing; nSize 4
    // copies and returns 3.
    if (!lpBuffer || nSize <= v->size()) return static_cast<DWORD>(v->size() + 1);
    v->copy(lpBuffer, v->size());
    lpBuffer[v->size()] = 0;
    // An empty variable also returns 0, so clearing the last error is what tells it from a missing
    // one.
    if (v->empty()) SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(v->size());
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
    if (!lpName || !*lpName || std::u16string_view(lpName).find(u'=') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string key = ToUtf8(lpName, Length(lpName));
    std::lock_guard<std::mutex> g(EnvMutex());
    // A null value removes the variable; an empty string keeps it, set to nothing.
    int rc = lpValue ? ::setenv(key.c_str(), ToUtf8(lpValue, Length(lpValue)).c_str(), 1) : ::unsetenv(key.c_str());
    if (rc != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

// Expands in one left-to-right pass, so a '%' inside a substituted value isn't expanded again.
// With A=1 and X unset, "%X%A%" gives "%X1": the '%' after X is reused to open A.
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
        // The test skips the lookup for an empty name, so "%%" stays as written.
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
    // A short buffer is left unwritten; the returned size, terminator included, tells the caller
    // what to allocate.
    if (lpDst && nSize >= needed) {
        out.copy(lpDst, out.size());
        lpDst[out.size()] = 0;
    }
    return needed;
}
