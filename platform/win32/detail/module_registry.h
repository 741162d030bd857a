// The in-process module registry shared by module.cpp (names, strings,
// procedures) and resource.cpp (compiled resources). One instance per
// process, never destroyed; every access holds its mutex.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/resfile.h"

namespace win32::detail {

struct Text {
    const char16_t* units;  // null: no string
    std::size_t length;
};

// A module's strings by id. LoadStringW fills every dialog and message, so
// ids below 65536 (all a resource script can give) are found by two loads:
// a block of 16, as string resources are grouped, then the entry.
class StringIds {
public:
    const Text* Find(UINT id) const {
        if (id < kDirect) {
            const auto& block = blocks_[id >> 4];
            const Text* t = block ? &(*block)[id & 15] : nullptr;
            return t != nullptr && t->units != nullptr ? t : nullptr;
        }
        auto it = others_.find(id);
        return it == others_.end() ? nullptr : &it->second;
    }
    void Set(UINT id, Text text) {
        if (id < kDirect) {
            auto& block = blocks_[id >> 4];
            if (!block) block = std::make_unique<std::array<Text, 16>>();
            (*block)[id & 15] = text;
        } else {
            others_[id] = text;
        }
    }
    void Erase(UINT id) {
        if (id >= kDirect) others_.erase(id);
        else if (blocks_[id >> 4]) (*blocks_[id >> 4])[id & 15] = Text{nullptr, 0};
    }
    void Clear() {
        for (auto& b : blocks_) b.reset();
        others_.clear();
    }

private:
    static constexpr UINT kDirect = 65536;
    std::vector<std::unique_ptr<std::array<Text, 16>>> blocks_ = std::vector<std::unique_ptr<std::array<Text, 16>>>(kDirect / 16);
    std::unordered_map<UINT, Text> others_;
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
    StringIds strings;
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
