// The extended topology block file (".tpb", "EXRT"): the junctions cut into
// blocks of B consecutive numbers, each block with the adjacency offsets of
// its junctions, the edges that touch it and the turns at its junctions.
// The file is written under "<path>.tmp" and given its name when whole.
//
// Header (8 words): tag, version 1, edges E, junctions J, blocks nb, B, 32,
// 32 + 12 x nb. Index: nb entries {offset, smallest edge (0xFFFFFFFF for
// none), largest edge (0)}. Block: {B, first junction, D, n, T}, B
// exclusive prefix counts of adjacency records, D edge records {lower
// junction, higher junction, edge}, T turn records {from edge, to edge}.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/steps/RecordBuffer.h"
#include "engine/network/build/steps/TableFile.h"
#include "engine/network/build/topology/Adjacency.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/weights/WeightsFile.h"

class CFile;

namespace netbuild {

constexpr std::uint32_t kBlockFileTag = 0x54525845;  // "EXRT"
constexpr std::uint32_t kBlockFileVersion = 1;
constexpr std::uint32_t kBlockFileHeaderBytes = 32;
constexpr std::uint32_t kBlockIndexEntryBytes = 12;
constexpr std::uint32_t kBlockHeaderBytes = 20;
// The junction of a turn whose two edges share none: such a turn belongs
// to no block.
constexpr std::uint32_t kNoJunction = 0xFFFFFFFF;
// Block offsets are 32-bit: the file stays below 2 GiB.
constexpr std::uint64_t kBlockFileLimit = std::uint64_t{1} << 31;

// The junction two edges meet at: the first edge's first end when the
// second edge has it, else its second end when the second edge has that,
// else kNoJunction.
std::uint32_t TurnJunction(const STopologyEdge& from, const STopologyEdge& to);

class CExtRoutBuilder final : public CBuildStep {
public:
    CExtRoutBuilder();
    ~CExtRoutBuilder() override;
    // Without a source path (or when its table does not open) every edge
    // is available; otherwise an edge is available when the streets table
    // has its record.
    bool Configure(const std::u16string& adjacencyPath, const std::u16string& topologyPath,
                   const std::u16string& turnPairPath, const std::u16string& blockPath,
                   const std::u16string& weightsPath, std::uint32_t blockSize, const std::u16string& sourcePath);
    // Replaces the availability test (null: every edge available).
    void SetAvailability(std::function<bool(std::uint32_t)> test) { m_available = std::move(test); }
    bool IsEdgeAvailable(std::uint32_t edge) const;

    bool Begin() override;
    bool Process() override;
    bool End() override;

private:
    struct STurn {
        std::uint32_t from, to, junction;
    };
    bool LoadTurns(CBuildProgress* progress);
    bool BuildBlocks(CBuildProgress* progress);
    bool BuildBlock(std::uint32_t a, CBuildProgress* progress);
    bool BuildJunctionOffsets(std::uint32_t lo);
    bool CollectEdges(std::uint32_t a, std::uint32_t lo, std::uint64_t hi, std::uint32_t edgeRecords);
    bool CollectTurns(std::uint64_t hi);
    bool WriteBlock(std::uint32_t lo, std::uint32_t edgeRecords);
    // The first adjacency record whose junction is not below `junction`.
    bool LowerBound(std::uint64_t junction, std::uint32_t* index);
    // Writes each edge's block into bytes 40-43 of its weight record.
    bool StampWeights();
    void Discard();

    std::u16string m_adjacencyPath, m_topologyPath, m_turnPairPath, m_blockPath, m_weightsPath;
    std::uint32_t m_blockSize = 1000, m_blockCount = 0;
    std::function<bool(std::uint32_t)> m_available;
    CTableFile m_table;
    CTopologyFile m_topology;
    CWeightsFile m_weights;
    std::unique_ptr<CFile> m_turnFile, m_blockFile;
    bool m_created = false;
    std::vector<BYTE> m_index;  // nb entries of 12 bytes, as written
    std::vector<STurn> m_turns;
    std::size_t m_turnCursor = 0;
    std::vector<SAdjacencyRecord> m_collected;
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::uint32_t> m_stamps;  // the last block of each edge, kNoJunction before any
    CRecordBuffer m_edges, m_turnRecords;
};

// The step root: the turn participation, the adjacency table (progress 0
// to 65) and the block file (65 to 100); codes 214, 215, 218 and 219.
bool BuildExtendedTopology(const std::u16string& topologyPath, const std::u16string& turnPairPath,
                           const std::u16string& adjacencyPath, const std::u16string& blockPath,
                           const std::u16string& weightsPath, const std::u16string& turnPath,
                           const std::u16string& participationPath, std::uint32_t blockSize,
                           const std::u16string& sourcePath, CBuildProgress* progress);

}  // namespace netbuild
