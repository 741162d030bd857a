// The level hierarchy step of the build context: level n+1 built from
// level n by edge selection, generalization and the level map, and the
// turns of level n carried up to the handles of level n+1.
#include <algorithm>
#include <memory>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/hierarchy/LevelSelection.h"
#include "engine/network/build/hierarchy/TopologyGeneralizer.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

// Runs four stages that hand files to each other: selection writes the candidate level, TopoGen
// merges it into level n+1, BuildLevelMap re-keys the inter-level map to level n edge numbers, and
// RemapTurnFeatures uses that map for the turns. The first stage that fails reports its code and
// ends the call, leaving the files written so far in place.
bool CRouteBuildContext::BuildUpperLevel(int level, const std::u16string& streets, const std::u16string& include,
                                         const std::u16string& exclude, CBuildProgress* progress,
                                         bool* noFeatures) {
    *noFeatures = false;
    CProgressRange range(progress);
    {
        // The inner scope destroys the selection step before the generalizer starts on the
        // candidate files it wrote.
        SLevelSelectionFiles f;
        f.topology = current.topology;
        f.weights = current.weights;
        f.turnPairs = current.turnPairs;
        f.candidateTopology = next.candidateTopology;
        f.candidateWeights = next.candidateWeights;
        f.candidateTurnPairs = next.candidateTurnPairs;
        f.levelMap = current.levelMap;
        f.exitMap = current.exitMap;
        f.exclude = exclude;
        f.include = include;
        f.streets = streets;
        f.candidateJunctions = next.candidateJunctions;
        auto selection = std::make_unique<CLevelTopologyBuilder>();
        selection->Init(f, level);
        range.SetRange(0, 50);
        if (!selection->Run(&range)) {
            ReportCode(220);
            return false;
        }
        // An empty level counts as success, so a caller has to look at noFeatures as well as the
        // result: the files of level n+1 proper are not written on this path.
        if (selection->FilterMatchedNothing()) {
            *noFeatures = true;
            return true;
        }
    }
    auto generalizer = std::make_unique<TopoGen>();
    SGeneralizationFiles g;
    g.candidateTopology = next.candidateTopology;
    g.candidateWeights = next.candidateWeights;
    g.topology = next.topology;
    g.weights = next.weights;
    g.interLevelMap = current.interLevelMap;
    g.candidateTurnPairs = next.candidateTurnPairs;
    g.turnPairs = next.turnPairs;
    g.streets = streets;
    g.candidateJunctions = next.candidateJunctions;
    g.junctions = next.junctions;
    if (!generalizer->Init(g, level)) {
        ReportCode(221);
        return false;
    }
    range.SetRange(50, 95);
    if (!generalizer->Run(&range)) {
        ReportCode(222);
        return false;
    }
    range.SetRange(95, 100);
    // Must follow Run, which writes the inter-level map under candidate edge numbers; this call
    // rewrites the same file under level n edge numbers, which the turn step below searches by.
    if (!generalizer->BuildLevelMap(current.interLevelMap, current.levelMap, current.segmentMap, current.weights,
                                    &range)) {
        ReportCode(223);
        return false;
    }
    generalizer.reset();
    if (!RemapTurnFeatures(current.turns, next.turns, current.interLevelMap)) {
        ReportCode(222);
        return false;
    }
    return true;
}

// Copies the turn list with level n edge numbers replaced by handles of level n+1. Segment counts
// stay as they are, so two neighbouring segments merged into handle 7 come out as 7, 7.
bool CRouteBuildContext::RemapTurnFeatures(const std::u16string& turns, const std::u16string& nextTurns,
                                           const std::u16string& interLevelMap) {
    try {
        CTurnFileIO io;
        CMyUnkPtr<CTurnPathList> list;
        // A turn file that yields no list is treated as a list without turns, so an output file is
        // still written.
        if (!io.ReadTurns(turns, list) || !list) list = CMyUnkPtr<CTurnPathList>(new CTurnPathList);
        const std::vector<SInterLevelMapEntry> map = ReadInterLevelMap(interLevelMap);
        auto find = [&](std::uint32_t edge) -> const SInterLevelMapEntry* {
            // The binary search needs the map ascending by edge, which holds because the level map
            // lists the taken edges in ascending order.
            const auto it = std::lower_bound(map.begin(), map.end(), edge,
                                             [](const SInterLevelMapEntry& e, std::uint32_t k) { return e.edge < k; });
            return it != map.end() && it->edge == edge ? &*it : nullptr;
        };
        CTurnPathList out;
        for (std::size_t i = 0; i < list->GetCount(); ++i) {
            CMyUnkPtr<CTurnPath> turn;
            list->GetAt(i, turn);
            CMyUnkPtr<CTurnPath> up(new CTurnPath);
            if (!up->SetSegmentCount(turn->GetSegmentCount())) ThrowIMException(-16);
            bool mapped = false;
            for (std::size_t k = 0; k < turn->GetSegmentCount(); ++k) {
                const std::int32_t record = turn->GetRecord(k);
                // A record of -1 was already lost at a lower level; it must not reach the cast,
                // which would make it edge number 4294967295.
                const SInterLevelMapEntry* e = record == -1 ? nullptr : find(static_cast<std::uint32_t>(record));
                if (!e) {
                    // An edge that did not go up keeps its place in the turn as -1 with direction
                    // 255.
                    up->SetRecord(k, -1);
                    up->SetDirection(k, 255);
                    continue;
                }
                const std::uint8_t direction = turn->GetDirection(k);
                // 255 belongs only to segments without a record. On a mapped one it would give 1 -
                // 255, stored as 2 in a byte, so the whole step fails instead.
                if (direction == 255) ThrowIMException(-16);
                up->SetRecord(k, static_cast<std::int32_t>(e->handle));
                // A member that lies against its handle (map direction 0) has its direction turned
                // over: 1 becomes 0 and 0 becomes 1.
                up->SetDirection(k, e->direction == 1 ? direction : static_cast<std::uint8_t>(1 - direction));
                mapped = true;
            }
            // A turn is kept if at least one segment went up; one with none would hold nothing but
            // -1 and is dropped.
            if (mapped && !out.Add(up)) ThrowIMException(-16);
        }
        if (!io.WriteTurns(nextTurns, out)) ThrowIMException(-16, nextTurns.c_str());
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

}  // namespace netbuild
