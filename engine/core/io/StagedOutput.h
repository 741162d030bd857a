// An output set installed whole, and the locks of write sets.
//
// The files of one output (a table with its index, projection, metadata and
// attribute indexes; a shapefile with its parts; a routing network with its
// streets table) are written into a hidden stage folder beside their
// targets, "<folder>/.<name>_<GUID text>.stage", under the set's lock
// "<folder>/.<name>_<GUID text>.lock", and installed together by renames in
// this order:
//   1. the journal ".<name>_<GUID text>.install" is written whole (made as
//      ".install-new", then renamed);
//   2. every older entry (of the folder's entries that belong to either
//      set) is moved into the stage's ".older/";
//   3. ".committed" is made in the stage;
//   4. every new entry (the stage's entries but its hidden ones) is moved
//      into the folder;
//   5. the journal is removed, then the stage.
// A set whose writer died is finished (FinishStagedInstall) by the next
// write into the folder before its files are removed: with ".committed" the
// new entries still in the stage are moved into place, without it the older
// entries are moved back. Whatever prefix of the steps ran, the folder then
// holds the older set or the newer set, whole. Paths are host paths.
#pragma once

#include <string>
#include <vector>

namespace decore {

// Takes the lock of the set whose files start with prefix: a descriptor to
// keep, or -1. The lock is made under another name and moved into place, so
// it is never seen unheld while its writer lives.
int LockSet(const std::string& prefix);
// Releases the lock and removes its file.
void UnlockSet(int descriptor, const std::string& prefix);

// A new GUID as text ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case).
std::string NewGuidText();

// Finishes the install of the dead set (".<name>_<GUID text>") whose journal
// lies in folder, then removes the journal and the stage. False when an
// entry cannot be moved: the journal stays for the next try.
bool FinishStagedInstall(const std::string& folder, const std::string& set);

class StagedOutput {
public:
    StagedOutput() = default;
    ~StagedOutput() { Discard(); }
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Makes and locks a stage beside targetBase ("<folder>/<name>"). The
    // caller removes the leftovers of dead writes first. False when the
    // stage cannot be made.
    bool Begin(const std::string& targetBase);
    // Takes on the stage of stagedBase ("<stage>/<name>"), made and locked
    // by a writer that handed it over. False when it is no stage.
    bool Adopt(const std::string& stagedBase);
    bool Active() const { return m_lock != -1; }
    // "<stage>/<name>": the base to write the output under instead.
    const std::string& StagedBase() const { return m_stagedBase; }
    // Installs every entry the stage holds; older are the names of the
    // folder's entries that belong to the older set (those the new set does
    // not replace are removed with it). False, with *cause, when the set
    // cannot be installed: the older set then stays.
    bool Install(const std::vector<std::string>& older, std::string* cause);
    // Leaves the stage, still locked for as long as the process lives, to
    // the one that adopts it (Adopt).
    void Handover();
    // Removes the stage and the lock (the destructor does it too).
    void Discard();

private:
    std::string m_folder, m_name, m_set;  // folder, target name, ".<name>_<GUID text>"
    std::string m_stagedBase;
    int m_lock = -1;  // -2: held by the writer that handed the stage over
};

namespace testing {
// Called before each rename of an install with its step ("journal",
// "older", "commit", "new") and the entry's name; a test ends the process
// there to stand for a kill.
void SetInstallStepHook(void (*hook)(const char* step, const std::string& name));
}  // namespace testing

}  // namespace decore
