/*
 * Replaces a named set of outputs in steps that a later run can pick up. InstallOutputs writes the
 * journal and renames the staging folder to the pending name, then hands over to RecoverOutputs,
 * which makes the moves for a fresh install and a resumed one alike. The only state is on disk:
 * whether the pending folder exists, the journal's order, and which entries still lie in the
 * pending folder.
 */
#include "engine/network/build/task/OutputInstall.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace netbuild {

namespace {

namespace fs = std::filesystem;

constexpr const char* kJournal = ".journal";

struct SEntry {
    std::string name;
    bool staged = false;  // the new set has it
};

// Looks at the entry itself, so a link whose target is gone still counts as present and gets
// moved.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool Fail(std::string& error, const fs::path& path, const std::string& cause) {
    error = path.string() + ": " + cause;
    return false;
}

bool ReadJournal(const fs::path& file, std::vector<SEntry>& entries) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || (line[0] != '+' && line[0] != '-') || line[1] != ' ') return false;
        entries.push_back({line.substr(2), line[0] == '+'});
    }
    // A file that cannot be opened never reaches its end, so it is refused like one without
    // entries.
    return in.eof() && !entries.empty();
}

bool MoveEntry(const fs::path& from, const fs::path& to, std::string& error) {
    if (InstallStepHook()) InstallStepHook()();
    std::error_code ec;
    // The target goes first because a rename cannot replace a folder that has contents.
    if (Exists(to)) fs::remove_all(to, ec);
    if (ec) return Fail(error, to, ec.message());
    fs::rename(from, to, ec);
    if (ec) return Fail(error, from, "cannot be moved to " + to.string() + ": " + ec.message());
    return true;
}

}  // namespace

std::function<void()>& InstallStepHook() {
    static std::function<void()> hook;
    return hook;
}

bool RecoverOutputs(const std::string& folder, const std::string& tag, std::string& error) {
    const fs::path base = folder, pending = base / ("." + tag + ".new"), aside = base / ("." + tag + ".old");
    std::error_code ec;
    if (!Exists(pending)) {
        // What an earlier install set aside once its new set was in place.
        fs::remove_all(aside, ec);
        return true;
    }
    std::vector<SEntry> entries;
    if (!ReadJournal(pending / kJournal, entries)) return Fail(error, pending / kJournal, "the install journal is damaged");
    if (!Exists(aside) && !fs::create_directory(aside, ec)) return Fail(error, aside, ec.message());
    // The older set aside, its entry point first. A staged entry that is
    // gone from the pending folder is in place already.
    for (const SEntry& e : entries) {
        if (e.staged && !Exists(pending / e.name)) continue;
        if (Exists(base / e.name) && !MoveEntry(base / e.name, aside / e.name, error)) return false;
    }
    // The new set in, its entry point last.
    for (std::size_t i = 1; i <= entries.size(); ++i) {
        // The modulo turns the journal's order so that entry 0 comes last: three entries are moved
        // as 1, 2, 0.
        const SEntry& e = entries[i % entries.size()];
        if (e.staged && Exists(pending / e.name) && !MoveEntry(pending / e.name, base / e.name, error)) return false;
    }
    fs::remove_all(pending, ec);
    if (ec) return Fail(error, pending, ec.message());
    // An error here is ignored: the new set is in place, and the next call finds no pending folder
    // and tries this removal again.
    fs::remove_all(aside, ec);
    return true;
}

bool InstallOutputs(const std::string& folder, const std::string& staged, const std::vector<std::string>& names,
                    const std::string& tag, std::string& error) {
    const fs::path base = folder, from = staged, pending = base / ("." + tag + ".new");
    if (names.empty()) return Fail(error, from, "nothing to install");
    if (Exists(pending) && !RecoverOutputs(folder, tag, error)) return false;
    {
        std::ofstream journal(from / kJournal, std::ios::binary | std::ios::trunc);
        // The order of `names` is kept, as RecoverOutputs takes the first line for the entry
        // point.
        for (const std::string& name : names) journal << (Exists(from / name) ? "+ " : "- ") << name << '\n';
        if (!journal.flush()) return Fail(error, from / kJournal, "cannot be written");
    }
    std::error_code ec;
    if (InstallStepHook()) InstallStepHook()();
    // From this rename on the install counts as begun, and RecoverOutputs can finish it. The
    // journal must therefore be complete before it.
    fs::rename(from, pending, ec);
    if (ec) return Fail(error, from, "cannot be moved to " + pending.string() + ": " + ec.message());
    return RecoverOutputs(folder, tag, error);
}

}  // namespace netbuild
