// A registry store of a test's own, and a sorted text dump of its keys to
// compare with a golden.
//
// Dump lines, keys in name order (ASCII case ignored) and each key's values
// after it, the default value first and the others in name order:
//   [HKCR\CLSID\{...}\InprocServer32]
//   @ = "%MODULE%"
//   "Data" = hex:01,02
//   "Flags" = dword:00000008
//   "ThreadingModel" = "Apartment"
// Every occurrence of a replacement's text in a key name or text value is
// written as its token (the module path as "%MODULE%").
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// Points the registry stand-in at a fresh folder for its lifetime; the
// earlier setting comes back afterwards.
class ScratchRegistry {
public:
    ScratchRegistry() : dir_("scratch-registry") {
        if (const char* old = ::getenv("WIN32_REGISTRY_DIR")) old_ = old;
        ::setenv("WIN32_REGISTRY_DIR", dir_.Path().c_str(), 1);
        win32::testing::ReloadRegistry();
    }
    ~ScratchRegistry() {
        if (old_)
            ::setenv("WIN32_REGISTRY_DIR", old_->c_str(), 1);
        else
            ::unsetenv("WIN32_REGISTRY_DIR");
        win32::testing::ReloadRegistry();
    }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

private:
    TempDir dir_;
    std::optional<std::string> old_;
};

namespace detail {

inline std::string Utf8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

inline std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

inline std::string Replaced(std::string s, const std::vector<std::pair<std::string, std::string>>& replacements) {
    for (const auto& [text, token] : replacements) {
        if (text.empty()) continue;
        for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + token.size()))
            s.replace(at, text.size(), token);
    }
    return s;
}

inline void DumpSubkeys(HKEY key, const std::string& path, const std::vector<std::pair<std::string, std::string>>& r,
                 std::vector<std::pair<std::string, std::string>>& blocks);

inline void DumpKey(HKEY key, const std::string& path, const std::vector<std::pair<std::string, std::string>>& r,
                    std::vector<std::pair<std::string, std::string>>& blocks) {
    std::vector<std::pair<std::string, std::string>> values;
    for (DWORD i = 0;; ++i) {
        char16_t name[512];
        DWORD nameUnits = 512, type = 0, bytes = 0;
        if (RegEnumValueW(key, i, name, &nameUnits, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(bytes + 2);
        nameUnits = 512;
        if (RegEnumValueW(key, i, name, &nameUnits, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) break;
        const std::string shown = nameUnits == 0 ? "@" : "\"" + Replaced(Utf8(std::u16string(name, nameUnits)), r) + "\"";
        std::string text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::u16string t(reinterpret_cast<const char16_t*>(data.data()), bytes / 2);
            while (!t.empty() && t.back() == 0) t.pop_back();
            text = (type == REG_EXPAND_SZ ? "expand:\"" : "\"") + Replaced(Utf8(t), r) + "\"";
        } else if (type == REG_DWORD && bytes == 4) {
            char b[32];
            std::snprintf(b, sizeof b, "dword:%08x",
                          static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24));
            text = b;
        } else {
            char b[8];
            text = type == REG_BINARY ? "hex:" : "hex(" + std::to_string(type) + "):";
            for (DWORD k = 0; k < bytes; ++k) {
                std::snprintf(b, sizeof b, k ? ",%02x" : "%02x", data[k]);
                text += b;
            }
        }
        values.emplace_back(nameUnits == 0 ? std::string() : Folded(shown), shown + " = " + text + "\n");
    }
    std::sort(values.begin(), values.end());
    std::string block = "[" + path + "]\n";
    for (const auto& v : values) block += v.second;
    blocks.emplace_back(Folded(path), block);
    DumpSubkeys(key, path, r, blocks);
}

inline void DumpSubkeys(HKEY key, const std::string& path, const std::vector<std::pair<std::string, std::string>>& r,
                        std::vector<std::pair<std::string, std::string>>& blocks) {
    for (DWORD i = 0;; ++i) {
        char16_t name[512];
        DWORD units = 512;
        if (RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        const std::u16string n(name, units);
        if (RegOpenKeyExW(key, n.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        DumpKey(sub, path + "\\" + Replaced(Utf8(n), r), r, blocks);
        RegCloseKey(sub);
    }
}

}  // namespace detail

// The dump of every key below root (root itself excluded), named from
// rootName ("HKCR").
inline std::string DumpRegistry(HKEY root, const std::string& rootName,
                                const std::vector<std::pair<std::string, std::string>>& replacements = {}) {
    std::vector<std::pair<std::string, std::string>> blocks;
    detail::DumpSubkeys(root, rootName, replacements, blocks);
    std::sort(blocks.begin(), blocks.end());
    std::string out;
    for (const auto& b : blocks) out += b.second;
    return out;
}

}  // namespace testsupport
