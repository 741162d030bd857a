// Element times between universal and local time: each edge (and, where
// the second attribute set has it, each element of the second kind) names
// its zone in the attribute "TimeZoneID"; the network's time-zone table
// gives the zone's shift. Times are date values in days, as the shifts.
#pragma once

#include <cstdint>

#include "engine/network/model/tables/TimeZoneTable.h"
#include "engine/network/weights/attributes/AttributeSet.h"

inline constexpr char16_t kTimeZoneAttribute[] = u"TimeZoneID";

class CTimeZoneConverter {
public:
    // Element kinds: 1 directed edges (two per edge record), 2 the second
    // kind.
    static constexpr std::uint32_t kEdges = 1;
    static constexpr std::uint32_t kSecondKind = 2;

    // False (the converter stays unusable) when the first set lacks
    // "TimeZoneID" or gives no accessor for it; without it in the second
    // set (or without a second set), kind 2 is not converted.
    bool Init(const CMyUnkPtr<CTimeZoneTable>& table, CAttributeProviderI* edges, CAttributeProviderI* second);
    bool IsInitialised() const { return m_initialised; }

    // result = time - shift, and time + shift. False, *out untouched, for an
    // element whose zone cannot be read or is not in the table, another
    // kind, or an uninitialised converter.
    bool ToUniversalTime(std::uint32_t n, std::uint32_t kind, const double* time, double* out) const;
    bool ToLocalTime(std::uint32_t n, std::uint32_t kind, const double* time, double* out) const;

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool Convert(std::uint32_t n, std::uint32_t kind, bool toLocal, const double* time, double* out) const;

    CMyUnkMember<CTimeZoneConverter> m_member{this, FALSE};
    CMyUnkPtr<CTimeZoneTable> m_table;
    CMyUnkPtr<CValueAccessorI> m_edges;
    CMyUnkPtr<CValueAccessorI> m_second;
    bool m_initialised = false;
};
