// A level's source table as the level data reads it (its fields, its
// blocks of records, a value accessor and the map between record numbers
// and object ids), and the attribute blocks read from it that the level
// block cache holds.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/weightfiles/AttributeBlockReader.h"

// Reads one value of a level's source records by object id.
class CLevelValueAccessorI {
public:
    virtual ~CLevelValueAccessorI() = default;
    // Field `field` of the record with that id; false when it has none.
    virtual bool Read(std::int32_t id, std::uint32_t field, float* value) = 0;
    virtual std::uint32_t GetCount() = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// The source table of a level. Fields are numbered from 0 in table order;
// the block operations of the base serve the attribute block readers.
class CLevelSourceI : public netweights::CAttributeSourceI {
public:
    virtual std::uint32_t GetRecordCount() = 0;
    // False when index is not below GetFieldCount.
    virtual bool GetFieldName(int index, std::u16string& out) = 0;
    virtual bool GetValueAccessor(CMyUnkPtr<CLevelValueAccessorI>& out) = 0;
    virtual bool GetIdSource(CMyUnkPtr<CRecordIdSourceI>& out) = 0;
    // Appends a field of kind 0 to 3 with a size; false when the table
    // cannot take it.
    virtual bool AddField(const std::u16string& name, int kind, int size) = 0;
    // Drops buffered records; nothing is closed.
    virtual void ReleaseBuffers() = 0;
};

// A level's attribute block reader held by the level block cache.
class CAttributeCachedBlock final : public CCachedBlock {
public:
    // A reader set up for its block.
    explicit CAttributeCachedBlock(CMyUnkPtr<netweights::CAttributeBlockReader> reader)
        : m_reader(std::move(reader)) {}
    netweights::CAttributeBlockReader& Reader() const { return *m_reader.Object(); }

protected:
    // The reader's plain exception when the source refuses the block.
    void Load() override { m_reader->Load(); }
    void Unload() override { m_reader->Unload(); }

private:
    CMyUnkPtr<netweights::CAttributeBlockReader> m_reader;
};
