// Time zones of the build: the zone table of "TimeZones" "ZonesPath" with
// each zone's shift, the calculators that give a street record its zone
// (by object id from a pair table, or by street field values from a mapping
// table), and the table of the zones the streets used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

namespace netbuild {

class CSourceTableReader;

// True when "TimeZones" "MappingPath" is not empty.
bool TimeZonesEnabled();

class CTimeZoneTable {
public:
    struct SEntry {
        std::uint32_t id = 0;
        std::int32_t used = 0;
        double shift = 0;  // days
    };

    // Loads "Zone_ID" and "Shift" of the table at `path`; the engine error
    // -16 when it cannot be opened, lacks a field or holds no row.
    void Load(const std::u16string& path);
    // The rows as (zone id text, shift text in minutes): integer
    // conversion, sorted by id as unsigned values, one entry per id.
    void LoadRows(const std::vector<std::pair<std::u16string, std::u16string>>& rows);
    // True for a zone of the table (marked used); false for 0xFFFF.
    bool HasZone(std::uint32_t id);
    // Writes the used zones ("Zone_ID", "Shift") as the table "Output"
    // beside the streets table. "Output" must be a file name; the engine
    // error -16 when it is not, no zone was used or the writer refuses.
    void WriteOutput(const std::u16string& streetsPath) const;
    // The used zones written to `tablePath`; the engine error -16 as above.
    void WriteUsed(const std::u16string& tablePath) const;
    const std::vector<SEntry>& Entries() const noexcept { return m_entries; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTimeZoneTable> m_member{this, FALSE};
    std::vector<SEntry> m_entries;
    std::int64_t m_last = -1;
};

class CZoneIdCalculator {
public:
    virtual ~CZoneIdCalculator() = default;
    // The zone of a street record by its object id; false when it has none.
    virtual bool GetZoneId(std::uint32_t objectId, std::uint16_t* zone) = 0;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CZoneIdCalculator> m_member{this, FALSE};
};

// The pairs ("ObjectID", "ZoneID") of the mapping table, read one table
// block at a time, the search starting at the block held. Zone ids keep
// their 16 bits.
class CObjectZoneCalculator final : public CZoneIdCalculator {
public:
    explicit CObjectZoneCalculator(std::unique_ptr<CSourceTableReader> mapping);
    ~CObjectZoneCalculator() override;
    bool GetZoneId(std::uint32_t objectId, std::uint16_t* zone) override;
    // The blocks searched so far, in order (for the tests of the order).
    const std::vector<std::uint32_t>& BlocksRead() const noexcept { return m_read; }

private:
    void ReadBlock(std::uint32_t block);

    std::unique_ptr<CSourceTableReader> m_mapping;
    int m_objectField = -1, m_zoneField = -1;
    std::vector<std::uint32_t> m_blockStart;  // first record of each block, then the count
    std::vector<std::pair<std::int32_t, std::int32_t>> m_pairs;
    std::int64_t m_held = -1;
    std::vector<std::uint32_t> m_read;
};

// Entries {zone id, key texts} of the mapping table's columns map1 .. mapN
// and "Zone_ID", matched against the street fields Field1 .. FieldN.
class CFieldZoneCalculator final : public CZoneIdCalculator {
public:
    // The engine error -16 for an empty key list, a missing column or
    // street field.
    CFieldZoneCalculator(const std::u16string& streetsPath, const std::vector<std::u16string>& keyFields,
                         CSourceTableReader& mapping);
    ~CFieldZoneCalculator() override;
    bool GetZoneId(std::uint32_t objectId, std::uint16_t* zone) override;

private:
    std::unique_ptr<CSourceTableReader> m_streets;
    std::vector<int> m_keys;
    std::vector<std::pair<std::vector<std::u16string>, std::uint16_t>> m_entries;
};

// The calculator "TimeZones" configures over the streets table; false when
// the class library raised inside (the engine error -16 included).
bool CreateZoneIdCalculator(const std::u16string& streetsPath, CMyUnkPtr<CZoneIdCalculator>& out);

}  // namespace netbuild
