// The registry store file: loaded from a private folder, every key and value
// enumerated (at most 256 of each).
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/win32/registry.h"

namespace {

// Stores the input as the registry's file, reloads the registry from it and walks five root keys.
// Walk reads a key's values first, then opens each subkey, recurses and closes it; keys below
// depth 8 are not read.
void Walk(HKEY key, int depth) {
    if (depth > 8) return;
    std::vector<WCHAR> name(256), valueName(16384);
    std::vector<BYTE> value(4096);
    for (DWORD i = 0; i < 256; ++i) {
        // The sizes go in as capacities and come back as lengths, so they are set again for each
        // value.
        DWORD n = static_cast<DWORD>(valueName.size()), type = 0, bytes = static_cast<DWORD>(value.size());
        if (RegEnumValueW(key, i, valueName.data(), &n, nullptr, &type, value.data(), &bytes) != ERROR_SUCCESS) break;
    }
    for (DWORD i = 0; i < 256; ++i) {
        DWORD n = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, i, name.data(), &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name.data(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            Walk(sub, depth + 1);
            RegCloseKey(sub);
        }
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(registry) {
    // The static runs this once per process, before the first reload looks for the store.
    static const bool once = [] {
        ::setenv("WIN32_REGISTRY_DIR", fuzz::ScratchFolder().c_str(), 1);
        return true;
    }();
    (void)once;
    fuzz::PutFile("registry.dat", data, size);
    // Without the reload the walk could still see the store of an earlier input.
    win32::testing::ReloadRegistry();
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG}) Walk(root, 0);
    return 0;
}
