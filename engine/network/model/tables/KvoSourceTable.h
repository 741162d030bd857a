// A routing Kvo table as a source table of a network: its fields by name,
// its blocks read through a block cursor into records of counted copies of
// the values, shapes as geometries in real coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/model/tables/NetworkColumns.h"

class CKvoSourceTable final : public ISourceTable {
public:
    // False, reported, when the table has no block cursor.
    bool Open(const CMyUnkPtr<CRoutingTableBase>& table, CIMErrorInfo* error);

    int GetFieldCount() override { return static_cast<int>(m_fields.size()); }
    bool GetField(int index, CMyUnkPtr<CSourceField>& out) override;
    std::uint32_t GetBlockCount() override { return static_cast<std::uint32_t>(m_firstRecord.size()); }
    bool IsValidBlock(std::uint32_t block) override { return block < GetBlockCount(); }
    // Fields are indexes below GetFieldCount; a field may repeat.
    bool ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) override;
    bool ToRecordNumber(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) override;
    bool ToBlockOffset(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset) override;
    bool GetRoutingField(int field, CMyUnkPtr<CRoutingTableBase>& table, int* number) override {
        if (field < 0 || field >= GetFieldCount()) return false;
        table = m_table;
        *number = m_numbers[static_cast<std::size_t>(field)];
        return true;
    }
    CRoutingTableBase& Table() { return *m_table; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CKvoSourceTable> m_member{this, FALSE};
    CMyUnkPtr<CRoutingTableBase> m_table;
    CMyUnkPtr<CTableCursor> m_cursor;
    std::vector<CMyUnkPtr<CSourceField>> m_fields;
    std::vector<int> m_numbers;                 // the table's field number of each field
    std::vector<CMyUnkPtr<CShapeColumn>> m_shapeColumns;  // per field; empty for other fields
    std::vector<std::uint32_t> m_firstRecord;   // per block
    std::uint32_t m_records = 0;
};
