// The rebuild of one routing service's network over the extracted copy of
// its network source. The side tables of the service (turns, signposts,
// one-way time domains, time zones) are first written as temporary tables
// with the ids of the extracted table and registered in the build
// settings; they live in the run's private temporary folder, which goes
// with the run on every path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "engine/extensions/routing/RebuildTempFolder.h"
#include "engine/extensions/routing/TurnsExtractor.h"
#include "engine/network/config/settings/BuildSettings.h"

namespace routingext {

class CNetworkRebuildRun {
public:
    explicit CNetworkRebuildRun(const CMyUnkPtr<CDDAExtractedOIDsMap>& map) : m_map(map) {}

    // Rebuilds the network of the service s over the extracted table x
    // (".kvo"): x.rsx\ and the descriptor beside x. Non-zero when built.
    // The temporary tables are gone afterwards on every path (built,
    // failed, cancelled); a path over 260 characters is refused with the
    // path named.
    int Run(const std::u16string& x, const std::u16string& s, dda::IDDAProgressDialog* dialog);

    // Each step reads the service's side table, writes its temporary
    // table(s) and registers them; a service without the table registers
    // nothing. Failures raise the class library's exceptions (engine -16 for
    // a side table that cannot be read); a cancel seen by a step is passed
    // on to the tracker (OnCancel).
    void ExtractTurns(const std::u16string& service, netcfg::CRoutingBuildSettings& settings,
                      dda::IDDAProgressDialog* dialog);
    void ExtractSignposts(const std::u16string& service, netcfg::CDrivingDirectionsSettings& directions,
                          dda::IDDAProgressDialog* dialog);
    void ExtractOneWayTimeDomains(const std::u16string& service, netcfg::CRoutingBuildSettings& settings,
                                  dda::IDDAProgressDialog* dialog);
    void ExtractTimeZones(const std::u16string& service, netcfg::CRoutingBuildSettings& settings,
                          dda::IDDAProgressDialog* dialog);
    // Deletes every table the steps registered; true when all are gone.
    bool DeleteTemporaryFiles(const netcfg::CRoutingBuildSettings* settings,
                              const netcfg::CDrivingDirectionsSettings* directions);

    // The network source's turn features for ExtractTurns (a Kvo source has
    // none).
    void SetTurnFeatures(CTurnFeatureSourceI* source) { m_turnFeatures = source; }
    CRebuildTempFolder& TempFolder() { return m_temp; }

    // The object-id field of the extracted table x: its first field of
    // object-id type, "ObjectID" when it has none (or does not open); with
    // that field's value at each row, as text (none then). The side tables
    // name the extracted streets by that field and those values.
    std::u16string ReadObjectIds(const std::u16string& x);

private:
    std::vector<std::u16string> m_objectIds;
    std::u16string m_objectIdField = u"ObjectID";
    CMyUnkPtr<CDDAExtractedOIDsMap> m_map;
    CTurnFeatureSourceI* m_turnFeatures = nullptr;
    CRebuildTempFolder m_temp;
};

}  // namespace routingext
