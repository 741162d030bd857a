/*
 * Provides byte streams over a descriptor, and a buffered stream that keeps one window of the file
 * in memory and writes it back late. A windowed stream tracks its own position and seeks the inner
 * stream before each transfer, so the inner position carries no meaning between calls after the
 * first use. Small transfers go through the window, which is moved when they do not fit; large
 * ones go straight to the inner stream once an overlapping window has been dealt with. Changed
 * bytes reach the inner stream when the window moves, on Commit or on Close. Temporary streams
 * stack both layers over a file whose name is already removed.
 */
#include "engine/geocode/streams/ByteStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "engine/core/io/TempFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace geocode {
namespace {

[[noreturn]] void Fail(int cause) { AfxThrowFileException(cause, -1, nullptr); }

// A used-up quota counts as a full disk, so callers see one cause for both.
int CauseOf(int error) { return error == ENOSPC || error == EDQUOT ? CFileException::diskFull : CFileException::generic; }

std::uint64_t AddOffset(std::uint64_t base, std::int64_t offset) {
    // Negating offset + 1 rather than offset keeps the smallest 64-bit value from overflowing.
    // From base 5, offset -5 compares 4 >= 5 and lands on 0; offset -6 compares 5 >= 5 and fails.
    if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) >= base) Fail(CFileException::generic);
    return base + static_cast<std::uint64_t>(offset);
}

}  // namespace

// ---- CCrtFileStream

CCrtFileStream::CCrtFileStream(const WCHAR* path, int flags, int permission) { Open(path, flags, permission); }

CCrtFileStream::CCrtFileStream(int fd, const WCHAR* path) : m_fd(fd), m_path(path) {}

CCrtFileStream::~CCrtFileStream() {
    try {
        // An exception must not leave a destructor, so a failed close is dropped here; a caller
        // who needs to know calls Close first.
        Close();
    } catch (CException* e) {
        e->Delete();
    }
}

void CCrtFileStream::Open(const WCHAR* path, int flags, int permission) {
    m_path = path;
    if (m_fd != -1) {
        try {
            // A failure to close the old file does not stop the new one from being opened.
            Close();
        } catch (CException* e) {
            e->Delete();
        }
        m_fd = -1;
    }
    const int fd = ::open(win32::HostPath(path).c_str(), flags | O_CLOEXEC, permission);
    if (fd < 0) {
        // A failed open leaves the stream closed and without a path.
        m_path.Empty();
        Fail(CFileException::generic);
    }
    m_fd = fd;
}

std::uint32_t CCrtFileStream::Read(void* buffer, std::uint32_t count) {
    if (m_fd == -1) Fail(CFileException::invalidFile);
    std::uint32_t done = 0;
    // read(2) may return less than asked before the end of the file, so it is repeated until count
    // is reached or it answers 0. An interrupted call is simply tried again.
    while (done < count) {
        const ssize_t n = ::read(m_fd, static_cast<BYTE*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(CFileException::generic);
        }
        if (n == 0) break;  // the end of the file
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

void CCrtFileStream::Write(const void* buffer, std::uint32_t count) {
    if (count == 0) return;
    if (m_fd == -1) Fail(CFileException::invalidFile);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, static_cast<const BYTE*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes 0 bytes is an error too; otherwise the loop would spin without
        // progress.
        if (n <= 0) Fail(n < 0 ? CauseOf(errno) : CFileException::generic);
        done += static_cast<std::uint32_t>(n);
    }
}

std::uint64_t CCrtFileStream::Seek(std::int64_t offset, int origin) {
    if (m_fd == -1) Fail(CFileException::invalidFile);
    const int whence = origin == kBegin ? SEEK_SET : origin == kCurrent ? SEEK_CUR : origin == kEnd ? SEEK_END : -1;
    if (whence < 0) AfxThrowNotSupportedException();
    const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at == static_cast<off_t>(-1)) Fail(CFileException::generic);
    return static_cast<std::uint64_t>(at);
}

void CCrtFileStream::Commit() {
    if (m_fd == -1) Fail(CFileException::invalidFile);
    // EINVAL and EROFS come from descriptors that do not support syncing, and are not treated as
    // failures.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) Fail(CauseOf(errno));
}

void CCrtFileStream::Close() {
    if (m_fd == -1) return;
    const int result = ::close(m_fd);
    // The descriptor is forgotten before the result is examined, so after a failed close the
    // destructor does not close the same number again, which might by then belong to another file.
    m_fd = -1;
    if (result != 0 && errno != EINTR) Fail(CFileException::generic);
}

bool CCrtFileStream::GetPath(const WCHAR** out) const {
    if (m_fd == -1) return false;
    *out = m_path.GetString();
    return true;
}

// ---- CByteStreamWindow

CByteStreamWindow::CByteStreamWindow(std::int32_t capacity)
    : m_capacity(capacity == 0 ? 1u : capacity < 0 ? 2147483647u : static_cast<std::uint32_t>(capacity)) {}

bool CByteStreamWindow::ReadAt(void* destination, std::uint64_t p, std::uint32_t n) const {
    if (p < m_start || p + n > m_end) return false;
    if (n) std::memcpy(destination, m_data.get() + (p - m_start), n);
    return true;
}

bool CByteStreamWindow::WriteAt(const void* source, std::uint64_t p, std::uint32_t n) {
    // Before the first Fill there is no buffer, and just an empty write at the start position can
    // be accepted.
    if (!m_data) return p == m_start && n == 0;
    // Only bytes that join the held ones: a gap would put stale buffer bytes
    // over the file's.
    if (p < m_start || p > m_end || p + n - m_start > m_capacity) return false;
    if (n == 0) return true;
    std::memcpy(m_data.get() + (p - m_start), source, n);
    m_dirty = true;
    m_end = std::max(m_end, p + n);
    return true;
}

bool CByteStreamWindow::GetRange(std::uint64_t* start, std::uint64_t* end) const {
    if (m_start == m_end) return false;
    *start = m_start;
    *end = m_end;
    return true;
}

void CByteStreamWindow::Flush(CByteStreamI& inner) {
    if (m_dirty && m_start < m_end) {
        inner.Seek(static_cast<std::int64_t>(m_start), CByteStreamI::kBegin);
        inner.Write(m_data.get(), static_cast<std::uint32_t>(m_end - m_start));
    }
    // Reached after a successful write, or when nothing was dirty. If Seek or Write throws, range
    // and dirty mark stay as they were and the flush can be repeated.
    m_end = m_start;
    m_dirty = false;
}

void CByteStreamWindow::Fill(CByteStreamI& inner, std::uint64_t p) {
    if (!m_data) m_data = std::make_unique<BYTE[]>(m_capacity);
    Flush(inner);
    // The window is made empty at p before the inner stream is read, so a failing read leaves no
    // range that claims bytes it does not hold.
    m_start = m_end = p;
    inner.Seek(static_cast<std::int64_t>(p), CByteStreamI::kBegin);
    m_end = p + inner.Read(m_data.get(), m_capacity);
}

// ---- CWindowedStream

CWindowedStream::CWindowedStream(const CMyUnkPtr<CByteStreamI>& inner, std::int32_t capacity)
    : m_inner(inner), m_window(capacity) {}

CWindowedStream::~CWindowedStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
    }
}

void CWindowedStream::CheckOpen() const {
    if (m_inner.IsEmpty() || !m_inner->IsOpen()) Fail(CFileException::badPath);
}

void CWindowedStream::EnsurePosition() {
    // The position is taken over from the inner stream at first use; from then on this stream
    // keeps its own.
    if (m_positionKnown) return;
    m_position = m_inner->Seek(0, kCurrent);
    m_positionKnown = true;
}

std::uint32_t CWindowedStream::Read(void* buffer, std::uint32_t n) {
    CheckOpen();
    EnsurePosition();
    if (n == 0) return 0;
    const std::uint64_t p = m_position;
    if (m_window.ReadAt(buffer, p, n)) {
        m_position = p + n;
        return n;
    }
    if (n <= m_window.Capacity()) {
        // The window is moved to begin at p, even if it held part of the range. With capacity 100
        // and [0, 100) held, 20 bytes at 90 make it [90, 190), or shorter at the end of the file,
        // in which case fewer than n bytes are returned.
        m_window.Fill(*m_inner, p);
        const std::uint32_t got = static_cast<std::uint32_t>(m_window.GetLength());
        const std::uint32_t count = std::min(n, got);
        m_window.ReadAt(buffer, p, count);
        m_position = p + count;
        return count;
    }
    // Straight from the file; dirty bytes of an overlapping window go down
    // first so that the file holds them.
    if (m_window.IsDirty() && m_window.Overlaps(p, n)) m_window.Flush(*m_inner);
    m_inner->Seek(static_cast<std::int64_t>(p), kBegin);
    const std::uint32_t count = m_inner->Read(buffer, n);
    m_position = p + count;
    return count;
}

void CWindowedStream::Write(const void* buffer, std::uint32_t n) {
    CheckOpen();
    EnsurePosition();
    if (n == 0) return;
    const std::uint64_t p = m_position;
    // Bytes taken by the window stay in memory for now; nothing is written to the inner stream on
    // this path.
    if (m_window.HasBuffer() && m_window.WriteAt(buffer, p, n)) {
        m_position = p + n;
        return;
    }
    if (n > m_window.Capacity()) {
        // An overlapping window would be stale (clean) or would later put
        // older bytes over these (dirty): bring it down and empty it.
        if (m_window.Overlaps(p, n)) m_window.Flush(*m_inner);
        m_inner->Seek(static_cast<std::int64_t>(p), kBegin);
        m_inner->Write(buffer, n);
        m_position = p + n;
        return;
    }
    // Reading from p first lets the window hold the file's own bytes behind the new ones. Past the
    // end of the file it comes back empty at p, and the write then joins it there.
    m_window.Fill(*m_inner, p);
    m_window.WriteAt(buffer, p, n);
    m_position = p + n;
}

std::uint64_t CWindowedStream::GetSize() {
    std::uint64_t size = m_inner->Seek(0, kEnd);
    std::uint64_t start = 0, end = 0;
    // Bytes not yet written down may reach past the file: with 100 bytes in the file and a window
    // of [90, 130) the size is 130.
    if (m_window.GetRange(&start, &end) && end > size) size = end;
    return size;
}

std::uint64_t CWindowedStream::Seek(std::int64_t offset, int origin) {
    CheckOpen();
    EnsurePosition();
    std::uint64_t position;
    switch (origin) {
    case kBegin: position = AddOffset(0, offset); break;
    case kCurrent: position = AddOffset(m_position, offset); break;
    case kEnd: position = AddOffset(GetSize(), offset); break;
    default: AfxThrowNotSupportedException();
    }
    m_position = position;
    // Only the number changes; the window stays where it is until a transfer needs it moved.
    return position;
}

void CWindowedStream::Commit() {
    CheckOpen();
    m_window.Flush(*m_inner);
    m_inner->Commit();
}

void CWindowedStream::Close() {
    if (m_inner.IsEmpty() || !m_inner->IsOpen()) return;
    // The flush needs the inner stream open, so it comes before the close.
    m_window.Flush(*m_inner);
    m_inner->Close();
}

bool CWindowedStream::GetPath(const WCHAR** out) const { return !m_inner.IsEmpty() && m_inner->GetPath(out); }

bool CWindowedStream::IsOpen() const { return !m_inner.IsEmpty() && m_inner->IsOpen(); }

// ---- CreateTempStream

namespace {

// A windowed stream over a new file of $TMPDIR (else /tmp), removed at once:
// the descriptor keeps the file until it is closed. A file that cannot be
// made fails with CNotSupportedException when notSupported is set, else
// with CFileException (generic).
CMyUnkPtr<CByteStreamI> MakeTempStream(std::int32_t window, bool notSupported) {
    const char* tmp = std::getenv("TMPDIR");
    decore::TempFile file;
    try {
        // An unset and an empty TMPDIR both fall back to /tmp.
        file = decore::CreateTempFile(tmp && *tmp ? tmp : "/tmp", "quillon-sort-");
    } catch (const std::system_error&) {
        if (notSupported) AfxThrowNotSupportedException();
        Fail(CFileException::generic);
    }
    ::unlink(file.path.c_str());
    const std::u16string path = win32::FromHostPath(file.path);
    CMyUnkPtr<CByteStreamI> inner(new CCrtFileStream(file.fd, path.c_str()));
    return CMyUnkPtr<CByteStreamI>(new CWindowedStream(inner, window));
}

}  // namespace

CMyUnkPtr<CByteStreamI> CreateTempStream(std::int32_t window) { return MakeTempStream(window, false); }

void CreateTempFileStore(CMyUnkPtr<CByteStreamI>& out, std::uint32_t bufferBytes) {
    // The window size is signed, so larger requests are capped: 0x80000000 becomes 2147483647.
    const std::int32_t window = static_cast<std::int32_t>(std::min<std::uint32_t>(bufferBytes, 0x7FFFFFFF));
    // Assigned after the stream has been made, so out keeps its old value when this throws.
    out = MakeTempStream(window, true);
}

}  // namespace geocode
