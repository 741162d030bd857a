// Container sections of the section files (the table file and its .kvi).
// Each section writes a descriptor (Write) and some a payload before it
// (WritePayload). Identifiers {000000nn-0000-0000-0000-000000000000}:
//   0x14 blocks            v7 count | block records, bits in sequence
//   0x15 physical fields   v7 count | physical records
//   0x16 logical fields    v7 count | logical records
//   0x27, 0x36 positions   v15 each, no count
//   0x31 info              id A (16) | id B (16) | v7 A | v7 B
//   0x32 extents           per list: 3 doubles | per entry v7 kind
//                          [kind 2: 4 x int32 steps]
//   0x34, 0x35 identifiers 16 bytes each, no count
// Records (current layout):
//   block:    id (16) | v7 rows | per mini-block v15 position, v15 length
//   physical: id (16) | compression kind (16) | v7 parameter
//   logical:  id (16) | v7 n | n bytes (the field name) | value descriptor
// Child-list descriptors end with zero bits up to the next byte.
// Extent steps: floor((v - origin) / scale + 0.5) in 64 bits (settled: S15,
// see design/geocoding.md); a step outside 32 bits throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/descriptors/ValueDescriptor.h"
#include "engine/codecs/object/CodecObject.h"

namespace kvcodec {

// The section identifier of kind nn.
GUID SectionId(std::uint8_t kind);

// Fresh identifiers for records; tests inject a seeded source (null: the
// system's generator).
void SetGuidSource(std::function<GUID()> source);
GUID NewCodecGuid();

class CSection : public CCodecObject {
public:
    using CCodecObject::CCodecObject;
    std::uint64_t Write(COutputStream& out) override;
    std::uint64_t ReadBits(CBitReader&) override { NoRealization(); }
    virtual std::uint64_t WritePayload(COutputStream&) { return 0; }

protected:
    // The descriptor's bytes at the current layout.
    virtual void WriteDescriptor(CBitWriter& out) = 0;

public:
    std::uint64_t WriteBits(CBitWriter& out) override;
    std::int64_t GetBitSize() override;
};

// A column's coded block: its bytes until they are written (a streamed
// block keeps only its position and length).
struct SMiniBlock {
    std::vector<BYTE> data;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    bool written = false;
};

// A record of a section: its own identifier, generated at creation; no
// stream Write and, unless it says so, no reader.
class CSectionRecord : public CCodecObject {
public:
    explicit CSectionRecord(std::uint32_t version) : CCodecObject(version), id(NewCodecGuid()) {}
    const GUID* GetId() const override { return &id; }
    std::uint64_t Write(COutputStream&) override { NoRealization(); }
    std::uint64_t ReadBits(CBitReader&) override { NoRealization(); }

    GUID id;
};

class CBlockRecord : public CSectionRecord {
public:
    using CSectionRecord::CSectionRecord;
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;

    std::uint32_t rows = 0;
    std::vector<SMiniBlock> miniBlocks;
};

class CPhysicalField : public CSectionRecord {
public:
    using CSectionRecord::CSectionRecord;
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;
    std::uint64_t ReadBits(CBitReader& in) override;

    GUID kind = kNoCodecId;
    std::uint32_t parameter = 1;
    GUID parameterId = kNoCodecId;
    std::uint32_t typeCode = 0;  // first layout
    bool flag = false;           // first layout
};

class CLogicalField : public CSectionRecord {
public:
    using CSectionRecord::CSectionRecord;
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;
    // The first layout only.
    std::uint64_t ReadBits(CBitReader& in) override;

    std::vector<BYTE> bytes;
    std::unique_ptr<CValueDescriptor> descriptor;
};

struct SExtentEntry {
    std::int32_t kind = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class CExtentList : public CSectionRecord {
public:
    using CSectionRecord::CSectionRecord;
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;

    double originX = 0, originY = 0, scale = 1.0;
    std::vector<SExtentEntry> entries;
};

template <class Child>
class CChildListSection : public CSection {
public:
    using CSection::CSection;
    Child& NewChild() {
        m_children.push_back(std::make_unique<Child>(Version()));
        return *m_children.back();
    }
    std::vector<std::unique_ptr<Child>>& Children() { return m_children; }
    std::int64_t GetBitSize() override;
    std::uint64_t ReadBits(CBitReader& in) override;

protected:
    void WriteDescriptor(CBitWriter& out) override;
    std::vector<std::unique_ptr<Child>> m_children;
};

class CBlockSection : public CChildListSection<CBlockRecord> {
public:
    using CChildListSection::CChildListSection;
    const GUID* GetId() const override;
    std::uint64_t WritePayload(COutputStream& out) override;
};

class CPhysicalFieldSection : public CChildListSection<CPhysicalField> {
public:
    using CChildListSection::CChildListSection;
    const GUID* GetId() const override;
};

class CLogicalFieldSection : public CChildListSection<CLogicalField> {
public:
    using CChildListSection::CChildListSection;
    const GUID* GetId() const override;
};

class CPositionListSection : public CSection {
public:
    CPositionListSection(std::uint32_t version, std::uint8_t kind) : CSection(version), m_id(SectionId(kind)) {}
    const GUID* GetId() const override { return &m_id; }
    std::vector<std::uint64_t> values;

protected:
    void WriteDescriptor(CBitWriter& out) override;

private:
    GUID m_id;
};

class CExtentSection : public CSection {
public:
    using CSection::CSection;
    const GUID* GetId() const override;
    CExtentList& NewChild() {
        m_children.push_back(std::make_unique<CExtentList>(Version()));
        return *m_children.back();
    }
    std::vector<std::unique_ptr<CExtentList>>& Children() { return m_children; }
    // Records the start of every list while the section is written.
    void LinkPositions(CPositionListSection* positions) { m_positions = positions; }
    std::uint64_t Write(COutputStream& out) override;

protected:
    void WriteDescriptor(CBitWriter& out) override;

private:
    std::vector<std::unique_ptr<CExtentList>> m_children;
    CPositionListSection* m_positions = nullptr;
};

class CInfoSection : public CSection {
public:
    using CSection::CSection;
    const GUID* GetId() const override;
    std::uint64_t ReadBits(CBitReader& in) override;
    GUID idA = kNoCodecId, idB = kNoCodecId;
    std::uint32_t numberA = 0, numberB = 0;

protected:
    void WriteDescriptor(CBitWriter& out) override;
};

class CIdListSection : public CSection {
public:
    CIdListSection(std::uint32_t version, std::uint8_t kind) : CSection(version), m_id(SectionId(kind)) {}
    const GUID* GetId() const override { return &m_id; }
    std::vector<GUID> ids;

protected:
    void WriteDescriptor(CBitWriter& out) override;

private:
    GUID m_id;
};

}  // namespace kvcodec
