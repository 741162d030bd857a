// Key/value storage over one open registry key.
//
// A storage is opened from a path "<root>\<subkey path>", whose root names a
// predefined key (case-insensitively): HKEY_CLASSES_ROOT,
// HKEY_CURRENT_CONFIG, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS.
// Subkeys are handed out as new storages, each deleted by its last release.
//
// Every operation answers false on failure (no key open, missing value,
// wrong type, registry error); registry error codes are not passed on.
#pragma once

#include <string>

#include "engine/core/runtime/MyUnknown.h"
#include "platform/atl/regkey.h"
#include "platform/win32/registry.h"
#include "platform/win32/types.h"

// Receives the names of an enumeration, one call per name; the text is valid
// for the duration of the call.
class CRegistryNameReceiver {
public:
    virtual void OnName(LPCWSTR name) = 0;

protected:
    ~CRegistryNameReceiver() = default;
};

// Splits "root\rest" at its first backslash into the root name and the
// rest; false when the path has no backslash.
bool SplitRegistryPath(LPCWSTR path, std::u16string* root, std::u16string* rest);
// The predefined key of a root name (case-insensitive), or null.
HKEY GetRootKeyByName(LPCWSTR name);

class CRegistryStorage {
public:
    // No key open. deleteOnLastRelease: the last release through a handle
    // deletes the storage (else its owner does).
    explicit CRegistryStorage(bool deleteOnLastRelease);
    virtual ~CRegistryStorage();
    CRegistryStorage(const CRegistryStorage&) = delete;
    CRegistryStorage& operator=(const CRegistryStorage&) = delete;

    // Closes the key held so far and opens the path with the access rights.
    // True when a key is open; otherwise the storage stays closed.
    bool Open(LPCWSTR path, REGSAM access);
    bool IsOpen() const noexcept { return m_key.m_hKey != nullptr; }
    void Close() noexcept { m_key.Close(); }

    // REG_BINARY of `size` bytes.
    virtual bool SetBinary(LPCWSTR name, const void* bytes, DWORD size);
    // REG_SZ of (length + 1) x 2 bytes, the terminator included.
    virtual bool SetString(LPCWSTR name, LPCWSTR text);
    virtual bool SetDWord(LPCWSTR name, DWORD value);
    virtual bool SetInt(LPCWSTR name, LONG value);
    // A REG_BINARY value; *size: buffer bytes in, the size the registry
    // reports out (also on failure).
    virtual bool GetBinary(LPCWSTR name, void* buffer, DWORD* size);
    // A REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ value of an even
    // byte count; *size: buffer units in, units stored (terminator included
    // as stored) out. The buffer always ends up terminated: a stored text
    // without its terminator gets one after it, and fails when there is no
    // room for it.
    virtual bool GetString(LPCWSTR name, LPWSTR buffer, DWORD* size);
    // A REG_DWORD of exactly 4 bytes.
    virtual bool GetDWord(LPCWSTR name, DWORD* value);
    virtual bool GetInt(LPCWSTR name, LONG* value);
    // Every direct subkey's name, or every value's name, to the receiver.
    virtual bool EnumSubKeys(CRegistryNameReceiver& receiver);
    virtual bool EnumValues(CRegistryNameReceiver& receiver);
    // Creates or opens the subkey; on success `out` holds a new storage on it
    // (otherwise `out` is unchanged).
    virtual bool CreateSubKey(LPCWSTR name, CMyUnkPtr<CRegistryStorage>& out, LPWSTR keyClass = nullptr,
                              DWORD options = REG_OPTION_NON_VOLATILE, REGSAM access = KEY_READ | KEY_WRITE,
                              LPSECURITY_ATTRIBUTES security = nullptr, LPDWORD disposition = nullptr);
    virtual bool OpenSubKey(LPCWSTR name, CMyUnkPtr<CRegistryStorage>& out, REGSAM access = KEY_READ | KEY_WRITE);
    // Deletes a subkey that has no subkeys.
    virtual bool DeleteSubKey(LPCWSTR name);
    // Deletes a subkey with everything below it.
    virtual bool DeleteSubKeyTree(LPCWSTR name);
    virtual bool DeleteValue(LPCWSTR name);
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    enum class NameKind { SubKeys, Values };
    bool EnumRegistryNames(NameKind kind, CRegistryNameReceiver& receiver);
    // A new storage owning `key` into `out`; the key is closed when that fails.
    bool WrapRegistryKey(CRegKey& key, CMyUnkPtr<CRegistryStorage>& out);

    CMyUnkMember<CRegistryStorage> m_member;
    CRegKey m_key;
};
