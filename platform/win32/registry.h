// Registry: a persistent, hierarchical key/value store with the Win32 API, and
// the process environment functions that REG_EXPAND_SZ texts rely on.
//
// Storage. All non-volatile keys live in one file, "registry.dat", in the
// folder named by the environment variable WIN32_REGISTRY_DIR (default
// "$HOME/.local/share/win32-registry/"), created with owner-only access on the
// first write. Every write takes an exclusive lock ("registry.lock"), re-reads
// the file when another process changed it, applies the change, writes a new
// file ("registry.tmp"), syncs it and renames it over the old one, so the file
// always holds the last complete state. Readers re-load only when the file's
// identity (inode, size, modification time) changed. Volatile keys live in the
// memory of the process that made them. The layout of the file is drawn at the
// top of registry_file.cpp. All functions are thread-safe.
//
// Keys. Five predefined roots (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG), independent of each
// other; they are always open and cannot be closed or deleted. A subkey path
// is a list of names separated by '\' (empty components are skipped). Names
// compare case-insensitively (each UTF-16 unit upper-cased) and keep the case
// they were created with; a key name is at most 255 units, a value name at
// most 16383, a path at most 512 levels deep. Subkeys enumerate in the order
// of their upper-cased names, values in the order they were first set. The
// value with an empty (or null) name is the key's default value.
//
// Handles. An opened HKEY names its key by path: it follows the key when
// another process re-writes the store, and answers ERROR_KEY_DELETED once the
// key is gone. Access rights are checked per handle: reading values and key
// information needs KEY_QUERY_VALUE, enumerating subkeys
// KEY_ENUMERATE_SUB_KEYS, setting and deleting values KEY_SET_VALUE, creating
// a subkey KEY_CREATE_SUB_KEY (otherwise ERROR_ACCESS_DENIED). Opening,
// closing and deleting keys need no right of the parent handle; the roots
// carry every right. KEY_WOW64_* and the other bits are accepted and ignored.
//
// Results are Win32 error codes (ERROR_SUCCESS = 0); GetLastError is not
// touched by the Reg* functions. A damaged store file makes every call that
// needs it fail with ERROR_BADDB and is never overwritten.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstdint>
#include <string>

#include "platform/win32/error.h"
#include "platform/win32/types.h"

using REGSAM = DWORD;
using ACCESS_MASK = DWORD;
using LSTATUS = LONG;

// ---- Predefined keys ------------------------------------------------------------
// 32-bit codes sign-extended to the pointer width.
#define WIN32_PREDEFINED_HKEY(code) \
    (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(code))))
#define HKEY_CLASSES_ROOT WIN32_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER WIN32_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE WIN32_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS WIN32_PREDEFINED_HKEY(0x80000003u)
#define HKEY_CURRENT_CONFIG WIN32_PREDEFINED_HKEY(0x80000005u)

// ---- Value types (frozen: stored in the registry file) ------------------------
// Unsigned, as DWORD is; REG_NONE is also the null class name of RegCreateKeyExW.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// ---- Access rights ----------------------------------------------------------------
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_WOW64_RES 0x0300u
#define KEY_READ 0x00020019u
#define KEY_EXECUTE 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

// ---- Options and dispositions ---------------------------------------------------
#define REG_OPTION_RESERVED 0x00000000u
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_OPTION_CREATE_LINK 0x00000002u
#define REG_OPTION_BACKUP_RESTORE 0x00000004u
#define REG_OPTION_OPEN_LINK 0x00000008u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// ---- Keys -------------------------------------------------------------------------

// Opens lpSubKey below hKey, creating every missing level (with class lpClass
// and the volatility of dwOptions; a non-volatile key below a volatile one is
// ERROR_CHILD_MUST_BE_VOLATILE). Creating needs KEY_CREATE_SUB_KEY on hKey;
// opening an existing key does not. *lpdwDisposition (optional) tells
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. *phkResult is null on failure.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
// RegCreateKeyExW with no class, non-volatile, KEY_ALL_ACCESS.
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
// Opens an existing key; null or empty lpSubKey gives a new handle to hKey's
// key. ERROR_FILE_NOT_FOUND when a level is missing; *phkResult null then.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// RegOpenKeyExW with KEY_ALL_ACCESS.
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
// Closes an opened handle (a predefined key is left open). ERROR_INVALID_HANDLE
// for anything that is not an open handle.
LSTATUS RegCloseKey(HKEY hKey);
// Deletes lpSubKey (empty: hKey's own key) with its values. A key that still
// has subkeys is refused with ERROR_ACCESS_DENIED, so callers delete depth
// first; a predefined key is refused the same way.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Writes are durable when they return; this only checks the handle.
LSTATUS RegFlushKey(HKEY hKey);

// ---- Values -----------------------------------------------------------------------

// Reads a value. lpType (optional) receives its type. Size protocol, in bytes:
// lpData null with lpcbData set asks for the size; a buffer smaller than the
// value gives ERROR_MORE_DATA with the needed size in *lpcbData (the buffer is
// not written); otherwise the data is copied and *lpcbData set to its size.
// Data is returned as stored (strings are not expanded or terminated).
// ERROR_FILE_NOT_FOUND for a missing value.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
// Creates or replaces a value with cbData bytes of any type; string types are
// stored as given (the caller includes the terminator in cbData). A replaced
// value keeps its place in the enumeration order.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// ---- Enumeration and information -----------------------------------------------

// The dwIndex-th subkey in name order. *lpcchName is the buffer size in units
// including the terminator; on success it becomes the name length without it.
// A buffer that is too small gives ERROR_MORE_DATA with *lpcchName set to the
// size needed including the terminator. The class (optional) follows the same
// rule through lpcchClass. ERROR_NO_MORE_ITEMS past the last subkey.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// RegEnumKeyExW with a buffer of cchName units.
LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
// The dwIndex-th value: its name as for RegEnumKeyExW, its type, and its data
// by the size protocol of RegQueryValueExW.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Facts about a key; every out parameter is optional. Name and class lengths
// are in units without terminator, the longest data in bytes; the security
// descriptor size is 0.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime);

// ---- Narrow forms -----------------------------------------------------------------
// Names and string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are text in the
// ANSI code page (CP_ACP), converted to and from the stored UTF-16; sizes of
// string data count the narrow bytes. Other types pass through unchanged.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

// ---- Environment --------------------------------------------------------------------
// The process environment (UTF-8 on this host) seen as UTF-16. Names are
// case-sensitive, as the host's are.

// Copies the variable into lpBuffer (nSize units) and returns its length
// without terminator; when it does not fit, returns the size needed including
// the terminator and leaves the buffer alone. 0 with ERROR_ENVVAR_NOT_FOUND
// when the variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// Sets the variable, or removes it when lpValue is null. FALSE with
// ERROR_INVALID_PARAMETER for an empty name or one holding '='.
BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
// Replaces each %NAME% of lpSrc by the variable's value; a name that is not
// set (or a lone '%') stays as written. Returns the size of the result in
// units including the terminator; the result is written only when it fits in
// nSize units. 0 with ERROR_INVALID_PARAMETER for a null source.
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);

// ---- Test support -------------------------------------------------------------------
namespace win32::testing {

// Forgets the cached store and the folder: the next call reads
// WIN32_REGISTRY_DIR again and loads the store from there. Volatile keys are
// dropped; open handles stay open and resolve their paths in the new store.
void ReloadRegistry();

// The folder the store lives in (as resolved at the last (re)load).
std::string RegistryDirectory();

// Called by a write after the new file is complete and synced, just before it
// replaces the old one (for crash tests); null removes the hook.
void SetRegistryBeforeReplaceHook(void (*hook)());

}  // namespace win32::testing

#pragma GCC visibility pop
