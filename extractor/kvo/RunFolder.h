// The private folder of one full extraction, beside its output:
//   .kvo_extract_<PID>_XXXXXX/        made by decore::CreateTempFolder
//     .lock                           held (flock) for as long as the run lives
//     the temporary table, its index, the grid's box file and the names
//     NewName gave
// The lock is taken on a file of another name and then moved into place, so
// a folder is never seen with an unheld lock while its run is alive. A folder
// whose lock is not held, or that has no lock and whose process is gone,
// belongs to a run that died: the next run into the same folder removes it.
#pragma once

#include <string>

namespace dda {

class RunFolder {
public:
    // Makes the folder in the output path's folder; throws a wide text when
    // it cannot be made or locked.
    explicit RunFolder(const std::u16string& outputPath);
    // Removes the folder with everything in it.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::u16string& Path() const { return m_path; }
    // A new temporary file's name in the folder (the empty file is made).
    std::u16string NewName();

private:
    std::string m_host;
    std::u16string m_path;
    int m_lock = -1;
};

// Removes the run folders of dead runs in a folder (host path); the number
// of folders removed.
int RemoveDeadRunFolders(const std::string& folder);

}  // namespace dda
