// The build's reader of a source table: its fields by name, the geometry
// description of its shape field, and the values and shape of one record at
// a time. Records are addressed by position (the table's record numbers); a
// whole block is loaded at once and kept while reads stay in it. A table
// read for its values alone may also be a dBASE table or one the build
// registered, opened through the build's table opener.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

class CRoutingTableBase;
class CRoutingKvoTable;
class CTableCursor;
class CTableBlock;
class CRecordLookup;
class CRecordValues;
class CFieldValue;
class ISourceTable;
class CSourceBlock;
class CValueRecord;

namespace netbuild {

// The table block of a street record, the key that keeps the junctions of
// one block together; false when the record has none.
class CRecordBlocks {
public:
    virtual ~CRecordBlocks() = default;
    virtual bool GetBlockOfRecord(std::uint32_t record, std::uint32_t* block) const = 0;
};

class CSourceTableReader final : public CRecordBlocks {
public:
    CSourceTableReader();
    ~CSourceTableReader() override;
    CSourceTableReader(const CSourceTableReader&) = delete;
    CSourceTableReader& operator=(const CSourceTableReader&) = delete;

    // Opens the table and finds its shape field (an empty name: the first
    // fixed-point field). Raises the archive exception when the table cannot
    // be opened and the not-supported exception without the shape field.
    void Open(const std::u16string& path, const std::u16string& shapeField);
    // Opens a table for its values alone (no shape field needed): a table
    // the build registered, a dBASE table or a compressed table; the
    // archive exception when it cannot (code 51 for the first two).
    void OpenAttributes(const std::u16string& path);
    // The first field whose name equals `name` without regard to case, or -1.
    int FindField(const std::u16string& name) const;
    bool HasField(const std::u16string& name) const { return FindField(name) >= 0; }
    const std::u16string& FieldName(int field) const { return m_names[static_cast<std::size_t>(field)]; }
    int GetFieldCount() const noexcept { return static_cast<int>(m_names.size()); }
    // The value kind of a field (engine/network/model/FieldDictionary.h).
    int FieldKind(int field) const;
    const std::u16string& Path() const noexcept { return m_path; }
    // The shape field found by Open, -1 for a table opened for its values.
    int ShapeField() const noexcept { return m_shape; }
    std::uint32_t GetCount() const noexcept { return m_count; }
    double GetScale() const noexcept { return m_scale; }
    void GetOffsets(double* x, double* y) const {
        *x = m_xOffset;
        *y = m_yOffset;
    }
    // The shape field's extent in real coordinates {xmin, ymin, xmax, ymax}.
    void GetExtent(double out[4]) const;
    std::uint32_t GetBlockCount() const;

    // Makes record `record` current; the not-supported exception when it is
    // not a record of the table.
    void Seek(std::uint32_t record);
    // The table block holding a record; false past the last record.
    bool GetBlockOfRecord(std::uint32_t record, std::uint32_t* block) const override;
    // The record numbers the expression selects, ascending; false when the
    // table cannot evaluate it. With `within` (ascending) only those records
    // need an answer: the others it selects may be left out.
    bool Select(const std::u16string& expression, std::vector<std::uint32_t>& out,
                const std::vector<std::uint32_t>* within = nullptr) const;
    // False, with code 234, when the value cannot be read; a null value is
    // the empty text.
    bool GetValueText(int field, std::u16string& out);
    // True when the current record's value of the field is null; false also
    // when it cannot be read.
    bool IsNullValue(int field);
    // Typed values of the current record by field name (found without
    // regard to case). A missing field or an unreadable value gives false;
    // an exception inside reports code 85 (GetString) or 87 with the name
    // and the record number. A null text is the empty text, a null number 0.
    bool GetString(const std::u16string& name, std::u16string& out);
    bool GetInt(const std::u16string& name, std::int32_t* out);
    // Floating-point, fixed-point and integer values; `scale` is the fixed
    // decimal's digits after the point, 0 for the others.
    bool GetDouble(const std::u16string& name, double* out, int* scale);
    // The decimal scale of the current record's value of the field when it
    // is a fixed decimal, or a decimal number of a field with declared
    // decimals (those); false for another kind, a missing field or an
    // unreadable value.
    bool GetFixedScale(int field, int* scale);
    // One read of the current record's value of a field: *null set, and
    // when it is not null the text (as GetValueText), the integer (as
    // GetInt) or the number (as GetDouble); false as they answer false.
    bool ReadText(int field, std::u16string& out, bool* null);
    bool ReadInt(int field, std::int32_t* out, bool* null);
    bool ReadDouble(int field, double* out, int* scale, bool* null);
    bool GetValueTextByName(const std::u16string& name, std::u16string& out) {
        return GetValueText(FindField(name), out);
    }
    // The points of the current record's single-part shape on the table's
    // grid. False with code 232 (null shape) or 83 (not one part).
    bool ReadShape(std::vector<std::int32_t>& xy);

private:
    void OpenTable(const std::u16string& path, bool withShape, const std::u16string& shapeField);
    void Close();
    bool HasRecord() const { return m_values || m_row; }
    // The value of a field of the current record, held until the next read.
    const CFieldValue& Value(int field);
    // A value as text (code 234 naming the field when it does not fit), as
    // an integer, as a number; false when it is none.
    bool TextOf(int field, const CFieldValue& v, std::u16string& out);
    static bool IntOf(const CFieldValue& v, std::int32_t* out);
    static bool DoubleOf(const CFieldValue& v, double* out, int* scale);

    CMyUnkPtr<CRoutingTableBase> m_table;
    CRoutingKvoTable* m_kvo = nullptr;
    CMyUnkPtr<CTableCursor> m_cursor;
    CMyUnkPtr<CTableBlock> m_block;
    CMyUnkPtr<CRecordLookup> m_lookup;
    CRecordValues* m_values = nullptr;
    // A table opened for its values alone.
    CMyUnkPtr<ISourceTable> m_source;
    CMyUnkPtr<CSourceBlock> m_sourceBlock;
    CMyUnkPtr<CValueRecord> m_row;
    CMyUnkPtr<CFieldValue> m_value;
    std::int64_t m_blockNumber = -1;
    std::uint32_t m_record = 0, m_count = 0;
    std::vector<std::u16string> m_names;
    std::vector<int> m_fields;  // every field, in table order
    std::u16string m_path;
    int m_shape = -1;
    double m_scale = 1, m_xOffset = 0, m_yOffset = 0;
    std::int32_t m_range[4] = {0, 0, 0, 0};
};

}  // namespace netbuild
