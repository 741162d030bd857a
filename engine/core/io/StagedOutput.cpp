#include "engine/core/io/StagedOutput.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/win32/guid.h"

namespace decore {
namespace {

namespace fs = std::filesystem;

constexpr int kHeldElsewhere = -2;

// Inside a stage: the older entries, the commit mark.
constexpr const char* kOlder = ".older";
constexpr const char* kCommitted = ".committed";

std::string GuidTextOfNew() {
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


// The entries of a stage that belong to the output: not the hidden ones
// (the stage's own, the temporaries of the writers that wrote into it).
std::vector<std::string> StageEntries(const fs::path& stage) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(stage, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name[0] == '.') continue;
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Finishes the install of set (".<name>_<GUID text>") whose journal lies in
// folder: forward when it was committed, back otherwise; then removes the
// journal and the stage. False when an entry cannot be moved (the journal
// then stays for the next try).
bool FinishAt(const fs::path& folder, const std::string& set) {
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

}  // namespace

int LockSet(const std::string& prefix) {
    if (prefix.empty()) return -1;
    const std::string making = prefix + ".lock-new", lock = prefix + ".lock";
    const int fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(making.c_str(), lock.c_str()) != 0) {
        ::unlink(making.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void UnlockSet(int descriptor, const std::string& prefix) {
    if (descriptor < 0) return;
    if (!prefix.empty()) ::unlink((prefix + ".lock").c_str());
    ::close(descriptor);
}

std::string NewGuidText() { return GuidTextOfNew(); }

bool FinishStagedInstall(const std::string& folder, const std::string& set) { return FinishAt(fs::path(folder), set); }

bool StagedOutput::Begin(const std::string& targetBase) {
    Discard();
    if (targetBase.empty()) return false;
    const fs::path path(targetBase);
    m_name = path.filename().string();
    m_folder = path.parent_path().empty() ? "." : path.parent_path().string();
    if (m_name.empty()) return false;
    m_set = "." + m_name + "_" + GuidTextOfNew();
    m_lock = LockSet((fs::path(m_folder) / m_set).string());
    if (m_lock < 0) return false;
    const fs::path stage = fs::path(m_folder) / (m_set + ".stage");
    if (::mkdir(stage.c_str(), 0755) != 0) {
        Discard();
        return false;
    }
    m_stagedBase = (stage / m_name).string();
    return true;
}

bool StagedOutput::Adopt(const std::string& stagedBase) {
    Discard();
    const fs::path path(stagedBase), stage = path.parent_path();
    const std::string stageName = stage.filename().string();
    if (stageName.size() < 7 || stageName[0] != '.' || stageName.compare(stageName.size() - 6, 6, ".stage") != 0)
        return false;
    std::error_code ec;
    if (!fs::is_directory(stage, ec)) return false;
    m_name = path.filename().string();
    m_folder = stage.parent_path().empty() ? "." : stage.parent_path().string();
    m_set = stageName.substr(0, stageName.size() - 6);
    m_lock = kHeldElsewhere;
    m_stagedBase = stagedBase;
    return true;
}

namespace {
// The locks of handed-over stages, held for as long as the process lives;
// a stage that nobody installed is removed when the process ends.
struct HandedOver {
    struct Stage {
        int lock;
        std::string folder, set;
    };
    std::mutex guard;
    std::vector<Stage> stages;
    ~HandedOver() {
        for (const Stage& s : stages) {
            std::error_code ec;
            const fs::path folder(s.folder);
            if (!fs::exists(folder / (s.set + ".install"), ec)) fs::remove_all(folder / (s.set + ".stage"), ec);
            UnlockSet(s.lock, (folder / s.set).string());
        }
    }
};
HandedOver& Handed() {
    static HandedOver handed;
    return handed;
}
}  // namespace

void StagedOutput::Handover() {
    if (m_lock < 0) return;
    HandedOver& handed = Handed();
    std::lock_guard<std::mutex> hold(handed.guard);
    handed.stages.push_back({m_lock, m_folder, m_set});
    m_lock = -1;
    m_stagedBase.clear();
}

bool StagedOutput::Install(const std::vector<std::string>& older, std::string* cause) {
    const auto fail = [&](const std::string& why) {
        if (cause) *cause = why;
        return false;
    };
    if (m_lock == -1) return fail("the output was not staged");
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
        FinishAt(folder, m_set);
        return fail((stage / kOlder).string() + ": " + why);
    }
    for (const std::string& e : aside) {
        Step("older", e);
        if (::rename((folder / e).c_str(), (stage / kOlder / e).c_str()) != 0) {
            const std::string why = (folder / e).string() + " cannot be moved aside: " + std::strerror(errno);
            FinishAt(folder, m_set);
            return fail(why);
        }
    }
    Step("commit", kCommitted);
    const std::string mark = (stage / kCommitted).string();
    if (!WriteWhole(mark + "-new", mark, "") || !SyncPath(stage)) {
        const std::string why = mark + ": " + std::strerror(errno);
        FinishAt(folder, m_set);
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
    if (m_lock == -1) return;
    const fs::path folder(m_folder);
    std::error_code ec;
    if (!fs::exists(folder / (m_set + ".install"), ec) || FinishAt(folder, m_set))
        fs::remove_all(folder / (m_set + ".stage"), ec);
    if (m_lock >= 0) UnlockSet(m_lock, (folder / m_set).string());
    // An adopted stage's lock is still held by the writer that handed it
    // over; its name goes with the stage.
    if (m_lock == kHeldElsewhere) ::unlink((folder / (m_set + ".lock")).c_str());
    m_lock = -1;
    m_stagedBase.clear();
}

namespace testing {
void SetInstallStepHook(void (*hook)(const char* step, const std::string& name)) { g_installStep = hook; }
}  // namespace testing

}  // namespace decore
