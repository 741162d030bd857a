// Table blocks of the routing Kvo tables: a block's columns decoded on first
// use (CColumnTable), the position of a record's field value in them, and
// record lookups that read chosen fields record by record through record
// value readers.
//
// Value holders by the field's value kind: text -> CStringFieldValue (or
// CStringBufferFieldValue in the short-text mode); integer, integer from
// text -> CIntFieldValue; double, decimal from text -> CDoubleFieldValue;
// date -> CDateFieldValue; shape -> a holder of the record's shape cursor;
// the table's object-id field -> CIntFieldValue holding the record id; any
// other kind: the archive exception, cause 5.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/core/values/FieldValue.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/coding/ColumnBlocks.h"

namespace netcoders {

// Text mode bit (the table's option word, 1 by default): texts are read
// into short-text holders, which keep at most
// CStringBufferFieldValue::kCapacity characters of a text.
constexpr std::uint32_t kShortTextMode = 2;

class CColumnTableBlock;

// The value of a shape field: the record's shape cursor (null when empty).
class CShapeHolderValue final : public CFieldValue {
public:
    LONG GetTypeCode() const override { return 3; }
    // No visitor slot takes a shape cursor.
    bool Accept(CFieldValueVisitor&) const override { return false; }
    bool IsNull() const override { return m_cursor.IsEmpty(); }
    CMyUnkPtr<CShapeCursor>& Cursor() { return m_cursor; }

private:
    CMyUnkPtr<CShapeCursor> m_cursor;
};

// Reads the wanted fields of one record of a block; each field's holder is
// made at its first read.
class CRecordValueReader final : public CRecordValues {
public:
    CRecordValueReader(CColumnTableBlock& block, const std::vector<int>& fields) { Bind(block, fields); }
    // The reader for another lookup, unpositioned; its holders are kept when
    // the fields, dictionary and text mode are those it had.
    void Bind(CColumnTableBlock& block, const std::vector<int>& fields);
    // Lets go of the block: drops the shape cursors the holders keep.
    void Unbind();
    // Positions the reader (free: -1).
    void Position(std::int64_t record) { m_record = record; }
    std::int64_t Positioned() const { return m_record; }
    std::uint32_t Record() const override { return static_cast<std::uint32_t>(m_record); }
    const CFieldValue& Read(int i) override;
    bool GetShape(int i, CMyUnkPtr<CShapeCursor>& out) override;

private:
    static constexpr int kObjectIdSlot = -3;
    struct Slot {
        int kind = -2;  // not made yet; kObjectIdSlot: the record id
        CValueSource* source = nullptr;
        std::unique_ptr<CFieldValue> holder;
        bool textBuffer = false;  // a text slot's holder is a CStringBufferFieldValue
    };
    Slot& SlotOf(int i);

    CColumnTableBlock* m_block = nullptr;
    const std::vector<int>* m_fields = nullptr;
    std::vector<Slot> m_slots;
    std::int64_t m_record = -1;
    // What the slots were made for.
    std::vector<int> m_slotFields;
    const CFieldDictionary* m_dictionary = nullptr;
    std::uint32_t m_textMode = 0;
};

// Three readers kept positioned on the last records asked; a fourth record
// while all three hold others is read by a temporary reader (valid until
// the next Find).
class CColumnRecordLookup final : public CRecordLookup {
public:
    CColumnRecordLookup(CColumnTableBlock& block, CMyUnknownI* blockMember);
    // Gives the readers back to the block for the next lookups.
    ~CColumnRecordLookup() override;
    // False (-9 to the sink) when a field is not below the field count.
    bool Init(const int* fields, int count, CIMErrorInfo* error);
    std::uint32_t GetCount() override;
    bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo* error) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CColumnRecordLookup> m_member;
    CColumnTableBlock* m_block;
    std::vector<int> m_fields;
    // Held so that the readers go back to it even when the block has gone
    // before this lookup.
    CMyUnkPtr<CColumnLayout> m_layout;
    std::unique_ptr<CRecordValueReader> m_readers[3];
    std::unique_ptr<CRecordValueReader> m_temporary;
};

class CColumnTableBlock final : public CTableBlock {
public:
    explicit CColumnTableBlock(CTableBlockSource source) : m_source(std::move(source)) {}
    // Gives the columns' decoders and stores back to the layout's pool.
    ~CColumnTableBlock() override;
    // False (the failure reported) when the columns cannot be set up.
    bool Init(std::uint32_t block, std::uint32_t rows, CIMErrorInfo* error);

    std::uint32_t GetRowCount() override { return m_columns.Rows(); }
    bool GetBlockNumber(std::uint32_t* out) override {
        *out = m_block;
        return true;
    }
    bool CreateRecordLookup(const int* fields, int count, CMyUnkPtr<CRecordLookup>& out, CIMErrorInfo* error) override;
    bool LocateFieldValue(std::uint32_t record, int field, const BYTE** start, std::uint32_t* length) override;
    // Whether the located record's value is null in its column (V9 null rows).
    bool IsNullValue(std::uint32_t record, int field) const {
        if (field < 0 || field >= m_fieldCount) return false;
        const int c = m_fieldColumns[field];
        return c >= 0 && m_columns.IsNull(record, static_cast<std::uint32_t>(c));
    }
    bool GetShape(std::uint32_t record, int field, CMyUnkPtr<CShapeCursor>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    // The table's object-id field (-1: none) and the id of a record of the
    // block; false without the table's numbering or past the rows.
    int ObjectIdField() const { return m_objectIdField; }
    bool GetRecordId(std::uint32_t record, std::uint32_t* id) const;
    // The field's value source as record readers use it; null for a field
    // out of range or without one.
    CValueSource* ReadingSourceOf(int field);

    const CFieldDictionary& Dictionary() const { return *m_source.dictionary; }
    int FieldCount() const { return m_fieldCount; }
    CColumnTable& Columns() { return m_columns; }
    std::uint32_t TextMode() const { return m_source.textMode; }
    // The layout's spare record reader bound to this block, else a new one.
    std::unique_ptr<CRecordValueReader> TakeReader(const std::vector<int>& fields);
    const CMyUnkPtr<CColumnLayout>& Layout() const { return m_layout; }

private:
    CMyUnkMember<CColumnTableBlock> m_member{this, FALSE};
    CTableBlockSource m_source;
    std::optional<CBlockDirectoryPositions> m_positions;
    CColumnTable m_columns;
    CMyUnkPtr<CColumnLayout> m_layout;
    const int* m_fieldColumns = nullptr;  // the layout's, per logical field
    std::uint32_t m_block = 0;
    int m_fieldCount = 0;
    int m_objectIdField = -1;
    bool m_ready = false;
};

// Reads a part of a record's value of one field: from byte start, at most
// length bytes of it, through one typed getter of the field's value source.
// Result is false when the block gives no position for the value (a shape
// field, a field out of range, a column that cannot be decoded) or when the
// getter fails.
template <class Holder, bool (CValueSource::*Getter)(const void*, int, Holder&)>
class CValueRangeReader {
public:
    CValueRangeReader(CColumnTableBlock& block, int field, std::uint32_t start, std::uint32_t length)
        : m_block(&block), m_field(field), m_start(start), m_length(length) {}
    bool Read(std::uint32_t record) {
        m_result = false;
        const BYTE* raw = nullptr;
        std::uint32_t size = 0;
        CValueSource* source = m_block->ReadingSourceOf(m_field);
        if (!source || !m_block->LocateFieldValue(record, m_field, &raw, &size)) return false;
        const bool isNull = m_block->IsNullValue(record, m_field);
        const std::uint32_t start = std::min(m_start, size);
        const std::uint32_t n = isNull ? 0 : std::min(m_length, size - start);
        m_result = (source->*Getter)(raw + start, static_cast<int>(n), m_value);
        if constexpr (std::is_same_v<Holder, CStringFieldValue>) {
            if (isNull) m_value.SetNull();
        } else if constexpr (std::is_same_v<Holder, CStringBufferFieldValue>) {
            if (isNull) m_value.Clear();
        }
        return m_result;
    }
    bool Result() const { return m_result; }
    const Holder& Value() const { return m_value; }

private:
    CColumnTableBlock* m_block;
    int m_field;
    std::uint32_t m_start, m_length;
    Holder m_value;
    bool m_result = false;
};

using CTextRangeReader = CValueRangeReader<CStringFieldValue, &CValueSource::GetText>;
using CShortTextRangeReader = CValueRangeReader<CStringBufferFieldValue, &CValueSource::GetTextBuffer>;
using CIntRangeReader = CValueRangeReader<CIntFieldValue, &CValueSource::GetInt>;
using CDoubleRangeReader = CValueRangeReader<CDoubleFieldValue, &CValueSource::GetDouble>;
using CFixedRangeReader = CValueRangeReader<CFixedFieldValue, &CValueSource::GetFixed>;
using CDateRangeReader = CValueRangeReader<CDateFieldValue, &CValueSource::GetDate>;

// The block maker of the routing Kvo tables.
class CColumnBlockMaker final : public CTableBlockMaker {
public:
    bool MakeBlock(const CTableBlockSource& source, std::uint32_t block, std::uint32_t rows,
                   CMyUnkPtr<CTableBlock>& out, CIMErrorInfo* error) const override;
    // A CColumnLayout of the source's dictionary.
    bool MakeLayout(const CTableBlockSource& source, CMyUnkPtr<CTableBlockLayout>& out) const override;
};
const CTableBlockMaker& ColumnBlockMaker();

}  // namespace netcoders
