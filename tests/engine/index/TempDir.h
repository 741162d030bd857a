// A fresh folder per test under the system temporary folder, removed after.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

namespace index_test {

class TempDir {
public:
    explicit TempDir(const std::string& tag) {
        // The process id keeps concurrent runs apart, and the counter separates objects of one
        // process that share a tag.
        m_path = std::filesystem::temp_directory_path() /
                 ("quillon_index_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++Counter()));
        // Process ids are reused, so a folder left by an earlier run may have this name.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, since an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Host(const std::string& name) const { return (m_path / name).string(); }
    std::u16string Wide(const std::string& name) const {
        const std::string h = Host(name);
        return std::u16string(h.begin(), h.end());
    }

private:
    static int& Counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path m_path;
};

}  // namespace index_test
