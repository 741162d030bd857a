// Time zones of the extracted streets as the two temporary tables the
// network build reads:
//
//   zones (dBASE): ZONE_ID N10, ZONE_NAME C30 (empty), SHIFT_H N6.1 (the
//     shift in hours, "%.1f"), SHIFT F4 (the shift in whole minutes)
//   edge zones (Kvo, engine writer): ObjectID (the street's row in the
//     extracted table), ZoneID (its "TimeZoneID", one byte)
//
// Input: the service's "timezones" table (value 0 the zone id, value 1 its
// shift from universal time in days) and the network source's
// "TimeZoneID" field.
#pragma once

#include <string>

#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "engine/extensions/routing/ExtractorSupport.h"
#include "engine/extensions/routing/RebuildTempFolder.h"

namespace routingext {

struct STimeZonesContext {
    CMyUnkPtr<CDDAExtractedOIDsMap> map;
    std::u16string edgeZoneTable, zoneTable;  // empty until written
    dda::IDDAProgressDialog* dialog = nullptr;
    std::u16string service;
    std::u16string timeZoneTable;  // the service's "timezones" table
    std::u16string networkSource;  // the service's network source table
    CRebuildTempFolder* temp = nullptr;
};

// The shift of x days as the zone table writes it: hours "%.1f" and whole
// minutes "%d" (-0.25 days: "-6.0", "-360").
void ZoneShiftTexts(double days, std::u16string& hours, std::u16string& minutes);

class CTimeZonesExtractor {
public:
    explicit CTimeZonesExtractor(STimeZonesContext& context) : m_context(context) {}
    // True when done; false on any failure, with nothing left of either
    // table.
    bool Run();

private:
    void ZoneTable();
    int EdgeZones(const std::u16string& path, CExtractProgress& progress);
    STimeZonesContext& m_context;
};

}  // namespace routingext
