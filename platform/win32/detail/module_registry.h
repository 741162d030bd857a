// The in-process module registry shared by module.cpp (names, strings,
// procedures) and resource.cpp (compiled resources). One instance per
// process, never destroyed; every access holds its mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/resfile.h"

namespace win32::detail {

struct Text {
    const char16_t* units;
    std::size_t length;
};

// One registered resource; its address is the HRSRC and the HGLOBAL of it.
struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

struct ModuleRecord {
    std::u16string name;  // as registered; empty for the executable
    std::u16string key;   // matching form of the name
    std::map<UINT, Text> strings;
    std::map<std::string, FARPROC> procedures;
    // Stable addresses: handles point at the elements.
    std::deque<Resource> resources;
    // One line per resource the loader refused: module, type, id, cause.
    std::vector<std::string> refusals;
    // The texts of its string blocks, for the life of the process (but for
    // win32::testing::ForgetResources).
    std::deque<std::u16string> blockTexts;
};

struct Registry {
    std::mutex mutex;
    ModuleRecord executable;
    std::vector<std::unique_ptr<ModuleRecord>> modules;
    // Texts are kept for the life of the process: LoadStringW hands out
    // pointers to them, even after a later registration replaced an id.
    std::deque<std::u16string> texts;

    ModuleRecord* Find(HMODULE h) {
        auto* r = reinterpret_cast<ModuleRecord*>(h);
        if (h == nullptr) return nullptr;
        if (r == &executable) return r;
        for (auto& m : modules)
            if (m.get() == r) return r;
        return nullptr;
    }
};

inline Registry& GetRegistry() {
    // Never destroyed: static initialisers of other libraries register, and
    // static destructors may still read strings.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace win32::detail
