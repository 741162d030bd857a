// The first half of building network level n+1 from level n: the edges of
// level n that go up, written renumbered as the candidate level (topology,
// weights, junction list and turn pairs), with the level map (which edges
// went up) and the exit map (which junctions reach the level above) of
// level n.
//
// An edge goes up when its street record satisfies the level's "Filter" or
// the edge is in the include file, it is not in the exclude file, its
// record has a geometry, and it is not a closed loop at one elevation.
// Include and exclude files are plain arrays of 32-bit level n edge
// numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/steps/BuildStep.h"

namespace netbuild {

class CSourceTableReader;
class CTopologyFile;
class CWeightsFile;

struct SLevelSelectionFiles {
    std::u16string topology, weights, turnPairs;  // level n
    std::u16string candidateTopology, candidateWeights, candidateTurnPairs;
    std::u16string levelMap, exitMap;  // of level n
    std::u16string exclude, include;   // empty: none
    std::u16string streets;            // the source street table
    std::u16string candidateJunctions;
};

class CLevelTopologyBuilder final : public CBuildStep {
public:
    CLevelTopologyBuilder();
    ~CLevelTopologyBuilder() override;

    // `level` is the level being built (its "Level%d" section).
    void Init(const SLevelSelectionFiles& files, int level);
    bool Begin() override;
    bool Process() override;
    bool End() override;
    // Neither the filter nor the include file names any edge: the level
    // has no features, and only the empty candidate files and maps exist.
    bool FilterMatchedNothing() const { return m_nothing; }
    std::uint32_t TakenCount() const { return static_cast<std::uint32_t>(m_taken.size()); }

private:
    bool LoadIdList(const std::u16string& path, std::vector<std::uint32_t>& out, bool* present);
    bool IsEdgeSelected(std::uint32_t edge);
    bool SelectEdges(CProgressRange& range);
    void WriteCandidates(CProgressRange& range);
    bool FilterTurnPairs(CProgressRange& range);
    void WriteEmptyLevel();
    std::int32_t ReadElevation(const std::u16string& field);
    // The street records of this level's edges, ascending, each once;
    // false when a weight record cannot be read.
    bool LevelStreets(std::vector<std::uint32_t>& out);

    SLevelSelectionFiles m_files;
    int m_level = 2;
    std::u16string m_filter, m_shapeField, m_elevationFrom, m_elevationTo;
    bool m_elevations = false, m_includePresent = false, m_nothing = false;
    std::unique_ptr<CTopologyFile> m_topology;
    std::unique_ptr<CWeightsFile> m_weights;
    std::unique_ptr<CSourceTableReader> m_streets;
    // Street records of the filter, ascending: all of them, or at least
    // those of this level's edges.
    std::vector<std::uint32_t> m_selected;
    std::vector<std::uint32_t> m_include, m_exclude;
    std::vector<std::uint32_t> m_taken;      // level n edges, ascending
    std::vector<std::uint32_t> m_junctions;  // level n junctions of the candidates, ascending
    std::vector<std::int32_t> m_shape;
};

}  // namespace netbuild
