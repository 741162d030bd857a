#include "tools/mobiletools/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mobiletools {

void FolderLock::Release() {
    if (m_fd < 0) return;
    // Removed while still held: a run that opened it meanwhile finds it held
    // or, after the close, no longer in place.
    ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
}

FolderLock::Result FolderLock::Take(const std::string& folder, long& holder, std::string& why) {
    holder = 0;
    const std::string path = folder + "/" + kFileName;
    // A releasing holder may remove the file between our open and flock:
    // then the descriptor is no longer the file in place and we open again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            why = std::strerror(errno);
            return Result::kFailed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            char text[32] = {};
            if (error == EWOULDBLOCK && ::pread(fd, text, sizeof text - 1, 0) > 0)
                holder = std::strtol(text, nullptr, 10);
            ::close(fd);
            if (error == EWOULDBLOCK) return Result::kHeld;
            why = std::strerror(error);
            return Result::kFailed;
        }
        struct stat mine {}, placed {};
        if (::fstat(fd, &mine) != 0 || ::stat(path.c_str(), &placed) != 0 || mine.st_dev != placed.st_dev ||
            mine.st_ino != placed.st_ino) {
            ::close(fd);
            continue;
        }
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            why = std::strerror(errno);
            ::unlink(path.c_str());
            ::close(fd);
            return Result::kFailed;
        }
        m_fd = fd;
        m_path = path;
        return Result::kTaken;
    }
    why = "the lock file keeps changing";
    return Result::kFailed;
}

}  // namespace mobiletools
