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
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/model/RoutingFieldDictionary.h"
#include "engine/network/model/SourceTables.h"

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
    bool GetRecordNumbers(CMyUnkPtr<CRecordNumberView>&) override { return false; }
    int GetFieldCount() override { return m_opened ? m_dictionary.GetLogicalFieldCount() : 0; }
    bool GetField(int index, CMyUnkPtr<CFieldEntry>& out) override;
    bool GetBoundField(int, CMyUnkPtr<CBoundFieldView>&) override { return false; }
    bool CreateSelection(CMyUnkPtr<CBitSetSelection>& out) override;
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

private:
    CMyUnkMember<CRoutingBitTable> m_member{this, FALSE};
    CMyUnkPtr<CBitStream> m_stream;
    CMyUnkPtr<CBitStream> m_spatial;
    CRoutingFieldDictionary m_dictionary;
    CBlockDirectory m_blocks;
    CBlockRecordIndex m_records;
    std::vector<CMyUnkPtr<CFieldEntry>> m_fields;
    CRecordIdCoder16 m_idCoder;
    bool m_useSpatialIndex = false;
    bool m_opened = false;
    std::uint32_t m_option = 0;
};
