// Second process for the registry tests. Works on HKEY_CURRENT_USER in the
// store named by the inherited WIN32_REGISTRY_DIR.
//
//   registry_child set <key> <name> <text>        REG_SZ value; exit 0
//   registry_child get <key> <name>               prints the REG_SZ text; exit 3 when missing
//   registry_child setmany <key> <prefix> <n>     values <prefix>0 .. <prefix>n-1 = "v0" ..
//   registry_child crash <marker> <key> <name> <text>
//       writes the value but stops before the new file replaces the old one:
//       creates <marker> and waits there to be killed
//
// Exit 2 for a registry error (printed on stderr), 1 for bad usage.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unicode/ustring.h>

#include "platform/win32/registry.h"

namespace {

const char* g_marker = nullptr;

std::u16string W(const char* s) {
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(nullptr, 0, &len, s, -1, &st);
    std::u16string out(static_cast<std::size_t>(len), u'\0');
    st = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), len, &len, s, -1, &st);
    return out;
}

std::string N(const std::u16string& s) {
    UErrorCode st = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), &st);
    std::string out(static_cast<std::size_t>(len), '\0');
    st = U_ZERO_ERROR;
    u_strToUTF8(out.data(), len, &len, s.data(), static_cast<int32_t>(s.size()), &st);
    return out;
}

int Fail(const char* what, LONG rc) {
    std::fprintf(stderr, "registry_child: %s failed with %ld\n", what, static_cast<long>(rc));
    return 2;
}

int SetText(const char* key, const char* name, const char* text) {
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, W(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return Fail("RegCreateKeyExW", rc);
    std::u16string v = W(text);
    rc = RegSetValueExW(h, W(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                        static_cast<DWORD>((v.size() + 1) * 2));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? 0 : Fail("RegSetValueExW", rc);
}

void StopBeforeReplace() {
    int fd = ::open(g_marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string cmd = argv[1];
    if (cmd == "set" && argc == 5) return SetText(argv[2], argv[3], argv[4]);
    if (cmd == "get" && argc == 4) {
        HKEY h = nullptr;
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, W(argv[2]).c_str(), 0, KEY_READ, &h);
        if (rc == ERROR_FILE_NOT_FOUND) return 3;
        if (rc != ERROR_SUCCESS) return Fail("RegOpenKeyExW", rc);
        DWORD type = 0, size = 0;
        const std::u16string name = W(argv[3]);
        rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, nullptr, &size);
        std::vector<BYTE> data(size);
        if (rc == ERROR_SUCCESS) rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, data.data(), &size);
        RegCloseKey(h);
        if (rc == ERROR_FILE_NOT_FOUND) return 3;
        if (rc != ERROR_SUCCESS) return Fail("RegQueryValueExW", rc);
        if (type != REG_SZ || size % 2 != 0 || size < 2) return Fail("type check", -1);
        std::u16string text(size / 2 - 1, u'\0');
        std::memcpy(text.data(), data.data(), text.size() * 2);
        std::fputs(N(text).c_str(), stdout);
        return 0;
    }
    if (cmd == "setmany" && argc == 5) {
        const int n = std::atoi(argv[4]);
        for (int i = 0; i < n; ++i) {
            const std::string name = std::string(argv[3]) + std::to_string(i);
            std::string value = "v";
            value += std::to_string(i);  // not "v" + ...: GCC 12 -O3 warns falsely (-Wrestrict)
            if (int rc = SetText(argv[2], name.c_str(), value.c_str()); rc != 0) return rc;
        }
        return 0;
    }
    if (cmd == "crash" && argc == 6) {
        g_marker = argv[2];
        win32::testing::SetRegistryBeforeReplaceHook(&StopBeforeReplace);
        return SetText(argv[3], argv[4], argv[5]);
    }
    return 1;
}
