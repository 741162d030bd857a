// Whether two paths name one file: by device and inode where the file
// exists, else by the normalised absolute path. Used to refuse a run whose
// output would replace one of its inputs.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace gputils {

class FileKey {
public:
    // A host path (POSIX form); relative paths are taken from the current
    // folder.
    explicit FileKey(const std::string& hostPath);
    bool Same(const FileKey& other) const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;  // absolute, normalised
    bool m_exists = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// The files of a dataset: every entry of the folder named the title, a '.'
// and anything (the title's case ignored); the title's own path when there
// is none.
std::vector<FileKey> DatasetFiles(const std::string& hostFolder, const std::string& title);

// True for a folder that does not exist yet below one that does: a run
// that writes into it makes it. A host path (POSIX form).
bool FolderCanBeMade(const std::string& hostFolder);

// The first key of candidates that names a file of inputs; null when none.
const FileKey* FirstShared(const std::vector<FileKey>& candidates, const std::vector<FileKey>& inputs);

}  // namespace gputils
