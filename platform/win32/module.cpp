// The in-process module registry: the executable and the modules that
// compiled-in libraries register. An HMODULE is the address of a record of
// the registry, checked against it on every use.
#include "platform/win32/module.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/win32/detail/host.h"
#include "platform/win32/detail/module_registry.h"
#include "platform/win32/paths.h"

namespace {

using win32::detail::GetRegistry;
using win32::detail::ModuleRecord;
using win32::detail::Registry;
using win32::detail::Text;

HMODULE HandleOf(ModuleRecord* r) { return reinterpret_cast<HMODULE>(r); }

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The matching form of a module name: no folder, no ".dll", ASCII lower case.
std::u16string KeyOf(std::u16string_view name) {
    const std::size_t sep = name.find_last_of(u"\\/");
    if (sep != std::u16string_view::npos) name.remove_prefix(sep + 1);
    std::u16string key;
    for (char16_t c : name) key += LowerAscii(c);
    if (key.size() > 4 && key.compare(key.size() - 4, 4, u".dll") == 0) key.resize(key.size() - 4);
    return key;
}

HMODULE FindByName(LPCWSTR name) {
    if (name == nullptr || *name == u'\0') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::u16string key = KeyOf(name);
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto& m : reg.modules)
        if (m->key == key) return HandleOf(m.get());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE FindByNarrowName(LPCSTR name) {
    std::u16string wide;
    if (name == nullptr || !win32::detail::WideFromAcp(name, wide)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return FindByName(wide.c_str());
}

std::u16string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) return win32::FromHostPath(std::string(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

// The file name of a module, or false with the last error set.
bool FileNameOf(HMODULE hModule, std::u16string& name) {
    if (hModule == nullptr) {
        name = ExecutablePath();
        if (name.empty()) {
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        return true;
    }
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* r = reg.Find(hModule);
    if (r == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    if (r == &reg.executable) {
        name = ExecutablePath();
        return !name.empty();
    }
    name = r->name;
    return true;
}

// The text of a string resource, or false with the last error set.
bool StringOf(HINSTANCE hInstance, UINT id, Text& text) {
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* r = hInstance == nullptr ? &reg.executable : reg.Find(hInstance);
    if (r == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    const Text* found = r->strings.Find(id);
    if (found == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    text = *found;
    return true;
}

// The checks both forms of GetModuleFileName make before copying out the
// name; false (the call answers 0) with the last error set.
bool FileNameFor(HMODULE hModule, const void* buffer, DWORD nSize, std::u16string& name) {
    if (buffer == nullptr && nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!FileNameOf(hModule, name)) return false;
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::u16string name;
    if (!FileNameFor(hModule, lpFilename, nSize, name)) return 0;
    if (name.size() >= nSize) {
        name.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = u'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    name.copy(lpFilename, name.size());
    lpFilename[name.size()] = u'\0';
    return static_cast<DWORD>(name.size());
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::u16string name;
    if (!FileNameFor(hModule, lpFilename, nSize, name)) return 0;
    std::string narrow;
    const bool whole = win32::detail::AcpFromWide(name, narrow) && narrow.size() < nSize;
    if (!whole) narrow = win32::detail::AcpPrefix(name, nSize - 1);
    std::memcpy(lpFilename, narrow.data(), narrow.size());
    lpFilename[narrow.size()] = '\0';
    if (!whole) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return static_cast<DWORD>(narrow.size());
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName == nullptr) return HandleOf(&GetRegistry().executable);
    return FindByName(lpModuleName);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr) return HandleOf(&GetRegistry().executable);
    return FindByNarrowName(lpModuleName);
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return FindByName(lpLibFileName); }
HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return FindByNarrowName(lpLibFileName); }

BOOL FreeLibrary(HMODULE hLibModule) {
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (reg.Find(hLibModule) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* r = reg.Find(hModule);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(lpProcName) >= 0x10000) {
        auto it = r->procedures.find(lpProcName);
        if (it != r->procedures.end()) return it->second;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Text text{};
    const bool found = StringOf(hInstance, uID, text);
    if (cchBufferMax == 0) {
        // The read-only form: a pointer to the resource text itself.
        *reinterpret_cast<const WCHAR**>(lpBuffer) = found ? text.units : nullptr;
        return found ? static_cast<int>(text.length) : 0;
    }
    lpBuffer[0] = u'\0';
    if (!found) return 0;
    const std::size_t n = std::min<std::size_t>(text.length, static_cast<std::size_t>(cchBufferMax) - 1);
    std::copy(text.units, text.units + n, lpBuffer);
    lpBuffer[n] = u'\0';
    return static_cast<int>(n);
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = '\0';
    Text text{};
    if (!StringOf(hInstance, uID, text)) return 0;
    const std::string narrow =
        win32::detail::AcpPrefix(std::u16string_view(text.units, text.length), static_cast<std::size_t>(cchBufferMax) - 1);
    std::memcpy(lpBuffer, narrow.data(), narrow.size());
    lpBuffer[narrow.size()] = '\0';
    return static_cast<int>(narrow.size());
}

namespace win32 {

HMODULE RegisterModule(const char16_t* name) {
    if (name == nullptr || *name == u'\0') return nullptr;
    const std::u16string key = KeyOf(name);
    if (key.empty()) return nullptr;
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto& m : reg.modules)
        if (m->key == key) return HandleOf(m.get());
    auto record = std::make_unique<ModuleRecord>();
    record->name = name;
    record->key = key;
    reg.modules.push_back(std::move(record));
    return HandleOf(reg.modules.back().get());
}

bool RegisterStringTable(HMODULE module, const StringEntry* entries, std::size_t count) {
    if (entries == nullptr && count) return false;
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* r = reg.Find(module);
    if (r == nullptr) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].text == nullptr) continue;
        reg.texts.emplace_back(entries[i].text);
        const std::u16string& kept = reg.texts.back();
        r->strings.Set(entries[i].id, Text{kept.c_str(), kept.size()});
    }
    return true;
}

bool RegisterProcedure(HMODULE module, const char* name, FARPROC fn) {
    if (name == nullptr || *name == '\0' || fn == nullptr) return false;
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* r = reg.Find(module);
    if (r == nullptr) return false;
    r->procedures[name] = fn;
    return true;
}

}  // namespace win32
