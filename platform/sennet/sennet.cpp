/*
 * Offers three separate helpers that share no state: a text for an engine message number, a search
 * for an unused name in a folder, and a box for the calling thread's COM error. The first two hand
 * their result back through a reference argument. The name search only reads the folder and
 * creates nothing, so the name stays free only until something else takes it.
 */
#include "platform/sennet/sennet.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/com/error.h"
#include "platform/win32/bstr.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"

namespace sennet {

namespace {

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

}  // namespace

void GetEngineErrorMsg(unsigned code, std::u16string& text) {
    switch (code) {
    case 1:
        text = u"The layer's measured points could not be read.";
        return;
    case 2:
        text = u"The output could not be written.";
        return;
    case 3:
        text = u"The export's grid is not set up.";
        return;
    case 4:
        text = u"The export was stopped.";
        return;
    default:
        break;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Geostatistics engine error %u.", code);
    text = win32::Utf16FromUtf8(buffer);
}

bool CreateTempName(const std::u16string& folder, const std::u16string& base, std::u16string& name) {
    const std::filesystem::path place(win32::HostPath(folder));
    std::error_code ec;
    if (base.empty() || !std::filesystem::is_directory(place, ec)) return false;
    // Stems are gathered in lower case, so "Map.shp" and "map.dbf" both count as the one name
    // "map".
    std::set<std::u16string> taken;
    for (const auto& entry : std::filesystem::directory_iterator(place, ec))
        taken.insert(Lower(win32::FromHostPath(entry.path().stem().string())));
    // With "Map.shp" and "map1.dbf" present, base "map" fails at n = 0 and n = 1 and gives "map2".
    // The set is finite, so the loop ends.
    for (unsigned n = 0;; ++n) {
        std::u16string candidate = base;
        if (n > 0) candidate += win32::Utf16FromUtf8(std::to_string(n));
        if (!taken.count(Lower(candidate))) {
            name = candidate;
            return true;
        }
    }
}

void ShowErrorMsg(HWND owner, int flag) {
    std::u16string text = u"Unspecified error";
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        // The assignment copies the characters, which is why the BSTR can be freed right after.
        if (SUCCEEDED(info->GetDescription(&description)) && description && *description) text = description;
        SysFreeString(description);
        if (flag != 1) SetErrorInfo(0, info);  // taken by GetErrorInfo: put back
        info->Release();
    }
    MessageBoxW(owner, text.c_str(), u"Error", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace sennet
