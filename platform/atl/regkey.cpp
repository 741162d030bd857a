/*
 * Wraps the registry calls on one owned handle. Create and Open fill a local handle first and swap
 * it in only on success. The DWORD, QWORD and text readers go through QueryFixed and QueryText,
 * which check the stored type and size, while QueryBinaryValue checks the type itself. Writers
 * turn their argument into bytes for RegSetValueExW, counting or adding the terminators of text.
 * The older overloads mostly lead into the same code.
 */
#include "platform/atl/regkey.h"

#include <algorithm>
#include <vector>

namespace {

std::size_t Length(LPCWSTR s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Units of a REG_MULTI_SZ list up to and including its final 0.
std::size_t MultiLength(LPCWSTR s) {
    // A null or empty list counts as one unit, so the scan below never reads past a lone 0.
    if (!s || !*s) return 1;
    // Stops at the first of two adjacent zeros, and the 2 added on return covers both. For
    // a,0,b,0,0 it stops at n = 3 and gives 5.
    std::size_t n = 0;
    while (s[n] || s[n + 1]) ++n;
    return n + 2;
}

// Reads a text value of an accepted type and checks its terminator(s).
LONG QueryText(HKEY key, LPCWSTR name, LPWSTR value, ULONG* pnChars, bool multi, bool anyText) {
    if (!pnChars) return ERROR_INVALID_PARAMETER;
    // The type first, so a value of another type leaves the buffer alone.
    DWORD type = 0;
    ULONG bytes = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    // A list reader takes REG_MULTI_SZ alone; a text reader takes the two string types, and
    // anyText lets the older QueryValue read a list too.
    const bool typeOk = multi ? type == REG_MULTI_SZ
                              : (type == REG_SZ || type == REG_EXPAND_SZ || (anyText && type == REG_MULTI_SZ));
    if (!typeOk) return ERROR_INVALID_DATA;
    if (value) {
        // Units to bytes without wrapping: no value is that long anyway.
        bytes = static_cast<ULONG>(std::min<ULONG>(*pnChars, 0x7FFFFFFFu) * sizeof(WCHAR));
        rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
        // ERROR_MORE_DATA is let through so that *pnChars still gets the size needed before the
        // code is returned.
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return rc;
    }
    *pnChars = static_cast<ULONG>((static_cast<ULONGLONG>(bytes) + 1) / sizeof(WCHAR));  // an odd last byte needs a unit
    if (rc != ERROR_SUCCESS || !value) return rc;
    const ULONG n = bytes / sizeof(WCHAR);
    // Rejects an odd byte count, an empty value and text without its final 0. A list of two or
    // more units must end in two zeros, while a single 0 passes as an empty list.
    if (bytes % sizeof(WCHAR) != 0 || n == 0 || value[n - 1] != 0 || (multi && n >= 2 && value[n - 2] != 0))
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

// A value of `wantType` that is exactly `size` bytes, into buf.
LONG QueryFixed(HKEY key, LPCWSTR name, DWORD wantType, BYTE* buf, ULONG size) {
    DWORD type = 0;
    ULONG bytes = size;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, buf, &bytes);
    // Data longer than buf is a wrong size here, not a buffer the caller could enlarge.
    if (rc == ERROR_MORE_DATA) return ERROR_INVALID_DATA;
    if (rc != ERROR_SUCCESS) return rc;
    // Shorter data makes the call succeed, so the returned size has to be compared as well as the
    // type.
    return type == wantType && bytes == size ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

}  // namespace

CRegKey::CRegKey() noexcept : m_hKey(nullptr), m_samWOW64(0) {}

CRegKey::CRegKey(HKEY hKey) noexcept : m_hKey(hKey), m_samWOW64(0) {}

// The non-const reference lets copying empty the source, so the two objects do not both close the
// key. Detach leaves m_samWOW64 alone, so it can still be read afterwards.
CRegKey::CRegKey(CRegKey& other) noexcept : m_hKey(other.Detach()), m_samWOW64(other.m_samWOW64) {}

CRegKey::CRegKey(CRegKey&& other) noexcept : m_hKey(other.Detach()), m_samWOW64(other.m_samWOW64) {}

CRegKey& CRegKey::operator=(CRegKey& other) noexcept {
    if (this != &other) {
        Attach(other.Detach());
        m_samWOW64 = other.m_samWOW64;
    }
    return *this;
}

// A named parameter is an lvalue, which picks the CRegKey& overload; passing it on with std::move
// would make this operator call itself.
CRegKey& CRegKey::operator=(CRegKey&& other) noexcept { return *this = other; }

CRegKey::~CRegKey() noexcept { Close(); }

void CRegKey::Attach(HKEY hKey) noexcept {
    // Attaching the handle already held must not close it, or the object would keep a dead handle.
    if (hKey != m_hKey) Close();
    m_hKey = hKey;
}

HKEY CRegKey::Detach() noexcept {
    HKEY h = m_hKey;
    m_hKey = nullptr;
    return h;
}

LONG CRegKey::Close() noexcept {
    LONG rc = ERROR_SUCCESS;
    if (m_hKey) rc = RegCloseKey(m_hKey);
    m_hKey = nullptr;
    return rc;
}

LONG CRegKey::Flush() noexcept { return RegFlushKey(m_hKey); }

LONG CRegKey::Create(HKEY hKeyParent, LPCWSTR lpszKeyName, LPWSTR lpszClass, DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecAttr, LPDWORD lpdwDisposition) noexcept {
    HKEY h = nullptr;
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExW(hKeyParent, lpszKeyName, 0, lpszClass, dwOptions, samDesired | m_samWOW64, lpSecAttr,
                              &h, &disposition);
    if (lpdwDisposition && rc == ERROR_SUCCESS) *lpdwDisposition = disposition;
    if (rc == ERROR_SUCCESS) {
        // The old key is closed only after the call, so hKeyParent may be the very key this object
        // holds.
        Close();
        m_hKey = h;
    }
    return rc;
}

LONG CRegKey::Open(HKEY hKeyParent, LPCWSTR lpszKeyName, REGSAM samDesired) noexcept {
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExW(hKeyParent, lpszKeyName, 0, samDesired | m_samWOW64, &h);
    if (rc == ERROR_SUCCESS) {
        Close();
        m_hKey = h;
    }
    return rc;
}

LONG CRegKey::QueryValue(LPCWSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes) noexcept {
    return RegQueryValueExW(m_hKey, pszValueName, nullptr, pdwType, static_cast<LPBYTE>(pData), pnBytes);
}

LONG CRegKey::SetValue(LPCWSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes) noexcept {
    return RegSetValueExW(m_hKey, pszValueName, 0, dwType, static_cast<const BYTE*>(pValue), nBytes);
}

LONG CRegKey::QueryDWORDValue(LPCWSTR pszValueName, DWORD& dwValue) noexcept {
    // A local buffer, so dwValue changes only after type and size have passed.
    BYTE buf[4];
    if (LONG rc = QueryFixed(m_hKey, pszValueName, REG_DWORD, buf, sizeof buf); rc != ERROR_SUCCESS) return rc;
    // Takes the low byte first, whatever the host's byte order: 78 56 34 12 gives 0x12345678.
    dwValue = static_cast<DWORD>(buf[0]) | (static_cast<DWORD>(buf[1]) << 8) | (static_cast<DWORD>(buf[2]) << 16) |
              (static_cast<DWORD>(buf[3]) << 24);
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryQWORDValue(LPCWSTR pszValueName, ULONGLONG& qwValue) noexcept {
    BYTE buf[8];
    if (LONG rc = QueryFixed(m_hKey, pszValueName, REG_QWORD, buf, sizeof buf); rc != ERROR_SUCCESS) return rc;
    ULONGLONG v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | buf[i];
    qwValue = v;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryBinaryValue(LPCWSTR pszValueName, void* pValue, ULONG* pnBytes) noexcept {
    if (!pnBytes) return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    // Asks for the type alone, so a value of another type is refused before pValue or *pnBytes is
    // touched.
    LONG rc = RegQueryValueExW(m_hKey, pszValueName, nullptr, &type, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_BINARY) return ERROR_INVALID_DATA;
    return RegQueryValueExW(m_hKey, pszValueName, nullptr, &type, static_cast<LPBYTE>(pValue), pnBytes);
}

LONG CRegKey::QueryStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars) noexcept {
    return QueryText(m_hKey, pszValueName, pszValue, pnChars, false, false);
}

LONG CRegKey::QueryMultiStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars) noexcept {
    return QueryText(m_hKey, pszValueName, pszValue, pnChars, true, false);
}

LONG CRegKey::SetDWORDValue(LPCWSTR pszValueName, DWORD dwValue) noexcept {
    const BYTE buf[4] = {static_cast<BYTE>(dwValue), static_cast<BYTE>(dwValue >> 8), static_cast<BYTE>(dwValue >> 16),
                         static_cast<BYTE>(dwValue >> 24)};
    return RegSetValueExW(m_hKey, pszValueName, 0, REG_DWORD, buf, sizeof buf);
}

LONG CRegKey::SetQWORDValue(LPCWSTR pszValueName, ULONGLONG qwValue) noexcept {
    BYTE buf[8];
    for (int i = 0; i < 8; ++i) buf[i] = static_cast<BYTE>(qwValue >> (8 * i));
    return RegSetValueExW(m_hKey, pszValueName, 0, REG_QWORD, buf, sizeof buf);
}

LONG CRegKey::SetBinaryValue(LPCWSTR pszValueName, const void* pValue, ULONG nBytes) noexcept {
    return RegSetValueExW(m_hKey, pszValueName, 0, REG_BINARY, static_cast<const BYTE*>(pValue), nBytes);
}

LONG CRegKey::SetStringValue(LPCWSTR pszValueName, LPCWSTR pszValue, DWORD dwType) noexcept {
    if (!pszValue || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) return ERROR_INVALID_PARAMETER;
    // The terminator is stored too: "ab" gives n = 3 and 6 bytes.
    const std::size_t n = Length(pszValue) + 1;
    return RegSetValueExW(m_hKey, pszValueName, 0, dwType, reinterpret_cast<const BYTE*>(pszValue),
                          static_cast<DWORD>(n * sizeof(WCHAR)));
}

LONG CRegKey::SetMultiStringValue(LPCWSTR pszValueName, LPCWSTR pszValue) noexcept {
    static const WCHAR kEmpty[2] = {0, 0};
    const std::size_t n = MultiLength(pszValue);
    // An empty list is stored as one terminator.
    const WCHAR* data = pszValue && *pszValue ? pszValue : kEmpty;
    return RegSetValueExW(m_hKey, pszValueName, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data),
                          static_cast<DWORD>(n * sizeof(WCHAR)));
}

LONG CRegKey::QueryValue(DWORD& dwValue, LPCWSTR lpszValueName) noexcept {
    return QueryDWORDValue(lpszValueName, dwValue);
}

LONG CRegKey::QueryValue(LPWSTR szValue, LPCWSTR lpszValueName, DWORD* pdwCount) noexcept {
    // The last flag admits REG_MULTI_SZ, but with multi false only one final 0 is checked.
    return QueryText(m_hKey, lpszValueName, szValue, pdwCount, false, true);
}

LONG CRegKey::SetValue(DWORD dwValue, LPCWSTR lpszValueName) noexcept { return SetDWORDValue(lpszValueName, dwValue); }

LONG CRegKey::SetValue(LPCWSTR lpszValue, LPCWSTR lpszValueName, bool bMulti, int nValueLen) noexcept {
    if (!lpszValue) return ERROR_INVALID_PARAMETER;
    // With -1 the text must be terminated, because its length is found by scanning; any other
    // length is taken as given.
    if (nValueLen == -1) return bMulti ? SetMultiStringValue(lpszValueName, lpszValue) : SetStringValue(lpszValueName, lpszValue);
    if (nValueLen < 0) return ERROR_INVALID_PARAMETER;
    // A length without the terminator gets one, so the stored text is always ended.
    std::vector<WCHAR> text(lpszValue, lpszValue + nValueLen);
    if (text.empty() || text.back() != 0) text.push_back(0);
    // A list gets a second 0 unless it has one: "ab" with length 2 becomes a,b,0,0, and length 0
    // becomes 0,0.
    if (bMulti && (text.size() < 2 || text[text.size() - 2] != 0)) text.push_back(0);
    return RegSetValueExW(m_hKey, lpszValueName, 0, bMulti ? REG_MULTI_SZ : REG_SZ,
                          reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size() * sizeof(WCHAR)));
}

LONG CRegKey::SetValue(HKEY hKeyParent, LPCWSTR lpszKeyName, LPCWSTR lpszValue, LPCWSTR lpszValueName) noexcept {
    if (!lpszValue) return ERROR_INVALID_PARAMETER;
    CRegKey key;
    LONG rc = key.Create(hKeyParent, lpszKeyName);
    if (rc != ERROR_SUCCESS) return rc;
    return key.SetStringValue(lpszValueName, lpszValue);
}

LONG CRegKey::SetKeyValue(LPCWSTR lpszKeyName, LPCWSTR lpszValue, LPCWSTR lpszValueName) noexcept {
    if (!lpszValue) return ERROR_INVALID_PARAMETER;
    CRegKey key;
    // The temporary object starts with m_samWOW64 at 0, so this object's own value is passed in.
    LONG rc = key.Create(m_hKey, lpszKeyName, REG_NONE, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE | m_samWOW64);
    if (rc != ERROR_SUCCESS) return rc;
    return key.SetStringValue(lpszValueName, lpszValue);
}

LONG CRegKey::DeleteValue(LPCWSTR lpszValue) noexcept { return RegDeleteValueW(m_hKey, lpszValue); }

LONG CRegKey::DeleteSubKey(LPCWSTR lpszSubKey) noexcept { return RegDeleteKeyW(m_hKey, lpszSubKey); }

// Opens the subkey, removes its children through this same method and then deletes it from this
// key, since RegDeleteKeyW refuses a key that still has subkeys.
LONG CRegKey::RecurseDeleteKey(LPCWSTR lpszKey) noexcept {
    CRegKey key;
    LONG rc = key.Open(m_hKey, lpszKey, KEY_READ | KEY_WRITE | m_samWOW64);
    if (rc != ERROR_SUCCESS) return rc;
    WCHAR name[256];
    DWORD size = 256;
    // Index 0 is asked for each time, because deleting a child moves the next one to the front. A
    // failed deletion returns at once, so the loop cannot spin on it.
    while (RegEnumKeyExW(key.m_hKey, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        rc = key.RecurseDeleteKey(name);
        if (rc != ERROR_SUCCESS) return rc;
        // RegEnumKeyExW overwrote size with the name's length, so the full capacity is restored.
        size = 256;
    }
    key.Close();
    return DeleteSubKey(lpszKey);
}

LONG CRegKey::EnumKey(DWORD iIndex, LPWSTR pszName, LPDWORD pnNameLength, FILETIME* pftLastWriteTime) noexcept {
    return RegEnumKeyExW(m_hKey, iIndex, pszName, pnNameLength, nullptr, nullptr, nullptr, pftLastWriteTime);
}
