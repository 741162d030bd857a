// The built network as the turn-table compiler places turns on it, read
// through the routing network reader: street records to directed edges of
// the base level, the junctions of every directed edge, the map of an edge
// to the level above with the stretch it covers there, edge blocks and the
// base level's "TimeZoneID" attribute.
#pragma once

#include <memory>
#include <string>

#include "engine/network/build/turntable/TurnTableCompiler.h"

namespace netbuild {

// The network the descriptor describes; throws CIMExceptionEx -16 naming
// the descriptor when it cannot be opened.
std::unique_ptr<CTurnNetworkI> OpenTurnNetwork(const std::u16string& descriptorPath);

}  // namespace netbuild
