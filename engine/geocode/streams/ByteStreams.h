// Temporary byte streams of the lookup-index builder.
//
// CByteStreamI is a small positioned byte stream. CCrtFileStream is a thin
// stream over a file descriptor; CWindowedStream puts one write-back window
// of memory in front of another stream. CreateTempStream stacks the two over
// a new, already unlinked file of the temporary folder (settled: S3, see
// design/geocoding.md), so the file disappears with its descriptor.
//
// Positions are 64-bit. Every short read or write of the system is either the
// end of the file (reads) or an error (CFileException); a transfer larger
// than the window brings a window that overlaps it down to the file first.
//
// Failures: CFileException with cause 1 (generic), 3 (bad path: the file
// under a windowed stream is closed), 6 (invalid file: the stream is closed)
// or 13 (disk full), always with OS error -1 and no name;
// CNotSupportedException for an unknown seek origin.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

namespace geocode {

class CByteStreamI {
public:
    enum Origin { kBegin = 0, kCurrent = 1, kEnd = 2 };

    virtual ~CByteStreamI() = default;
    // Up to count bytes at the current position; fewer only at the end.
    virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
    virtual void Write(const void* buffer, std::uint32_t count) = 0;
    // The new position; a position before the start fails (cause 1).
    virtual std::uint64_t Seek(std::int64_t offset, int origin) = 0;
    virtual void Commit() = 0;
    virtual void Close() = 0;
    virtual bool GetPath(const WCHAR** out) const = 0;
    virtual bool IsOpen() const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// A stream over a file descriptor.
class CCrtFileStream final : public CByteStreamI {
public:
    // Opens path (host open flags and permission, as open(2)).
    CCrtFileStream(const WCHAR* path, int flags, int permission);
    // Takes over an open descriptor; path is what GetPath answers.
    CCrtFileStream(int fd, const WCHAR* path);
    ~CCrtFileStream() override;
    CCrtFileStream(const CCrtFileStream&) = delete;
    CCrtFileStream& operator=(const CCrtFileStream&) = delete;

    void Open(const WCHAR* path, int flags, int permission);
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    void Write(const void* buffer, std::uint32_t count) override;
    std::uint64_t Seek(std::int64_t offset, int origin) override;
    void Commit() override;
    void Close() override;
    bool GetPath(const WCHAR** out) const override;
    bool IsOpen() const override { return m_fd != -1; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    int m_fd = -1;
    CWideString m_path;
    CMyUnkMember<CCrtFileStream> m_member{this, FALSE};
};

// The window of a windowed stream: the file's bytes [start, end) mirrored in
// memory; start <= end <= start + capacity; dirty when newer than the file.
class CByteStreamWindow {
public:
    // Capacity 0 becomes 1, a negative one 2147483647.
    explicit CByteStreamWindow(std::int32_t capacity);

    bool ReadAt(void* destination, std::uint64_t p, std::uint32_t n) const;
    // Copies into the window when [p, p + n) joins or lies in its bytes.
    bool WriteAt(const void* source, std::uint64_t p, std::uint32_t n);
    bool GetRange(std::uint64_t* start, std::uint64_t* end) const;
    std::uint64_t GetLength() const { return m_end - m_start; }
    bool Overlaps(std::uint64_t p, std::uint64_t n) const { return m_start < m_end && p < m_end && m_start < p + n; }
    bool HasBuffer() const { return m_data != nullptr; }
    bool IsDirty() const { return m_dirty; }
    std::uint32_t Capacity() const { return m_capacity; }
    // Writes dirty bytes down; the window is empty afterwards. A failed
    // write keeps the dirty bytes.
    void Flush(CByteStreamI& inner);
    // Flush, then the file's bytes from p.
    void Fill(CByteStreamI& inner, std::uint64_t p);

private:
    std::uint32_t m_capacity;
    std::unique_ptr<BYTE[]> m_data;
    std::uint64_t m_start = 0;
    std::uint64_t m_end = 0;
    bool m_dirty = false;
};

class CWindowedStream final : public CByteStreamI {
public:
    CWindowedStream(const CMyUnkPtr<CByteStreamI>& inner, std::int32_t capacity);
    ~CWindowedStream() override;
    CWindowedStream(const CWindowedStream&) = delete;
    CWindowedStream& operator=(const CWindowedStream&) = delete;

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    void Write(const void* buffer, std::uint32_t count) override;
    std::uint64_t Seek(std::int64_t offset, int origin) override;
    void Commit() override;
    void Close() override;
    bool GetPath(const WCHAR** out) const override;
    bool IsOpen() const override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    std::uint64_t GetSize();
    const CByteStreamWindow& Window() const { return m_window; }

private:
    void CheckOpen() const;
    void EnsurePosition();

    CMyUnkPtr<CByteStreamI> m_inner;
    CByteStreamWindow m_window;
    bool m_positionKnown = false;
    std::uint64_t m_position = 0;
    CMyUnkMember<CWindowedStream> m_member{this, FALSE};
};

// A windowed stream (window bytes) over a new temporary file that the system
// removes when it is closed.
CMyUnkPtr<CByteStreamI> CreateTempStream(std::int32_t window = 65536);

// The byte store of sorted runs and sorter outputs: a temporary stream with a
// buffer of bufferBytes (0 counts as 1) handed out in out with one
// reference; its file is gone once the last reference is released. No
// temporary file to be had: CNotSupportedException, out unchanged.
void CreateTempFileStore(CMyUnkPtr<CByteStreamI>& out, std::uint32_t bufferBytes);

}  // namespace geocode
