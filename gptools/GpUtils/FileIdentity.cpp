/*
 * Builds keys that tell whether paths reach the same file, and gathers a dataset's files as such
 * keys so that outputs can be matched against inputs. A key looks at the file system once, when it
 * is made, so a file created or removed later does not change how it compares. FolderCanBeMade
 * uses no keys and asks the file system directly.
 */
#include "gptools/GpUtils/FileIdentity.h"

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace gputils {

namespace fs = std::filesystem;

FileKey::FileKey(const std::string& hostPath) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(hostPath), ec);
    m_path = (ec ? fs::path(hostPath) : absolute).lexically_normal().string();
    while (m_path.size() > 1 && m_path.back() == '/') m_path.pop_back();
    // stat follows symbolic links, so a link and its target compare as the same file.
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        m_exists = true;
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
}

bool FileKey::Same(const FileKey& other) const {
    if (m_exists && other.m_exists) return m_device == other.m_device && m_inode == other.m_inode;
    return m_path == other.m_path;
}

std::vector<FileKey> DatasetFiles(const std::string& hostFolder, const std::string& title) {
    std::vector<FileKey> out;
    std::error_code ec;
    for (fs::directory_iterator it(hostFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For the title "roads", "Roads.shp" matches but "roads2.shp" does not, having no '.' at
        // index 5.
        if (name.size() > title.size() && name[title.size()] == '.' &&
            ::strncasecmp(name.c_str(), title.c_str(), title.size()) == 0)
            out.emplace_back(it->path().string());
    }
    if (out.empty()) out.emplace_back((fs::path(hostFolder) / title).string());
    return out;
}

const FileKey* FirstShared(const std::vector<FileKey>& candidates, const std::vector<FileKey>& inputs) {
    for (const FileKey& c : candidates)
        for (const FileKey& i : inputs)
            if (c.Same(i)) return &c;
    return nullptr;
}

bool FolderCanBeMade(const std::string& hostFolder) {
    std::error_code ec;
    std::filesystem::path p(hostFolder);
    if (p.empty() || std::filesystem::exists(p, ec)) return false;
    // Climbs to the nearest ancestor that exists; a plain file there gives false.
    while (!p.empty() && !std::filesystem::exists(p, ec)) {
        if (p == p.parent_path()) return false;
        p = p.parent_path();
    }
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace gputils
