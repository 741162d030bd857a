// Per-turn values attached to the level turns of a turn table: the time
// zone of every turn (the zone of the base edge of its first segment), and,
// when the build has turn time domains, one turn weight set per level
// ("<level>tn.wt2") with the fields "TurnRestriction" and "TimeZoneID".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/build/tables/LookupTables.h"
#include "engine/network/build/tables/TableLoaders.h"
#include "engine/network/build/turntable/TurnList.h"

namespace netbuild {

// The base level's "TimeZoneID" edge attribute, as the zone table reads it.
class CTurnZoneSourceI {
public:
    virtual ~CTurnZoneSourceI() = default;
    virtual bool HasZoneField() = 0;
    // The value on the forward edge of a street record; false when it
    // cannot be read; `null` for a null value.
    virtual bool GetZone(std::int32_t record, double* value, bool* null) = 0;
};

// Zone ids by turn ID.
class CTurnZoneTable {
public:
    // True when a zone was found for a turn; false without the field or
    // without turns. The engine error -16 for an unreadable or null zone.
    bool Load(CTurnZoneSourceI& source, const CTurnList& turns);
    bool Find(std::uint64_t turnId, std::int32_t* zone) const;

private:
    std::vector<std::pair<std::uint64_t, std::int32_t>> m_zones;  // sorted by turn ID
};

// "<folder><title>tn.wt2" beside the level file.
std::u16string TurnWeightPath(const std::u16string& levelPath);

// Writes the turn weight set of every level with level turns (counts[l]
// records, 500 a block): "TurnRestriction" is 0 for a turn whose first
// time-domain record has type value 1, else 1; "TimeZoneID" (when `zones`
// is given) the turn's zone. With `eidPath`, the time-domain records of
// every level turn also go to the EID table there: the level turn's number
// as "EID", its level, the record's type value and time range, and the turn
// ID as "SourceID"; `stop` is asked between its blocks. Nothing is written
// when `domains` or the index is empty. `index` holds {turn ID, level,
// number}. The engine error -16 naming the file on any failure.
void WriteTurnWeights(const std::vector<std::u16string>& levelPaths, const CIdRecordTable& index,
                      const std::vector<std::uint32_t>& counts, CTurnEdgeTable& domains, const CTurnZoneTable* zones,
                      const std::u16string& eidPath = {}, const StopSignal& stop = {});

}  // namespace netbuild
