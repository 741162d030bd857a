// The time shifts of a network's zones, read from its source "timezones":
// records with the number fields "zone_id" (truncated to an integer) and
// "shift" (names in any case).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/core/runtime/MyUnknown.h"

class CSourceTableList;
class ISourceTable;

class CTimeZoneTable {
public:
    // Reads the first source named exactly "timezones". False when there is
    // none or it cannot be read; the zones read before a failure stay.
    bool Load(const CSourceTableList& sources);
    // Reads a table; the engine exception -16 when it has fewer than two
    // fields, lacks either field, holds a value that is no number or a zone
    // twice.
    void ReadTable(ISourceTable& table);
    // False, shift unchanged, for a zone not in the table.
    bool GetShift(std::uint32_t zone, double* shift) const;
    std::size_t GetCount() const { return m_shifts.size(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTimeZoneTable> m_member{this, FALSE};
    std::unordered_map<std::uint32_t, double> m_shifts;
};
