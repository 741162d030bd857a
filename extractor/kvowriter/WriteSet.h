// Temporary files of one write of a Kvo file set, and the leftovers of
// writes that died.
//
// The temporaries of a target "<folder>/<name>" are hidden files of its
// folder named ".<name>_<GUID text>" followed by a suffix that never ends in
// ".kvo" or ".kvi" (so no table glob picks them up):
//   .kvo-tmp, .kvi-tmp, .mbpos-tmp   the table, index and positions files
//   .kvo-tmp.old, .kvi-tmp.old       backups of the targets during a commit
//   .file-tmp                        a whole file replaced in one step
//   .lock                            held (flock) for as long as the write lives
//   .stage/, .install, .install-new  a whole output set on its way in (below)
// The lock is taken on a file of another name and then moved into place, so a
// set is never seen with an unheld lock while its writer is alive. A set
// whose lock is missing or not held belongs to a process that died: its files
// are removed by the next write to the same target. Temporaries of the older
// visible form "<name>_<GUID text>.kvo", ".kvi", ".mbpos" (and their ".old"
// backups) never had a lock and are removed the same way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/text/str_t.h"
#include "platform/win32/types.h"

namespace kvodb_utils {

// ".<name>_<GUID text>" beside the target path (Windows text).
decore::str_t WriteSetPrefix(const WCHAR* target, const char* guidText);

// Takes the set's lock: a descriptor to keep, or -1 when it cannot be made.
int LockWriteSet(const decore::str_t& prefix);
// Releases the lock and removes its file.
void UnlockWriteSet(int descriptor, const decore::str_t& prefix);

// Removes the files of dead writes to the target; the number of files removed.
int RemoveWriteLeftovers(const WCHAR* target);
// Removes the hidden temporaries of dead writes to any target of the folder;
// the number of files removed.
int RemoveFolderWriteLeftovers(const WCHAR* folder);

// ---- An output set installed whole
//
// The files of one output (a table with its index, projection, metadata and
// attribute indexes; a shapefile with its parts) are written into a hidden
// stage folder beside their targets, ".<name>_<GUID text>.stage", under the
// set's lock, and installed together by renames in this order:
//   1. the journal ".<name>_<GUID text>.install" is written whole (made as
//      ".install-new", then renamed): the stage and the names of the new
//      and of the older entries;
//   2. every older entry is moved into the stage's ".older/";
//   3. ".committed" is made in the stage;
//   4. every new entry is moved out of the stage into the folder;
//   5. the journal is removed, then the stage.
// A set whose writer died is finished by the next write into the folder
// (RemoveWriteLeftovers, RemoveFolderWriteLeftovers) before its files are
// removed: with ".committed" the new entries still in the stage are moved
// into place, without it the older entries are moved back. Whatever prefix
// of the steps ran, the folder then holds the older set or the newer set,
// whole.
class StagedOutput {
public:
    StagedOutput() = default;
    ~StagedOutput() { Discard(); }
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Finishes or removes what dead writes left in the target's folder, then
    // makes and locks the stage beside targetBase ("<folder>\<name>",
    // Windows text). False when the stage cannot be made.
    bool Begin(const std::u16string& targetBase);
    bool Active() const { return m_lock >= 0; }
    // "<stage>\<name>": the base to write the output under instead.
    const std::u16string& StagedBase() const { return m_stagedBase; }
    // Installs every entry the stage holds (its hidden ones excepted); older
    // are the names of the folder's entries that belong to the older set
    // (those the new set does not replace are removed with it). False, with
    // *cause, when the set cannot be installed: the older set then stays.
    bool Install(const std::vector<std::string>& older, std::string* cause);
    // Removes the stage and the lock (the destructor does it too).
    void Discard();

private:
    std::string m_folder, m_name, m_set;  // host folder, target name, ".<name>_<GUID text>"
    std::u16string m_stagedBase;
    decore::str_t m_prefix;
    int m_lock = -1;
};

namespace testing {
// Called before each rename of an install with its step ("older", "commit",
// "new", "journal") and the entry's name; a test ends the process there to
// stand for a kill.
void SetInstallStepHook(void (*hook)(const char* step, const std::string& name));
}  // namespace testing

// Replaces the target's contents: the bytes go to a locked temporary of the
// target's set, which is moved over the target only when complete. False on
// failure, the older target then kept as it was.
bool ReplaceFileContents(const WCHAR* target, const void* data, std::size_t size);

}  // namespace kvodb_utils
