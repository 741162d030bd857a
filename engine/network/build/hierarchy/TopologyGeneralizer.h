// The second half of building network level n+1: chains of candidate
// edges that meet at junctions of exactly two edges, and that may be
// joined, merged into single edges of level n+1 (handles). Two edges may
// be joined when their directions run on, the level's "Generalizer"
// condition holds for their street records (an empty condition always
// holds), neither has time domains and their time zones agree, the
// "PairFields" agree side for side, and neither is a roundabout.
//
// Writes the level n+1 topology, weights and junction list, the level n
// inter-level map (entry k: the handle of candidate edge k and its stretch
// of it, in percent) and the level n+1 turn pairs; then the level map of
// level n turns the map's candidate numbers into level n edge numbers and
// writes the segment map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/hierarchy/Generalizer.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/weights/WeightsFile.h"

namespace netbuild {

class CRoadClassLookup;
class CSourceTableReader;

struct SGeneralizationFiles {
    std::u16string candidateTopology, candidateWeights;
    std::u16string topology, weights;  // level n+1
    std::u16string interLevelMap;      // of level n
    std::u16string candidateTurnPairs, turnPairs;
    std::u16string streets;  // the source street table
    std::u16string candidateJunctions, junctions;
};

class TopoGen final : public CBuildStep {
public:
    TopoGen();
    ~TopoGen() override;

    // `level` is the level being built (its "Level%d" section).
    bool Init(const SGeneralizationFiles& files, int level);
    bool Begin() override;
    bool Process() override;
    bool End() override;

    // The level map of level n: true or false (after the cause's code).
    bool BuildLevelMap(const std::u16string& interLevelMap, const std::u16string& levelMap,
                       const std::u16string& segmentMap, const std::u16string& weights, CBuildProgress* progress);

    // The candidate turn pairs as pairs of the handles the inter-level map
    // gives, sorted: true, or false after code 51, 57 or 179.
    bool RemapTurnPairs();
    // Whether candidate edges a and b may be joined at their shared junction.
    bool CanMerge(std::uint32_t a, std::uint32_t b);
    std::uint32_t HandleCount() const { return static_cast<std::uint32_t>(m_handles.size()); }

private:
    struct SValency {
        std::uint32_t count = 0;
        std::uint32_t first = 0xFFFFFFFF, second = 0xFFFFFFFF;
    };

    bool BuildValencyTable();
    bool CorrectValencyTable();
    bool Generalize();
    void BuildChain(std::uint32_t h, std::uint32_t s);
    bool WalkChain(std::uint32_t p, std::uint32_t j, std::vector<std::uint32_t>& chain);
    void WriteLevel();

    bool DirectionsMatch(const SWeightRecord& a, const SWeightRecord& b, std::uint32_t ea, std::uint32_t eb) const;
    bool PairFieldsMatch(const SWeightRecord& a, const SWeightRecord& b, std::uint32_t ea, std::uint32_t eb);
    bool IsRoundabout(const SWeightRecord& r);

    SGeneralizationFiles m_files;
    int m_level = 2;
    CTokenArray m_condition;
    bool m_hasCondition = false;
    FieldPairs m_pairs;
    std::vector<STopologyEdge> m_edges;  // candidate topology
    std::vector<SWeightRecord> m_records;
    std::vector<SValency> m_valency;
    std::vector<bool> m_visited;
    std::vector<SInterLevelMapEntry> m_map;
    std::vector<STopologyEdge> m_handles;
    std::vector<SWeightRecord> m_handleRecords;
    double m_header[3] = {0, 0, 0};
    std::unique_ptr<CSourceTableReader> m_streets;
    std::unique_ptr<CRoadClassLookup> m_classes;
    CTopoComparer m_comparer;
};

}  // namespace netbuild
