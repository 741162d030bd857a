/*
 * Opens, creates and updates dBASE table files, giving callers cursors that hold one record's
 * fields as decoded wide text. Open reads the layout from the header and descriptors; GetRecord
 * and NewRecord then take a cursor from the pool, bind it to that layout and fill it. The last
 * release of a cursor's handle brings it back to the pool. Written records go to the stream at
 * once, but the header's count and date wait for Close, which also detaches cursors still held.
 * Raw bytes pass through one scratch buffer per thread, so a pointer into it lasts only until the
 * next use.
 */
#include "engine/core/io/DbfTable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/io/Coding.h"
#include "engine/core/io/Paths.h"
#include "engine/core/runtime/ThreadData.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"
#include "platform/win32/wcrt.h"

namespace {

constexpr BYTE kTerminator = 0x0D;
constexpr BYTE kEndMarker = 0x1A;
constexpr int kHeaderBytes = 32;
constexpr int kDescriptorBytes = 32;
constexpr int kNameBytes = 11;
constexpr LONGLONG kMaxFileBytes = 2147483647;  // positions are 32-bit
constexpr char kOpenTypes[] = "CNLMGDFP";
// Creating is stricter than opening: M and P fields are accepted in an existing file but not in a
// new one.
constexpr char16_t kCreateTypes[] = u"CNLGDF";
constexpr const char* kCodePage = "windows-1252";

// ---- Per-thread scratch buffer for raw record bytes ----

class CScratchItem : public CThreadDataItem {
public:
    CScratchItem() { Register(); }
    ~CScratchItem() override { Unregister(); }
    // The memory comes from the thread data, so the buffer is built in place and Destroy runs its
    // destructor without freeing.
    bool Construct(void* data) override {
        new (data) CByteBuffer();
        return true;
    }
    void Destroy(void* data) override { static_cast<CByteBuffer*>(data)->~CByteBuffer(); }
    size_t GetSize() const override { return sizeof(CByteBuffer); }
};

CScratchItem& ScratchItem() {
    static CScratchItem item;
    return item;
}

// Declared while the library loads, as every per-thread item is.
[[maybe_unused]] const bool g_scratchDeclared = (ScratchItem(), true);

// Each call on a thread gets the same buffer, so the bytes of one call must be finished with
// before the next. The contents are not cleared.
BYTE* Scratch(size_t bytes) {
    void* data = GetThreadData(&ScratchItem());
    if (data == nullptr) AfxThrowMemoryException();
    return static_cast<CByteBuffer*>(data)->Reserve(bytes);
}

// Bytes 1-3 of the header: year - 1900, month, day.
void PutDate(BYTE* p, const CTime& time) {
    // The year has one byte: 2024 is stored as 124, a year before 1900 as 0 and one after 2155 as
    // 255.
    const int year = std::clamp(time.GetYear() - 1900, 0, 255);
    p[0] = static_cast<BYTE>(year);
    p[1] = static_cast<BYTE>(time.GetMonth());
    p[2] = static_cast<BYTE>(time.GetDay());
}

[[noreturn]] void ThrowMalformed(const WCHAR* path) { AfxThrowArchiveException(CArchiveException::badIndex, path); }

// Exactly count bytes at the offset; a short read means a truncated file.
void ReadExactly(IFileStream& file, LONGLONG at, void* buffer, LONG count) {
    file.Seek(at, CFile::begin);
    if (file.Read(buffer, count) == count) return;
    CWideString name;
    file.GetFileName(name);
    ThrowMalformed(name.GetString());
}

// Decides the alignment: these types are padded on the left in the file, the others on the right.
bool IsNumericType(char type) { return type == 'N' || type == 'F'; }

}  // namespace

// ---- CDbfRecord ------------------------------------------------------------------

LONG CDbfRecord::CCounter::Release() {
    const LONG n = --m_count;
    if (n != 0) return n;
    // An attached cursor goes back to its table for reuse, a detached one has no pool to go to.
    // Either branch may delete the record, so nothing of it may be touched afterwards.
    CDbfRecord* record = m_record;
    if (record->m_owner)
        record->m_owner->ReleaseCursor(record);
    else
        delete record;  // detached from a closed table
    return 0;
}

CDbfRecord::CDbfRecord(IDbfTableOwner* owner) : m_owner(owner) { m_converter.SetCodePage(kCodePage); }

// Takes a copy of the table's layout and forgets the previous record; runs each time a cursor
// leaves the pool. Each cell gets length + 1 units of the shared text, the extra one for the
// terminating zero: fields of 10 and 5 bytes start at units 0 and 11, 17 units in all.
void CDbfRecord::Bind() {
    m_fieldCount = m_owner->GetFieldCount();
    m_recordLength = m_owner->GetRecordLength();
    m_dataStart = m_owner->GetDataStart();
    m_file = m_owner->GetFile();
    m_cells.assign(static_cast<size_t>(m_fieldCount), Cell());
    size_t units = 0;
    for (int i = 0; i < m_fieldCount; ++i) {
        CDbfFieldDescriptor d;
        m_owner->GetFieldDescriptor(i, &d);
        Cell& c = m_cells[static_cast<size_t>(i)];
        c.numeric = IsNumericType(d.type);
        c.text = units;
        c.length = d.length;
        c.offset = d.offset;
        units += static_cast<size_t>(d.length) + 1;
    }
    m_text.assign(units, 0);
    m_index = -1;
    m_deletedKnown = false;
    m_deleted = false;
}

// Called when the table closes while a handle is still out. The object stays alive for that
// handle, but CheckBound refuses its use from here on, and the last release deletes it.
void CDbfRecord::Detach() {
    m_owner = nullptr;
    m_file.Reset();
    m_index = -1;
    m_cells.clear();
    m_text.clear();
    m_fieldCount = 0;
}

void CDbfRecord::CheckBound() const {
    if (m_owner == nullptr) AfxThrowNotSupportedException();
}

CDbfRecord::Cell& CDbfRecord::CellAt(int field) {
    if (field < 0 || field >= m_fieldCount) AfxThrowNotSupportedException();
    return m_cells[static_cast<size_t>(field)];
}

// Widened before multiplying, so the product is not cut to 32 bits. With data from byte 97 and
// 20-byte records, record 3 starts at 157.
LONGLONG CDbfRecord::RecordStart(LONG index) const {
    return static_cast<LONGLONG>(m_dataStart) + static_cast<LONGLONG>(index) * m_recordLength;
}

BYTE* CDbfRecord::ReadRaw(LONG index) {
    BYTE* raw = Scratch(static_cast<size_t>(m_recordLength));
    ReadExactly(*m_file.Object(), RecordStart(index), raw, m_recordLength);
    return raw;
}

// Turns the field's bytes into zero-terminated text in the cell. A numeric field "  12.5" becomes
// "12.5"; a text field " ab  " becomes " ab".
void CDbfRecord::DecodeField(Cell& cell, const BYTE* bytes) {
    const char* p = reinterpret_cast<const char*>(bytes);
    int32_t n = cell.length;
    // Numbers are right-aligned: their leading blanks are padding. Text keeps
    // them.
    if (cell.numeric)
        while (n > 0 && *p == ' ') {
            ++p;
            --n;
        }
    WCHAR* text = TextOf(cell);
    m_converter.ToWide(text, static_cast<int32_t>(cell.length) + 1, p, n);
    // Trailing blanks are padding for both kinds of field and are cut after decoding, in the wide
    // text.
    int32_t end = 0;
    while (text[end] != 0) ++end;
    while (end > 0 && text[end - 1] == u' ') --end;
    text[end] = 0;
    cell.loaded = true;
}

// Reads just this field's bytes from the file. An index below 0 means that no record is current.
void CDbfRecord::LoadField(int field) {
    Cell& cell = CellAt(field);
    if (m_index < 0) AfxThrowNotSupportedException();
    BYTE* raw = Scratch(cell.length);
    ReadExactly(*m_file.Object(), RecordStart(m_index) + cell.offset, raw, cell.length);
    DecodeField(cell, raw);
}

// Moves the cursor to a record, dropping unsaved field changes. How much is read now depends on
// the selection; fields left out are loaded by GetFieldText when first asked for.
void CDbfRecord::Read(LONG index, const CDbfFieldSelection& selection) {
    CheckBound();
    for (Cell& c : m_cells) c.loaded = c.changed = false;
    // Set before any reading because LoadField takes the record's position from it.
    m_index = index;
    m_deletedKnown = false;
    m_deleted = false;
    try {
        int single = -1;
        // Two or more selected fields cost one read of the whole record, and then all cells are
        // decoded, not just the listed ones.
        bool whole = selection.allFields || selection.count > 1;
        if (!whole) {
            if (selection.singleField)
                single = selection.single;
            else if (selection.count == 1 && selection.fields)
                single = selection.fields[0];
            // single is still -1 when one field is promised but no list is given, so that case is
            // refused here too.
            if ((selection.singleField || selection.count == 1) && (single < 0 || single >= m_fieldCount))
                AfxThrowNotSupportedException();
        }
        if (whole) {
            // One read serves the fields and the deletion flag, which is the record's first byte.
            const BYTE* raw = ReadRaw(index);
            for (Cell& c : m_cells) DecodeField(c, raw + c.offset);
            if (selection.readDeletionFlag) {
                m_deleted = raw[0] == '*';
                m_deletedKnown = true;
            }
            return;
        }
        if (single >= 0) LoadField(single);
        if (selection.readDeletionFlag) {
            BYTE flag = 0;
            ReadExactly(*m_file.Object(), RecordStart(index), &flag, 1);
            m_deleted = flag == '*';
            m_deletedKnown = true;
        }
    } catch (CException*) {
        // The cursor must not stay on a record it failed to read: with -1, LoadField and
        // WriteCurrentRecord refuse.
        m_index = -1;
        throw;
    }
}

// The text belongs to the cursor: a later Read or SetFieldText changes it, and closing the table
// discards it.
const WCHAR* CDbfRecord::GetFieldText(int field) {
    CheckBound();
    Cell& cell = CellAt(field);
    if (!cell.loaded) LoadField(field);
    return TextOf(cell);
}

// Changes the cell only; the file is untouched until WriteCurrentRecord. Null counts as empty
// text, and a refused text leaves the cell as it was.
void CDbfRecord::SetFieldText(int field, const WCHAR* text) {
    CheckBound();
    if (m_owner->IsReadOnly()) AfxThrowNotSupportedException();
    Cell& cell = CellAt(field);
    if (text == nullptr) text = u"";
    // The text must be stored whole: a text the field cannot hold is refused
    // rather than cut or masked.
    char bytes[256];
    // Field lengths come from a single byte, so length + 1 is at most 256, the size of bytes.
    if (!m_converter.ToBytes(bytes, static_cast<int32_t>(cell.length) + 1, text)) AfxThrowNotSupportedException();
    // The cell holds length units: a code page that packs several units into
    // one byte must not let the text run into the next cell.
    WCHAR* out = TextOf(cell);
    size_t n = 0;
    while (text[n] != 0) ++n;
    if (n > cell.length) AfxThrowNotSupportedException();
    std::memcpy(out, text, n * sizeof(WCHAR));
    out[n] = 0;
    cell.loaded = true;
    cell.changed = true;
}

void CDbfRecord::WriteCurrentRecord() {
    CheckBound();
    // A record held by another live cursor is not written, since that cursor's decoded text would
    // go stale.
    if (m_owner->IsReadOnly() || m_index < 0 || m_owner->IsRecordShared(m_index)) AfxThrowNotSupportedException();
    WriteRecord();
    m_owner->MarkModified();
}

// Reads the record back and replaces only the changed fields, so the others keep their exact
// bytes, whether or not they were ever decoded.
void CDbfRecord::WriteRecord() {
    BYTE* raw = ReadRaw(m_index);
    for (Cell& c : m_cells) {
        if (!c.changed) continue;
        char bytes[256];
        if (!m_converter.ToBytes(bytes, static_cast<int32_t>(c.length) + 1, TextOf(c)))
            AfxThrowNotSupportedException();
        const size_t n = std::strlen(bytes);
        BYTE* field = raw + c.offset;
        // Does not wrap: the conversion had room for length bytes and a zero. "12.5" in a 6-byte
        // numeric field gets 2 blanks before it, "ab" in a 5-byte text field 3 after it.
        const size_t pad = c.length - n;
        if (c.numeric) {
            std::memset(field, ' ', pad);
            std::memcpy(field + pad, bytes, n);
        } else {
            std::memcpy(field, bytes, n);
            std::memset(field + n, ' ', pad);
        }
    }
    // Any flag other than blank or '*' is written back as blank, not deleted.
    if (raw[0] != ' ' && raw[0] != '*') raw[0] = ' ';
    m_file->Seek(RecordStart(m_index), CFile::begin);
    m_file->Write(raw, m_recordLength);
    // The whole record is in hand, so cells not yet loaded are decoded without another read.
    // Changed flags fall only now, after the write, so a failed write keeps them.
    for (Cell& c : m_cells) {
        if (!c.loaded)
            DecodeField(c, raw + c.offset);
        else
            c.changed = false;
    }
}

// Writes an all-blank record at index, which NewRecord passes as one past the last. A blank flag
// means not deleted and blank fields decode to empty text, so the cells are set without reading
// back.
void CDbfRecord::Append(LONG index) {
    CheckBound();
    BYTE* raw = Scratch(static_cast<size_t>(m_recordLength));
    std::memset(raw, ' ', static_cast<size_t>(m_recordLength));
    // No record is current until the write has succeeded.
    m_index = -1;
    m_file->Seek(RecordStart(index), CFile::begin);
    m_file->Write(raw, m_recordLength);
    for (Cell& c : m_cells) {
        TextOf(c)[0] = 0;
        c.loaded = true;
        c.changed = false;
    }
    m_index = index;
    m_deleted = false;
    m_deletedKnown = true;
}

// ---- CDbfTable ---------------------------------------------------------------------

CDbfTable::CDbfTable(bool deleteOnRelease, DWORD options)
    : m_unk(this, deleteOnRelease ? FALSE : TRUE), m_options(options) {
    m_converter.SetCodePage(kCodePage);
}

CDbfTable::~CDbfTable() {
    // Nothing may leave a destructor, so a failed Close is swallowed here; call Close directly to
    // learn of errors.
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    // Close resets the table itself except when it was not open or memory ran out; this call
    // covers those cases.
    Reset();
}

// Does nothing here; GetFieldInfo calls it last, with the filled description and the name's room
// in units.
void CDbfTable::OnFieldInfo(CDbfFieldInfo&, int) {}

void CDbfTable::OpenFile(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD option) {
    CBufferedFileStreamFactory factory;
    CreateCachedStream(out, factory, kWindowBytes, path, mode, option);
}

// Checks the field list and builds the descriptors as they stand in the file. Offsets start at 1,
// after the deletion flag: lengths 10 and 5 give offsets 1 and 11 and a record length of 16.
void CDbfTable::CheckFields(const CDbfFieldInfo* fields, int count, std::vector<BYTE>& descriptors,
                            LONG* recordLength) {
    if (count < 0 || count > kMaxFields || (count > 0 && fields == nullptr)) AfxThrowNotSupportedException();
    descriptors.assign(static_cast<size_t>(count) * kDescriptorBytes, 0);
    LONG offset = 1;
    for (int i = 0; i < count; ++i) {
        const CDbfFieldInfo& f = fields[i];
        if (f.type == 0 || std::char_traits<char16_t>::find(kCreateTypes, 6, f.type) == nullptr || f.length == 0)
            AfxThrowNotSupportedException();
        BYTE* d = descriptors.data() + static_cast<size_t>(i) * kDescriptorBytes;
        // A name of more than 10 bytes cannot be stored; refused, not masked.
        char name[kNameBytes];
        if (!m_converter.ToBytes(name, kNameBytes, f.name, static_cast<int32_t>(wcsnlen(f.name, CDbfFieldInfo::kNameUnits))))
            AfxThrowNotSupportedException();
        std::memcpy(d, name, kNameBytes);
        // A length above 254 is stored as 255. The offset adds the stored length, so it agrees
        // with the layout ReadLayout works out later.
        const BYTE length = f.length > 254 ? 255 : static_cast<BYTE>(f.length);
        d[11] = static_cast<BYTE>(f.type);
        decore::StoreUInt32(d + 12, static_cast<ULONG>(offset));
        d[16] = length;
        d[17] = static_cast<BYTE>(f.decimals);
        offset += length;
        // The record length must fit the header's 16-bit field.
        if (offset > 65535) AfxThrowNotSupportedException();
    }
    *recordLength = offset;
}

void CDbfTable::WriteNewFile(const WCHAR* path, DWORD fileOption, const std::vector<BYTE>& descriptors, int count,
                             LONG recordLength, bool* created) {
    CMyUnkPtr<IFileStream> file;
    OpenFile(file, path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, fileOption);
    *created = true;
    // Leaves the header's place free; it is written last, after the descriptors and the
    // terminator.
    file->Seek(kHeaderBytes, CFile::begin);
    if (!descriptors.empty()) file->Write(descriptors.data(), static_cast<LONG>(descriptors.size()));
    const BYTE tail[2] = {kTerminator, kEndMarker};
    file->Write(tail, (m_options & kOptionEndMarker) ? 2 : 1);
    BYTE header[kHeaderBytes] = {};
    header[0] = 3;
    PutDate(header + 1, CTime::GetCurrentTime());
    decore::StoreUInt32(header + 4, 0);
    // Descriptors, header and the terminator byte: two fields give 2 * 32 + 32 + 1 = 97, where the
    // first record will start.
    decore::StoreUInt16(header + 8, static_cast<USHORT>(kDescriptorBytes * count + kHeaderBytes + 1));
    decore::StoreUInt16(header + 10, static_cast<USHORT>(recordLength));
    file->Seek(0, CFile::begin);
    file->Write(header, kHeaderBytes);
    file->Close();
}

void CDbfTable::Create(const WCHAR* path, UINT openMode, DWORD fileOption, const CDbfFieldInfo* fields, int count) {
    if (m_open || (openMode != kOpenRead && openMode != kOpenReadWrite && openMode != kOpenReadDenyWrite))
        AfxThrowNotSupportedException();
    std::vector<BYTE> descriptors;
    LONG recordLength = 0;
    // Runs before the file is touched, so a bad field list cannot truncate an existing file.
    CheckFields(fields, count, descriptors, &recordLength);
    bool created = false;
    try {
        WriteNewFile(path, fileOption, descriptors, count, recordLength, &created);
        // Reads the new file back through the ordinary path. If this fails, Open has dropped its
        // stream before the file is deleted.
        Open(path, openMode);
    } catch (CException*) {
        // Only a file this call made (or truncated) is removed.
        if (created) DeleteFileW(path);
        throw;
    }
}

// The table counts as open only once the layout has been accepted; a failure on the way resets it,
// so Open can be tried again.
void CDbfTable::Open(const WCHAR* path, UINT openMode) {
    if (m_open || (openMode != kOpenRead && openMode != kOpenReadWrite && openMode != kOpenReadDenyWrite))
        AfxThrowNotSupportedException();
    try {
        OpenFile(m_file, path, openMode, 0);
        if (!GetFileModifiedTime(path, &m_updateTime)) m_updateTime = CTime::GetCurrentTime();
        ReadLayout(path);
    } catch (CException*) {
        Reset();
        throw;
    }
    m_readOnly = (openMode & 3u) != CFile::modeReadWrite;
    m_open = true;
}

// Works in local variables and sets the members at the end, so a malformed file leaves no
// half-read layout.
void CDbfTable::ReadLayout(const WCHAR* path) {
    IFileStream& file = *m_file.Object();
    const LONGLONG fileSize = file.Seek(0, CFile::end);
    BYTE header[kHeaderBytes];
    ReadExactly(file, 0, header, kHeaderBytes);
    const ULONG recordCount = decore::LoadUInt32(header + 4);
    const USHORT headerLength = decore::LoadUInt16(header + 8);

    // The descriptors end at the first 0x0D found on a 32-byte step; the
    // 16-bit header length bounds how many there can be.
    int count = 0;
    for (;; ++count) {
        const LONGLONG at = kHeaderBytes + static_cast<LONGLONG>(kDescriptorBytes) * count;
        if (count > kMaxFields || at >= fileSize) ThrowMalformed(path);
        BYTE b = 0;
        ReadExactly(file, at, &b, 1);
        if (b == kTerminator) break;
    }
    // A longer header is accepted, as records start at headerLength and not right after the
    // terminator. Two fields need at least 97 bytes.
    const LONG minHeader = kDescriptorBytes * count + kHeaderBytes + 1;
    if (headerLength < minHeader || headerLength > fileSize) ThrowMalformed(path);

    std::vector<BYTE> raw(static_cast<size_t>(kDescriptorBytes) * static_cast<size_t>(count));
    if (count > 0) ReadExactly(file, kHeaderBytes, raw.data(), static_cast<LONG>(raw.size()));
    std::vector<CDbfFieldDescriptor> fields(static_cast<size_t>(count));
    LONG offset = 1;
    for (int i = 0; i < count; ++i) {
        const BYTE* d = raw.data() + static_cast<size_t>(i) * kDescriptorBytes;
        CDbfFieldDescriptor& f = fields[static_cast<size_t>(i)];
        // The name must end within its 11 bytes. Type 0 needs its own test because strchr would
        // find the string's terminating zero.
        if (std::memchr(d, 0, kNameBytes) == nullptr || d[11] == 0 ||
            std::strchr(kOpenTypes, static_cast<char>(d[11])) == nullptr || d[16] == 0)
            ThrowMalformed(path);
        std::memcpy(f.name, d, kNameBytes);
        f.type = static_cast<char>(d[11]);
        f.offset = static_cast<USHORT>(offset);
        f.length = d[16];
        f.decimals = d[17];
        offset += d[16];
        if (offset > 65535) ThrowMalformed(path);
    }
    // Every record the header counts must be in the file.
    if (recordCount > 0x7FFFFFFFu ||
        headerLength + static_cast<LONGLONG>(recordCount) * offset > std::min(fileSize, kMaxFileBytes))
        ThrowMalformed(path);

    m_version = header[0];
    m_recordCount = static_cast<LONG>(recordCount);
    m_dataStart = headerLength;
    m_recordLength = offset;
    m_fields = std::move(fields);
}

// Writes the header and trims the file if anything changed, then closes the stream. The table ends
// up closed even when this throws. Does nothing on a table that is not open.
void CDbfTable::Close() {
    if (!m_open) return;
    try {
        if (m_modified) {
            const LONGLONG end = static_cast<LONGLONG>(m_dataStart) + static_cast<LONGLONG>(m_recordCount) * m_recordLength;
            // An end equal to the limit is refused too, which leaves room for the end marker.
            if (end >= kMaxFileBytes) {
                CWideString name;
                m_file->GetFileName(name);
                ThrowMalformed(name.GetString());
            }
            BYTE header[kHeaderBytes];
            // Read back first so that only the date and the record count change and the other
            // header bytes survive.
            ReadExactly(*m_file.Object(), 0, header, kHeaderBytes);
            PutDate(header + 1, m_updateTime);
            decore::StoreUInt32(header + 4, static_cast<ULONG>(m_recordCount));
            m_file->Seek(0, CFile::begin);
            m_file->Write(header, kHeaderBytes);
            // Cuts whatever follows the last record, an old end marker included; the new marker
            // then goes at that same offset.
            m_file->SetLength(static_cast<ULONGLONG>(end));
            if (m_options & kOptionEndMarker) {
                m_file->Seek(end, CFile::begin);
                m_file->Write(&kEndMarker, 1);
            }
            m_file->Flush();
        }
        // An unmodified table has nothing to flush: a file opened read-only
        // refuses the flush.
        m_file->Close();
    } catch (CException*) {
        Reset();
        throw;
    }
    Reset();
}

// Pooled cursors have no handle and are deleted at once. Live ones are still pointed to by their
// handles, so they are only detached.
void CDbfTable::Reset() noexcept {
    for (CDbfRecord* c : m_free) delete c;
    m_free.clear();
    for (CDbfRecord* c : m_live) c->Detach();  // deleted by their last release
    m_live.clear();
    if (!m_file.IsEmpty()) m_file->Abort();
    m_file.Reset();
    m_fields.clear();
    m_open = false;
    m_readOnly = true;
    m_dataStart = 0;
    m_recordLength = 0;
    m_recordCount = 0;
    m_version = 3;
    m_modified = false;
    m_appended = false;
}

void CDbfTable::TakeCursor(CMyUnkPtr<CDbfRecord>& out) {
    // Reserved first so that the push_back below cannot throw and lose a cursor already taken from
    // the pool or newly made.
    m_live.reserve(m_live.size() + 1);
    CDbfRecord* cursor = nullptr;
    if (!m_free.empty()) {
        cursor = m_free.back();
        m_free.pop_back();
    } else {
        cursor = new CDbfRecord(this);
    }
    m_live.push_back(cursor);
    CMyUnkPtr<CDbfRecord> handle(cursor);  // its release returns the cursor to the pool
    cursor->Bind();
    out = std::move(handle);
}

// out is set only when the record was read; on a failure the local handle returns the cursor to
// the pool.
void CDbfTable::GetRecord(CMyUnkPtr<CDbfRecord>& out, LONG index, const CDbfFieldSelection& selection) {
    if (!m_open || index < 0 || index >= m_recordCount) AfxThrowNotSupportedException();
    CMyUnkPtr<CDbfRecord> cursor;
    TakeCursor(cursor);
    cursor->Read(index, selection);
    out = std::move(cursor);
}

void CDbfTable::NewRecord(CMyUnkPtr<CDbfRecord>& out) {
    if (!m_open || m_readOnly) AfxThrowNotSupportedException();
    // The end of the file with the new record included, checked before anything is written. The
    // limit itself is refused, as in Close.
    const LONGLONG end =
        static_cast<LONGLONG>(m_dataStart) + (static_cast<LONGLONG>(m_recordCount) + 1) * m_recordLength;
    if (end >= kMaxFileBytes) AfxThrowNotSupportedException();
    CMyUnkPtr<CDbfRecord> cursor;
    TakeCursor(cursor);
    cursor->Append(m_recordCount);
    MarkModified();
    // Counted only after the blank record is written, so a failed append leaves the count alone.
    ++m_recordCount;
    m_appended = true;
    out = std::move(cursor);
}

void CDbfTable::GetFieldInfo(CDbfFieldInfo* out, int field) {
    if (out == nullptr || field < 0 || field >= GetFieldCount()) AfxThrowNotSupportedException();
    const CDbfFieldDescriptor& d = m_fields[static_cast<size_t>(field)];
    m_converter.ToWide(out->name, CDbfFieldInfo::kNameUnits, d.name);
    // Goes through BYTE so that a signed char is not sign-extended into the wide type.
    out->type = static_cast<WCHAR>(static_cast<BYTE>(d.type));
    out->length = d.length;
    out->decimals = d.decimals;
    OnFieldInfo(*out, CDbfFieldInfo::kNameUnits);
}

// The asking cursor is in m_live itself, so sharing starts at the second match. Pooled cursors are
// not counted.
bool CDbfTable::IsRecordShared(LONG index) {
    int n = 0;
    for (const CDbfRecord* c : m_live)
        if (c->GetRecordIndex() == index && ++n > 1) return true;
    return false;
}

void CDbfTable::GetFieldDescriptor(int index, CDbfFieldDescriptor* out) {
    if (index < 0 || index >= GetFieldCount()) AfxThrowNotSupportedException();
    *out = m_fields[static_cast<size_t>(index)];
}

// Only notes the change and its time; Close puts the date into the header, and without this flag
// writes nothing.
void CDbfTable::MarkModified() {
    m_updateTime = CTime::GetCurrentTime();
    m_modified = true;
}

// Moves the cursor from the live list to the pool. If the pool cannot grow, the cursor is deleted
// instead, so that no exception leaves a release.
void CDbfTable::ReleaseCursor(CDbfRecord* cursor) {
    auto it = std::find(m_live.begin(), m_live.end(), cursor);
    if (it != m_live.end()) m_live.erase(it);
    try {
        m_free.push_back(cursor);
    } catch (const std::bad_alloc&) {
        delete cursor;
    }
}
