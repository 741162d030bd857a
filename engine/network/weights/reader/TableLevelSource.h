// A network level table as the level data's source: the table's fields by
// name, the level's blocks of records (each level block holds a fixed
// number of the table's records, in record order) read through the routing
// table that holds the fields (shapes on the table's own grid), values by
// object id, and object ids that are the table's record numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/levels/LevelSource.h"

class CTableLevelSource final : public CLevelSourceI, public CLevelValueAccessorI, public CRecordIdSourceI {
public:
    // False when the table has no fields or its first field has no
    // routing table with a block cursor.
    bool Open(const CMyUnkPtr<ISourceTable>& table);

    // Records per block of the level; until set, no block loads.
    void SetLevelBlockSize(std::uint32_t records) { m_levelBlock = records; }

    int GetFieldCount() override { return m_table ? m_table->GetFieldCount() : 0; }
    bool LoadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CRecordLookup>& out) override;
    std::uint32_t GetRecordCount() override { return m_records; }
    bool GetFieldName(int index, std::u16string& out) override;
    bool GetValueAccessor(CMyUnkPtr<CLevelValueAccessorI>& out) override;
    bool GetIdSource(CMyUnkPtr<CRecordIdSourceI>& out) override;
    // The table is read as it stands.
    bool AddField(const std::u16string&, int, int) override { return false; }
    void ReleaseBuffers() override;

    bool Read(std::int32_t id, std::uint32_t field, float* value) override;
    std::uint32_t GetCount() override { return m_records; }
    bool RecordToId(std::int32_t record, std::int32_t* id) override;
    bool IdToRecord(std::int32_t id, std::int32_t* record) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    // The routing table's numbers of the fields; false when one is not in
    // the routing table.
    bool Fields(const int* fields, int count, std::vector<int>& numbers);

    CMyUnkMember<CTableLevelSource> m_member{this, FALSE};
    CMyUnkPtr<ISourceTable> m_table;
    CMyUnkPtr<CRoutingTableBase> m_routing;
    CMyUnkPtr<CTableCursor> m_cursor;
    std::uint32_t m_records = 0;
    std::uint32_t m_levelBlock = 0;
    // The fields Fields last mapped whole and their numbers: each block
    // load asks for the same fields.
    std::vector<int> m_mappedFields, m_mappedNumbers;
    // The last block the value accessor read, with a lookup of every field.
    std::int64_t m_readBlock = -1;
    CMyUnkPtr<CRecordLookup> m_readLookup;
};
