// The three turn work files: the turn file ("FTUR": every usable turn as
// street records with a travel direction each), the turn pair file (plain
// two-segment restrictions) and the turn participation file (how each
// street record takes part in turns), with the objects that make and read
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/build/steps/Sorting.h"

namespace netbuild {

constexpr std::uint32_t kTurnFileTag = 0x52555446;        // "FTUR"
constexpr std::uint32_t kTurnPairFileTag = 0x12345678;
constexpr std::uint32_t kTurnParticipationTag = 0x89235796;
constexpr std::uint32_t kTurnFileVersion = 0x01000000;

// One turn: street records in travel order, a direction byte each (1 first
// to second end, 0 the other way, 255 undetermined).
class CTurnPath {
public:
    bool SetSegmentCount(std::size_t n);
    std::size_t GetSegmentCount() const noexcept { return m_records.size(); }
    void SetRecord(std::size_t i, std::int32_t record) { m_records[i] = record; }
    void SetDirection(std::size_t i, std::uint8_t direction) { m_directions[i] = direction; }
    std::int32_t GetRecord(std::size_t i) const { return m_records[i]; }
    std::uint8_t GetDirection(std::size_t i) const { return m_directions[i]; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTurnPath> m_member{this, FALSE};
    std::vector<std::int32_t> m_records;
    std::vector<std::uint8_t> m_directions;
};

// Turns in pages of 1,024 handles: appending never moves a stored handle.
class CTurnPathList {
public:
    bool Add(const CMyUnkPtr<CTurnPath>& turn);
    // The engine error -16 for an index not below the count.
    void GetAt(std::size_t i, CMyUnkPtr<CTurnPath>& out) const;
    std::size_t GetCount() const noexcept { return m_count; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    static constexpr std::size_t kPage = 1024;
    CMyUnkMember<CTurnPathList> m_member{this, FALSE};
    std::vector<std::vector<CMyUnkPtr<CTurnPath>>> m_pages;
    std::size_t m_count = 0;
};

class CTurnFileIO {
public:
    bool WriteTurns(const std::u16string& path, const CTurnPathList& list);
    bool ReadTurns(const std::u16string& path, CMyUnkPtr<CTurnPathList>& out);
    // The two-segment turns whose records differ, as (from, to) pairs.
    bool WriteSimpleTurns(const std::u16string& path, const CTurnPathList& list);
};

struct STurnParticipation {
    std::uint32_t record = 0;
    std::uint8_t bits = 0;  // kind of direction 0 in bits 2-3, of the others in bits 0-1
    bool operator==(const STurnParticipation&) const = default;
};

class CTurnParticipationBuilder {
public:
    bool Add(std::int32_t record, std::uint8_t direction, std::int32_t kind);
    // Merges the marks (per record and direction the largest kind) and
    // writes the file.
    bool Save(const std::u16string& path);
    const std::vector<STurnParticipation>& Entries() const noexcept { return m_entries; }

private:
    struct SMark {
        std::int32_t record;
        std::uint8_t direction;
        std::int32_t kind;
    };
    std::vector<SMark> m_marks;
    std::vector<STurnParticipation> m_entries;
};

class CTurnParticipationMap final : public CSortedKeyTable<std::uint32_t> {
public:
    // False for a missing or damaged file, or record numbers that do not
    // strictly ascend.
    bool Load(const std::u16string& path);
    // The participation byte of a record, 0 without an entry.
    std::uint8_t Lookup(std::uint32_t record) const;
    static bool Write(const std::u16string& path, const std::vector<STurnParticipation>& entries);
    const std::vector<STurnParticipation>& Entries() const noexcept { return m_entries; }

    int GetCount() const override { return static_cast<int>(m_entries.size()); }
    int CompareKey(const std::uint32_t& key, int i) const override {
        const std::uint32_t r = m_entries[static_cast<std::size_t>(i)].record;
        return key < r ? -1 : key > r ? 1 : 0;
    }

private:
    std::vector<STurnParticipation> m_entries;
};

}  // namespace netbuild
