// Factories of the codec object family. Each factory holds a version word
// and a table of rows {identifier, constructor}; Create compares the
// identifier with the rows in table order and builds the first match with
// the factory's version, or answers null (unknown identifier, or no memory).
//
// Four factories live for the whole process, each starting at version
// 0x0200. The entry functions store the caller's version in their factory
// first, so a factory keeps the version of the last request. They are used
// on the one thread of a build (no locks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/codecs/object/CodecObject.h"
#include "engine/coordsys/geometry/ShapeRecord.h"

namespace kvcodec {

struct SCodecRow {
    GUID id;
    std::unique_ptr<CCodecObject> (*make)(std::uint32_t version);
};

template <class T>
std::unique_ptr<CCodecObject> MakeCodec(std::uint32_t version) {
    return std::make_unique<T>(version);
}

class CCodecFactory {
public:
    explicit CCodecFactory(std::span<const SCodecRow> rows, std::uint32_t version = kCodecVersion)
        : m_rows(rows), m_version(version) {}
    virtual ~CCodecFactory() = default;

    const GUID* GetId() const { return &kNoCodecId; }
    // A new object (owned by the caller) or null.
    virtual std::unique_ptr<CCodecObject> Create(const GUID& id);

    void SetVersion(std::uint32_t version) { m_version = version; }
    std::uint32_t Version() const { return m_version; }
    std::span<const SCodecRow> Rows() const { return m_rows; }

private:
    std::span<const SCodecRow> m_rows;
    std::uint32_t m_version;
};

// The plain record that the record factory makes for the column builders.
struct SCodecRecord {
    std::uint32_t value = 0;
    GUID ids[3] = {kNoCodecId, kNoCodecId, kNoCodecId};
    coordsys::SShapeExtent extent{};
    std::uint32_t words[4] = {};
};

// The process-wide factories.
CCodecFactory& SectionFactory();
CCodecFactory& LogicalTypeFactory();
CCodecFactory& KeyEncoderFactory();

// Store version in the factory, then Create (id).
std::unique_ptr<CCodecObject> CreateSectionFromGlobalFactory(std::uint32_t version, const GUID& id);
std::unique_ptr<CCodecObject> CreateCodecFromGlobalFactory(std::uint32_t version, const GUID& id);
// The identifier is not looked at: every call makes a new plain record.
std::unique_ptr<SCodecRecord> CreateRecordFromGlobalFactory(std::uint32_t version, const GUID& id);
// The version word the record factory keeps.
std::uint32_t RecordFactoryVersion();

}  // namespace kvcodec
