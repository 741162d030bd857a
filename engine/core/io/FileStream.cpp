/*
 * Moves bytes between callers and disk files through layers of buffering. The plain stream checks
 * its arguments and forwards to CFile. The buffered stream derives from it and reads ahead, so the
 * real file position can lie beyond the caller's and has to be moved back before a write. The
 * cached stream holds another stream by handle and keeps its own position, seeking the lower
 * stream before each transfer; small writes gather in its window until the window moves or the
 * stream is flushed, resized or closed. The functions at the end build these streams and fill the
 * caller's handle only on success.
 */
#include "engine/core/io/FileStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

// ---- CByteBuffer ------------------------------------------------------------

BYTE* CByteBuffer::Reserve(size_t n) {
    if (n == 0) n = 1;
    if (m_size >= n) return m_data;
    BYTE* fresh = new BYTE[n];
    // The new array exists before the old one goes, so a failed allocation leaves the buffer as it
    // was.
    delete[] m_data;
    m_data = fresh;
    m_size = n;
    return m_data;
}

void CByteBuffer::Free() noexcept {
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

// ---- CFileStream --------------------------------------------------------------

CFileStream::CFileStream() : m_unk(this, FALSE) {}

CFileStream::~CFileStream() = default;  // CFile closes an open handle

void CFileStream::Open(const WCHAR* path, UINT mode, DWORD attributes) {
    CFileException error;
    // Given an error object, CFile::Open reports failure by its return value; the throw passes on
    // the same cause, OS error and file name.
    if (!m_file.Open(path, mode, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName.c_str());
    if ((mode & CFile::modeCreate) == 0) return;
    try {
        CFileStatus status{};  // times 0: left unchanged
        // Only the low 8 bits reach the file: attributes 0x120 are set as 0x20.
        status.m_attribute = static_cast<BYTE>(attributes);
        CFile::SetStatus(path, status);
    } catch (CException*) {
        // The handle has to go first, since Windows refuses to delete a file that is open without
        // delete sharing.
        m_file.Abort();
        DeleteFileW(path);
        throw;
    }
}

bool CFileStream::IsOpen() { return m_file.m_hFile != CFile::hFileNull; }

void CFileStream::CheckOpen() {
    if (!IsOpen()) AfxThrowFileException(CFileException::badPath, -1);
}

LONG CFileStream::Read(void* buffer, LONG count) {
    CheckOpen();
    // The cast below would turn -1 into 4294967295, so negative counts stop here.
    if (count < 0) AfxThrowNotSupportedException();
    return static_cast<LONG>(m_file.Read(buffer, static_cast<UINT>(count)));
}

void CFileStream::Write(const void* buffer, LONG count) {
    CheckOpen();
    if (count < 0) AfxThrowNotSupportedException();
    m_file.Write(buffer, static_cast<UINT>(count));
}

LONGLONG CFileStream::Seek(LONGLONG offset, UINT origin) {
    CheckOpen();
    if (origin > CFile::end) AfxThrowNotSupportedException();
    return static_cast<LONGLONG>(m_file.Seek(offset, origin));
}

void CFileStream::Flush() {
    CheckOpen();
    m_file.Flush();
}

void CFileStream::Abort() noexcept { m_file.Abort(); }

void CFileStream::Close() {
    CheckOpen();
    try {
        m_file.Close();
    } catch (CException*) {
        // Drops the handle after a failed close, so the stream already counts as closed when the
        // caller sees the exception.
        m_file.Abort();
        throw;
    }
}

void CFileStream::SetLength(ULONGLONG length) {
    CheckOpen();
    m_file.SetLength(length);
}

bool CFileStream::GetFileName(CWideString& out) {
    if (!IsOpen()) return false;
    out = m_file.GetFilePath().c_str();
    return true;
}

// ---- CBufferedFileStream ---------------------------------------------------------

CBufferedFileStream::CBufferedFileStream(LONG bufferSize) : m_bufferSize(bufferSize < 1 ? 1 : bufferSize) {}

CBufferedFileStream::~CBufferedFileStream() = default;

void CBufferedFileStream::Open(const WCHAR* path, UINT mode, DWORD attributes) {
    // Reserving before the open means that running out of memory cannot leave a file created or
    // truncated.
    m_buffer.Reserve(static_cast<size_t>(m_bufferSize));
    m_positionKnown = false;
    m_bufferValid = false;
    m_left = 0;
    m_readOffset = 0;
    CFileStream::Open(path, mode, attributes);
}

// Overwrites the buffer, so unread bytes must have been used up or given back before the call. The
// state is cleared first: if the read throws, the buffer is invalid instead of offering old bytes.
// At the end of the file the buffer is valid with nothing left.
LONG CBufferedFileStream::Fill() {
    m_bufferValid = false;
    m_left = 0;
    m_readOffset = 0;
    const LONG got = static_cast<LONG>(m_file.Read(m_buffer.Data(), static_cast<UINT>(m_bufferSize)));
    m_bufferValid = true;
    m_left = got;
    return got;
}

void CBufferedFileStream::DropReadAhead() {
    if (!m_bufferValid) return;
    const LONG left = m_left;
    // After a 10-byte read that filled 256 bytes, 246 are left and the file moves back by 246. The
    // fields are cleared only after the seek, so a failing seek keeps the unread bytes.
    if (left > 0) m_file.Seek(-static_cast<LONGLONG>(left), CFile::current);
    m_bufferValid = false;
    m_left = 0;
    m_readOffset = 0;
}

LONG CBufferedFileStream::Read(void* buffer, LONG count) {
    CheckOpen();
    if (count < 0) AfxThrowNotSupportedException();
    if (count == 0) return 0;
    LONG copied = 0;
    if (count > m_bufferSize) {
        DropReadAhead();
        copied = static_cast<LONG>(m_file.Read(buffer, static_cast<UINT>(count)));
    } else {
        BYTE* out = static_cast<BYTE*>(buffer);
        const bool wasValid = m_bufferValid;
        if (!m_bufferValid) Fill();
        auto take = [&](LONG wanted) {
            const LONG n = std::min(wanted, m_left);
            std::memcpy(out + copied, m_buffer.Data() + m_readOffset, static_cast<size_t>(n));
            m_readOffset += n;
            m_left -= n;
            copied += n;
        };
        take(count);
        // Bytes left from an earlier fill may run out early: with 10 left and 100 wanted, 10 are
        // copied, the buffer is refilled and 90 follow. One refill is enough because count fits
        // the buffer. After a fresh fill no second one is tried; a short copy is returned as it
        // is.
        if (wasValid && copied < count) {
            Fill();
            take(count - copied);
        }
    }
    // Counts the bytes handed to the caller, not those fetched ahead.
    if (m_positionKnown) m_position += copied;
    return copied;
}

void CBufferedFileStream::Write(const void* buffer, LONG count) {
    CheckOpen();
    if (count < 0) AfxThrowNotSupportedException();
    DropReadAhead();
    m_file.Write(buffer, static_cast<UINT>(count));
    if (m_positionKnown) m_position += count;
}

LONGLONG CBufferedFileStream::Seek(LONGLONG offset, UINT origin) {
    CheckOpen();
    if (origin > CFile::end) AfxThrowNotSupportedException();
    if (origin == CFile::current && offset == 0 && m_positionKnown) return m_position;
    // The file stands at the end of the read-ahead: a relative move starts
    // from the caller's position, left bytes before it.
    const LONGLONG moved = (origin == CFile::current && m_bufferValid) ? offset - m_left : offset;
    // If the seek throws, the position stays unknown and a later query asks the file again.
    m_positionKnown = false;
    const LONGLONG position = static_cast<LONGLONG>(m_file.Seek(moved, origin));
    m_bufferValid = false;
    m_left = 0;
    m_readOffset = 0;
    m_position = position;
    m_positionKnown = true;
    return position;
}

void CBufferedFileStream::Flush() {
    CheckOpen();
    DropReadAhead();
    m_file.Flush();
}

void CBufferedFileStream::Abort() noexcept {
    m_bufferValid = false;
    m_left = 0;
    m_readOffset = 0;
    m_positionKnown = false;
    CFileStream::Abort();
}

void CBufferedFileStream::Close() {
    CheckOpen();
    try {
        DropReadAhead();
    } catch (CException*) {
        Abort();
        throw;
    }
    m_positionKnown = false;
    CFileStream::Close();
}

void CBufferedFileStream::SetLength(ULONGLONG length) {
    CheckOpen();
    DropReadAhead();
    m_positionKnown = false;  // the file object moves to the new length
    m_file.SetLength(length);
}

// ---- CStreamWindow / CCachedStream ----------------------------------------------

CStreamWindow::CStreamWindow(LONG capacity)
    : m_capacity(capacity == 0 ? 1 : (capacity < 0 ? CCachedStream::kMaxPosition : capacity)) {}

// The capacity never changes, so only the first call allocates; later calls return the same array
// with its contents intact.
BYTE* CStreamWindow::Memory() { return m_bytes.Reserve(static_cast<size_t>(m_capacity)); }

CCachedStream::CCachedStream(const CMyUnkPtr<IFileStream>& underlying, LONG capacity)
    : m_under(underlying), m_window(capacity), m_unk(this, FALSE) {}

CCachedStream::~CCachedStream() {
    if (!IsOpen()) return;
    try {
        // A destructor must not let exceptions out, so a failed write-back is swallowed and the
        // lower stream is still closed below.
        WriteBack();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    try {
        m_under->Close();
    } catch (CException* e) {
        e->Delete();
        m_under->Abort();
    }
}

bool CCachedStream::IsOpen() { return !m_under.IsEmpty() && m_under->IsOpen(); }

void CCachedStream::CheckOpen() {
    if (!IsOpen()) AfxThrowFileException(CFileException::badPath, -1);
}

// Asks the lower stream only until a position is known. From then on the two positions are
// independent.
LONG CCachedStream::Position() {
    if (!m_positionKnown) {
        const LONGLONG p = m_under->Seek(0, CFile::current);
        if (p < 0 || p > kMaxPosition) AfxThrowNotSupportedException();
        m_position = static_cast<LONG>(p);
        m_positionKnown = true;
    }
    return m_position;
}

// Adds in 64 bits so that the sum cannot wrap. It also makes m_position valid, which Read and
// Write rely on when they use it directly afterwards.
void CCachedStream::CheckRange(LONG count) {
    if (count < 0 || static_cast<LONGLONG>(Position()) + count > kMaxPosition) AfxThrowNotSupportedException();
}

// Writes the whole window, including bytes that were only loaded. If the seek or write throws, the
// window stays dirty and keeps its data.
void CCachedStream::WriteBack() {
    CStreamWindow& w = m_window;
    if (w.m_dirty && w.m_end > w.m_start) {
        m_under->Seek(w.m_start, CFile::begin);
        m_under->Write(w.m_bytes.Data(), w.m_end - w.m_start);
    }
    w.m_end = w.m_start;
    w.m_dirty = false;
}

void CCachedStream::Load(LONG pos) {
    WriteBack();
    CStreamWindow& w = m_window;
    w.m_start = pos;
    // Start and end meet before the read, so a failure leaves an empty window and not a range
    // without data.
    w.m_end = pos;
    BYTE* memory = w.Memory();
    m_under->Seek(pos, CFile::begin);
    // The second limit keeps the end of the window within a LONG.
    const LONG got = m_under->Read(memory, std::min(w.m_capacity, kMaxPosition - pos));
    w.m_end = pos + got;
}

LONG CCachedStream::Read(void* buffer, LONG count) {
    CheckOpen();
    if (count == 0) return 0;
    CheckRange(count);
    const LONG p = m_position;
    CStreamWindow& w = m_window;
    LONG got = 0;
    if (p >= w.m_start && static_cast<LONGLONG>(p) + count <= w.m_end) {
        std::memcpy(buffer, w.m_bytes.Data() + (p - w.m_start), static_cast<size_t>(count));
        got = count;
    } else if (count <= w.m_capacity) {
        // A partial hit reloads from p: with a window of 0 to 2048, reading 10 bytes at 2040 moves
        // its start to 2040. Pending writes go out first, so the reload sees them.
        Load(p);
        got = std::min(count, w.m_end - w.m_start);
        std::memcpy(buffer, w.m_bytes.Data(), static_cast<size_t>(got));
    } else {
        WriteBack();
        m_under->Seek(p, CFile::begin);
        got = m_under->Read(buffer, count);
    }
    m_position = p + got;
    return got;
}

void CCachedStream::Write(const void* buffer, LONG count) {
    CheckOpen();
    if (count == 0) return;
    CheckRange(count);
    const LONG p = m_position;
    CStreamWindow& w = m_window;
    // p may equal the end, which appends: with a window of 0 to 100, 20 bytes at 100 extend it to
    // 120. A start at 150 would leave a gap of undefined bytes, so the window is moved instead.
    const bool fits = p >= w.m_start && p <= w.m_end &&
                      static_cast<LONGLONG>(p) + count <= static_cast<LONGLONG>(w.m_start) + w.m_capacity;
    if (fits || count <= w.m_capacity) {
        if (!fits) Load(p);
        // The very first write can fit the empty window at 0 without a Load, so the memory may not
        // exist yet.
        BYTE* memory = w.Memory();
        std::memcpy(memory + (p - w.m_start), buffer, static_cast<size_t>(count));
        w.m_dirty = true;
        w.m_end = std::max(w.m_end, p + count);
    } else {
        WriteBack();
        m_under->Seek(p, CFile::begin);
        m_under->Write(buffer, count);
    }
    m_position = p + count;
}

LONGLONG CCachedStream::Seek(LONGLONG offset, UINT origin) {
    CheckOpen();
    LONGLONG target = 0;
    switch (origin) {
    case CFile::begin: target = offset; break;
    case CFile::current: target = Position() + offset; break;
    case CFile::end: {
        LONGLONG length = m_under->Seek(0, CFile::end);
        // Unwritten bytes can reach past the lower stream's end: with 100 bytes there and a window
        // of 90 to 130, the length is 130.
        if (!m_window.IsEmpty() && m_window.m_end > length) length = m_window.m_end;
        target = length + offset;
        break;
    }
    default: AfxThrowNotSupportedException();
    }
    if (target < 0 || target > kMaxPosition) AfxThrowNotSupportedException();
    m_position = static_cast<LONG>(target);
    m_positionKnown = true;
    return target;
}

void CCachedStream::Flush() {
    CheckOpen();
    WriteBack();
    m_under->Flush();
}

// Still tries to save the pending window; if that fails, its bytes are discarded and the lower
// stream is aborted all the same.
void CCachedStream::Abort() noexcept {
    if (m_under.IsEmpty()) return;
    try {
        if (m_under->IsOpen()) WriteBack();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    m_window.m_end = m_window.m_start;
    m_window.m_dirty = false;
    m_under->Abort();
}

void CCachedStream::Close() {
    CheckOpen();
    try {
        WriteBack();
    } catch (CException*) {
        m_under->Abort();
        throw;
    }
    m_under->Close();
}

void CCachedStream::SetLength(ULONGLONG length) {
    CheckOpen();
    // Emptying the window first keeps a later write-back from putting bytes beyond the new end
    // back into the file.
    WriteBack();
    m_under->SetLength(length);
}

bool CCachedStream::GetFileName(CWideString& out) { return !m_under.IsEmpty() && m_under->GetFileName(out); }

// ---- Factories --------------------------------------------------------------------

namespace {

// Takes the concrete type because Open is not part of IFileStream. The caller's handle is replaced
// only after a successful open.
template <class Stream>
void OpenNew(CMyUnkPtr<IFileStream>& out, Stream* stream, const WCHAR* path, UINT mode, DWORD attributes) {
    CMyUnkPtr<IFileStream> handle(stream);  // deletes the stream if Open throws
    stream->Open(path, mode, attributes);
    out = std::move(handle);
}

}  // namespace

void CreateFileStream(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD attributes) {
    OpenNew(out, new CFileStream(), path, mode, attributes);
}

void CreateBufferedFileStream(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD attributes) {
    OpenNew(out, new CBufferedFileStream(), path, mode, attributes);
}

void CreateCachedStream(CMyUnkPtr<IFileStream>& out, IStreamFactory& factory, LONG capacity, const WCHAR* path,
                        UINT mode, DWORD attributes) {
    CMyUnkPtr<IFileStream> underlying;
    factory.OpenStream(underlying, path, mode, attributes);
    // If this allocation fails, the local handle releases its reference to the lower stream and
    // out stays unchanged.
    CMyUnkPtr<IFileStream> handle(new CCachedStream(underlying, capacity));
    out = std::move(handle);
}
