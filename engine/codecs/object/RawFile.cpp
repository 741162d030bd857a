/*
 * Unbuffered stream over one POSIX descriptor, with m_fd at -1 while no file is open. Open sets it
 * and Close gives it up; the calls between them report failure by their return value.
 */
#include "engine/codecs/object/RawFile.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

namespace kvcodec {

CRawFile::~CRawFile() { Close(); }

bool CRawFile::Open(const std::string& path, const char* mode) {
    Close();
    if (!mode) return false;
    if (strcasecmp(mode, "w") == 0)
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    else if (strcasecmp(mode, "r") == 0)
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_fd >= 0;
}

bool CRawFile::Close() {
    if (m_fd < 0) return false;
    const int rc = ::close(m_fd);
    // Forgotten even when close reports an error, so the descriptor is not closed twice.
    m_fd = -1;
    return rc == 0;
}

bool CRawFile::Seek(std::uint64_t offset) {
    return m_fd >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

std::uint64_t CRawFile::Tell() {
    if (m_fd < 0) return 0;
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

bool CRawFile::Write(const BYTE* data, std::size_t count, std::size_t* written) {
    std::size_t done = 0;
    // write may take fewer bytes than asked: if 4 of 10 go out, the next turn sends 6 from data +
    // 4.
    while (m_fd >= 0 && done < count) {
        const ssize_t n = ::write(m_fd, data + done, count - done);
        if (n < 0) {
            // A signal came before any byte was written, so try again.
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return m_fd >= 0 && done == count;
}

}  // namespace kvcodec
