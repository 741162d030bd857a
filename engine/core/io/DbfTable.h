// dBASE III tables (".dbf"): created from field descriptions, opened,
// read and written through record cursors as wide text.
//
// File layout (little-endian, text in windows-1252):
//
//   offset        size      content
//   0             1         version, written as 3
//   1             1         year of the last update - 1900
//   2             1         month (1-12)
//   3             1         day of the month
//   4             4         number of records
//   8             2         header length (32 x fields + 33 or more)
//   10            2         record length = 1 + sum of the field lengths
//   12            20        zero
//   32            32 x n    field descriptors
//   32 + 32n      1         terminator 0x0D
//   header length reclen x  records
//                 records
//   end           1         0x1A, only with kOptionEndMarker
//
// Field descriptor (32 bytes):
//   0   11  name, at most 10 bytes, zero padded
//   11  1   type: C N L G D F when creating; also M P when opening
//   12  4   offset of the field in the record (the first is at 1); written,
//           never read: offsets are computed from the lengths
//   16  1   length in bytes (1-255)
//   17  1   decimal count
//   18  14  zero
//
// Record: a deletion flag (' ' live, '*' deleted), then each field in
// exactly its length: N and F right-aligned with leading spaces, the others
// left-aligned with trailing spaces.
//
// Errors: a malformed or truncated file raises the class library's
// CArchiveException (cause badIndex, 5) with the file name; misuse (a
// read-only table, an index out of range, an unknown open mode, a field
// description or text that the format cannot hold, limits) raises
// CNotSupportedException. Every header number is checked against the file
// size before it is used.
#pragma once

#include <vector>

#include "engine/core/io/FileStream.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/CodePageConverter.h"
#include "platform/mfc/time.h"
#include "platform/win32/types.h"

// The caller's description of a field.
struct CDbfFieldInfo {
    static constexpr int kNameUnits = 255;  // terminator included

    WCHAR name[kNameUnits] = {};
    WCHAR type = u'C';
    USHORT length = 0;
    USHORT decimals = 0;
};

// A field of an open table as the file describes it.
struct CDbfFieldDescriptor {
    char name[11] = {};
    char type = 'C';
    USHORT offset = 0;  // in the record; the deletion flag is at 0
    USHORT length = 0;
    USHORT decimals = 0;
};

// Which fields a cursor read loads. With allFields, or more than one field
// in the array, the whole record is read; with one field (singleField and
// single, or an array of one) only that field's bytes.
struct CDbfFieldSelection {
    const int* fields = nullptr;
    int count = 0;
    int single = -1;
    bool singleField = false;
    bool allFields = false;
    bool readDeletionFlag = true;

    static CDbfFieldSelection All() {
        CDbfFieldSelection s;
        s.allFields = true;
        return s;
    }
    static CDbfFieldSelection Field(int index) {
        CDbfFieldSelection s;
        s.single = index;
        s.singleField = true;
        return s;
    }
    // Nothing but the deletion flag; fields load when they are asked for.
    static CDbfFieldSelection Lazy() { return CDbfFieldSelection(); }
};

class CDbfRecord;

// What a cursor needs of its table.
class IDbfTableOwner {
public:
    virtual CMyUnkPtr<IFileStream> GetFile() = 0;
    virtual LONG GetDataStart() = 0;
    virtual LONG GetRecordLength() = 0;
    virtual bool IsReadOnly() = 0;
    // True when more than one live cursor stands on the record.
    virtual bool IsRecordShared(LONG index) = 0;
    virtual int GetFieldCount() = 0;
    virtual void GetFieldDescriptor(int index, CDbfFieldDescriptor* out) = 0;
    // Update time = now; the header is rewritten on close.
    virtual void MarkModified() = 0;
    // Takes a cursor whose last reference went back into the pool.
    virtual void ReleaseCursor(CDbfRecord* cursor) = 0;

protected:
    ~IDbfTableOwner() = default;
};

// A record cursor, owned by the pool of its table. Its last release hands
// it back to the pool; a cursor still held when its table closes is
// detached (every operation then raises CNotSupportedException) and deleted
// by its last release.
class CDbfRecord {
public:
    CMyUnknownI* GetCountedMember() { return &m_counter; }

    // Positions the cursor and reads the selected fields. Short reads raise
    // CArchiveException; after any exception the cursor has no position.
    void Read(LONG index, const CDbfFieldSelection& selection);
    // The field's text (read from the current record unless loaded); valid
    // until the cell changes. Text fields keep their leading blanks; N and F
    // fields lose their padding.
    const WCHAR* GetFieldText(int field);
    // Sets the cell. CNotSupportedException for a read-only table and for a
    // text whose windows-1252 form is longer than the field or that the code
    // page cannot represent (the cell is then unchanged).
    void SetFieldText(int field, const WCHAR* text);
    // Writes the changed cells into the current record. CNotSupportedException
    // for a read-only table, a cursor without position, and a record that
    // another live cursor stands on.
    void WriteCurrentRecord();

    LONG GetRecordIndex() const { return m_index; }
    // The deletion flag as last read (false until read).
    bool IsDeleted() const { return m_deleted; }

private:
    friend class CDbfTable;

    class CCounter : public CMyUnknownI {
    public:
        explicit CCounter(CDbfRecord* record) : m_record(record) {}
        LONG AddRef() override { return ++m_count; }
        LONG Release() override;
        LONG GetCount() const override { return m_count; }

    private:
        CDbfRecord* m_record;
        LONG m_count = 0;
    };

    struct Cell {
        bool loaded = false;
        bool changed = false;
        bool numeric = false;  // type N or F
        size_t text = 0;       // start of the cell in m_text
        USHORT length = 0;
        USHORT offset = 0;
    };

    explicit CDbfRecord(IDbfTableOwner* owner);
    ~CDbfRecord() = default;
    CDbfRecord(const CDbfRecord&) = delete;
    CDbfRecord& operator=(const CDbfRecord&) = delete;

    // Takes the table's layout and file.
    void Bind();
    void Detach();
    void CheckBound() const;
    Cell& CellAt(int field);
    WCHAR* TextOf(const Cell& cell) { return m_text.data() + cell.text; }
    LONGLONG RecordStart(LONG index) const;
    // The record's raw bytes in the thread's scratch buffer.
    BYTE* ReadRaw(LONG index);
    void LoadField(int field);
    void DecodeField(Cell& cell, const BYTE* bytes);
    void Append(LONG index);
    void WriteRecord();

    CCounter m_counter{this};
    IDbfTableOwner* m_owner;
    int m_fieldCount = 0;
    LONG m_recordLength = 0;
    LONG m_dataStart = 0;
    std::vector<WCHAR> m_text;  // one cell of field length + 1 units per field
    std::vector<Cell> m_cells;
    LONG m_index = -1;
    bool m_deletedKnown = false;
    bool m_deleted = false;
    CMyUnkPtr<IFileStream> m_file;
    CCodePageConverter m_converter;
};

class CDbfTable : public IDbfTableOwner {
public:
    // Open modes: the class library's file modes.
    static constexpr UINT kOpenRead = CFile::modeRead | CFile::shareExclusive;            // 16
    static constexpr UINT kOpenReadWrite = CFile::modeReadWrite | CFile::shareExclusive;  // 18
    static constexpr UINT kOpenReadDenyWrite = CFile::modeRead | CFile::shareDenyWrite;   // 32
    // Option bits.
    static constexpr DWORD kOptionEndMarker = 1;  // write 0x1A after the last record
    static constexpr int kMaxFields = 2046;       // header length fits 16 bits

    // deleteOnRelease: the last release deletes the table.
    CDbfTable(bool deleteOnRelease, DWORD options);
    virtual ~CDbfTable();
    CDbfTable(const CDbfTable&) = delete;
    CDbfTable& operator=(const CDbfTable&) = delete;

    CMyUnknownI* GetCountedMember() { return &m_unk; }

    // Writes a new empty table, then opens it with openMode. The fields and
    // the mode are checked before the file is touched; a failure after that
    // deletes the file. fileOption: the new file's attribute bits.
    void Create(const WCHAR* path, UINT openMode, DWORD fileOption, const CDbfFieldInfo* fields, int count);
    // openMode: kOpenRead, kOpenReadWrite or kOpenReadDenyWrite. A failure
    // leaves the table closed.
    void Open(const WCHAR* path, UINT openMode);
    // Rewrites the header when the table was modified, then closes. The
    // table is closed afterwards even when this throws.
    void Close();

    // A cursor on the record with the selected fields read.
    void GetRecord(CMyUnkPtr<CDbfRecord>& out, LONG index, const CDbfFieldSelection& selection);
    // Appends a blank record and hands out a cursor on it.
    void NewRecord(CMyUnkPtr<CDbfRecord>& out);
    void GetFieldInfo(CDbfFieldInfo* out, int field);

    bool IsOpen() const { return m_open; }
    LONG GetRecordCount() const { return m_recordCount; }
    BYTE GetVersion() const { return m_version; }

    // IDbfTableOwner
    CMyUnkPtr<IFileStream> GetFile() override { return m_file; }
    LONG GetDataStart() override { return m_dataStart; }
    LONG GetRecordLength() override { return m_recordLength; }
    bool IsReadOnly() override { return m_readOnly; }
    bool IsRecordShared(LONG index) override;
    int GetFieldCount() override { return static_cast<int>(m_fields.size()); }
    void GetFieldDescriptor(int index, CDbfFieldDescriptor* out) override;
    void MarkModified() override;
    void ReleaseCursor(CDbfRecord* cursor) override;

protected:
    // Called at the end of GetFieldInfo; does nothing here.
    virtual void OnFieldInfo(CDbfFieldInfo& info, int capacity);
    // Opens the table's file: a cached stream of 2048 bytes over a buffered
    // file stream.
    virtual void OpenFile(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD option);

private:
    static constexpr LONG kWindowBytes = 2048;

    void CheckFields(const CDbfFieldInfo* fields, int count, std::vector<BYTE>& descriptors, LONG* recordLength);
    // created: set once the file exists (it was made or truncated here).
    void WriteNewFile(const WCHAR* path, DWORD fileOption, const std::vector<BYTE>& descriptors, int count,
                      LONG recordLength, bool* created);
    void ReadLayout(const WCHAR* path);
    void TakeCursor(CMyUnkPtr<CDbfRecord>& out);
    // Back to the closed state; the file is aborted when still open.
    void Reset() noexcept;

    CMyUnkMember<CDbfTable> m_unk;
    DWORD m_options;
    bool m_open = false;
    bool m_readOnly = true;
    CMyUnkPtr<IFileStream> m_file;
    LONG m_dataStart = 0;
    LONG m_recordLength = 0;
    LONG m_recordCount = 0;
    std::vector<CDbfFieldDescriptor> m_fields;
    BYTE m_version = 3;
    CTime m_updateTime;
    bool m_modified = false;
    bool m_appended = false;
    std::vector<CDbfRecord*> m_live;
    std::vector<CDbfRecord*> m_free;
    CCodePageConverter m_converter;
};
