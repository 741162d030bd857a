// Second process for the registry storage tests: a fresh process that opens
// the store named by the inherited WIN32_REGISTRY_DIR through the storage.
//
//   registrystorage_child get <path> <name>             prints the REG_SZ text; exit 3 when missing
//   registrystorage_child set <path> <name> <text>      creates the key and sets a REG_SZ value
//
// Exit 2 when the storage cannot be opened, 1 for bad usage.
#include <cstdio>
#include <string>

#include <unicode/ustring.h>

#include "engine/core/io/RegistryStorage.h"

namespace {

std::u16string W(const char* s) {
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(nullptr, 0, &len, s, -1, &st);
    std::u16string out(static_cast<std::size_t>(len), u'\0');
    st = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), len, &len, s, -1, &st);
    return out;
}

std::string N(const char16_t* s) {
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(nullptr, 0, &len, s, -1, &st);
    std::string out(static_cast<std::size_t>(len), '\0');
    st = U_ZERO_ERROR;
    u_strToUTF8(out.data(), len, &len, s, -1, &st);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 1;
    const std::string cmd = argv[1];
    const std::u16string path = W(argv[2]), name = W(argv[3]);
    if (cmd == "get" && argc == 4) {
        CRegistryStorage storage(false);
        if (!storage.Open(path.c_str(), KEY_READ)) return 2;
        WCHAR buffer[256];
        DWORD size = 256;
        if (!storage.GetString(name.c_str(), buffer, &size)) return 3;
        std::fputs(N(buffer).c_str(), stdout);
        return 0;
    }
    if (cmd == "set" && argc == 5) {
        const std::size_t slash = path.find(u'\\');
        if (slash == std::u16string::npos) return 1;
        CRegistryStorage root(false);
        if (!root.Open((path.substr(0, slash) + u"\\").c_str(), KEY_ALL_ACCESS)) return 2;
        CMyUnkPtr<CRegistryStorage> key;
        if (!root.CreateSubKey(path.substr(slash + 1).c_str(), key)) return 2;
        return key->SetString(name.c_str(), W(argv[4]).c_str()) ? 0 : 2;
    }
    return 1;
}
