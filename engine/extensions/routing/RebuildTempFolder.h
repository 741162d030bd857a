// The temporary tables of one network rebuild: a private folder made new
// for the run (mode 0700, an unpredictable name in the temporary folder),
// every table named inside it, and everything removed when the folder
// object goes, whatever path the run took (success, failure, cancel).
#pragma once

#include <string>

namespace routingext {

class CRebuildTempFolder {
public:
    CRebuildTempFolder() = default;
    ~CRebuildTempFolder() { Remove(); }
    CRebuildTempFolder(const CRebuildTempFolder&) = delete;
    CRebuildTempFolder& operator=(const CRebuildTempFolder&) = delete;

    // Makes the folder (once; later calls keep it). False when it cannot be
    // made.
    bool Create();
    // A path inside the folder that names no file yet: stem + a number +
    // extension ("turns1.dbf"). The folder is made when it is not yet;
    // empty when it cannot be.
    std::u16string NewPath(const std::u16string& stem, const std::u16string& extension);
    // The folder in the engine's path form, with a trailing "\"; empty
    // before Create.
    const std::u16string& Folder() const { return m_folder; }
    // Deletes the folder with everything in it; true when nothing is left.
    bool Remove();

private:
    std::string m_host;
    std::u16string m_folder;
    int m_next = 0;
};

}  // namespace routingext
