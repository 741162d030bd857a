#include "platform/win32/resource.h"

#include <cstdio>
#include <map>
#include <string>

#include "platform/win32/codepage.h"
#include "platform/win32/detail/host.h"
#include "platform/win32/detail/module_registry.h"
#include "platform/win32/error.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource_layouts.h"

namespace {

using win32::ResourceId;
using win32::detail::GetRegistry;
using win32::detail::ModuleRecord;
using win32::detail::Registry;
using win32::detail::Resource;

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// A name or type argument as an id: an ordinal, "#n", or a text; false for
// a null pointer or a "#" text that is not a number below 0x10000.
bool IdOf(LPCWSTR p, ResourceId& id) {
    if (p == nullptr) return false;
    if (IS_INTRESOURCE(p)) {
        id = ResourceId::Ordinal(static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(p)));
        return true;
    }
    std::u16string s(p);
    if (!s.empty() && s[0] == u'#') {
        unsigned long n = 0;
        if (s.size() == 1 || s.size() > 6) return false;
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (s[i] < u'0' || s[i] > u'9') return false;
            n = n * 10 + (s[i] - u'0');
        }
        if (n > 0xFFFF) return false;
        id = ResourceId::Ordinal(static_cast<std::uint16_t>(n));
        return true;
    }
    id = ResourceId::Text(std::move(s));
    return true;
}

bool NarrowIdOf(LPCSTR p, ResourceId& id) {
    if (p == nullptr) return false;
    if (IS_INTRESOURCE(p)) {
        id = ResourceId::Ordinal(static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(p)));
        return true;
    }
    std::u16string wide;
    if (!win32::detail::WideFromAcp(p, wide)) return false;
    return IdOf(wide.c_str(), id);
}

ModuleRecord* ModuleOf(Registry& reg, HMODULE h) { return h == nullptr ? &reg.executable : reg.Find(h); }

// How well a resource's language serves the user's: higher is better.
int LanguageRank(std::uint16_t language, LANGID user) {
    if (language == user) return 4;
    if (PRIMARYLANGID(language) == PRIMARYLANGID(user)) return 3;
    if (PRIMARYLANGID(language) == LANG_NEUTRAL) return 2;
    if (language == 0x0409) return 1;
    return 0;
}

// The best match of type and name, or null with the last error set; -1 as
// the language takes the best-matching one.
const Resource* Lookup(ModuleRecord& m, const ResourceId& type, const ResourceId& name, int language) {
    const LANGID user = GetUserDefaultLangID();
    const Resource* best = nullptr;
    int bestRank = -1;
    bool typeSeen = false;
    bool nameSeen = false;
    for (const Resource& r : m.resources) {
        if (!(r.type == type)) continue;
        typeSeen = true;
        if (!(r.name == name)) continue;
        nameSeen = true;
        if (language >= 0) {
            if (r.language == language) return &r;
            continue;
        }
        const int rank = LanguageRank(r.language, user);
        if (rank > bestRank) {
            best = &r;
            bestRank = rank;
        }
    }
    if (best == nullptr)
        SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                     : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND
                                 : ERROR_RESOURCE_LANG_NOT_FOUND);
    return best;
}

HRSRC Find(HMODULE hModule, const ResourceId& type, const ResourceId& name, int language) {
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* m = ModuleOf(reg, hModule);
    if (m == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const Resource* r = Lookup(*m, type, name, language);
    return reinterpret_cast<HRSRC>(const_cast<Resource*>(r));
}

HRSRC FindWide(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, int language) {
    ResourceId type, name;
    if (!IdOf(lpType, type)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!IdOf(lpName, name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return Find(hModule, type, name, language);
}

// The resource behind a handle of the module, or null.
const Resource* ResourceOf(ModuleRecord& m, HRSRC h) {
    for (const Resource& r : m.resources)
        if (reinterpret_cast<HRSRC>(const_cast<Resource*>(&r)) == h) return &r;
    return nullptr;
}

const Resource* Checked(HMODULE hModule, HRSRC h) {
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* m = ModuleOf(reg, hModule);
    const Resource* r = m != nullptr && h != nullptr ? ResourceOf(*m, h) : nullptr;
    if (r == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return r;
}

std::string Describe(const ModuleRecord& m, const win32::ResourceEntry& e) {
    char language[16];
    std::snprintf(language, sizeof language, "0x%04X", e.language);
    return Narrow(m.name.empty() ? std::u16string(u"executable") : m.name) + ": type " + Narrow(e.type.Display()) +
           " name " + Narrow(e.name.Display()) + " (language " + language + ")";
}

// Makes the blocks' texts the module's strings: for each id, the block of
// the best-matching language.
void AddStrings(ModuleRecord& m) {
    const LANGID user = GetUserDefaultLangID();
    std::map<std::uint16_t, std::pair<int, const Resource*>> blocks;
    for (const Resource& r : m.resources) {
        if (!r.type.isOrdinal || r.type.ordinal != win32::kResourceString || !r.name.isOrdinal) continue;
        const int rank = LanguageRank(r.language, user);
        auto [it, fresh] = blocks.try_emplace(r.name.ordinal, rank, &r);
        if (!fresh && rank > it->second.first) it->second = {rank, &r};
    }
    for (const auto& [number, chosen] : blocks) {
        win32::StringBlock block;
        std::string why;
        if (!win32::ReadStringBlock(chosen.second->data.data(), chosen.second->data.size(), block, why)) continue;
        for (unsigned i = 0; i < 16; ++i) {
            const UINT id = (static_cast<UINT>(number) - 1) * 16 + i;
            if (block.texts[i].empty()) {
                m.strings.Erase(id);
                continue;
            }
            m.blockTexts.push_back(block.texts[i]);
            m.strings.Set(id, win32::detail::Text{m.blockTexts.back().c_str(), m.blockTexts.back().size()});
        }
    }
}

// A group's entries name icons of the same table with at least the bytes
// they claim.
bool CheckIconGroup(const win32::ResourceEntry& e, const std::vector<win32::ResourceEntry>& all, std::string& why) {
    if (!e.type.isOrdinal || e.type.ordinal != win32::kResourceGroupIcon) return true;
    std::vector<win32::IconGroupEntry> group;
    if (!win32::ReadIconGroup(e.data.data(), e.data.size(), group, why)) return false;
    for (const win32::IconGroupEntry& g : group) {
        const win32::ResourceEntry* icon = nullptr;
        for (const win32::ResourceEntry& other : all)
            if (other.type == ResourceId::Ordinal(win32::kResourceIcon) && other.name == ResourceId::Ordinal(g.iconId) &&
                other.language == e.language)
                icon = &other;
        if (icon == nullptr) {
            why = "icon directory names icon " + std::to_string(g.iconId) + ", which the table lacks";
            return false;
        }
        if (g.bytesInRes > icon->data.size()) {
            why = "icon directory names " + std::to_string(g.bytesInRes) + " bytes of icon " + std::to_string(g.iconId) +
                  ", which has " + std::to_string(icon->data.size());
            return false;
        }
    }
    return true;
}

}  // namespace

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) { return FindWide(hModule, lpType, lpName, -1); }

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    ResourceId type, name;
    if (!NarrowIdOf(lpType, type)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!NarrowIdOf(lpName, name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return Find(hModule, type, name, -1);
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
    return FindWide(hModule, lpType, lpName, wLanguage);
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* r = Checked(hModule, hResInfo);
    return const_cast<Resource*>(r);
}

LPVOID LockResource(HGLOBAL hResData) {
    if (hResData == nullptr) return nullptr;
    auto* r = static_cast<Resource*>(hResData);
    // An empty resource still has an address to hand out.
    static std::uint8_t none = 0;
    return r->data.empty() ? &none : r->data.data();
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const Resource* r = Checked(hModule, hResInfo);
    return r == nullptr ? 0 : static_cast<DWORD>(r->data.size());
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

namespace win32 {

bool RegisterResources(HMODULE module, const std::uint8_t* table, std::size_t size) {
    std::vector<ResourceEntry> entries;
    std::string why;
    const bool whole = table != nullptr && ReadResourceFile(table, size, entries, why);
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* m = ModuleOf(reg, module);
    if (m == nullptr) return false;
    if (!whole) {
        m->refusals.push_back(Narrow(m->name) + ": resource table refused: " + (table ? why : "no table"));
        return false;
    }
    // Every resource is checked before any is taken: a group's check reads
    // the icons beside it.
    std::vector<bool> checked(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        checked[i] = CheckResourceLayout(entries[i], why) && CheckIconGroup(entries[i], entries, why);
        if (!checked[i]) m->refusals.push_back(Describe(*m, entries[i]) + ": " + why);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ResourceEntry& e = entries[i];
        if (checked[i]) m->resources.push_back(Resource{std::move(e.type), std::move(e.name), e.language, std::move(e.data)});
    }
    AddStrings(*m);
    return true;
}

std::vector<std::string> ResourceRefusals(HMODULE module) {
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* m = ModuleOf(reg, module);
    return m == nullptr ? std::vector<std::string>{} : m->refusals;
}

HINSTANCE LanguageResourcesFor(LANGID user, HINSTANCE own, const char16_t* library) {
    if (PRIMARYLANGID(user) == LANG_ENGLISH || library == nullptr) return own;
    HINSTANCE language = LoadLibraryW(library);
    return language != nullptr ? language : own;
}

HINSTANCE LanguageResources(HINSTANCE own, const char16_t* library) {
    return LanguageResourcesFor(GetUserDefaultLangID(), own, library);
}

namespace testing {

void ForgetResources(HMODULE module) {
    Registry& reg = GetRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ModuleRecord* m = ModuleOf(reg, module);
    if (m == nullptr) return;
    m->resources.clear();
    m->refusals.clear();
    m->strings.Clear();
    m->blockTexts.clear();
}

}  // namespace testing

}  // namespace win32
