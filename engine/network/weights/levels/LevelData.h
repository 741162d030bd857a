// The files of one routing level and their readers: the compressed
// topology, the edge and turn weights, the exit files and the link table.
// The level's blocks are made here for the level block loader.
#pragma once

#include <cstdint>
#include <string>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/levels/ExitFiles.h"
#include "engine/network/weights/levels/LinkFiles.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"

class CLevelData final : public CLevelBlockSourceI, public virtual CVirtualRefCount {
public:
    CLevelData() = default;
    CLevelData(const CLevelData&) = delete;
    CLevelData& operator=(const CLevelData&) = delete;

    // Opens the level's files; each is looked for at its path, then in the
    // alternative folder. A missing ".tpc" raises the engine error -14
    // with the level path, missing edge weights -14 with the ".wtc" path;
    // damaged files raise their readers' exceptions. The exit files are
    // opened only when exits are enabled, the link table whenever present.
    void Open(const std::u16string& levelPath, const std::u16string& alternativeFolder, bool exitsEnabled);

    std::uint32_t GetRecordCount() const { return m_records; }
    std::uint32_t GetEntryCount() const { return m_entries; }
    std::uint32_t GetValueWord() const { return m_value; }
    bool SplitRecordNumber(std::uint32_t n, std::uint32_t* block, std::uint32_t* index) const {
        return m_topology.SplitRecord(n, block, index);
    }
    CExtRouteFile& Topology() { return m_topology; }
    netweights::CWeightsFileI* EdgeWeights() const { return m_edgeWeights.Object(); }
    // None when the level has no turn weights.
    netweights::CWeightsFileI* TurnWeights() const { return m_turnWeights.Object(); }
    bool HasExits() const { return m_exits; }
    bool HasExitMap() const { return m_exitMap; }
    bool HasLinks() const { return m_links; }
    CExitBitFile& ExitBits() { return m_exitFile; }
    CExitMapFile& ExitMap() { return m_exitMapFile; }
    CLinkFile* Links() const { return m_linkFile.Get(); }

    // Topology, edge and turn weights, exit, exit map and link blocks.
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override;

    // True when the file is at the path, or (replacing the path) in the
    // alternative folder under the same name.
    bool FindLevelFile(std::u16string& path) const;
    // The ".wt2" beside the level path, else the ".wtc"; path is the last
    // one tried.
    bool FindWeightsFile(const std::u16string& levelPath, std::u16string& path) const;
    // Folder + title of the level path + "tn".
    static std::u16string MakeTurnWeightsPath(const std::u16string& levelPath);

private:
    CExtRouteFile m_topology;
    CMyUnkPtr<netweights::CWeightsFileI> m_edgeWeights;
    CMyUnkPtr<netweights::CWeightsFileI> m_turnWeights;
    bool m_exits = false;
    CExitBitFile m_exitFile;
    bool m_exitMap = false;
    CExitMapFile m_exitMapFile;
    bool m_links = false;
    CVirtualRef<CLinkFile> m_linkFile;
    std::uint32_t m_entries = 0;
    std::uint32_t m_records = 0;
    std::uint32_t m_value = 0;
    std::u16string m_folder;
};
