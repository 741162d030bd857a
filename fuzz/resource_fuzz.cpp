// Compiled resources: the input as a whole table, and as one resource of
// each checked kind, through the loader, FindResource/LoadResource and
// LoadString. Every refusal must be clean.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace {

constexpr std::uint16_t kKinds[] = {win32::kResourceDialog,      win32::kResourceString,  win32::kResourceGroupIcon,
                                    win32::kResourceMenu,        win32::kResourceAccelerator,
                                    win32::kResourceDialogInit, win32::kResourceVersion};

void Touch(HMODULE m) {
    for (std::uint16_t kind : kKinds) {
        HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kind));
        if (r == nullptr) continue;
        const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(m, r)));
        const DWORD n = SizeofResource(m, r);
        volatile std::uint8_t sum = 0;
        for (DWORD i = 0; i < n; ++i) sum = static_cast<std::uint8_t>(sum + p[i]);
    }
    WCHAR text[64];
    for (UINT id : {0u, 1u, 15u}) LoadStringW(m, id, text, 64);
}

}  // namespace

QUILLON_FUZZ_TARGET(resource) {
    static const HMODULE module = win32::RegisterModule(u"FuzzResources");
    // The input as a table.
    std::vector<win32::ResourceEntry> entries;
    std::string why;
    if (win32::ReadResourceFile(data, size, entries, why))
        for (const win32::ResourceEntry& e : entries) win32::CheckResourceLayout(e, why);
    win32::RegisterResources(module, data, size);
    Touch(module);
    win32::testing::ForgetResources(module);

    // The input as one resource of each kind, with an icon for a group to
    // name.
    std::vector<win32::ResourceEntry> one;
    for (std::uint16_t kind : kKinds) {
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(kind);
        e.name = win32::ResourceId::Ordinal(1);
        e.data.assign(data, data + size);
        one.push_back(std::move(e));
    }
    win32::ResourceEntry icon;
    icon.type = win32::ResourceId::Ordinal(win32::kResourceIcon);
    icon.name = win32::ResourceId::Ordinal(1);
    icon.data.assign(data, data + std::min<std::size_t>(size, 64));
    one.push_back(std::move(icon));
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(one);
    win32::RegisterResources(module, table.data(), table.size());
    Touch(module);
    win32::testing::ForgetResources(module);
    return 0;
}

QUILLON_FUZZ_SEEDS(resource) {
    // The golden scripts' compiled tables, and each of their resources alone.
    for (const char* name : {"strings", "dialogs", "menus", "images"}) {
        const std::vector<std::uint8_t> table = fuzz::FileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/rc/" + name + ".res");
        if (table.empty()) continue;
        w.Put("resource", table);
        std::vector<win32::ResourceEntry> entries;
        std::string why;
        if (!win32::ReadResourceFile(table.data(), table.size(), entries, why)) continue;
        for (const win32::ResourceEntry& e : entries)
            if (e.data.size() < 4096) w.Put("resource", e.data);
    }
}
