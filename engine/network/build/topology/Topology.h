// The topology step: the sorted junction files turned into numbered
// junctions, each street edge's two junctions in the topology work file
// (".tpl": tag, edge count, junction count, 8 bytes per edge), the value
// file (".val") with twice the largest edge-end counter, and every weight
// record turned so that its first end is the lower-numbered junction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/junctions/JunctionFiles.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/weights/WeightsFile.h"

class CFile;

namespace netbuild {

constexpr std::uint32_t kTopologyTag = 0x291297;
constexpr std::uint32_t kTopologyHeaderBytes = 12;
constexpr std::uint32_t kValueFileTag = 0x4E4C4156;  // "VALN"

struct STopologyEdge {
    std::uint32_t from = 0, to = 0;
    bool operator==(const STopologyEdge&) const = default;
};

class CTopologyFile {
public:
    CTopologyFile();
    ~CTopologyFile();
    CTopologyFile(const CTopologyFile&) = delete;
    CTopologyFile& operator=(const CTopologyFile&) = delete;
    // Creates or truncates: the header {tag, count, 0} and count zeroed edges.
    bool Create(const std::u16string& path, std::uint32_t count);
    // True when the tag matches; reads go through a window of 10,000 edges.
    bool OpenRead(const std::u16string& path);
    bool OpenReadWrite(const std::u16string& path);
    void Close();
    std::uint32_t GetEdgeCount() const noexcept { return m_count; }
    std::uint32_t GetJunctionCount() const noexcept { return m_junctions; }
    void SetJunctionCount(std::uint32_t count);
    bool ReadEdge(std::uint32_t i, STopologyEdge& out);
    bool WriteEdge(std::uint32_t i, const STopologyEdge& edge);
    // Edges first .. first + n - 1 in one read or write, past the window.
    bool ReadEdges(std::uint32_t first, std::uint32_t n, STopologyEdge* out);
    bool WriteEdges(std::uint32_t first, std::uint32_t n, const STopologyEdge* edges);

private:
    bool Open(const std::u16string& path, bool write);
    void WriteHeader();

    std::unique_ptr<CFile> m_file;
    std::uint32_t m_count = 0, m_junctions = 0;
    bool m_window = true, m_loaded = false;
    std::uint32_t m_windowStart = 0, m_windowCount = 0;
    std::vector<std::uint8_t> m_buffer;
};

// The key of a junction: of its edges' blocks, the one closest to their
// mean, the first of equally close ones.
std::uint32_t ChooseJunctionKey(const std::vector<std::uint32_t>& blocks);
// New junction numbers: junctions ordered by key, then by old number.
std::vector<std::uint32_t> RenumberJunctions(const std::vector<std::uint32_t>& keys);

class CTopologyBuilder final : public CBuildStep {
public:
    // `blocks` may be null (every key 0).
    void Configure(const std::u16string& topologyPath, const std::u16string& firstJunctionFile,
                   const std::u16string& weightsPath, const CRecordBlocks* blocks);
    bool Begin() override;
    bool Process() override;
    bool End() override;
    std::uint32_t LargestCounter() const noexcept { return m_largest; }

private:
    bool BuildFileList();
    bool ValidateFiles();
    bool BuildEdges();
    bool Renumber();
    bool OrientWeights();
    void CloseJunction(std::uint32_t junction, const std::vector<std::uint32_t>& edges);
    // The record turned so that its first end is the edge's lower junction.
    static void Orient(const STopologyEdge& edge, SWeightRecord& r);

    std::u16string m_topologyPath, m_firstFile, m_weightsPath, m_workFolder;
    const CRecordBlocks* m_blocks = nullptr;
    std::vector<std::u16string> m_files;
    SJunctionFileHeader m_reference;
    std::uint64_t m_total = 0;
    std::uint32_t m_largest = 0;
    std::vector<std::uint32_t> m_keys;
    std::vector<std::uint32_t> m_blockScratch;  // the blocks of one junction's edges
    CProgressRange* m_range = nullptr;
};

// The step root: codes 215 when the run fails.
bool BuildTopology(const std::u16string& topologyPath, const std::u16string& firstJunctionFile,
                   const std::u16string& weightsPath, const CRecordBlocks* blocks, CBuildProgress* progress);

}  // namespace netbuild
