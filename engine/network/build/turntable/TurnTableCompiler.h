// The turn-table compiler: the turn restrictions of a build's source data
// made into the turn table of the finished network. It reads the network
// descriptor, the streets table of its first source and the turns table,
// drops the turns that cannot be used, places the rest on every level of
// the built network, writes the ".tur" file and, with turn time domains,
// one turn weight file per level.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/build/tables/LookupTables.h"
#include "engine/network/build/tables/TableLoaders.h"
#include "engine/network/build/turntable/TurnList.h"
#include "engine/network/build/turntable/TurnPlacement.h"
#include "engine/network/build/turntable/TurnRestrictionReader.h"
#include "engine/network/build/turntable/TurnTableWriter.h"
#include "engine/network/build/turntable/TurnWeights.h"

namespace netbuild {

class INetworkBuildPacket;

// The built network as the compiler places turns on it: levels, the edge
// blocks of the base level and the zone attribute.
class CTurnNetworkI : public CTurnPlacementNetworkI {
public:
    virtual std::uint32_t GetEdgeBlockKey(std::int32_t edge) = 0;
    // Null when the base level has no zone attribute.
    virtual CTurnZoneSourceI* GetZoneSource() = 0;
};

// Opens the network that the descriptor describes; throws when it cannot.
using TurnNetworkOpener = std::function<std::unique_ptr<CTurnNetworkI>(const std::u16string& descriptorPath)>;

struct STurnTableParams {
    std::u16string turnsTable;  // path of the turn restriction table
    STurnTableFields fields;    // its four field names and the direction texts
    std::u16string streetIdField;
    bool hasTimeDomains = false;
    std::u16string timeDomainTable;
    std::u16string restrictionDomainPath;  // the network's "TurnRestriction" table entry
    // Turn ID, second identifier, time-domain text, type name.
    std::array<std::u16string, 4> timeDomainFields;
    std::u16string descriptorPath;
    CLogFileI* log = nullptr;
    // Messages are produced only when it is set.
    std::function<bool(std::int32_t code, std::u16string& text)> messages;
    INetworkBuildPacket* progress = nullptr;
    StopSignal stop;
};

class CTurnTableCompiler {
public:
    // `open` opens the built network for placement (empty: the routing
    // network reader).
    explicit CTurnTableCompiler(TurnNetworkOpener open = {});

    // CollectTurns, then WriteOutputs; false when either fails.
    bool Compile(const STurnTableParams& params, const std::u16string& turnTablePath);
    // The usable turns of the source data and the level names of the
    // descriptor; false on any failure.
    bool CollectTurns(const STurnTableParams& params);
    // Deletes an earlier turn table, writes the new one and the turn
    // weights; false on any failure (no turn table then).
    bool WriteOutputs(const STurnTableParams& params, const std::u16string& turnTablePath);

    const CTurnList* Turns() const { return m_turns.Object(); }
    const std::vector<std::u16string>& LevelNames() const { return m_levelNames; }
    const std::u16string& StreetsPath() const { return m_streets; }

private:
    void LoadTimeDomains(const STurnTableParams& params, std::vector<std::uint64_t>& invalid);

    TurnNetworkOpener m_open;
    std::u16string m_streets;
    CMyUnkPtr<CTurnList> m_turns;
    std::unique_ptr<CTurnEdgeTable> m_domains;
    std::vector<std::u16string> m_levelNames;
};

// The path with `suffix` appended to its base name and its extension
// replaced by `extension` (with its dot).
std::u16string MakeSiblingPath(const std::u16string& path, const std::u16string& suffix,
                               const std::u16string& extension);

}  // namespace netbuild
