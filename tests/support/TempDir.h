// A fresh folder of a test's own under the system's temporary folder
// ($TMPDIR, else /tmp), removed with everything in it at the end of scope.
#pragma once

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "platform/win32/paths.h"

namespace testsupport {

class TempDir {
public:
    // The folder is named <tag>-XXXXXX.
    explicit TempDir(std::string_view tag = "quillon-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Host path of the folder, and of a name in it.
    const std::string& Path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Windows text of a name in the folder ("" = the folder).
    std::u16string Win(std::string_view name = {}) const {
        return win32::FromHostPath(name.empty() ? path_ : File(name));
    }

    void Write(std::string_view name, std::string_view bytes) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read(std::string_view name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Whether the name is there, a dangling link included.
    bool Exists(std::string_view name) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(File(name), ec));
    }

private:
    std::string path_;
};

// The names in a folder, sorted; none when it is not there.
inline std::vector<std::string> SortedListing(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
