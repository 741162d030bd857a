// What a folder holds, to compare a folder before and after a run: every
// file and folder below root (relative names, a folder with no text) with
// the bytes of each file.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace testsupport {

inline std::map<std::string, std::string> FolderTree(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string bytes;
        if (!e.is_directory()) {
            std::ifstream in(e.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        out[std::filesystem::relative(e.path(), root).string()] = bytes;
    }
    return out;
}

}  // namespace testsupport
