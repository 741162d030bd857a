#include "extractor/kvowriter/WriteSet.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/io/StagedOutput.h"
#include "platform/win32/guid.h"
#include "platform/win32/paths.h"

namespace kvodb_utils {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kGuidTextLength = 36;
const std::initializer_list<const char*> kHiddenSuffixes = {".kvo-tmp",     ".kvi-tmp",  ".mbpos-tmp", ".kvo-tmp.old",
                                                            ".kvi-tmp.old", ".file-tmp", ".lock",      ".stage",
                                                            ".install",     ".install-new"};

bool IsGuidText(const std::string& s, std::size_t at) {
    if (s.size() < at + kGuidTextLength) return false;
    for (std::size_t i = 0; i < kGuidTextLength; ++i) {
        const char c = s[at + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool OneOf(const std::string& s, const std::initializer_list<const char*>& options) {
    for (const char* o : options)
        if (s == o) return true;
    return false;
}

// The GUID text of a temporary of `name` (either form), or "".
std::string GroupOf(const std::string& file, const std::string& name) {
    const std::string hidden = "." + name + "_";
    if (file.compare(0, hidden.size(), hidden) == 0 && IsGuidText(file, hidden.size())) {
        const std::string suffix = file.substr(hidden.size() + kGuidTextLength);
        if (OneOf(suffix, kHiddenSuffixes))
            return file.substr(hidden.size(), kGuidTextLength);
        return {};
    }
    const std::string visible = name + "_";
    if (file.compare(0, visible.size(), visible) == 0 && IsGuidText(file, visible.size())) {
        const std::string suffix = file.substr(visible.size() + kGuidTextLength);
        if (OneOf(suffix, {".kvo", ".kvi", ".mbpos", ".kvo.old", ".kvi.old"})) return file.substr(visible.size(), kGuidTextLength);
    }
    return {};
}

// The target name and GUID text of a hidden temporary of any target, or
// empty texts.
std::pair<std::string, std::string> HiddenGroupOf(const std::string& file) {
    if (file.size() < 2 + kGuidTextLength || file[0] != '.') return {};
    for (const char* suffix : kHiddenSuffixes) {
        const std::size_t n = std::strlen(suffix);
        if (file.size() < 2 + kGuidTextLength + n || file.compare(file.size() - n, n, suffix) != 0) continue;
        const std::size_t at = file.size() - n - kGuidTextLength;
        if (at < 3 || file[at - 1] != '_' || !IsGuidText(file, at)) continue;
        return {file.substr(1, at - 2), file.substr(at, kGuidTextLength)};
    }
    return {};
}

// True while a live writer holds the lock of the set.
bool Held(const fs::path& lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Puts back the older table and index of the dead set (".<name>_<GUID text>"
// of a table writer) when it died in its commit with the older files moved
// aside and the newer ones not all in: the table's backup there and either
// the table not yet in (its temporary still there, its target missing) or
// the table in and the index not (the index's temporary there, its target
// missing). False when a backup cannot be moved back.
bool RestoreDeadCommit(const fs::path& folder, const std::string& set) {
    std::error_code ec;
    const auto there = [&](const fs::path& p) { return fs::exists(fs::symlink_status(p, ec)); };
    const fs::path tableBackup = folder / (set + ".kvo-tmp.old"), indexBackup = folder / (set + ".kvi-tmp.old");
    if (!there(tableBackup)) return true;
    const std::string name = set.substr(1, set.size() - 2 - kGuidTextLength);
    const std::size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const bool companion = dot != std::string::npos && name.size() - dot == 4 &&
                           std::tolower(static_cast<unsigned char>(name[dot + 1])) == 'k' &&
                           std::tolower(static_cast<unsigned char>(name[dot + 2])) == 'v' &&
                           std::tolower(static_cast<unsigned char>(name[dot + 3])) == 'r';
    const fs::path table = folder / (base + (companion ? ".kvr" : ".kvo")), index = folder / (base + ".kvi");
    const bool tablePending = there(folder / (set + ".kvo-tmp")), indexPending = there(folder / (set + ".kvi-tmp"));
    const bool tableNotIn = tablePending && !there(table);
    const bool indexNotIn = !tablePending && there(table) && indexPending && !there(index);
    if (!tableNotIn && !indexNotIn) return true;
    if (::rename(tableBackup.c_str(), table.c_str()) != 0) return false;
    if (there(indexBackup) && ::rename(indexBackup.c_str(), index.c_str()) != 0) return false;
    return true;
}

// Removes every set of the folder whose lock no live writer holds; setOf
// gives a file's set prefix (".<name>_<GUID text>") or "" for other files.
int RemoveDeadSets(const fs::path& folder, const std::function<std::string(const std::string&)>& setOf) {
    std::map<std::string, std::vector<fs::path>> groups;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string set = setOf(it->path().filename().string());
        if (!set.empty()) groups[set].push_back(it->path());
    }
    int removed = 0;
    for (auto& [set, files] : groups) {
        const fs::path lock = folder / (set + ".lock");
        if (Held(lock)) continue;
        // An install that died half way is finished before anything goes.
        if (fs::exists(folder / (set + ".install"), ec) && !decore::FinishStagedInstall(folder.string(), set)) continue;
        // So is a table commit that died with the older files set aside.
        if (!RestoreDeadCommit(folder, set)) continue;
        // The lock goes last: a set is never left without it while it has files.
        std::stable_partition(files.begin(), files.end(), [&](const fs::path& f) { return f != lock; });
        for (const fs::path& f : files) {
            if (!fs::exists(fs::symlink_status(f, ec))) continue;
            removed += fs::remove_all(f, ec) > 0 ? 1 : 0;
        }
    }
    return removed;
}

}  // namespace

decore::str_t WriteSetPrefix(const WCHAR* target, const char* guidText) {
    const std::u16string path = target ? target : u"";
    const std::size_t slash = path.find_last_of(u"\\/:");
    const std::size_t at = slash == std::u16string::npos ? 0 : slash + 1;
    std::u16string prefix = path.substr(0, at);
    prefix += u'.';
    prefix += path.substr(at);
    prefix += u'_';
    for (const char* c = guidText; c && *c; ++c) prefix += static_cast<char16_t>(*c);
    return decore::str_t(prefix.c_str());
}

int LockWriteSet(const decore::str_t& prefix) { return decore::LockSet(win32::HostPath(prefix.w_str())); }

void UnlockWriteSet(int descriptor, const decore::str_t& prefix) {
    decore::UnlockSet(descriptor, win32::HostPath(prefix.w_str()));
}

int RemoveWriteLeftovers(const WCHAR* target) {
    const std::string host = win32::HostPath(target);
    if (host.empty()) return 0;
    const fs::path path(host);
    const std::string name = path.filename().string();
    if (name.empty()) return 0;
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    return RemoveDeadSets(folder, [&](const std::string& file) {
        const std::string guid = GroupOf(file, name);
        return guid.empty() ? std::string() : "." + name + "_" + guid;
    });
}

int RemoveFolderWriteLeftovers(const WCHAR* folder) {
    const std::string host = win32::HostPath(folder);
    if (host.empty()) return 0;
    return RemoveDeadSets(fs::path(host), [](const std::string& file) {
        const auto [name, guid] = HiddenGroupOf(file);
        return guid.empty() ? std::string() : "." + name + "_" + guid;
    });
}

bool ReplaceFileContents(const WCHAR* target, const void* data, std::size_t size) {
    const std::string host = win32::HostPath(target);
    if (host.empty()) return false;
    RemoveWriteLeftovers(target);
    const decore::str_t prefix = WriteSetPrefix(target, decore::NewGuidText().c_str());
    const int lock = LockWriteSet(prefix);
    if (lock < 0) return false;
    const std::string temporary = win32::HostPath(prefix.w_str()) + ".file-tmp";
    bool done = false;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const auto* p = static_cast<const char*>(data);
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd, p + written, size - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        done = written == size && ::fsync(fd) == 0;
        done = ::close(fd) == 0 && done;
        done = done && ::rename(temporary.c_str(), host.c_str()) == 0;
        if (!done) ::unlink(temporary.c_str());
    }
    UnlockWriteSet(lock, prefix);
    return done;
}

}  // namespace kvodb_utils
