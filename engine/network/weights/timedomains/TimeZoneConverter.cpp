/*
 * Shifts an element's time between universal and local time. Init opens the zone attribute of each
 * set, and both public conversions go through Convert, which reads the element's zone, looks up
 * its shift in the table and adds or subtracts it.
 */
#include "engine/network/weights/timedomains/TimeZoneConverter.h"

#include <cmath>

namespace {

bool OpenZoneAccessor(CAttributeProviderI* set, CMyUnkPtr<CValueAccessorI>& out) {
    std::uint32_t i = 0;
    CMyUnkPtr<CValueAccessorI> accessor;
    if (!set || !set->FindAttribute(kTimeZoneAttribute, &i) || !set->CreateAccessor(i, accessor) || !accessor)
        return false;
    // Set only after every step succeeded, so a failure leaves the caller's accessor as it was.
    out = std::move(accessor);
    return true;
}

}  // namespace

bool CTimeZoneConverter::Init(const CMyUnkPtr<CTimeZoneTable>& table, CAttributeProviderI* edges,
                              CAttributeProviderI* second) {
    m_initialised = false;
    m_edges.Reset();
    m_second.Reset();
    if (!table || !OpenZoneAccessor(edges, m_edges)) return false;
    // The result is ignored because the second set is optional; Convert tests m_second instead.
    OpenZoneAccessor(second, m_second);
    m_table = table;
    m_initialised = true;
    return true;
}

bool CTimeZoneConverter::ToUniversalTime(std::uint32_t n, std::uint32_t kind, const double* time, double* out) const {
    return Convert(n, kind, false, time, out);
}

bool CTimeZoneConverter::ToLocalTime(std::uint32_t n, std::uint32_t kind, const double* time, double* out) const {
    return Convert(n, kind, true, time, out);
}

bool CTimeZoneConverter::Convert(std::uint32_t n, std::uint32_t kind, bool toLocal, const double* time,
                                 double* out) const {
    if (!m_initialised || !time || !out) return false;
    float zone = 0;
    if (kind == kEdges) {
        // Both directions of an edge share one record: edges 6 and 7 read the zone of record 3.
        if (!m_edges->GetValue(n / 2, &zone)) return false;
    } else if (kind == kSecondKind && m_second) {
        if (!m_second->GetValue(n, &zone)) return false;
    } else {
        return false;
    }
    // Truncated to a zone id; a negative or huge value names no zone.
    if (!(zone > -1.0f && zone < 4294967296.0f)) return false;
    // The range test above also turns away NaN, which fails both comparisons, so the cast below
    // stays defined; zone 2.7 becomes 2.
    double shift = 0;
    if (!m_table->GetShift(static_cast<std::uint32_t>(zone), &shift)) return false;
    *out = toLocal ? *time + shift : *time - shift;
    return true;
}
