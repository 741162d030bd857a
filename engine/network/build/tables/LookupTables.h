// Small in-memory tables the turn, restriction and signpost steps fill from
// source tables and then search many times. Identifiers are 64-bit, stored
// as two 32-bit words, low word first, and compared by the high word, then
// the low word.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

namespace netbuild {

constexpr std::uint64_t MakeId(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(high) << 32 | low;
}

// Turn edges by identifier: records of eight words {identifier low, high,
// three values, 0, insertion number, 0}, sorted by identifier (ties in
// insertion order) when first searched after an addition.
class CTurnEdgeTable {
public:
    using Record = std::array<std::uint32_t, 8>;

    void Add(std::uint32_t idLow, std::uint32_t idHigh, std::uint32_t a, std::uint32_t b, std::uint32_t c);
    int GetCount() const noexcept { return static_cast<int>(m_records.size()); }
    // Words 0 to 5 of record `index` of the sorted table; false out of range.
    bool GetAt(int index, std::uint32_t (&out)[6]);
    // The first record with the identifier; false when there is none.
    bool Find(std::uint64_t id, int* index);
    const std::vector<Record>& Records() { return Sorted(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    const std::vector<Record>& Sorted();
    CMyUnkMember<CTurnEdgeTable> m_member{this, FALSE};
    std::vector<Record> m_records;
    bool m_sorted = true;
};

// Names with values, searched without regard to case.
class CNameValueTable {
public:
    void Add(const std::u16string& name, std::int32_t value) { m_pairs.emplace_back(name, value); }
    // The value of the first pair of that name.
    bool Find(const std::u16string& name, std::int32_t* value) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CNameValueTable> m_member{this, FALSE};
    std::vector<std::pair<std::u16string, std::int32_t>> m_pairs;
};

// Identifier records {identifier, a, b} in insertion order.
class CIdRecordTable {
public:
    void Add(std::uint32_t idLow, std::uint32_t idHigh, std::int32_t a, std::int32_t b) {
        m_records.push_back({MakeId(idLow, idHigh), a, b});
    }
    int GetCount() const noexcept { return static_cast<int>(m_records.size()); }
    bool GetAt(int index, std::uint64_t* id, std::int32_t* a, std::int32_t* b) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct SRecord {
        std::uint64_t id;
        std::int32_t a, b;
    };
    CMyUnkMember<CIdRecordTable> m_member{this, FALSE};
    std::vector<SRecord> m_records;
};

// The order of eight-word records with a third key: word 0, then word 1
// (unsigned), then word 5 (signed); -1, 0 or 1.
int CompareWithThirdKey(const std::uint32_t* a, const std::uint32_t* b);

}  // namespace netbuild
