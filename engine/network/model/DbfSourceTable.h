// Attribute tables as numbered blocks of records of typed field values:
// the table interface, its dBASE implementation and the speed-class table
// that wraps any table with the fields "name", "speed" and "query".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/io/DbfTable.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/values/FieldValue.h"

// One field of a source table: name, dBASE type letter, length, decimals.
class CSourceField {
public:
    CSourceField(std::u16string name, WCHAR type, int length, int decimals, int index)
        : m_name(std::move(name)), m_type(type), m_length(length), m_decimals(decimals), m_index(index) {}
    const std::u16string& Name() const { return m_name; }
    WCHAR Type() const { return m_type; }
    int Length() const { return m_length; }
    int Decimals() const { return m_decimals; }
    int Index() const { return m_index; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CSourceField> m_member{this, FALSE};
    std::u16string m_name;
    WCHAR m_type;
    int m_length, m_decimals, m_index;
};

// One row: values in projection order. A handle to a value holds the row.
class CValueRecord {
public:
    std::uint32_t GetValueCount() const { return static_cast<std::uint32_t>(m_values.size()); }
    bool GetValue(std::uint32_t index, CFieldValuePtr& out);
    void Append(CFieldValuePtr value) { m_values.push_back(std::move(value)); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CValueRecord> m_member{this, FALSE};
    std::vector<CFieldValuePtr> m_values;
};

class CSourceBlock {
public:
    std::uint32_t GetRecordCount() const { return static_cast<std::uint32_t>(m_records.size()); }
    bool GetRecord(std::uint32_t index, CMyUnkPtr<CValueRecord>& out) const;
    void Append(CMyUnkPtr<CValueRecord> record) { m_records.push_back(std::move(record)); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CSourceBlock> m_member{this, FALSE};
    std::vector<CMyUnkPtr<CValueRecord>> m_records;
};

// A table as blocks of records; block mapping: record = block * size +
// offset. Nothing throws to the caller: failures answer false.
class CRoutingTableBase;

class ISourceTable {
public:
    virtual ~ISourceTable() = default;
    virtual int GetFieldCount() = 0;
    virtual bool GetField(int index, CMyUnkPtr<CSourceField>& out) = 0;
    virtual std::uint32_t GetBlockCount() = 0;
    virtual bool IsValidBlock(std::uint32_t block) = 0;
    // A block of the fields in the list's order (a field may repeat).
    virtual bool ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) = 0;
    virtual bool ToRecordNumber(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) = 0;
    virtual bool ToBlockOffset(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset) = 0;
    // The routing table that holds field `field` as it stands, with the
    // field's number there and blocks numbered as this table's: the way to
    // the field's cell grid and spatial index. False when there is none.
    virtual bool GetRoutingField(int /*field*/, CMyUnkPtr<CRoutingTableBase>& /*table*/, int* /*number*/) {
        return false;
    }
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CDbfSourceTable final : public ISourceTable {
public:
    // Block size 0 (or above the record count): one block. An empty file
    // opens as a table of no blocks. False on failure, reported to error
    // naming the file.
    bool Open(const WCHAR* path, std::uint32_t blockSize, CIMErrorInfo* error = nullptr);

    int GetFieldCount() override { return static_cast<int>(m_fields.size()); }
    bool GetField(int index, CMyUnkPtr<CSourceField>& out) override;
    std::uint32_t GetBlockCount() override { return m_blockCount; }
    bool IsValidBlock(std::uint32_t block) override { return block < m_blockCount; }
    bool ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) override;
    bool ToRecordNumber(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) override {
        *record = offset + block * m_blockSize;
        return true;
    }
    bool ToBlockOffset(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset) override {
        *block = m_blockSize ? record / m_blockSize : 0;
        *offset = m_blockSize ? record % m_blockSize : record;
        return true;
    }
    std::uint32_t GetRecordCount() const { return m_recordCount; }
    std::uint32_t BlockRecords(std::uint32_t block) const;
    // Record r with the projection; false (reported) when a text does not
    // convert to its field's kind.
    bool GetRecord(std::uint32_t record, const int* fields, int count, CMyUnkPtr<CValueRecord>& out,
                   CIMErrorInfo* error = nullptr);
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Cache(std::uint32_t record);

    CMyUnkMember<CDbfSourceTable> m_member{this, FALSE};
    CMyUnkPtr<CDbfTable> m_reader;
    std::u16string m_path;
    std::uint32_t m_recordCount = 0, m_blockCount = 0, m_blockSize = 0;
    std::vector<CDbfFieldInfo> m_fields;
    std::vector<CMyUnkPtr<CSourceField>> m_descriptors;
    // The texts of each record read, checked once against the field kinds.
    std::vector<std::vector<std::u16string>> m_texts;
    std::vector<bool> m_cached;
};

// Speed classes: names, speeds (32-bit floats) and optional queries of a
// table, and the table itself as one block whose speed column carries the
// current speeds.
class CSpeedClassTable final : public ISourceTable {
public:
    // False when "name" or "speed" is missing; a speed that is not a number
    // is refused with the engine exception -16 naming the table, record and
    // field (reported to error, false).
    bool Load(CMyUnkPtr<ISourceTable> table, const WCHAR* tableName, CIMErrorInfo* error = nullptr);
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_names.size()); }
    bool GetSpeed(std::uint32_t row, float* out) const {
        *out = m_speeds[row];
        return true;
    }
    std::u16string GetName(std::uint32_t row) const { return row < m_names.size() ? m_names[row] : u""; }
    bool GetQuery(std::uint32_t row, std::u16string& out) const;
    bool SetSpeed(std::uint32_t row, float speed) {
        m_speeds[row] = speed;
        m_modified = true;
        return true;
    }

    int GetFieldCount() override { return m_table->GetFieldCount(); }
    bool GetField(int index, CMyUnkPtr<CSourceField>& out) override { return m_table->GetField(index, out); }
    std::uint32_t GetBlockCount() override { return 1; }
    bool IsValidBlock(std::uint32_t block) override { return block == 0; }
    bool ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) override;
    bool ToRecordNumber(std::uint32_t, std::uint32_t offset, std::uint32_t* record) override {
        *record = offset;
        return true;
    }
    bool ToBlockOffset(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset) override {
        *block = 0;
        *offset = record;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Rebuild();

    CMyUnkMember<CSpeedClassTable> m_member{this, FALSE};
    CMyUnkPtr<ISourceTable> m_table;
    int m_name = -1, m_speed = -1, m_query = -1;
    std::vector<std::u16string> m_names;
    std::vector<float> m_speeds;
    std::vector<std::u16string> m_queries;
    std::vector<std::vector<CFieldValuePtr>> m_rows;
    bool m_modified = false;
};
