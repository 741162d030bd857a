// The junction adjacency table (".tps"): an "FTBL" table of record type 1
// with two 12-byte records per edge, {junction, other junction, edge},
// sorted by the three words; the step that writes it in slices of the
// junction numbers; and the turn participation of the street edges.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/steps/RecordBuffer.h"
#include "engine/network/build/steps/Sorting.h"
#include "engine/network/build/steps/TableFile.h"
#include "engine/network/build/topology/Topology.h"

namespace netbuild {

constexpr std::uint16_t kAdjacencyRecordType = 1;
constexpr std::uint32_t kAdjacencyRecordBytes = 12;
constexpr std::uint32_t kAdjacencySliceCount = 32;

struct SAdjacencyRecord {
    std::uint32_t junction = 0, other = 0, edge = 0;
    bool operator==(const SAdjacencyRecord&) const = default;
};

void EncodeAdjacencyRecord(const SAdjacencyRecord& r, BYTE* out);  // 12 bytes
SAdjacencyRecord DecodeAdjacencyRecord(const BYTE* in);

// The text of a build code formatted with the values (for progress texts).
std::u16string FormatCodeText(std::int32_t code, ...);

// The junctions [first, end) of one slice; empty when first >= end.
struct SJunctionSlice {
    std::uint32_t first = 0, end = 0;
    bool operator==(const SJunctionSlice&) const = default;
};
// The 32 slices of `junctions` junctions: step (J + 31) / 32 each, the last
// from 31 x step to J.
std::vector<SJunctionSlice> AdjacencySlices(std::uint32_t junctions);

// Orders the records of a buffer by some of their 32-bit words (held in
// host order), compared unsigned in the order given.
class CWordSort final : public CSortAdapter {
public:
    CWordSort(CRecordBuffer& buffer, std::initializer_list<int> words) : m_buffer(buffer), m_words(words) {}
    int GetCount() const override { return static_cast<int>(m_buffer.GetCount()); }
    void Swap(int i, int j) override;
    int Compare(int i, int j) const override;
    // The order SortAll gives. When the words are the whole record in
    // record order, equal records are identical and any sort gives the same
    // bytes: the records are sorted as arrays by std::sort.
    void Sort();

private:
    template <std::size_t N>
    void SortWhole();
    std::uint32_t Word(int i, int w) const;
    CRecordBuffer& m_buffer;
    std::vector<int> m_words;
};

// Writes the adjacency table under a temporary name ("<path>.tmp") and
// gives it its name when the whole table is stored.
class CAdjacencyBuilder : public CBuildStep {
public:
    ~CAdjacencyBuilder() override;
    virtual void SetFiles(const std::u16string& topologyPath, const std::u16string& adjacencyPath);
    bool Begin() override;
    bool Process() override;
    bool End() override;
    // The records of the junctions [first, end), sorted and stored.
    virtual bool BuildSlice(std::uint32_t first, std::uint32_t end, CBuildProgress* progress);
    virtual bool Sort();

private:
    bool Store(CBuildProgress* progress);
    void Discard();
    // Edge i of the topology, read a chunk at a time.
    bool ReadEdge(std::uint32_t i, STopologyEdge& e);

    std::u16string m_topologyPath, m_adjacencyPath;
    CTopologyFile m_topology;
    CTableFile m_table;
    CRecordBuffer m_triples;
    std::vector<STopologyEdge> m_chunk;
    std::uint32_t m_chunkStart = 0;
    std::uint32_t m_stored = 0;
    bool m_created = false;
};

// Marks how each street edge takes part in the turns of the turn file and
// saves the marks as the turn participation file; a missing turn file
// means no turns (an empty participation file).
bool BuildTurnParticipation(const std::u16string& turnPath, const std::u16string& participationPath);

}  // namespace netbuild
