/*
 * Presents a routing table through the source-table interface. Opening it builds three lists that
 * share the field index (descriptions, table field numbers, shape converters) and a list of each
 * block's first record number. Block reads translate field indexes into table numbers, fetch the
 * block through the cursor made at opening and copy its values into new records. The record-number
 * conversions work on the list of first records alone, without touching the cursor.
 */
#include "engine/network/model/tables/KvoSourceTable.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace {

// The dBASE letter standing for a value kind.
WCHAR KindLetter(int kind) {
    switch (kind) {
        case kValueKindInt:
        case kValueKindTextInt:
        case kValueKindTextDecimal: return u'N';
        case kValueKindDouble: return u'F';
        case kValueKindDate: return u'D';
        case kValueKindFixedPoint: return u'G';  // the shape
        default: return u'C';
    }
}

}  // namespace

// Fields and blocks are appended to the member lists without clearing them, so an object is meant
// to be opened once.
bool CKvoSourceTable::Open(const CMyUnkPtr<CRoutingTableBase>& table, CIMErrorInfo* error) {
    if (!table || !table->CreateCursor(2, m_cursor)) {
        ReportErrorCode(error, -5);
        return false;
    }
    m_table = table;
    for (int i = 0; i < m_table->GetFieldCount(); ++i) {
        CMyUnkPtr<CFieldEntry> entry;
        if (!m_table->GetField(i, entry)) {
            ReportErrorCode(error, -16);
            return false;
        }
        CMyUnkPtr<CSourceField> field;
        CreateCounted<CSourceField>(field, std::u16string(entry->Name().GetString()), KindLetter(entry->Kind()), 0, 0, i);
        m_fields.push_back(field);
        m_numbers.push_back(entry->Number());
        // Shapes come out in real coordinates.
        CMyUnkPtr<CShapeColumn> column;
        double offset[2] = {}, factor = 0;
        const CFieldDictionary* dictionary = m_table->GetDictionary();
        // The converter needs the offset and factor of the dictionary; a shape field without them
        // gets no converter and is read like an ordinary value.
        if (entry->Kind() == kValueKindFixedPoint && dictionary &&
            dictionary->GetFixedScale(entry->Number(), offset, &factor)) {
            CreateCounted<CShapeColumn>(column)->Init({5, true, factor, offset[0], offset[1]});
        }
        // Appended for every field, empty or not, so that the position in this list stays equal to
        // the field index.
        m_shapeColumns.push_back(column);
    }
    std::uint32_t rows = 0;
    // The block count is not asked for: the loop ends at the first block whose record count is
    // refused. Blocks of 100, 80 and 50 records give first records 0, 100 and 180 and a total of
    // 230.
    for (std::uint32_t b = 0; m_table->GetBlockRecords(&rows, b); ++b) {
        m_firstRecord.push_back(m_records);
        m_records += rows;
    }
    return true;
}

bool CKvoSourceTable::GetField(int index, CMyUnkPtr<CSourceField>& out) {
    if (index < 0 || index >= GetFieldCount()) return false;
    out = m_fields[static_cast<std::size_t>(index)];
    return true;
}

// The records hold their values in the order of the request, so value i belongs to fields[i] and
// not to table field i. Any value or record that cannot be read fails the whole block, and out is
// set only once the block is complete.
bool CKvoSourceTable::ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) {
    if (!fields || count <= 0 || !IsValidBlock(block)) return false;
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
        if (fields[i] < 0 || fields[i] >= GetFieldCount()) return false;
        numbers.push_back(m_numbers[static_cast<std::size_t>(fields[i])]);
    }
    try {
        CMyUnkPtr<CTableBlock> loaded;
        CMyUnkPtr<CRecordLookup> lookup;
        if (!m_cursor->GetBlock(block, loaded, nullptr) ||
            !loaded->CreateRecordLookup(numbers.data(), count, lookup, nullptr))
            return false;
        CMyUnkPtr<CSourceBlock> made;
        CSourceBlock* b = CreateCounted<CSourceBlock>(made);
        for (std::uint32_t r = 0; r < lookup->GetCount(); ++r) {
            CRecordValues* values = nullptr;
            if (!lookup->Find(r, &values, nullptr)) return false;
            CMyUnkPtr<CValueRecord> record;
            CValueRecord* row = CreateCounted<CValueRecord>(record);
            for (int i = 0; i < count; ++i) {
                CFieldValuePtr copy;
                // The converter is found by the table's field index, whereas the value itself is
                // fetched by its place i in the request.
                if (const auto& column = m_shapeColumns[static_cast<std::size_t>(fields[i])]) {
                    CMyUnkPtr<CShapeCursor> shape;
                    // A record without a shape gets an empty geometry value, which keeps the later
                    // values of the record at their places.
                    if (!values->GetShape(i, shape))
                        CreateCountedValue<CGeometryFieldValue>(copy);
                    else if (!column->ConvertCursor(*shape, copy))
                        return false;
                    row->Append(copy);
                    continue;
                }
                CCountedCopyVisitor visitor(copy);
                values->Read(i).Accept(visitor);
                // An empty pointer here means that the visitor made no copy of the value.
                if (!copy) return false;
                row->Append(copy);
            }
            b->Append(record);
        }
        out = made;
        return true;
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and must be released with Delete; the caller sees
        // just false.
        e->Delete();
        return false;
    }
}

// With first records 0, 100 and 180, block 1 and offset 5 give record 105.
bool CKvoSourceTable::ToRecordNumber(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) {
    if (!IsValidBlock(block)) return false;
    *record = m_firstRecord[block] + offset;
    return true;
}

bool CKvoSourceTable::ToBlockOffset(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset) {
    if (record >= m_records || m_firstRecord.empty()) return false;
    // Takes the last block that starts at or before the record. The first entry is 0, so there is
    // always one to step back to. With first records 0, 100 and 180, record 179 gives block 1 and
    // offset 79. An empty block shares its first record with the next block, and the later of the
    // two is chosen, the one that holds the record.
    const auto at = std::upper_bound(m_firstRecord.begin(), m_firstRecord.end(), record) - 1;
    *block = static_cast<std::uint32_t>(at - m_firstRecord.begin());
    *offset = record - *at;
    return true;
}
