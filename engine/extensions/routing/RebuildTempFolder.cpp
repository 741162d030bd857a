/*
 * Makes a temporary folder on first need, hands out unused table paths inside it and deletes it
 * again. An empty m_host means that no folder is held, so the three methods can be called in any
 * order.
 */
#include "engine/extensions/routing/RebuildTempFolder.h"

#include <filesystem>
#include <system_error>

#include "engine/core/io/TempFiles.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace routingext {

namespace fs = std::filesystem;

bool CRebuildTempFolder::Create() {
    if (!m_host.empty()) return true;
    try {
        WCHAR base[MAX_PATH + 1] = {};
        const DWORD n = GetTempPathW(MAX_PATH + 1, base);
        // Zero is a failure; a count above MAX_PATH means the path did not fit.
        if (n == 0 || n > MAX_PATH) return false;
        m_host = decore::CreateTempFolder(win32::HostPath(base), "netrebuild-");
        m_folder = win32::FromHostPath(m_host);
        if (!m_folder.empty() && m_folder.back() != u'\\' && m_folder.back() != u'/') m_folder += u'\\';
        return true;
    } catch (...) {
        m_host.clear();
        m_folder.clear();
        return false;
    }
}

std::u16string CRebuildTempFolder::NewPath(const std::u16string& stem, const std::u16string& extension) {
    if (!Create()) return {};
    while (true) {
        std::u16string name = stem;
        // m_next is not reset by Remove, so numbers do not repeat: "turns" gives turns1, then
        // turns2.
        for (char c : std::to_string(++m_next)) name += static_cast<char16_t>(c);
        const std::u16string path = m_folder + name + extension;
        std::error_code error;
        if (!fs::exists(win32::HostPath(path), error) && !error) return path;
        if (error) return {};
    }
}

bool CRebuildTempFolder::Remove() {
    if (m_host.empty()) return true;
    std::error_code error;
    fs::remove_all(m_host, error);
    const bool gone = !fs::exists(m_host, error);
    // The names are kept when something is left, so a later Remove can try again.
    if (gone) {
        m_host.clear();
        m_folder.clear();
    }
    return gone;
}

}  // namespace routingext
