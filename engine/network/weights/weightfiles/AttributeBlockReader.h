// Attributes read straight from a level's source table, one block of
// records at a time: each field of the level's field map as a float, and a
// record's shape from the map's "SHAPE" field.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/model/TableBlocks.h"

namespace netweights {

// A field value as a float: integers and doubles as they are, a text parsed
// with '.' as the decimal point (0 when it does not parse); any other kind
// gives no value.
class CFloatValueReceiver final : public CFieldValueVisitor {
public:
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;
    void VisitText(const CTextFieldValue& value) override;
    float value = 0;
    bool hasValue = false;
};

// The level's fields as the reader sees them: a name and the index of the
// source table field holding it.
class CLevelFieldMapI {
public:
    virtual ~CLevelFieldMapI() = default;
    virtual std::uint32_t GetCount() const = 0;
    virtual const std::u16string& GetName(std::uint32_t entry) const = 0;
    virtual int GetSourceField(std::uint32_t entry) const = 0;
    // The entry of a name (case ignored); -1 when none.
    virtual int Find(const char16_t* name) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// The blocks of the level's source table.
class CAttributeSourceI {
public:
    virtual ~CAttributeSourceI() = default;
    virtual int GetFieldCount() = 0;
    // The records of block `block` with the listed fields; false when the
    // block cannot be loaded.
    virtual bool LoadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CRecordLookup>& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CAttributeBlockReader {
public:
    // Keeps the handles and the block number; drops loaded records.
    void Setup(const CMyUnkPtr<CAttributeSourceI>& source, const CMyUnkPtr<CLevelFieldMapI>& map, std::uint32_t block);
    // Loads the block with every source field; the plain exception when
    // the source refuses.
    void Load();
    void Unload();

    // The shape of a record of the block (its index in the block), from
    // the "SHAPE" field; asked twice for one record, the second answer
    // comes from a memo without touching the records.
    bool GetShape(std::uint32_t record, CMyUnkPtr<CShapeCursor>& out);
    std::uint32_t GetFieldCount() const;
    // False when i is out of range or size (characters) cannot hold the
    // name and its terminator.
    bool GetFieldName(std::uint32_t i, char16_t* buffer, std::size_t size) const;
    bool GetValue(std::uint32_t record, std::uint32_t i, float* value);
    bool GetRecord(std::uint32_t record, CRecordValues** out);

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CAttributeBlockReader> m_member{this, FALSE};
    CMyUnkPtr<CAttributeSourceI> m_source;
    CMyUnkPtr<CLevelFieldMapI> m_map;
    std::uint32_t m_block = 0;
    CMyUnkPtr<CRecordLookup> m_records;
    std::int64_t m_memoRecord = -1;  // none at first
    CMyUnkPtr<CShapeCursor> m_memoShape;
};

}  // namespace netweights
