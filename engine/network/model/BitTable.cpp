/*
 * Serves a table stored in a bit-coded file, whose records are grouped in blocks and whose fields
 * are grouped in segments. Open checks the header, the dictionary, the block directory and the
 * bounds of the slices before it marks the table opened; until then the table's queries answer
 * false. A cursor gets its blocks from the block maker, a block loads a segment's slice through
 * ReadSegment when a field in it is first wanted, and a record lookup decodes single values out of
 * those slices. The reads share the table's one stream, so each seeks to its own place first.
 */
#include "engine/network/model/BitTable.h"

#include <array>
#include <memory>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/Selections.h"
#include "platform/mfc/exceptions.h"

namespace {

// One block of a bit-coded table: its segments' slices, read on first use.
class CBitTableBlock final : public CTableBlock {
public:
    // Makes one empty slice per physical field and reads nothing, so a block costs no file access
    // until a value is located in it.
    CBitTableBlock(CMyUnkPtr<CMyUnknownI> owner, CRoutingBitTable* table, std::uint32_t block, std::uint32_t rows)
        : m_owner(std::move(owner)), m_table(table), m_block(block), m_rows(rows),
          m_segments(static_cast<std::size_t>(table->Dictionary().GetPhysicalFieldCount())) {}

    std::uint32_t GetRowCount() override { return m_rows; }
    bool GetBlockNumber(std::uint32_t* out) override {
        *out = m_block;
        return true;
    }
    bool CreateRecordLookup(const int* fields, int count, CMyUnkPtr<CRecordLookup>& out, CIMErrorInfo* error) override;
    // The pointer answered lies inside the block's own slice. A loaded slice is not read again, so
    // the pointer holds as long as the block does.
    bool LocateFieldValue(std::uint32_t record, int field, const BYTE** start, std::uint32_t* length) override;
    bool GetShape(std::uint32_t, int, CMyUnkPtr<CShapeCursor>&) override { return false; }
    CRoutingBitTable& Table() { return *m_table; }
    std::uint32_t Number() const { return m_block; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    // One segment's bytes for all rows of the block, row after row. The flag is separate from the
    // bytes because a failed read must leave the slice open to another try.
    struct Slice {
        bool loaded = false;
        std::vector<BYTE> bytes;
    };
    CMyUnkMember<CBitTableBlock> m_member{this, FALSE};
    CMyUnkPtr<CMyUnknownI> m_owner;  // keeps the table open
    // A plain pointer, valid only because m_owner is held beside it.
    CRoutingBitTable* m_table;
    std::uint32_t m_block;
    std::uint32_t m_rows;
    std::vector<Slice> m_segments;
};

// The wanted fields' values of one record, decoded at each read.
class CBitRecordValues final : public CRecordValues {
public:
    // Keeps the addresses of the block and of the field list, so both must outlive this object.
    // The lookup passes its own member list for that reason.
    CBitRecordValues(CBitTableBlock& block, const std::vector<int>& fields)
        : m_block(&block), m_fields(&fields), m_values(std::make_unique<Values[]>(fields.size())) {}
    void Position(std::uint32_t record) { m_record = record; }
    // Tells a new reader, whose record number is still 0, from one that was really moved to record
    // 0.
    bool IsPositioned() const { return m_positioned; }
    void SetPositioned() { m_positioned = true; }
    std::uint32_t Record() const override { return m_record; }
    const CFieldValue& Read(int i) override;
    bool GetShape(int, CMyUnkPtr<CShapeCursor>&) override { return false; }

private:
    // One slot per wanted field; the field's kind decides which of the three is filled.
    struct Values {
        CIntFieldValue number;
        CDoubleFieldValue real;
        CStringFieldValue text;
    };
    CBitTableBlock* m_block;
    const std::vector<int>* m_fields;
    std::unique_ptr<Values[]> m_values;
    std::uint32_t m_record = 0;
    bool m_positioned = false;
};

// Here i counts in the wanted list, not in the table: with wanted fields 4 and 7, Read(1) decodes
// field 7. The reference answered points into slot i, so it stays beside the values of other slots
// but is overwritten by the next Read of the same i, also after the reader has moved to another
// record.
const CFieldValue& CBitRecordValues::Read(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= m_fields->size()) ThrowIMException(-16);
    const int field = (*m_fields)[static_cast<std::size_t>(i)];
    Values& v = m_values[static_cast<std::size_t>(i)];
    const CRoutingFieldDictionary& d = m_block->Table().Dictionary();
    const int kind = d.GetCoderKind(field);
    // A fixed-point field answers its factor here, not a stored value. It depends on the field
    // alone, so no slice is loaded and all records give the same number.
    if (kind == kValueKindFixedPoint) {
        double factor = 0;
        if (d.GetFixedFactor(field, &factor))
            v.real.SetValue(factor);
        else
            v.real.SetNull();
        return v.real;
    }
    // Such a field has no segment to read from, so its value must be computed before the lookup of
    // stored bytes below.
    if (d.GetPhysicalFieldOf(field) >= static_cast<std::uint32_t>(d.GetPhysicalFieldCount())) {
        // The added name field: the record's id.
        v.number.SetValue(static_cast<LONG>(m_block->Table().IdCoder().Combine(m_block->Number(), m_record)));
        return v.number;
    }
    const BYTE* raw = nullptr;
    std::uint32_t size = 0;
    // When this fails, raw stays null; each case tests located first, so the source is not called
    // with it.
    const bool located = m_block->LocateFieldValue(m_record, field, &raw, &size);
    CFieldSource* source = d.GetValueSource(field);
    const int n = static_cast<int>(size);
    switch (kind) {
        case kValueKindText:
            // A value that cannot be located, or that the source does not decode, becomes a null
            // value and not an exception. The other kinds do the same.
            if (!located || !source->GetText(raw, n, v.text)) v.text.SetNull();
            return v.text;
        case kValueKindDouble:
        case kValueKindTextDecimal:
            if (!located || !source->GetDouble(raw, n, v.real)) v.real.SetNull();
            return v.real;
        default:
            if (!located || !source->GetInt(raw, n, v.number)) v.number.SetNull();
            return v.number;
    }
}

// Reads chosen fields of a block, up to three records positioned at once
// (the least recently positioned one moves on).
class CBitRecordLookup final : public CRecordLookup {
public:
    // The readers take the address of the member m_fields and size their slots by it, so m_fields
    // must stay declared before m_readers.
    CBitRecordLookup(CMyUnkPtr<CTableBlock> handle, CBitTableBlock& block, std::vector<int> fields)
        : m_handle(std::move(handle)), m_block(&block), m_fields(std::move(fields)),
          m_readers{std::make_unique<CBitRecordValues>(block, m_fields),
                    std::make_unique<CBitRecordValues>(block, m_fields),
                    std::make_unique<CBitRecordValues>(block, m_fields)} {}
    std::uint32_t GetCount() override { return m_block->GetRowCount(); }
    // The reader answered belongs to the lookup and may be moved by later calls. After Find of 5,
    // 8 and 9 the three readers are in use; Find(8) answers the second again, and Find(12) moves
    // the first, so a pointer obtained for record 5 now reads record 12.
    bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo* error) override {
        // Records are numbered inside the block, from 0 to the row count less one.
        if (record >= m_block->GetRowCount()) {
            ReportErrorCode(error, -9);
            return false;
        }
        CBitRecordValues* use = nullptr;
        for (const auto& r : m_readers)
            if (r->IsPositioned() && r->Record() == record) use = r.get();
        if (!use) {
            use = m_readers[m_next].get();
            // Only a move advances the turn, 0, 1, 2, then 0 again; finding a record already
            // positioned does not.
            m_next = (m_next + 1) % m_readers.size();
            use->Position(record);
            use->SetPositioned();
        }
        *out = use;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CBitRecordLookup> m_member{this, FALSE};
    CMyUnkPtr<CTableBlock> m_handle;  // keeps the block
    CBitTableBlock* m_block;
    std::vector<int> m_fields;
    std::array<std::unique_ptr<CBitRecordValues>, 3> m_readers;
    std::size_t m_next = 0;
};

// Copies the field numbers, so the caller's array is not needed afterwards. A field listed twice
// gets two slots, and a count of 0 gives a lookup without fields. One bad number refuses the whole
// list and leaves out as it was.
bool CBitTableBlock::CreateRecordLookup(const int* fields, int count, CMyUnkPtr<CRecordLookup>& out,
                                        CIMErrorInfo* error) {
    const int fieldCount = m_table->Dictionary().GetLogicalFieldCount();
    std::vector<int> wanted;
    for (int i = 0; i < count; ++i) {
        if (!fields || fields[i] < 0 || fields[i] >= fieldCount) {
            ReportErrorCode(error, -9);
            return false;
        }
        wanted.push_back(fields[i]);
    }
    // The lookup gets a counted pointer to this block, because its readers use the block by plain
    // address.
    CMyUnkPtr<CTableBlock> self(static_cast<CTableBlock*>(this));
    CreateCounted<CBitRecordLookup>(out, std::move(self), *this, std::move(wanted));
    return true;
}

// Finds a value by row and place in the row: with rows of 12 bytes and a field of 4 bytes at
// position 4, record 3 starts at 3 * 12 + 4 = 40.
bool CBitTableBlock::LocateFieldValue(std::uint32_t record, int field, const BYTE** start, std::uint32_t* length) {
    const CRoutingFieldDictionary& d = m_table->Dictionary();
    if (record >= m_rows || field < 0 || field >= d.GetLogicalFieldCount()) return false;
    const CRoutingFieldDictionary::Field& f = d.FieldAt(field);
    if (f.segment >= m_segments.size()) return false;
    const std::uint32_t slice = d.GetPhysicalFieldSize(static_cast<int>(f.segment));
    // Added in 64 bits so that the sum cannot wrap. With the field inside its row and the record
    // below m_rows, the address below stays inside the slice.
    if (std::uint64_t{f.position} + f.size > slice) return false;
    Slice& s = m_segments[f.segment];
    if (!s.loaded) {
        // On failure the slice is not marked loaded, so the next call reads again.
        if (!m_table->ReadSegment(m_block, f.segment, m_rows, &s.bytes)) return false;
        s.loaded = true;
    }
    *start = s.bytes.data() + std::size_t{record} * slice + f.position;
    *length = f.size;
    return true;
}

}  // namespace

// All fixed-point fields share the one index of block boxes; the field number only decides whether
// there is an answer.
bool CBlockBoxIndex::GetFieldIndex(int field, CMyUnkPtr<CSpatialFieldIndex>& out) {
    if (!HasField(field) || m_extents.IsEmpty()) return false;
    out = m_extents;
    return true;
}

bool CBlockBoxIndex::GetFixedFactor(int field, double* factor) { return m_dictionary->GetFixedFactor(field, factor); }

// One origin serves both axes. The second number of the dictionary's scale is dropped, and the
// factor is taken from GetFixedFactor, so both methods give the same one.
bool CBlockBoxIndex::GetFixedScale(int field, double* offset, double* factor) {
    std::int64_t origin = 0, unused = 0;
    if (!m_dictionary->GetFixedScale(field, &origin, &unused) || !m_dictionary->GetFixedFactor(field, factor))
        return false;
    offset[0] = offset[1] = static_cast<double>(origin);
    return true;
}

// Answers 2 when the dictionary supplied the range and 1 when it did not; out is to be used only
// after 2.
int CBlockBoxIndex::GetFixedRange(int field, std::int32_t out[4]) {
    return m_dictionary->GetFixedRange(field, out) ? 2 : 1;
}

bool CBlockBoxIndex::HasField(int field) {
    return field >= 0 && field < m_dictionary->GetLogicalFieldCount() && m_dictionary->IsFixedPoint(field);
}

// Reports bad input by exception, not by a result. The steps depend on each other: the header
// leads to the dictionary, the dictionary gives the segment count, and that gives the size of a
// directory entry.
void CRoutingBitTable::Open(CMyUnkPtr<CBitStream> stream, CMyUnkPtr<CBitStream> spatialIndex, double unitFactor,
                            const WCHAR* name, const CFieldSourceMaker& sources) {
    m_stream = std::move(stream);
    m_queryMaker = sources.GetQueryMaker();
    CBitStream& s = *m_stream;
    const std::uint64_t length = s.GetFileLength();
    s.Seek(0);
    // Read only to move past the first word; the second must be 0 and the third is the
    // dictionary's byte position.
    s.ReadUInt32();
    if (s.ReadUInt32() != 0) AfxThrowNotSupportedException();
    const std::uint32_t dictionary = s.ReadUInt32();
    // The 4 bytes are the block count, which stands directly before the dictionary's own data.
    if (dictionary < kDirectoryOffset || std::uint64_t{dictionary} + 4 > length) AfxThrowNotSupportedException();
    s.Seek(dictionary);
    const std::uint32_t blockCount = s.ReadUInt32();
    m_dictionary.Load(s, unitFactor > 0 ? unitFactor : 1.0, name, sources);
    RequireInside(s);

    // The directory's B + 1 entries lie between the header and the
    // dictionary.
    const std::uint32_t segments = static_cast<std::uint32_t>(m_dictionary.GetPhysicalFieldCount());
    // An entry is the block's first record number and one word per segment. With 3 segments it
    // takes 16 bytes, so 10 blocks need 11 entries, 176 bytes.
    const std::uint64_t entrySize = 4 + 4 * std::uint64_t{segments};
    // This also bounds the block count by the file's size before arrays of that length are
    // allocated.
    if (kDirectoryOffset + (std::uint64_t{blockCount} + 1) * entrySize > dictionary)
        AfxThrowArchiveException(CArchiveException::badIndex);
    m_blocks.Init(blockCount, m_stream.Object(), kDirectoryOffset, segments);
    std::vector<std::uint32_t> counts(blockCount);
    std::uint32_t previous = 0;
    // The extra last entry closes the last block: first records 0, 40 and 100 give two blocks of
    // 40 and 60 records. Numbers must not fall, or the difference would wrap; two equal ones make
    // an empty block.
    for (std::uint32_t b = 0; b <= blockCount; ++b) {
        s.Seek(static_cast<std::uint32_t>(kDirectoryOffset + b * entrySize));
        const std::uint32_t first = s.ReadUInt32();
        if (b == 0 ? first != 0 : first < previous) AfxThrowArchiveException(CArchiveException::badIndex);
        if (b > 0) counts[b - 1] = first - previous;
        previous = first;
    }
    m_records.BuildFromCounts(counts);
    // Every block's slices lie inside the file.
    for (std::uint32_t b = 0; b < blockCount; ++b)
        for (std::uint32_t seg = 0; seg < segments; ++seg) {
            const std::uint64_t bytes = std::uint64_t{counts[b]} * m_dictionary.GetPhysicalFieldSize(static_cast<int>(seg));
            std::uint32_t start = 0;
            // A slice without bytes lies nowhere, so its start is not checked.
            if (bytes == 0) continue;
            if (!m_blocks.GetSegmentStart(b, seg, &start) || start + bytes > length)
                AfxThrowArchiveException(CArchiveException::badIndex);
        }

    // Emptied first, so that entries do not pile up if Open is called again.
    m_fields.clear();
    for (int i = 0; i < m_dictionary.GetLogicalFieldCount(); ++i) {
        CMyUnkPtr<CFieldEntry> entry;
        CreateCounted<CFieldEntry>(entry, m_dictionary.GetName(i), i, m_dictionary.GetCoderKind(i));
        m_fields.push_back(entry);
    }
    // Only a table with fixed-point fields has a use for its spatial index,
    // and it cannot do without one.
    if (!m_dictionary.HasFixedRange()) spatialIndex.Reset();
    else if (spatialIndex.IsEmpty()) AfxThrowNotSupportedException();
    else ReadExtents(*spatialIndex, blockCount);
    // Moved only now, since ReadExtents still reads from it; the flag below must follow the move.
    m_spatial = std::move(spatialIndex);
    m_useSpatialIndex = !m_spatial.IsEmpty();
    // Set last, so an exception during a first Open leaves the table answering false.
    m_opened = true;
}

bool CRoutingBitTable::GetField(int index, CMyUnkPtr<CFieldEntry>& out) {
    if (!m_opened || index < 0 || index >= GetFieldCount()) return false;
    out = m_fields[static_cast<std::size_t>(index)];
    return true;
}

// The selection is sized to the table's record count before its bits are set, and so starts with
// all records chosen.
bool CRoutingBitTable::CreateSelection(CMyUnkPtr<CBitSetSelection>& out) {
    if (!m_opened) return false;
    CBitSetSelection* s = CreateCounted<CBitSetSelection>(out);
    s->Bits().Reset(m_records.GetTotal());
    s->SetAll();
    return true;
}

bool CRoutingBitTable::GetBlockRecords(std::uint32_t* count, std::uint32_t block) {
    if (!m_opened) return false;
    return m_records.GetBlockRecordCounts(&block, count, 1);
}

bool CRoutingBitTable::MapFieldNumber(int number, int* out) {
    if (!m_opened || number < 0 || number >= GetFieldCount()) return false;
    *out = number;
    return true;
}

// Reads one value straight from the file, past the blocks' slices; record counts through the whole
// table. With a segment start of 1000, rows of 12 bytes, offset 3 and position 4 the value is at
// 1040. Once the read has begun, a false answer can leave out partly filled.
bool CRoutingBitTable::ReadRaw(std::uint32_t record, int field, std::vector<BYTE>* out) {
    if (!m_opened || field < 0 || field >= GetFieldCount()) return false;
    const CRoutingFieldDictionary::Field& f = m_dictionary.FieldAt(field);
    if (f.segment >= static_cast<std::uint32_t>(m_dictionary.GetPhysicalFieldCount())) return false;
    const std::uint32_t slice = m_dictionary.GetPhysicalFieldSize(static_cast<int>(f.segment));
    if (std::uint64_t{f.position} + f.size > slice) return false;
    std::uint32_t block = 0, offset = 0, start = 0;
    if (!m_records.Locate(record, &block, &offset) || !m_blocks.GetSegmentStart(block, f.segment, &start))
        return false;
    const std::uint64_t at = std::uint64_t{start} + std::uint64_t{offset} * slice + f.position;
    if (at + f.size > m_stream->GetFileLength()) return false;
    out->assign(f.size, 0);
    if (f.size == 0) return true;
    try {
        m_stream->Seek(static_cast<std::uint32_t>(at));
        m_stream->ReadBits(out->data(), f.size * 8);
    } catch (CException* e) {
        // MFC exceptions are thrown by pointer, so the handler that ends one must also delete it.
        e->Delete();
        return false;
    }
    return true;
}

// The index holds four 32-bit numbers, 16 bytes, per block, in block order. m_boxes is set only
// after all boxes have passed.
void CRoutingBitTable::ReadExtents(CBitStream& stream, std::uint32_t blockCount) {
    if (stream.GetFileLength() < std::uint64_t{blockCount} * 16) AfxThrowArchiveException(CArchiveException::badIndex);
    std::vector<CGridBox> boxes(blockCount);
    stream.Seek(0);
    for (CGridBox& b : boxes) {
        // Converted to signed before widening: the word 0xFFFFFFFF must become -1, not 4294967295.
        for (std::int64_t& v : b.v) v = static_cast<std::int32_t>(stream.ReadUInt32());
        // The first two numbers are the lower corner and the last two the upper; equal ones are
        // allowed, so a box may be a point.
        if (b.v[0] > b.v[2] || b.v[1] > b.v[3]) AfxThrowArchiveException(CArchiveException::badIndex);
    }
    CMyUnkPtr<CSpatialFieldIndex> extents;
    CreateCounted<CSpatialFieldIndex>(extents, boxes);
    CreateCounted<CBlockBoxIndex>(m_boxes, m_dictionary, extents);
}

bool CRoutingBitTable::GetRecordNumbers(CMyUnkPtr<CRecordNumberView>& out) {
    if (!m_opened) return false;
    out.Reset();
    // The view is a member of the table, not a new object.
    out.Attach(&m_numberView, m_numberView.GetCountedMember());
    return true;
}

bool CRoutingBitTable::GetBoundField(int field, CMyUnkPtr<CBoundFieldView>& out) {
    // Without fixed-point fields Open makes no boxes, and there is nothing to bind.
    if (!m_opened || m_boxes.IsEmpty()) return false;
    CMyUnkPtr<CPerFieldObject> object;
    object.AssignFrom(m_boxes);
    return Guarded([&] { return CreateBoundFieldView(field, object, out); }, [] { return false; });
}

bool CRoutingBitTable::GetQueryEvaluator(CMyUnkPtr<CQueryEvaluator>& out) {
    if (!m_opened || m_queryMaker == nullptr) return false;
    CMyUnkPtr<CRoutingTableBase> self(static_cast<CRoutingTableBase*>(this));
    return m_queryMaker->CreateEvaluator(self, out);
}

// Builds a separate numbering from the block counts. It is put in out only when complete, so a
// failure on the way leaves out unchanged.
bool CRoutingBitTable::CreateNumbering(CMyUnkPtr<CBlockRecordIndex>& out) {
    if (!m_opened) return false;
    return Guarded(
        [&] {
            std::vector<std::uint32_t> counts(m_records.GetBlockCount());
            for (std::uint32_t b = 0; b < counts.size(); ++b) m_records.GetBlockRecordCounts(&b, &counts[b], 1);
            CMyUnkPtr<CBlockRecordIndex> made;
            CreateCounted<CBlockRecordIndex>(made)->BuildFromCounts(counts);
            out = std::move(made);
            return true;
        },
        [](CException*) { return false; });
}

bool CRoutingBitTable::CreateCursor(std::uint32_t limit, CMyUnkPtr<CTableCursor>& out) {
    if (!m_opened) return false;
    return Guarded(
        [&] {
            CTableBlockSource source;
            // The owner passes through MakeBlock into each block, which keeps the table alive for
            // as long as the block is held.
            source.owner.Attach(&m_member, &m_member);
            source.stream = m_stream.Object();
            source.textMode = m_option;
            source.numbering = &m_records;
            CreateCounted<CTableCursor>(out, std::move(source), m_records, m_blockMaker, limit)->SetPastEndCode(-9);
            return true;
        },
        [](CException*) { return false; });
}

// Nothing is read here, so a damaged slice shows only when a field in it is located.
bool CRoutingBitTable::CBlockMaker::MakeBlock(const CTableBlockSource& source, std::uint32_t block,
                                              std::uint32_t rows, CMyUnkPtr<CTableBlock>& out,
                                              CIMErrorInfo*) const {
    CreateCounted<CBitTableBlock>(out, source.owner, m_table, block, rows);
    return true;
}

bool CRoutingBitTable::ReadSegment(std::uint32_t block, std::uint32_t segment, std::uint32_t rows,
                                   std::vector<BYTE>* out) {
    if (!m_opened || segment >= static_cast<std::uint32_t>(m_dictionary.GetPhysicalFieldCount())) return false;
    const std::uint64_t bytes = std::uint64_t{rows} * m_dictionary.GetPhysicalFieldSize(static_cast<int>(segment));
    std::uint32_t start = 0;
    // ReadBits takes its count in bits as a 32-bit number, so the limit is 536870911 bytes, or
    // 4294967288 bits. One byte more would wrap to 0.
    if (bytes > UINT32_MAX / 8 || !m_blocks.GetSegmentStart(block, segment, &start) ||
        start + bytes > m_stream->GetFileLength())
        return false;
    out->assign(static_cast<std::size_t>(bytes), 0);
    // An empty slice succeeds without touching the stream.
    if (bytes == 0) return true;
    return Guarded(
        [&] {
            m_stream->Seek(start);
            m_stream->ReadBits(out->data(), static_cast<std::uint32_t>(bytes * 8));
            return true;
        },
        [&] {
            // Drops what was read before the failure, so that no half-filled slice remains.
            out->clear();
            return false;
        });
}
