// CRegKey: owner of one open registry key (win32/registry.h).
//
// The object closes its key when destroyed or when it is given another one.
// Every operation returns the Win32 error code of the registry call (0 =
// ERROR_SUCCESS). Operations on an object without a key fail with
// ERROR_INVALID_HANDLE. Text sizes are in WCHAR units, binary sizes in bytes.
//
// The typed Query*Value readers check the stored type: a value of another type
// (or a DWORD / QWORD of the wrong size, a text without its terminator) gives
// ERROR_INVALID_DATA and leaves the out value alone.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/win32/registry.h"
#include "platform/win32/types.h"

class CRegKey {
public:
    // The open key, or null.
    HKEY m_hKey;
    // Added to the access rights of Open and Create (KEY_WOW64_32KEY /
    // KEY_WOW64_64KEY, accepted and ignored by the registry).
    REGSAM m_samWOW64;

    CRegKey() noexcept;
    // Takes ownership of an open key (null: none).
    explicit CRegKey(HKEY hKey) noexcept;
    // Take the key of `other`, which is left without one.
    CRegKey(CRegKey& other) noexcept;
    CRegKey(CRegKey&& other) noexcept;
    CRegKey& operator=(CRegKey& other) noexcept;
    CRegKey& operator=(CRegKey&& other) noexcept;
    ~CRegKey() noexcept;

    operator HKEY() const noexcept { return m_hKey; }

    // Closes the key held so far and takes hKey.
    void Attach(HKEY hKey) noexcept;
    // Gives up the key without closing it; the object is left without one.
    HKEY Detach() noexcept;
    // Closes the key (success when there is none).
    LONG Close() noexcept;
    LONG Flush() noexcept;

    // Creates or opens lpszKeyName below hKeyParent (RegCreateKeyExW). On
    // success the key held so far is closed and the new one taken; on failure
    // the object is unchanged. *lpdwDisposition (optional) is set on success.
    // lpszClass defaults to REG_NONE (no class).
    LONG Create(HKEY hKeyParent, LPCWSTR lpszKeyName, LPWSTR lpszClass = REG_NONE,
                DWORD dwOptions = REG_OPTION_NON_VOLATILE, REGSAM samDesired = KEY_READ | KEY_WRITE,
                LPSECURITY_ATTRIBUTES lpSecAttr = nullptr, LPDWORD lpdwDisposition = nullptr) noexcept;
    // Opens an existing key; the same ownership rule as Create.
    LONG Open(HKEY hKeyParent, LPCWSTR lpszKeyName, REGSAM samDesired = KEY_READ | KEY_WRITE) noexcept;

    // ---- Untyped ----
    // RegQueryValueExW / RegSetValueExW on this key.
    LONG QueryValue(LPCWSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes) noexcept;
    LONG SetValue(LPCWSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes) noexcept;

    // ---- Typed readers ----
    LONG QueryDWORDValue(LPCWSTR pszValueName, DWORD& dwValue) noexcept;
    LONG QueryQWORDValue(LPCWSTR pszValueName, ULONGLONG& qwValue) noexcept;
    // *pnBytes: buffer size in, value size out (also with ERROR_MORE_DATA).
    LONG QueryBinaryValue(LPCWSTR pszValueName, void* pValue, ULONG* pnBytes) noexcept;
    // REG_SZ or REG_EXPAND_SZ (not expanded). *pnChars: buffer size in units
    // in; units stored, terminator included, out (also with ERROR_MORE_DATA).
    // pszValue null asks for the size. The stored text must end in its
    // terminator.
    LONG QueryStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars) noexcept;
    // REG_MULTI_SZ: texts each ended by 0, the list ended by one more 0;
    // sizes as QueryStringValue.
    LONG QueryMultiStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars) noexcept;

    // ---- Typed writers ----
    LONG SetDWORDValue(LPCWSTR pszValueName, DWORD dwValue) noexcept;
    LONG SetQWORDValue(LPCWSTR pszValueName, ULONGLONG qwValue) noexcept;
    LONG SetBinaryValue(LPCWSTR pszValueName, const void* pValue, ULONG nBytes) noexcept;
    // Writes (length + 1) x 2 bytes; dwType is REG_SZ or REG_EXPAND_SZ (any
    // other: ERROR_INVALID_PARAMETER, as is a null text).
    LONG SetStringValue(LPCWSTR pszValueName, LPCWSTR pszValue, DWORD dwType = REG_SZ) noexcept;
    // pszValue is a list as QueryMultiStringValue returns it (null: empty list).
    LONG SetMultiStringValue(LPCWSTR pszValueName, LPCWSTR pszValue) noexcept;

    // ---- Older forms ----
    // Read a REG_DWORD (ERROR_INVALID_DATA for any other type or size).
    LONG QueryValue(DWORD& dwValue, LPCWSTR lpszValueName) noexcept;
    // Read a REG_SZ / REG_EXPAND_SZ / REG_MULTI_SZ text; *pdwCount is the
    // buffer size in units in and the units stored out.
    LONG QueryValue(LPWSTR szValue, LPCWSTR lpszValueName, DWORD* pdwCount) noexcept;
    LONG SetValue(DWORD dwValue, LPCWSTR lpszValueName) noexcept;
    // A text (bMulti: a REG_MULTI_SZ list); nValueLen, when not -1, is the
    // length in units to store (for a list: with the terminators).
    LONG SetValue(LPCWSTR lpszValue, LPCWSTR lpszValueName = nullptr, bool bMulti = false,
                  int nValueLen = -1) noexcept;
    // Creates (or opens) lpszKeyName below hKeyParent and sets a REG_SZ value.
    static LONG SetValue(HKEY hKeyParent, LPCWSTR lpszKeyName, LPCWSTR lpszValue,
                         LPCWSTR lpszValueName = nullptr) noexcept;
    // Creates (or opens) the subkey lpszKeyName of this key and sets a REG_SZ
    // value of it (the default value when lpszValueName is null).
    LONG SetKeyValue(LPCWSTR lpszKeyName, LPCWSTR lpszValue, LPCWSTR lpszValueName = nullptr) noexcept;

    // ---- Deletion ----
    LONG DeleteValue(LPCWSTR lpszValue) noexcept;
    // Deletes a subkey that has no subkeys.
    LONG DeleteSubKey(LPCWSTR lpszSubKey) noexcept;
    // Deletes a subkey with everything below it, depth first; the first error
    // stops the deletion and is returned.
    LONG RecurseDeleteKey(LPCWSTR lpszKey) noexcept;

    // ---- Enumeration ----
    // The iIndex-th subkey name; *pnNameLength: buffer size in units with the
    // terminator in, name length out (RegEnumKeyExW).
    LONG EnumKey(DWORD iIndex, LPWSTR pszName, LPDWORD pnNameLength, FILETIME* pftLastWriteTime = nullptr) noexcept;
};

#pragma GCC visibility pop
