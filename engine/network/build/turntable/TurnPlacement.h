// Places the usable turns on the levels of a built network: each street
// record becomes a directed edge of the base level, the segments are
// oriented so that each starts where the one before ends, the edges are
// mapped up the levels with the stretch each covers there, and every turn
// gives one level turn per level it reaches, reversed and in travel order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/build/tables/LookupTables.h"
#include "engine/network/build/tables/TableLoaders.h"
#include "engine/network/build/turntable/TurnList.h"
#include "engine/network/build/turntable/TurnTableWriter.h"

namespace netbuild {

// A level of the built network as the placement reads it.
class CTurnPlacementLevelI {
public:
    virtual ~CTurnPlacementLevelI() = default;
    // The directed edge of a street record travelled forward (1) or
    // backward (0), and whether travel that way is allowed; false when the
    // record has no edge.
    virtual bool MapRecord(std::int32_t record, int direction, std::int32_t* edge, bool* passable) = 0;
    // The junctions at the start and the end of a directed edge.
    virtual bool GetJunctions(std::int32_t edge, std::uint32_t* start, std::uint32_t* end) = 0;
    // The directed edge of the next level up holding the edge, and the
    // stretch of it the edge covers (percent); false without one.
    virtual bool MapToNextLevel(std::int32_t edge, std::int32_t* upper, double* start, double* end) = 0;
};

class CTurnPlacementNetworkI {
public:
    virtual ~CTurnPlacementNetworkI() = default;
    virtual std::uint32_t GetLevelCount() = 0;
    virtual CTurnPlacementLevelI* GetLevel(std::uint32_t level) = 0;
};

// The level turns of every usable turn, per level. Turns whose segments
// do not join are dropped and reported (2018-2020 up to the sink's limit,
// then 2017). `stop` is asked per turn (plain exception); a failed network
// read is the engine error -16.
std::vector<std::vector<SLevelTurn>> PlaceTurns(const CTurnList& turns, CTurnPlacementNetworkI& network,
                                                CLogFileI* sink, const StopSignal& stop = {});

// The turn index with turn IDs: {turn ID, level, number} per level turn.
void BuildTurnIndex(const std::vector<STurnIndexEntry>& index, const CTurnList& turns, CIdRecordTable& out);

}  // namespace netbuild
