/*
 * Copies the zone of each weight record into a packed field of the same level's edge set, pairing
 * the two files purely by record number. Nothing happens while time zones are switched off. A
 * level is saved only after its last record is set, so a failure midway leaves that level's file
 * as it was, while levels done before it keep their new field.
 */
#include "engine/network/build/records/TimeZoneIds.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/tables/TimeZones.h"
#include "engine/network/build/weights/WeightsFile.h"

namespace netbuild {

namespace {

[[noreturn]] void Refuse(const std::u16string& file, const std::u16string& what) {
    ThrowIMException(-16, (file + u": " + what).c_str());
}

void AddLevelZones(const std::u16string& weightsPath, const std::u16string& setPath) {
    CWeightsFile weights;
    if (!weights.OpenRead(weightsPath)) Refuse(weightsPath, u"cannot open the weights work file");
    CPackedRecordSet set;
    if (!set.Open(setPath)) Refuse(setPath, set.LastError());
    VARIANT zero{};
    zero.vt = VT_I4;
    zero.lVal = 0;
    int field = -1;
    // Starts every record at 0, also when the field is left from an earlier run, so edges beyond
    // the last weight record end up as 0.
    if (!set.AddOrResetField(99, u"TimeZoneID", 11, 0, false, false, zero, &field)) Refuse(setPath, set.LastError());
    SWeightRecord record;
    VARIANT zone{};
    zone.vt = VT_I4;
    for (std::uint32_t j = 0; j < weights.GetRecordCount(); ++j) {
        if (!weights.ReadRecord(j, record)) Refuse(weightsPath, u"cannot read a weight record");
        zone.lVal = record.timeZone;
        if (!set.SetValue(field, j, zone)) Refuse(setPath, set.LastError());
    }
    if (!set.Save()) Refuse(setPath, set.LastError());
    weights.Close();
}

}  // namespace

void AddTimeZoneIds(const std::vector<std::u16string>& weightsFiles,
                    const std::vector<std::u16string>& edgeAttributeFiles) {
    if (!TimeZonesEnabled()) return;
    if (weightsFiles.size() < edgeAttributeFiles.size())
        ThrowIMException(-16, u"a weights work file is missing for a level");
    for (std::size_t i = 0; i < edgeAttributeFiles.size(); ++i) AddLevelZones(weightsFiles[i], edgeAttributeFiles[i]);
}

}  // namespace netbuild
