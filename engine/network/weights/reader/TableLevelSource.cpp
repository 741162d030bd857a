/*
 * Serves the records of one routing table as the blocks of a network level, whose size is
 * independent of the table's own blocks. A successful Open fixes the table, cursor and record
 * count that the other calls work from. LoadBlock hands out a lookup for a run of records, which
 * fetches table blocks only when a record is asked for, while Read fetches single float values
 * through a buffer of its own. Both translate field indexes through Fields and share the one
 * cursor.
 */
#include "engine/network/weights/reader/TableLevelSource.h"

#include <algorithm>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/weightfiles/AttributeBlockReader.h"

// The old state is dropped first and the new members are set only after the last check, so a
// failed open leaves the source closed with zero records.
bool CTableLevelSource::Open(const CMyUnkPtr<ISourceTable>& table) {
    m_table.Reset();
    m_routing.Reset();
    m_cursor.Reset();
    m_records = 0;
    m_mappedFields.clear();
    m_mappedNumbers.clear();
    ReleaseBuffers();
    if (!table || table->GetFieldCount() <= 0) return false;
    CMyUnkPtr<CRoutingTableBase> routing;
    int number = 0;
    if (!table->GetRoutingField(0, routing, &number) || !routing) return false;
    CMyUnkPtr<CTableCursor> cursor;
    if (!routing->CreateCursor(2, cursor) || !cursor) return false;
    std::uint64_t records = 0;
    for (std::uint32_t b = 0; b < table->GetBlockCount(); ++b) {
        std::uint32_t n = 0;
        if (!routing->GetBlockRecords(&n, b)) return false;
        records += n;
    }
    // Record ids are signed 32-bit, so a larger table could not be addressed. The sum is kept in
    // 64 bits so that it cannot wrap before this test.
    if (records > 0x7fffffffu) return false;
    m_table = table;
    m_routing = routing;
    m_cursor = cursor;
    m_records = static_cast<std::uint32_t>(records);
    return true;
}

namespace {

// The records of one level block, found in the table's blocks they lie in.
class CLevelBlockRecords final : public CRecordLookup {
public:
    CLevelBlockRecords(CMyUnkPtr<ISourceTable> table, CMyUnkPtr<CTableCursor> cursor, std::vector<int> numbers,
                       std::uint32_t first, std::uint32_t count)
        : m_table(std::move(table)), m_cursor(std::move(cursor)), m_numbers(std::move(numbers)), m_first(first),
          m_count(count) {}
    std::uint32_t GetCount() override { return m_count; }
    bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo* error) override {
        std::uint32_t block = 0, offset = 0;
        if (record >= m_count) {
            ReportErrorCode(error, -9);
            return false;
        }
        // The record is relative to the level block. With m_first 150 and table blocks of 100
        // records, record 60 is table record 210, found in block 2 at offset 10.
        if (!m_table->ToBlockOffset(m_first + record, &block, &offset)) return false;
        // m_block starts as 0, a real block number, so the empty lookup is what forces the first
        // load, and a reload after a failed one.
        if (m_block != block || !m_lookup) {
            m_lookup.Reset();
            CMyUnkPtr<CTableBlock> loaded;
            if (!m_table->IsValidBlock(block) || !m_cursor->GetBlock(block, loaded, error) || !loaded ||
                !loaded->CreateRecordLookup(m_numbers.data(), static_cast<int>(m_numbers.size()), m_lookup, error) ||
                !m_lookup)
                return false;
            m_block = block;
        }
        return m_lookup->Find(offset, out, error);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CLevelBlockRecords> m_member{this, FALSE};
    CMyUnkPtr<ISourceTable> m_table;
    CMyUnkPtr<CTableCursor> m_cursor;
    std::vector<int> m_numbers;
    std::uint32_t m_first, m_count;
    std::uint32_t m_block = 0;
    CMyUnkPtr<CRecordLookup> m_lookup;
};

}  // namespace

// Turns source field indexes into the routing table's field numbers, in the same order. Only the
// last successful list is remembered, so a different list or order is mapped afresh.
bool CTableLevelSource::Fields(const int* fields, int count, std::vector<int>& numbers) {
    if (!m_table || !fields || count <= 0) return false;
    if (m_mappedFields.size() == static_cast<std::size_t>(count) &&
        std::equal(fields, fields + count, m_mappedFields.begin())) {
        numbers = m_mappedNumbers;
        return true;
    }
    numbers.clear();
    for (int i = 0; i < count; ++i) {
        CMyUnkPtr<CRoutingTableBase> routing;
        int number = 0;
        // Every field must come from the one routing table.
        if (!m_table->GetRoutingField(fields[i], routing, &number) || routing.Object() != m_routing.Object())
            return false;
        numbers.push_back(number);
    }
    m_mappedFields.assign(fields, fields + count);
    m_mappedNumbers = numbers;
    return true;
}

bool CTableLevelSource::LoadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CRecordLookup>& out) {
    std::vector<int> numbers;
    if (m_levelBlock == 0 || !Fields(fields, count, numbers)) return false;
    // With m_levelBlock 100 and 250 records, block 2 starts at 200 and gets 50 records, and block
    // 3 is refused. The product is 64-bit so that a large block number cannot wrap into range.
    const std::uint64_t first = static_cast<std::uint64_t>(block) * m_levelBlock;
    if (first >= m_records) return false;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_levelBlock, m_records - first));
    CreateCounted<CLevelBlockRecords>(out, m_table, m_cursor, std::move(numbers), static_cast<std::uint32_t>(first), n);
    return true;
}

bool CTableLevelSource::GetFieldName(int index, std::u16string& out) {
    CMyUnkPtr<CSourceField> field;
    if (!m_table || index < 0 || index >= GetFieldCount() || !m_table->GetField(index, field) || !field) return false;
    out = field->Name();
    return true;
}

bool CTableLevelSource::GetValueAccessor(CMyUnkPtr<CLevelValueAccessorI>& out) {
    if (!m_table) return false;
    // Hands out this same object counted through m_member, so no separate accessor is created.
    out.Attach(this, &m_member);
    return true;
}

bool CTableLevelSource::GetIdSource(CMyUnkPtr<CRecordIdSourceI>& out) {
    if (!m_table) return false;
    out.Attach(this, &m_member);
    return true;
}

void CTableLevelSource::ReleaseBuffers() {
    // No valid block matches this value, so the next Read loads its block again.
    m_readBlock = -1;
    m_readLookup.Reset();
}

bool CTableLevelSource::Read(std::int32_t id, std::uint32_t field, float* value) {
    std::int32_t record = -1;
    std::uint32_t block = 0, offset = 0;
    if (!value || !IdToRecord(id, &record) || field >= static_cast<std::uint32_t>(GetFieldCount()) ||
        !m_table->ToBlockOffset(static_cast<std::uint32_t>(record), &block, &offset) || !m_table->IsValidBlock(block))
        return false;
    if (m_readBlock != block) {
        ReleaseBuffers();
        std::vector<int> fields(static_cast<std::size_t>(GetFieldCount())), numbers;
        // Every field is mapped in index order, so one buffered lookup serves any field and the
        // caller's index can be used directly on the values.
        for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = static_cast<int>(i);
        CMyUnkPtr<CTableBlock> loaded;
        if (!Fields(fields.data(), static_cast<int>(fields.size()), numbers) ||
            !m_cursor->GetBlock(block, loaded, nullptr) || !loaded ||
            !loaded->CreateRecordLookup(numbers.data(), static_cast<int>(numbers.size()), m_readLookup, nullptr) ||
            !m_readLookup)
            return false;
        // Set only once the lookup exists, so a failed load is tried again on the next call.
        m_readBlock = block;
    }
    CRecordValues* values = nullptr;
    if (!m_readLookup->Find(offset, &values, nullptr) || !values) return false;
    netweights::CFloatValueReceiver receiver;
    values->Read(static_cast<int>(field)).Accept(receiver);
    if (!receiver.hasValue) return false;
    *value = receiver.value;
    return true;
}

// Ids are the record numbers themselves: 250 records give ids 0 to 249. On a closed source the
// count is zero and every id is refused.
bool CTableLevelSource::RecordToId(std::int32_t record, std::int32_t* id) {
    if (!id || record < 0 || static_cast<std::uint32_t>(record) >= m_records) return false;
    *id = record;
    return true;
}

bool CTableLevelSource::IdToRecord(std::int32_t id, std::int32_t* record) {
    if (!record || id < 0 || static_cast<std::uint32_t>(id) >= m_records) return false;
    *record = id;
    return true;
}
