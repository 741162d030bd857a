/*
 * Collects the settings of the one-way time-domain table and loads its records. A missing table
 * path simply turns the feature off; after that point, missing settings raise an error. The
 * one-way texts are turned into a name table first, because the loader translates the value field
 * through it.
 */
#include "engine/network/build/tables/OneWayTimeDomains.h"

#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/tables/OneWays.h"
#include "engine/network/build/tables/TableLoaders.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

constexpr const char16_t* kSection = u"OneWaysTimeDomain";

// A key that is present but empty counts as not set.
bool Setting(const char16_t* key, std::u16string& out) { return GetBuildParamText(kSection, key, out) && !out.empty(); }

std::u16string Required(const char16_t* key) {
    std::u16string value;
    if (!Setting(key, value))
        ThrowIMException(-16, (std::u16string(kSection) + u" " + key + u" is not set").c_str());
    return value;
}

}  // namespace

bool BindOneWayTimeDomains(bool report, CTurnEdgeTable& out, std::u16string& keyField) {
    std::u16string path;
    if (!Setting(u"Table", path)) return false;
    STurnFields fields;
    fields.idA = Required(u"FieldID");
    fields.idB = Required(u"FieldSeqN");
    fields.name = Required(u"FieldTimeDom");
    fields.type = Required(u"FieldValue");
    SNetworkParam texts;
    // One-ways must be configured, since their texts are the only source of the codes for the
    // value field.
    if (!ReadOneWaySettings(report, texts))
        ThrowIMException(-16, (path + u": one-way time domains need one-ways (Main OneWays)").c_str());
    CNameValueTable values;
    BuildOneWayValues(texts, values);
    CSourceTableReader table;
    try {
        table.OpenAttributes(path);
    } catch (CException* e) {
        // The class-library exception is released before the engine error, which names the path,
        // takes its place.
        e->Delete();
        ThrowIMException(-16, (path + u": cannot open the one-way time-domain table").c_str());
    }
    std::vector<std::uint64_t> unmatched;
    LoadTurnRecords(table, fields, values, StopSignal{}, out, unmatched);
    // Read last, so a missing key raises only after the records have been loaded into the output.
    keyField = Required(u"ID");
    return true;
}

}  // namespace netbuild
