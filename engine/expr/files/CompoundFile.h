// A compound file: several named sub-files inside one file. A directory at
// the start names each sub-file and gives its byte range in the data area
// that follows. All integers little-endian:
//
//   offset  size         field
//   0       4            magic "CFIL"
//   4       4            count of directory entries (unsigned)
//   8       count x 524  entries:
//                          0    512  name, up to 255 UTF-16 units, zero-filled
//                          512  4    start    (signed, offset in the data area)
//                          516  4    dataEnd  (one past the last data byte)
//                          520  4    allocEnd (one past the reserved space)
//   8 + count x 524      data area
//
// A valid directory has start <= dataEnd <= allocEnd <= 2^31 - 1 for every
// entry, the first entry starting at 0 and each further one at the allocEnd
// before it, and fits the file (the directory and every entry's data lie
// inside it). Only the last sub-file can grow. Directory changes reach the
// file at Close, which writes a complete new file beside the old one and
// replaces it, so a failure leaves the old file whole and is reported;
// releasing without Close drops them.
//
// Errors are the class library's exceptions: CArchiveException badIndex (5)
// for a damaged directory or an offset overflow; CFileException
// fileNotFound (2) for an unknown name, lockViolation (12) when a sub-file
// to be resized is open more than once, diskFull (13) past the largest
// offset; CNotSupportedException for a wrong share mode, a non-empty file
// given for creation, a bad seek origin and growth of any but the last
// sub-file.
#pragma once

#include <vector>

#include "engine/core/io/FileStream.h"
#include "engine/core/runtime/CIMError.h"

namespace expr {

constexpr std::uint32_t kCompoundEntryBytes = 524;
constexpr LONG kCompoundMaxOffset = 0x7FFFFFFF;

struct CCompoundEntry {
    WCHAR name[256] = {};
    LONG start = 0;
    LONG dataEnd = 0;
    LONG allocEnd = 0;
    LONG index = -1;
    LONG openCount = 0;
};

class CCompoundFile {
public:
    // Opens (flags with CFile::modeCreate: creates, on an empty file) a
    // compound file; share mode exclusive or deny-write only.
    static void Open(CMyUnkPtr<CCompoundFile>& out, const WCHAR* path, UINT flags, DWORD attributes);
    ~CCompoundFile();

    LONG GetCount() const { return static_cast<LONG>(m_entries.size()); }
    const CCompoundEntry& GetEntry(LONG index) const;
    // A stream over the first sub-file of that exact name.
    void OpenSubFile(CMyUnkPtr<IFileStream>& out, const WCHAR* name);
    // Writes a changed directory (atomically, see above) and closes the
    // file; throws on failure.
    void Close();

    // For the sub-file streams.
    LONGLONG HeaderSize() const { return 8 + static_cast<LONGLONG>(m_entries.size()) * kCompoundEntryBytes; }
    void GrowEntry(LONG index, LONG dataBytes, LONG reservedBytes);
    void TruncateEntry(LONG index, LONG bytes);
    // Puts back the ends of an entry after a failed write.
    void RestoreEntry(const CCompoundEntry& entry);
    void AddOpen(LONG index) { ++m_entries[static_cast<size_t>(index)].openCount; }
    void RemoveOpen(LONG index) { --m_entries[static_cast<size_t>(index)].openCount; }
    IFileStream& File() { return *m_file; }
    bool IsDirty() const { return m_dirty; }

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CCompoundFile() = default;
    void ReadDirectory();
    void WriteDirectory(IFileStream& target) const;

    CMyUnkPtr<IFileStream> m_file;
    CWideString m_path;
    std::vector<CCompoundEntry> m_entries;
    bool m_dirty = false;
    CMyUnkMember<CCompoundFile> m_member{this, FALSE};

    template <class T, class I, class... Args>
    friend T* ::CreateCounted(CMyUnkPtr<I>&, Args&&...);
};

}  // namespace expr

namespace expr {

// A stream as a byte source and sink that report failures into an error
// record instead of raising them.
class CStreamErrorAdapter {
public:
    explicit CStreamErrorAdapter(const CMyUnkPtr<IFileStream>& stream) : m_stream(stream) {}
    bool Write(const void* buffer, LONG count, CIMErrorInfo* error);
    bool Seek(LONGLONG offset, UINT origin, LONGLONG& position, CIMErrorInfo* error);
    bool Flush(CIMErrorInfo* error);
    bool Read(void* buffer, LONG count, LONG& read, CIMErrorInfo* error);

private:
    template <class F>
    bool Guard(F&& operation, CIMErrorInfo* error);
    CMyUnkPtr<IFileStream> m_stream;
};

}  // namespace expr
