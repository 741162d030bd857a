// The lock that keeps two runs out of one output folder: the file
// ".mobiletools.lock" in the folder, held with flock for as long as the run
// lives and holding the holder's process id. A lock file whose holder is
// gone is not held and is taken over by the next run.
#pragma once

#include <string>

namespace mobiletools {

class FolderLock {
public:
    static constexpr const char* kFileName = ".mobiletools.lock";

    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Releases the lock and removes its file.
    ~FolderLock() { Release(); }
    void Release();

    enum class Result { kTaken, kHeld, kFailed };
    // Takes the lock of a host folder that exists. kHeld: another live run
    // holds it (holder: its process id, 0 when unknown); kFailed: the file
    // cannot be made (why: the system's reason).
    Result Take(const std::string& folder, long& holder, std::string& why);

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace mobiletools
