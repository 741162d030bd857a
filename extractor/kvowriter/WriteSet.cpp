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

#include "platform/win32/guid.h"
#include "platform/win32/paths.h"

namespace kvodb_utils {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kGuidTextLength = 36;
const std::initializer_list<const char*> kHiddenSuffixes = {".kvo-tmp",     ".kvi-tmp",  ".mbpos-tmp", ".kvo-tmp.old",
                                                            ".kvi-tmp.old", ".file-tmp", ".lock",      ".stage",
                                                            ".install",     ".install-new"};

// Inside a stage: the older entries, the commit mark.
constexpr const char* kOlder = ".older";
constexpr const char* kCommitted = ".committed";

std::string GuidText() {
    const GUID g = win32::NewGuid();
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

void (*g_installStep)(const char*, const std::string&) = nullptr;

void Step(const char* step, const std::string& name) {
    if (g_installStep) g_installStep(step, name);
}

bool SyncPath(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A file of the given contents made whole before it gets its name.
bool WriteWhole(const fs::path& making, const fs::path& target, const std::string& text) {
    const int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(making.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(making.c_str());
    return ok && SyncPath(target.parent_path());
}

// Moves from over to, an entry of to's name that is a folder taken away first.
bool MoveOver(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(to, ec))) fs::remove_all(to, ec);
    return ::rename(from.c_str(), to.c_str()) == 0;
}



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

// The entries of a stage that belong to the output: not the stage's own,
// nor the temporaries of the writers that wrote into it.
std::vector<std::string> StageEntries(const fs::path& stage) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(stage, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == kOlder || name == kCommitted || !HiddenGroupOf(name).second.empty() ||
            name.rfind(".kvo_extract_", 0) == 0 || name.rfind(".shptable-", 0) == 0)
            continue;
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Finishes the install of set (".<name>_<GUID text>") whose journal lies in
// folder: forward when it was committed, back otherwise; then removes the
// journal and the stage. False when an entry cannot be moved (the journal
// then stays for the next try).
bool FinishInstall(const fs::path& folder, const std::string& set) {
    const fs::path stage = folder / (set + ".stage"), journal = folder / (set + ".install");
    std::error_code ec;
    bool ok = true;
    if (fs::exists(stage / kCommitted, ec)) {
        for (const std::string& e : StageEntries(stage)) ok = MoveOver(stage / e, folder / e) && ok;
    } else {
        for (fs::directory_iterator it(stage / kOlder, ec), end; !ec && it != end; it.increment(ec))
            ok = MoveOver(it->path(), folder / it->path().filename()) && ok;
    }
    if (!ok) return false;
    SyncPath(folder);
    fs::remove(journal, ec);
    SyncPath(folder);
    fs::remove_all(stage, ec);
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
        if (fs::exists(folder / (set + ".install"), ec) && !FinishInstall(folder, set)) continue;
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

int LockWriteSet(const decore::str_t& prefix) {
    const std::string base = win32::HostPath(prefix.w_str());
    if (base.empty()) return -1;
    const std::string making = base + ".lock-new", lock = base + ".lock";
    const int fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(making.c_str(), lock.c_str()) != 0) {
        ::unlink(making.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void UnlockWriteSet(int descriptor, const decore::str_t& prefix) {
    if (descriptor < 0) return;
    const std::string base = win32::HostPath(prefix.w_str());
    if (!base.empty()) ::unlink((base + ".lock").c_str());
    ::close(descriptor);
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
    const decore::str_t prefix = WriteSetPrefix(target, GuidText().c_str());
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

// ---- StagedOutput --------------------------------------------------------------------

bool StagedOutput::Begin(const std::u16string& targetBase) {
    Discard();
    const std::string host = win32::HostPath(targetBase);
    if (host.empty()) return false;
    const fs::path path(host);
    m_name = path.filename().string();
    m_folder = path.parent_path().empty() ? "." : path.parent_path().string();
    if (m_name.empty()) return false;
    RemoveFolderWriteLeftovers(win32::FromHostPath(m_folder).c_str());
    const std::string guid = GuidText();
    m_set = "." + m_name + "_" + guid;
    m_prefix = WriteSetPrefix(targetBase.c_str(), guid.c_str());
    m_lock = LockWriteSet(m_prefix);
    if (m_lock < 0) return false;
    const fs::path stage = fs::path(m_folder) / (m_set + ".stage");
    if (::mkdir(stage.c_str(), 0755) != 0) {
        Discard();
        return false;
    }
    m_stagedBase = win32::FromHostPath((stage / m_name).string());
    return true;
}

bool StagedOutput::Install(const std::vector<std::string>& older, std::string* cause) {
    const auto fail = [&](const std::string& why) {
        if (cause) *cause = why;
        return false;
    };
    if (m_lock < 0) return fail("the output was not staged");
    const fs::path folder(m_folder), stage = folder / (m_set + ".stage"), journal = folder / (m_set + ".install");
    const std::vector<std::string> fresh = StageEntries(stage);
    if (fresh.empty()) return true;
    std::error_code ec;
    // What the folder holds of either set goes aside; an entry of the other
    // kind in a new entry's place is no part of the older set.
    std::vector<std::string> aside;
    for (const std::string& e : fresh) {
        const fs::file_status there = fs::symlink_status(folder / e, ec);
        if (!fs::exists(there)) continue;
        if (fs::is_directory(there) != fs::is_directory(fs::symlink_status(stage / e, ec)))
            return fail((folder / e).string() + (fs::is_directory(there) ? " is a folder" : " is not a folder"));
        aside.push_back(e);
    }
    for (const std::string& e : older)
        if (std::find(aside.begin(), aside.end(), e) == aside.end() &&
            std::find(fresh.begin(), fresh.end(), e) == fresh.end() && fs::exists(fs::symlink_status(folder / e, ec)))
            aside.push_back(e);
    for (const std::string& e : fresh)
        if (e.find('\n') != std::string::npos) return fail("the name of " + e + " cannot be journalled");
    Step("journal", m_set + ".install");
    if (!WriteWhole(folder / (m_set + ".install-new"), journal, "stage " + m_set + ".stage\n"))
        return fail(journal.string() + ": " + std::strerror(errno));
    if (::mkdir((stage / kOlder).c_str(), 0755) != 0) {
        const std::string why = std::strerror(errno);
        FinishInstall(folder, m_set);
        return fail((stage / kOlder).string() + ": " + why);
    }
    for (const std::string& e : aside) {
        Step("older", e);
        if (::rename((folder / e).c_str(), (stage / kOlder / e).c_str()) != 0) {
            const std::string why = (folder / e).string() + " cannot be moved aside: " + std::strerror(errno);
            FinishInstall(folder, m_set);
            return fail(why);
        }
    }
    Step("commit", kCommitted);
    const std::string mark = (stage / kCommitted).string();
    if (!WriteWhole(mark + "-new", mark, "") || !SyncPath(stage)) {
        const std::string why = mark + ": " + std::strerror(errno);
        FinishInstall(folder, m_set);
        return fail(why);
    }
    for (const std::string& e : fresh) {
        Step("new", e);
        // Once committed the set goes forward; what fails here is finished
        // by Discard or by the next write into the folder.
        if (::rename((stage / e).c_str(), (folder / e).c_str()) != 0)
            return fail((folder / e).string() + ": " + std::strerror(errno));
    }
    SyncPath(folder);
    Step("journal", "");
    fs::remove(journal, ec);
    SyncPath(folder);
    fs::remove_all(stage, ec);
    return true;
}

void StagedOutput::Discard() {
    if (m_lock < 0) return;
    const fs::path folder(m_folder);
    std::error_code ec;
    if (!fs::exists(folder / (m_set + ".install"), ec) || FinishInstall(folder, m_set))
        fs::remove_all(folder / (m_set + ".stage"), ec);
    UnlockWriteSet(m_lock, m_prefix);
    m_lock = -1;
    m_stagedBase.clear();
}

namespace testing {
void SetInstallStepHook(void (*hook)(const char* step, const std::string& name)) { g_installStep = hook; }
}  // namespace testing

}  // namespace kvodb_utils
