// Counted byte streams over files.
//
// IFileStream is the one stream interface; three implementations:
// - CFileStream: a plain stream over the class library's CFile;
// - CBufferedFileStream: a CFileStream with a read-ahead buffer (256 bytes
//   unless told otherwise);
// - CCachedStream: one window of a given capacity over another stream,
//   written back lazily.
// Streams are handed out through CMyUnkPtr handles; the last release deletes
// them. A stream is used by one thread at a time.
//
// Errors: file errors are the class library's CFileException; an operation
// on a closed stream throws CFileException with cause badPath (3) and OS
// error -1; range violations of the cached stream throw
// CNotSupportedException. Abort never throws.
#pragma once

#include <cstddef>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "platform/mfc/file.h"
#include "platform/win32/types.h"

class IFileStream {
public:
    virtual CMyUnknownI* GetCountedMember() = 0;
    virtual ~IFileStream() = default;

    // Up to count bytes at the position; 0 at the end.
    virtual LONG Read(void* buffer, LONG count) = 0;
    // All count bytes at the position, or throws.
    virtual void Write(const void* buffer, LONG count) = 0;
    // origin: CFile::begin (0), CFile::current (1), CFile::end (2). Returns
    // the new position.
    virtual LONGLONG Seek(LONGLONG offset, UINT origin) = 0;
    virtual void Flush() = 0;
    // Closes without throwing.
    virtual void Abort() noexcept = 0;
    virtual void Close() = 0;
    // Cuts or extends the file to length bytes.
    virtual void SetLength(ULONGLONG length) = 0;
    // The file's path; false when the stream is closed.
    virtual bool GetFileName(CWideString& out) = 0;
    virtual bool IsOpen() = 0;

protected:
    IFileStream() = default;
    IFileStream(const IFileStream&) = delete;
    IFileStream& operator=(const IFileStream&) = delete;
};

// Opens a stream on a file; used by CreateCachedStream for its underlying
// stream.
class IStreamFactory {
public:
    // Fills out with an opened stream (one reference) or throws.
    virtual void OpenStream(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD attributes) = 0;

protected:
    ~IStreamFactory() = default;
};

// An owned byte array {data, size}.
class CByteBuffer {
public:
    CByteBuffer() noexcept = default;
    ~CByteBuffer() { Free(); }
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // The array when it holds at least n bytes (n = 0 counts as 1); otherwise
    // a new array of n bytes, the old one freed without copying.
    BYTE* Reserve(size_t n);
    void Free() noexcept;

    BYTE* Data() const noexcept { return m_data; }
    size_t Size() const noexcept { return m_size; }

private:
    BYTE* m_data = nullptr;
    size_t m_size = 0;
};

class CFileStream : public IFileStream {
public:
    CFileStream();
    ~CFileStream() override;

    CMyUnknownI* GetCountedMember() override { return &m_unk; }

    // Opens the file with the class library's mode flags; a failure throws
    // CFileException with the library's cause and OS error. With
    // CFile::modeCreate the new file gets the attribute bits (times left
    // alone); when that fails the file is closed and deleted and the
    // exception passes on.
    virtual void Open(const WCHAR* path, UINT mode, DWORD attributes);

    LONG Read(void* buffer, LONG count) override;
    void Write(const void* buffer, LONG count) override;
    LONGLONG Seek(LONGLONG offset, UINT origin) override;
    void Flush() override;
    void Abort() noexcept override;
    // Closes; on an exception aborts and rethrows.
    void Close() override;
    void SetLength(ULONGLONG length) override;
    bool GetFileName(CWideString& out) override;
    bool IsOpen() override;

protected:
    // Throws the closed-stream CFileException unless the file is open.
    void CheckOpen();

    CFile m_file;

private:
    CMyUnkMember<CFileStream> m_unk;
};

// A file stream with a read-ahead buffer. Reads of at most the buffer size
// go through the buffer; larger reads, writes and every other operation
// first drop the read-ahead (the file is moved back by the bytes left). The
// position is cached once known, so Seek(0, current) costs no file call.
class CBufferedFileStream : public CFileStream {
public:
    static constexpr LONG kDefaultBufferSize = 256;

    explicit CBufferedFileStream(LONG bufferSize = kDefaultBufferSize);
    ~CBufferedFileStream() override;

    // Allocates the buffer, then opens as CFileStream does.
    void Open(const WCHAR* path, UINT mode, DWORD attributes) override;

    LONG Read(void* buffer, LONG count) override;
    void Write(const void* buffer, LONG count) override;
    LONGLONG Seek(LONGLONG offset, UINT origin) override;
    void Flush() override;
    void Abort() noexcept override;
    void Close() override;
    void SetLength(ULONGLONG length) override;

private:
    // Moves the file back over the unread bytes of a valid buffer.
    void DropReadAhead();
    LONG Fill();

    LONG m_bufferSize;
    bool m_positionKnown = false;
    LONGLONG m_position = 0;
    bool m_bufferValid = false;
    LONG m_left = 0;  // unread bytes in the buffer
    CByteBuffer m_buffer;
    LONG m_readOffset = 0;
};

// The window of a cached stream: [start, end) of the file, held in memory
// that can take capacity bytes from start.
class CStreamWindow {
public:
    // Capacity 0 becomes 1, a negative one 2147483647.
    explicit CStreamWindow(LONG capacity);

    LONG Capacity() const noexcept { return m_capacity; }
    LONG Start() const noexcept { return m_start; }
    LONG End() const noexcept { return m_end; }
    bool IsDirty() const noexcept { return m_dirty; }
    bool IsEmpty() const noexcept { return m_end == m_start; }

private:
    friend class CCachedStream;
    BYTE* Memory();

    LONG m_capacity;
    CByteBuffer m_bytes;
    LONG m_start = 0;
    LONG m_end = 0;
    bool m_dirty = false;
};

// A stream that keeps one window over another stream. Positions are
// limited to 0 .. 2147483647 (CNotSupportedException beyond). Transfers
// larger than the window bypass it; the window is written back and emptied
// before such a transfer, so every read sees the bytes last written.
class CCachedStream : public IFileStream {
public:
    static constexpr LONG kMaxPosition = 2147483647;

    CCachedStream(const CMyUnkPtr<IFileStream>& underlying, LONG capacity);
    ~CCachedStream() override;

    CMyUnknownI* GetCountedMember() override { return &m_unk; }

    LONG Read(void* buffer, LONG count) override;
    void Write(const void* buffer, LONG count) override;
    LONGLONG Seek(LONGLONG offset, UINT origin) override;
    void Flush() override;
    void Abort() noexcept override;
    void Close() override;
    void SetLength(ULONGLONG length) override;
    bool GetFileName(CWideString& out) override;
    bool IsOpen() override;

    const CStreamWindow& Window() const noexcept { return m_window; }

private:
    void CheckOpen();
    LONG Position();
    void CheckRange(LONG count);
    // Writes a dirty window back; the window is empty and clean afterwards.
    void WriteBack();
    // Writes back, then fills the window from the underlying stream at pos.
    void Load(LONG pos);

    CMyUnkPtr<IFileStream> m_under;
    CStreamWindow m_window;
    CMyUnkMember<CCachedStream> m_unk;
    bool m_positionKnown = false;
    LONG m_position = 0;
};

// Makes, opens and hands out a CFileStream (one reference).
void CreateFileStream(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD attributes);
// The same with a CBufferedFileStream of the default buffer size.
void CreateBufferedFileStream(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD attributes);
// Opens a stream through the factory and hands out a CCachedStream over it
// with the given window capacity (one reference).
void CreateCachedStream(CMyUnkPtr<IFileStream>& out, IStreamFactory& factory, LONG capacity, const WCHAR* path,
                        UINT mode, DWORD attributes);

// Factory of buffered file streams.
class CBufferedFileStreamFactory : public IStreamFactory {
public:
    void OpenStream(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD attributes) override {
        CreateBufferedFileStream(out, path, mode, attributes);
    }
};
