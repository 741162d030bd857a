#include "engine/core/io/RegistryStorage.h"

#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "engine/core/runtime/Exceptions.h"

namespace {

struct SRootKey {
    const WCHAR* name;
    HKEY key;
};

const SRootKey kRootKeys[] = {
    {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},   {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {u"HKEY_USERS", HKEY_USERS},
};

// Enumeration buffers start here and grow by this much while a name does
// not fit.
constexpr DWORD kFirstNameCapacity = 1024;
constexpr DWORD kNameCapacityStep = 512;
constexpr DWORD kNameCapacityLimit = 0x80000000u - kNameCapacityStep;

}  // namespace

bool SplitRegistryPath(LPCWSTR path, std::u16string* root, std::u16string* rest) {
    if (!path) return false;
    const WCHAR* slash = path;
    while (*slash && *slash != u'\\') ++slash;
    if (!*slash) return false;
    root->assign(path, static_cast<std::size_t>(slash - path));
    rest->assign(slash + 1);
    return true;
}

HKEY GetRootKeyByName(LPCWSTR name) {
    if (!name) return nullptr;
    for (const SRootKey& root : kRootKeys)
        if (u_strcasecmp(root.name, name, U_FOLD_CASE_DEFAULT) == 0) return root.key;
    return nullptr;
}

CRegistryStorage::CRegistryStorage(bool deleteOnLastRelease)
    : m_member(this, deleteOnLastRelease ? FALSE : TRUE) {}

CRegistryStorage::~CRegistryStorage() { m_key.Close(); }

bool CRegistryStorage::Open(LPCWSTR path, REGSAM access) {
    m_key.Close();
    std::u16string root, rest;
    if (!SplitRegistryPath(path, &root, &rest)) return false;
    HKEY rootKey = GetRootKeyByName(root.c_str());
    if (!rootKey) return false;
    return m_key.Open(rootKey, rest.c_str(), access) == ERROR_SUCCESS;
}

bool CRegistryStorage::SetBinary(LPCWSTR name, const void* bytes, DWORD size) {
    return IsOpen() && m_key.SetBinaryValue(name, bytes, size) == ERROR_SUCCESS;
}

bool CRegistryStorage::SetString(LPCWSTR name, LPCWSTR text) {
    return IsOpen() && m_key.SetStringValue(name, text, REG_SZ) == ERROR_SUCCESS;
}

bool CRegistryStorage::SetDWord(LPCWSTR name, DWORD value) {
    return IsOpen() && m_key.SetDWORDValue(name, value) == ERROR_SUCCESS;
}

bool CRegistryStorage::SetInt(LPCWSTR name, LONG value) { return SetDWord(name, static_cast<DWORD>(value)); }

bool CRegistryStorage::GetBinary(LPCWSTR name, void* buffer, DWORD* size) {
    if (!IsOpen() || !size) return false;
    DWORD type = REG_NONE;
    ULONG bytes = *size;
    const LONG rc = m_key.QueryValue(name, &type, buffer, &bytes);
    *size = bytes;
    return rc == ERROR_SUCCESS && type == REG_BINARY;
}

bool CRegistryStorage::GetString(LPCWSTR name, LPWSTR buffer, DWORD* size) {
    if (!IsOpen() || !size) return false;
    const DWORD capacity = *size;
    // Units to bytes without overflow: a larger buffer than 2^31 bytes is
    // never needed for a registry value.
    ULONG bytes = capacity > 0x7FFFFFFFu ? 0xFFFFFFFEu : capacity * 2;
    DWORD type = REG_NONE;
    const LONG rc = m_key.QueryValue(name, &type, buffer, &bytes);
    if (rc != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return false;
    if (bytes % 2 != 0) return false;
    const DWORD units = bytes / 2;
    *size = units;
    if (!buffer) return true;  // a size query
    if (units > 0 && buffer[units - 1] == 0) return true;
    // Stored without its terminator: terminate after it when there is room.
    if (units >= capacity) return false;
    buffer[units] = 0;
    return true;
}

bool CRegistryStorage::GetDWord(LPCWSTR name, DWORD* value) {
    if (!IsOpen() || !value) return false;
    DWORD type = REG_NONE;
    DWORD data = 0;
    ULONG bytes = sizeof data;
    if (m_key.QueryValue(name, &type, &data, &bytes) != ERROR_SUCCESS) return false;
    if (type != REG_DWORD || bytes != sizeof data) return false;
    *value = data;
    return true;
}

bool CRegistryStorage::GetInt(LPCWSTR name, LONG* value) {
    DWORD data = 0;
    if (!value || !GetDWord(name, &data)) return false;
    *value = static_cast<LONG>(data);
    return true;
}

bool CRegistryStorage::EnumSubKeys(CRegistryNameReceiver& receiver) {
    return EnumRegistryNames(NameKind::SubKeys, receiver);
}

bool CRegistryStorage::EnumValues(CRegistryNameReceiver& receiver) {
    return EnumRegistryNames(NameKind::Values, receiver);
}

bool CRegistryStorage::EnumRegistryNames(NameKind kind, CRegistryNameReceiver& receiver) {
    if (!IsOpen()) return false;
    return Guarded(
        [&]() -> bool {
            std::vector<WCHAR> name(kFirstNameCapacity);
            for (DWORD index = 0;;) {
                DWORD asked = static_cast<DWORD>(name.size());
                DWORD length = asked;
                const LONG rc = kind == NameKind::SubKeys
                                    ? RegEnumKeyExW(m_key, index, name.data(), &length, nullptr, nullptr,
                                                    nullptr, nullptr)
                                    : RegEnumValueW(m_key, index, name.data(), &length, nullptr, nullptr,
                                                    nullptr, nullptr);
                if (rc == ERROR_SUCCESS) {
                    receiver.OnName(name.data());
                    ++index;
                } else if (rc == ERROR_MORE_DATA) {
                    ThrowMemoryExceptionIfZero(static_cast<LONG>(asked <= kNameCapacityLimit));
                    name.resize(asked + kNameCapacityStep);
                } else {
                    return rc == ERROR_NO_MORE_ITEMS;
                }
            }
        },
        [] { return false; });
}

bool CRegistryStorage::WrapRegistryKey(CRegKey& key, CMyUnkPtr<CRegistryStorage>& out) {
    const bool ok = Guarded(
        [&] {
            CMyUnkPtr<CRegistryStorage> fresh;
            CRegistryStorage* storage = CreateCounted<CRegistryStorage>(fresh, true);
            storage->m_key.Attach(key.Detach());
            out = std::move(fresh);
            return true;
        },
        [] { return false; });
    if (!ok) key.Close();
    return ok;
}

bool CRegistryStorage::CreateSubKey(LPCWSTR name, CMyUnkPtr<CRegistryStorage>& out, LPWSTR keyClass, DWORD options,
                                    REGSAM access, LPSECURITY_ATTRIBUTES security, LPDWORD disposition) {
    if (!IsOpen()) return false;
    CRegKey key;
    if (key.Create(m_key, name, keyClass, options, access, security, disposition) != ERROR_SUCCESS) return false;
    return WrapRegistryKey(key, out);
}

bool CRegistryStorage::OpenSubKey(LPCWSTR name, CMyUnkPtr<CRegistryStorage>& out, REGSAM access) {
    if (!IsOpen()) return false;
    CRegKey key;
    if (key.Open(m_key, name, access) != ERROR_SUCCESS) return false;
    return WrapRegistryKey(key, out);
}

bool CRegistryStorage::DeleteSubKey(LPCWSTR name) {
    return IsOpen() && m_key.DeleteSubKey(name) == ERROR_SUCCESS;
}

bool CRegistryStorage::DeleteSubKeyTree(LPCWSTR name) {
    return IsOpen() && m_key.RecurseDeleteKey(name) == ERROR_SUCCESS;
}

bool CRegistryStorage::DeleteValue(LPCWSTR name) {
    return IsOpen() && m_key.DeleteValue(name) == ERROR_SUCCESS;
}
