// CFile: a file over the Win32 file functions (win32/files.h); CMemFile: the
// same interface over a growing block of memory.
//
// Errors are thrown as heap CFileException objects (auto-delete set) whose
// m_lOsError is the Win32 error code (-1 when there is none) and whose cause
// is CFileException::OsErrorToException of it; Open with an exception object
// fills it instead of throwing. Abort and the destructors never throw (the
// destructor of an open file closes it and drops any error: call Close to
// see it).
//
// Read, Write, Flush and Close are virtual so that a stream class can route
// them through its own table.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <string>

#include "platform/mfc/exceptions.h"
#include "platform/mfc/object.h"
#include "platform/mfc/time.h"

struct CFileStatus {
    CTime m_ctime;     // creation
    CTime m_mtime;     // last write
    CTime m_atime;     // last access
    ULONGLONG m_size;  // bytes
    BYTE m_attribute;  // CFile::Attribute bits
    WCHAR m_szFullName[MAX_PATH];
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile, CObject)

    // Open flags; the values are part of the contract (callers store them).
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,   // accepted, no effect: files are binary
        typeBinary = 0x8000,
    };

    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };

    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

    static inline const HANDLE hFileNull = INVALID_HANDLE_VALUE;

    CFile() noexcept;
    // Wraps an open handle, which the object does not close when destroyed.
    explicit CFile(HANDLE hFile) noexcept;
    // Opens as Open does; throws CFileException* on failure.
    CFile(LPCWSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    operator HANDLE() const noexcept { return m_hFile; }

    // Opens (modeCreate: creates, truncating unless modeNoTruncate) with the
    // access and share mode of the flags. FALSE on failure, with pError (when
    // given) holding the cause, the Win32 error and the name as given; the
    // object then stays closed. The object must not be open.
    virtual BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    virtual ULONGLONG GetPosition() const;
    // New position from begin, current or end; a position before 0 throws
    // badSeek.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    // Cuts or extends (with zeros) the file; the position moves to the new
    // length.
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetLength() const;

    // Bytes read; 0 at the end.
    virtual UINT Read(void* lpBuf, UINT nCount);
    // Writes all bytes or throws (a short write: diskFull).
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void Flush();
    // Closes; the object is closed afterwards even when an error is thrown.
    virtual void Close();
    // Closes, ignoring errors.
    virtual void Abort() noexcept;

    // The full path the file was opened with, and its last component.
    virtual std::u16string GetFilePath() const { return m_strFileName; }
    virtual std::u16string GetFileName() const;
    virtual void SetFilePath(LPCWSTR lpszNewName);

    // Status of this open file; FALSE when it cannot be read.
    BOOL GetStatus(CFileStatus& rStatus) const;
    // Status of a named file; FALSE when it cannot be found (wildcards in the
    // name never match).
    static BOOL GetStatus(LPCWSTR lpszFileName, CFileStatus& rStatus);
    // Sets the attributes and, when m_mtime is not 0, the last-write time
    // (and the access time when m_atime is not 0). Throws on failure.
    static void SetStatus(LPCWSTR lpszFileName, const CFileStatus& status);
    // Throw CFileException* on failure (file name: the old / given name).
    static void Rename(LPCWSTR lpszOldName, LPCWSTR lpszNewName);
    static void Remove(LPCWSTR lpszFileName);

    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    std::u16string m_strFileName;

private:
    [[noreturn]] void ThrowLastError() const;
};

// A file in memory. Its buffer grows in steps of nGrowBytes (rounded up to
// the next step); a file whose grow step is 0 cannot grow, and writing past
// its buffer throws CMemoryException. Seeking past the end is allowed; bytes
// between the old end and a later write or SetLength read as zero.
//
// The buffer comes from Alloc / Realloc / Free (malloc, realloc, free), which
// a test class may override. An attached buffer that may grow must come from
// malloc: growing reallocates it, so the caller gets the current one back
// with Detach.
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile, CFile)

    explicit CMemFile(UINT nGrowBytes = 1024) noexcept;
    // Attach(pBuffer, nBufferSize, nGrowBytes).
    CMemFile(BYTE* pBuffer, UINT nBufferSize, UINT nGrowBytes = 0) noexcept;
    ~CMemFile() override;

    // Uses the caller's buffer, which the object never frees. nGrowBytes 0:
    // the file is the buffer's nBufferSize bytes and cannot grow; otherwise
    // it starts empty and may grow. The file must be empty.
    void Attach(BYTE* pBuffer, UINT nBufferSize, UINT nGrowBytes = 0) noexcept;
    // Hands the buffer (which the caller then owns and frees with free()) to
    // the caller and leaves the file empty.
    BYTE* Detach() noexcept;

    // A memory file has no name: throws CNotSupportedException.
    BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    ULONGLONG GetPosition() const override { return m_nPosition; }
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override {}
    void Close() override;
    void Abort() noexcept override;

    // Bytes of the buffer (at least the length).
    SIZE_T GetBufferSize() const noexcept { return m_nBufferSize; }

protected:
    virtual BYTE* Alloc(SIZE_T nBytes);
    virtual BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes);
    virtual void Free(BYTE* lpMem) noexcept;
    // Makes the buffer hold at least dwNewLen bytes.
    virtual void GrowFile(SIZE_T dwNewLen);

    SIZE_T m_nGrowBytes;
    SIZE_T m_nPosition = 0;
    SIZE_T m_nBufferSize = 0;
    SIZE_T m_nFileSize = 0;
    BYTE* m_lpBuffer = nullptr;
    BOOL m_bAutoDelete = TRUE;  // the buffer is the object's own

private:
    void Release() noexcept;
};

#pragma GCC visibility pop
