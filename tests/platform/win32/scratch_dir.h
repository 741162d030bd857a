// A fresh folder per test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/paths.h"

class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/win32-test-XXXXXX";
        // mkdtemp replaces the six X characters in place, so the pattern must be writable and
        // afterwards holds the folder's real name.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        host_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        // With an error code the removal does not throw on a file system error, which would end
        // the program inside a destructor.
        std::filesystem::remove_all(host_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Host path and Windows text of a name in the folder ("" = the folder).
    std::string Host(const std::string& name = "") const { return name.empty() ? host_ : host_ + "/" + name; }
    std::u16string Win(const std::string& name = "") const { return win32::FromHostPath(Host(name)); }

    void Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before this returns.
        std::ofstream(Host(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const {
        std::error_code ec;
        // Links are not followed, so a dangling link counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(Host(name), ec));
    }

private:
    std::string host_;
};
