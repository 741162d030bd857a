/*
 * Keeps several named sub-files inside one file: a directory of fixed-size entries, then the data
 * areas back to back. Open reads and checks the directory, OpenSubFile hands out a stream on one
 * entry, and the streams read and write through the single underlying file, repositioning it
 * before each transfer. Sub-file data goes straight to that file, while size changes stay in the
 * entries in memory until Close writes a new file and renames it over the old one. An adapter at
 * the end turns thrown stream errors into a false result with error details.
 */
#include "engine/expr/files/CompoundFile.h"

#include <cstring>

#include "engine/core/io/Coding.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace expr {
namespace {

constexpr BYTE kMagic[4] = {'C', 'F', 'I', 'L'};

void PutLong(BYTE* p, std::uint32_t v) { decore::StoreUInt32(p, v); }
std::uint32_t GetLong(const BYTE* p) { return decore::LoadUInt32(p); }

// The common answer to a directory that breaks its rules, a file that ends too early and an entry
// index out of range.
[[noreturn]] void BadDirectory() { AfxThrowArchiveException(CArchiveException::badIndex); }

// Read may deliver less than asked, so it is repeated until n bytes are in; an end of file before
// that is an error.
void ReadExactly(IFileStream& file, void* buffer, LONG n) {
    BYTE* p = static_cast<BYTE*>(buffer);
    while (n > 0) {
        const LONG got = file.Read(p, n);
        if (got <= 0) BadDirectory();
        p += got;
        n -= got;
    }
}

// A stream over one sub-file; holds its compound file open.
class CSubFileStream : public IFileStream {
public:
    CSubFileStream(const CMyUnkPtr<CCompoundFile>& owner, LONG index) : m_owner(owner), m_index(index) {
        m_owner->AddOpen(index);
    }
    // A stream already closed or aborted has given its open count back in Detach and has no owner,
    // so the count is not lowered twice.
    ~CSubFileStream() override {
        if (m_owner) m_owner->RemoveOpen(m_index);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    LONG Read(void* buffer, LONG count) override {
        CheckOpen();
        if (count <= 0) return 0;
        Sync();
        // Limits the read to the sub-file's own data, so it cannot run into reserved space or the
        // next sub-file. At the end it returns 0.
        const LONG n = std::min<LONG>(count, Size() - m_position);
        if (n <= 0) return 0;
        const LONG got = m_owner->File().Read(buffer, n);
        // A negative result must not move the position backwards, hence the lower bound of 0.
        m_position = std::min<LONG>(Size(), m_position + std::max<LONG>(got, 0));
        return got;
    }
    void Write(const void* buffer, LONG count) override {
        CheckOpen();
        if (count <= 0) return;
        // The part that fits overwrites existing data, and the entry grows by the rest: size 100,
        // position 90, count 30 leaves room 10 and grows by 20.
        const LONG room = Size() - m_position;
        // A copy and not a reference, since GrowEntry changes the entry itself. GrowEntry stands
        // outside the try block because it throws before it alters anything.
        const CCompoundEntry before = m_owner->GetEntry(m_index);
        if (count > room) m_owner->GrowEntry(m_index, count - room, count - room);
        try {
            Sync();
            m_owner->File().Write(buffer, count);
        } catch (...) {
            m_owner->RestoreEntry(before);  // the directory never names bytes not written
            throw;
        }
        m_position += count;
    }
    LONGLONG Seek(LONGLONG offset, UINT origin) override {
        CheckOpen();
        LONGLONG base;
        switch (origin) {
        case 0: base = 0; break;
        case 1: base = m_position; break;
        case 2: base = Size(); break;
        default: AfxThrowNotSupportedException();
        }
        // The result is clamped to 0 and the size, so seeking cannot open a gap past the end. The
        // underlying file is not moved until the next transfer.
        LONGLONG p = base + offset;
        if (p < 0) p = 0;
        if (p > Size()) p = Size();
        m_position = static_cast<LONG>(p);
        return m_position;
    }
    // Flushes the data of the whole underlying file. Changed entry sizes are not part of it; they
    // wait for the compound file's Close.
    void Flush() override {
        CheckOpen();
        m_owner->File().Flush();
    }
    void Abort() noexcept override { Detach(); }
    void Close() override { Detach(); }
    void SetLength(ULONGLONG length) override {
        CheckOpen();
        const LONG size = Size();
        if (length < static_cast<ULONGLONG>(size)) {
            m_owner->TruncateEntry(m_index, size - static_cast<LONG>(length));
        } else if (length > static_cast<ULONGLONG>(size)) {
            // Checked before the length is narrowed to LONG below.
            if (length > static_cast<ULONGLONG>(kCompoundMaxOffset)) AfxThrowFileException(CFileException::diskFull);
            const LONG more = static_cast<LONG>(length) - size;
            // Growth here writes no bytes. Data that still lies past the end of the file when the
            // compound file is closed is filled with zeros there.
            m_owner->GrowEntry(m_index, more, more);
        }
        // Keeps the position within the size after a truncation, which Read and Write rely on when
        // they subtract it.
        if (m_position > Size()) m_position = Size();
    }
    bool GetFileName(CWideString& out) override {
        if (!m_owner) return false;
        out = m_owner->GetEntry(m_index).name;
        return true;
    }
    bool IsOpen() override { return static_cast<bool>(m_owner); }

private:
    LONG Size() const {
        const CCompoundEntry& e = m_owner->GetEntry(m_index);
        return e.dataEnd - e.start;
    }
    void CheckOpen() {
        if (!m_owner) AfxThrowFileException(CFileException::badPath);
    }
    void Detach() {
        if (!m_owner) return;
        m_owner->RemoveOpen(m_index);
        m_owner.Reset();
    }
    // Moves the file to the stream's position.
    void Sync() {
        const CCompoundEntry& e = m_owner->GetEntry(m_index);
        // Entry offsets count from the end of the directory, so its size is added. The file
        // position is shared by all streams of the compound file and may have been moved since the
        // last call.
        const LONGLONG offset = m_owner->HeaderSize() + e.start + m_position;
        if (m_owner->HeaderSize() > kCompoundMaxOffset - e.dataEnd) BadDirectory();
        m_owner->File().Seek(offset, 0);
    }

    // Empty once the stream is closed or aborted; CheckOpen and IsOpen go by this.
    CMyUnkPtr<CCompoundFile> m_owner;
    LONG m_index;
    // Relative to the start of the sub-file, from 0 to its size.
    LONG m_position = 0;
    CMyUnkMember<CSubFileStream> m_member{this, FALSE};
};

}  // namespace

void CCompoundFile::Open(CMyUnkPtr<CCompoundFile>& out, const WCHAR* path, UINT flags, DWORD attributes) {
    // The sharing bits of the open flags. Modes that would let others write to the file are
    // refused, as the directory is held in memory while it is open.
    const UINT share = flags & 0x70;
    if (share != CFile::shareExclusive && share != CFile::shareDenyWrite) AfxThrowNotSupportedException();
    CMyUnkPtr<CCompoundFile> file;
    CreateCounted<CCompoundFile>(file);
    CreateFileStream(file->m_file, path, flags, attributes);
    file->m_path = path;
    if (flags & CFile::modeCreate) {
        // A directory is written only into an empty file; existing content is refused rather than
        // overwritten.
        if (file->m_file->Seek(0, 2) != 0) AfxThrowNotSupportedException();
        file->WriteDirectory(*file->m_file);
        file->m_file->Flush();
    }
    // A new file takes the same path as an existing one, and the caller's pointer is set only
    // after the directory has passed its checks.
    file->ReadDirectory();
    out = file;
}

CCompoundFile::~CCompoundFile() {
    // Without a prior Close, entry changes in memory are dropped and the directory on disk stays
    // as it was.
    if (m_file) m_file->Abort();
}

const CCompoundEntry& CCompoundFile::GetEntry(LONG index) const {
    if (index < 0 || index >= GetCount()) BadDirectory();
    return m_entries[static_cast<size_t>(index)];
}

void CCompoundFile::ReadDirectory() {
    const LONGLONG length = m_file->Seek(0, 2);
    m_file->Seek(0, 0);
    BYTE head[8];
    // Throws for a file under 8 bytes, so length - 8 below cannot be negative.
    ReadExactly(*m_file, head, 8);
    if (std::memcmp(head, kMagic, 4) != 0) BadDirectory();
    const std::uint32_t count = GetLong(head + 4);
    // The directory must fit the file before anything is allocated for it.
    if (static_cast<ULONGLONG>(count) * kCompoundEntryBytes > static_cast<ULONGLONG>(length - 8)) BadDirectory();
    std::vector<CCompoundEntry> entries(count);
    std::vector<BYTE> raw(kCompoundEntryBytes);
    const LONGLONG header = 8 + static_cast<LONGLONG>(count) * kCompoundEntryBytes;
    LONG expectedStart = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        ReadExactly(*m_file, raw.data(), kCompoundEntryBytes);
        CCompoundEntry& e = entries[i];
        for (int u = 0; u < 255; ++u) {
            e.name[u] = static_cast<WCHAR>(raw[2 * u] | raw[2 * u + 1] << 8);
            if (!e.name[u]) break;
        }
        // The name field takes 512 bytes and the three offsets follow it. A stored value from
        // 0x80000000 up turns negative here and fails the order check below.
        e.start = static_cast<LONG>(GetLong(raw.data() + 512));
        e.dataEnd = static_cast<LONG>(GetLong(raw.data() + 516));
        e.allocEnd = static_cast<LONG>(GetLong(raw.data() + 520));
        e.index = static_cast<LONG>(i);
        if (e.start < 0 || e.start > e.dataEnd || e.dataEnd > e.allocEnd) BadDirectory();
        // Areas must join without gap or overlap, the first at 0: after an entry with start 0,
        // data end 100 and reserved end 120, the next must start at 120.
        if (e.start != expectedStart) BadDirectory();
        if (header + e.dataEnd > length) BadDirectory();  // data past the end of the file
        expectedStart = e.allocEnd;
    }
    // Replaced only when every entry has passed, so a bad directory leaves the previous entries in
    // place.
    m_entries = std::move(entries);
    m_dirty = false;
}

void CCompoundFile::WriteDirectory(IFileStream& target) const {
    // Zero-filled, so a short name is terminated and the unused rest of each entry has defined
    // content.
    std::vector<BYTE> bytes(static_cast<size_t>(HeaderSize()), 0);
    std::memcpy(bytes.data(), kMagic, 4);
    PutLong(bytes.data() + 4, static_cast<std::uint32_t>(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        BYTE* p = bytes.data() + 8 + i * kCompoundEntryBytes;
        const CCompoundEntry& e = m_entries[i];
        for (int u = 0; u < 255 && e.name[u]; ++u) {
            p[2 * u] = static_cast<BYTE>(e.name[u] & 0xFF);
            p[2 * u + 1] = static_cast<BYTE>(e.name[u] >> 8);
        }
        PutLong(p + 512, static_cast<std::uint32_t>(e.start));
        PutLong(p + 516, static_cast<std::uint32_t>(e.dataEnd));
        PutLong(p + 520, static_cast<std::uint32_t>(e.allocEnd));
    }
    target.Seek(0, 0);
    target.Write(bytes.data(), static_cast<LONG>(bytes.size()));
}

void CCompoundFile::OpenSubFile(CMyUnkPtr<IFileStream>& out, const WCHAR* name) {
    for (const CCompoundEntry& e : m_entries) {
        // The comparison covers the terminator, so a name does not match a longer one it begins.
        // Case counts, and the first matching entry is taken.
        if (std::char_traits<WCHAR>::compare(e.name, name, WideStrLen(name) + 1) == 0 && WideStrLen(name) < 256) {
            CMyUnkPtr<CCompoundFile> self(this);
            CreateCounted<CSubFileStream>(out, self, e.index);
            return;
        }
    }
    AfxThrowFileException(CFileException::fileNotFound);
}

void CCompoundFile::GrowEntry(LONG index, LONG dataBytes, LONG reservedBytes) {
    // Only the last area can grow, because any other would run into the start of the next one.
    if (index != GetCount() - 1) AfxThrowNotSupportedException();
    CCompoundEntry& e = m_entries[static_cast<size_t>(index)];
    // Size changes need exactly one open stream, so no second stream is left with a position that
    // no longer fits.
    if (e.openCount != 1) AfxThrowFileException(CFileException::lockViolation);
    // The limits are tested by subtraction, since adding first could overflow LONG.
    if (dataBytes < 0 || reservedBytes < 0 || e.allocEnd > kCompoundMaxOffset - reservedBytes ||
        e.dataEnd > kCompoundMaxOffset - dataBytes || HeaderSize() > kCompoundMaxOffset - (e.dataEnd + dataBytes))
        AfxThrowFileException(CFileException::diskFull);
    // Data must stay inside the reserved area: data end 100 and reserved end 120 can take 20 more
    // bytes without new reserve, but not 30.
    if (e.allocEnd + reservedBytes < e.dataEnd + dataBytes) AfxThrowFileException(CFileException::diskFull);
    e.dataEnd += dataBytes;
    e.allocEnd += reservedBytes;
    m_dirty = true;
}

void CCompoundFile::RestoreEntry(const CCompoundEntry& entry) {
    // GetEntry is called for its range check. Start, name and open count are left alone, and
    // m_dirty stays set.
    CCompoundEntry& e = m_entries[static_cast<size_t>(GetEntry(entry.index).index)];
    e.dataEnd = entry.dataEnd;
    e.allocEnd = entry.allocEnd;
}

void CCompoundFile::TruncateEntry(LONG index, LONG bytes) {
    CCompoundEntry& e = m_entries[static_cast<size_t>(GetEntry(index).index)];
    if (e.openCount != 1) AfxThrowFileException(CFileException::lockViolation);
    if (bytes < 0 || e.dataEnd - e.start < bytes) AfxThrowFileException(CFileException::diskFull);
    // The reserved end stays where it is, so the entries behind keep their starts; this is why any
    // entry can be truncated but only the last can grow.
    e.dataEnd -= bytes;
    m_dirty = true;
}

void CCompoundFile::Close() {
    // Makes a second call do nothing.
    if (!m_file) return;
    // With unchanged sizes the directory on disk is still right, and data overwritten in place is
    // already in the file.
    if (!m_dirty) {
        m_file->Close();
        m_file.Reset();
        return;
    }
    // A complete new file beside the old one, then a rename over it.
    const CWideString temp = m_path + u".new";
    {
        CMyUnkPtr<IFileStream> out;
        CreateFileStream(out, temp.GetString(),
                         CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary, 0);
        try {
            WriteDirectory(*out);
            // Offsets run through all areas, so the last data end covers everything: areas 0-120
            // and 120-200 with the last data ending at 150 copy 150 bytes, including reserve in
            // between.
            LONGLONG remaining = m_entries.empty() ? 0 : m_entries.back().dataEnd;
            // The data of every sub-file; reserved space past the last data stays out.
            m_file->Seek(8 + static_cast<LONGLONG>(m_entries.size()) * kCompoundEntryBytes, 0);
            std::vector<BYTE> chunk(1 << 16);
            LONGLONG copied = 0;
            while (copied < remaining) {
                const LONG want = static_cast<LONG>(std::min<LONGLONG>(static_cast<LONGLONG>(chunk.size()), remaining - copied));
                const LONG got = m_file->Read(chunk.data(), want);
                if (got <= 0) {
                    // Reserved space never written reads as zeros.
                    std::memset(chunk.data(), 0, static_cast<size_t>(want));
                    out->Write(chunk.data(), want);
                    copied += want;
                    continue;
                }
                out->Write(chunk.data(), got);
                copied += got;
            }
            out->Flush();
            out->Close();
        } catch (...) {
            // The old file has not been replaced and is still open with m_dirty set; only the
            // partial new file is removed.
            out->Abort();
            DeleteFileW(temp.GetString());
            throw;
        }
    }
    // Closed before the rename, because Windows does not replace a file that is held open without
    // delete sharing.
    m_file->Close();
    m_file.Reset();
    if (!MoveFileExW(temp.GetString(), m_path.GetString(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.GetString());
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_path.GetString());
        AfxThrowFileException(CFileException::generic);
    }
    m_dirty = false;
}

}  // namespace expr

namespace expr {

// Runs one stream operation and turns an MFC exception into false. A missing stream is thrown
// inside the try block so that it is reported the same way; exceptions of other types pass
// through.
template <class F>
bool CStreamErrorAdapter::Guard(F&& operation, CIMErrorInfo* error) {
    try {
        if (!m_stream) AfxThrowFileException(CFileException::badPath);
        operation();
        return true;
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, error);
        // MFC exceptions are caught by pointer and must be released by the handler, after the
        // report has read them.
        e->Delete();
        return false;
    }
}

bool CStreamErrorAdapter::Write(const void* buffer, LONG count, CIMErrorInfo* error) {
    return Guard([&] { m_stream->Write(buffer, count); }, error);
}

bool CStreamErrorAdapter::Seek(LONGLONG offset, UINT origin, LONGLONG& position, CIMErrorInfo* error) {
    // The position is assigned after the call succeeds, so a failed seek leaves the caller's value
    // unchanged; Read treats its count the same way.
    return Guard([&] { position = m_stream->Seek(offset, origin); }, error);
}

bool CStreamErrorAdapter::Flush(CIMErrorInfo* error) {
    return Guard([&] { m_stream->Flush(); }, error);
}

bool CStreamErrorAdapter::Read(void* buffer, LONG count, LONG& read, CIMErrorInfo* error) {
    return Guard([&] { read = m_stream->Read(buffer, count); }, error);
}

}  // namespace expr
