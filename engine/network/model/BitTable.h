// The reader of a bit-coded routing table.
//
// File layout (little-endian words): the table identifier, 0 (the version
// word), the byte offset D of the dictionary; from byte 12 the block
// directory of B + 1 entries (CBlockDirectory; entry B holds the record
// count and closes the last block); at D the block count B, then the
// dictionary section (RoutingFieldDictionary.h). Segment s of block b holds
// the block's records one after the other, each the segment's size in
// bytes, from the entry's start offset; a field's value lies at its
// position inside its record's slice.
//
// A table with fixed-point fields needs its spatial index: one box per
// block, four 32-bit words (x-min, y-min, x-max, y-max, maxima inclusive)
// in cells of the field's factor from the origin (0, 0).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/model/RoutingFieldDictionary.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/TableBlocks.h"

// The spatial view of a bit-coded table's fixed-point fields: the blocks'
// boxes, the field's factor as the cell size and the origin (0, 0).
class CBlockBoxIndex final : public CPerFieldObject {
public:
    CBlockBoxIndex(const CRoutingFieldDictionary& dictionary, CMyUnkPtr<CSpatialFieldIndex> extents)
        : m_dictionary(&dictionary), m_extents(std::move(extents)) {}
    bool GetFieldIndex(int field, CMyUnkPtr<CSpatialFieldIndex>& out) override;
    bool GetFixedFactor(int field, double* factor) override;
    bool GetFixedScale(int field, double* offset, double* factor) override;
    int GetFixedRange(int field, std::int32_t out[4]) override;
    bool HasField(int field) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CBlockBoxIndex> m_member{this, FALSE};
    const CRoutingFieldDictionary* m_dictionary;
    CMyUnkPtr<CSpatialFieldIndex> m_extents;
};

class CRoutingBitTable final : public CRoutingTableBase {
public:
    static constexpr std::uint32_t kDirectoryOffset = 12;

    CRoutingBitTable() = default;

    // Reads the header, dictionary and block directory; unitFactor divides
    // the fixed-point scales, name (may be null) becomes an extra integer
    // field. Structure errors raise the not-supported or the archive
    // exception (cause 5).
    void Open(CMyUnkPtr<CBitStream> stream, CMyUnkPtr<CBitStream> spatialIndex, double unitFactor,
              const WCHAR* name, const CFieldSourceMaker& sources);

    bool GetIdentity(CMyUnkPtr<CTableIdentity>&) override { return false; }
    // Table record numbers (blocks counted in order), as the compressed
    // tables give them; IdCoder makes the 16-bit-halves ids.
    bool GetRecordNumbers(CMyUnkPtr<CRecordNumberView>& out) override;
    int GetFieldCount() override { return m_opened ? m_dictionary.GetLogicalFieldCount() : 0; }
    bool GetField(int index, CMyUnkPtr<CFieldEntry>& out) override;
    // A fixed-point field over the blocks' boxes; false for other fields.
    bool GetBoundField(int field, CMyUnkPtr<CBoundFieldView>& out) override;
    // An evaluator of filters (by scanning: the table has no attribute
    // indexes); false without a query maker.
    bool GetQueryEvaluator(CMyUnkPtr<CQueryEvaluator>& out) override;
    bool CreateNumbering(CMyUnkPtr<CBlockRecordIndex>& out) override;
    bool CreateSelection(CMyUnkPtr<CBitSetSelection>& out) override;
    // Blocks of raw slices, values through the fields' sources; records
    // have no geometry (GetShape answers false).
    bool CreateCursor(std::uint32_t limit, CMyUnkPtr<CTableCursor>& out) override;
    bool GetBlockRecords(std::uint32_t* count, std::uint32_t block) override;
    std::uint32_t GetFormatVersion() override { return 0; }
    int GetDictionaryFieldCount() override { return GetFieldCount(); }
    bool GetFieldEntry(int number, CMyUnkPtr<CFieldEntry>& out) override { return GetField(number, out); }
    bool MapFieldNumber(int number, int* out) override;
    void SetOption(std::uint32_t word) override { m_option = word; }
    std::uint32_t GetRecordCount() override { return m_records.GetTotal(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    const CRoutingFieldDictionary& Dictionary() const { return m_dictionary; }
    CRecordIdCoder16& IdCoder() { return m_idCoder; }
    bool UsesSpatialIndex() const { return m_useSpatialIndex; }
    // The stored bytes of a record's field (its size in the dictionary);
    // false for a record or field out of range, a field outside the
    // segments or a slice past the file's end.
    bool ReadRaw(std::uint32_t record, int field, std::vector<BYTE>* out);
    // Block's slice of segment (rows x the segment's size bytes); false
    // when it cannot be read.
    bool ReadSegment(std::uint32_t block, std::uint32_t segment, std::uint32_t rows, std::vector<BYTE>* out);

private:
    class CBlockMaker final : public CTableBlockMaker {
    public:
        explicit CBlockMaker(CRoutingBitTable* table) : m_table(table) {}
        bool MakeBlock(const CTableBlockSource& source, std::uint32_t block, std::uint32_t rows,
                       CMyUnkPtr<CTableBlock>& out, CIMErrorInfo* error) const override;

    private:
        CRoutingBitTable* m_table;
    };
    // Reads the blocks' boxes from the spatial index stream.
    void ReadExtents(CBitStream& stream, std::uint32_t blockCount);

    CMyUnkMember<CRoutingBitTable> m_member{this, FALSE};
    CMyUnkPtr<CBitStream> m_stream;
    CMyUnkPtr<CBitStream> m_spatial;
    CRoutingFieldDictionary m_dictionary;
    CBlockDirectory m_blocks;
    CBlockRecordIndex m_records;
    CRecordNumberView m_numberView{&m_records, &m_member};
    CBlockMaker m_blockMaker{this};
    CMyUnkPtr<CBlockBoxIndex> m_boxes;
    const CTableQueryMaker* m_queryMaker = nullptr;
    std::vector<CMyUnkPtr<CFieldEntry>> m_fields;
    CRecordIdCoder16 m_idCoder;
    bool m_useSpatialIndex = false;
    bool m_opened = false;
    std::uint32_t m_option = 0;
};
