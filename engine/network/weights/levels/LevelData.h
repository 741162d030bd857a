// The files of one routing level and their readers: the compressed
// topology, the edge and turn weights, the exit files and the link table;
// and the level's source table with its field map and record / id map.
// The level's blocks are made here for the level block loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/levels/ExitFiles.h"
#include "engine/network/weights/levels/GroupTable.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/LevelSource.h"
#include "engine/network/weights/levels/LinkFiles.h"
#include "engine/network/weights/levels/WeightedBlocks.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"

class CLevelData final : public CLevelBlockSourceI, public virtual CVirtualRefCount {
public:
    CLevelData() = default;
    CLevelData(const CLevelData&) = delete;
    CLevelData& operator=(const CLevelData&) = delete;

    // Opens the level's files; each is looked for at its path, then in the
    // alternative folder. A missing ".tpc" raises the engine error -14
    // with the level path, missing edge weights -14 with the ".wtc" path.
    // A topology or weights file whose header or block table does not fit
    // it raises -11 with its path and what is wrong (no block is read);
    // the other files raise their readers' exceptions. The exit files are
    // opened only when exits are enabled, the link table whenever present.
    void Open(const std::u16string& levelPath, const std::u16string& alternativeFolder, bool exitsEnabled);
    // As above, then takes the level's source table: its field map, value
    // accessor and id map (a source that refuses either raises -16), and
    // the road-group table. Without a source the level has no attribute
    // records: the source queries answer 0 or false.
    void Open(const std::u16string& levelPath, const std::u16string& alternativeFolder,
              const CMyUnkPtr<CGroupTable>& groups, const CMyUnkPtr<CLevelSourceI>& source, bool exitsEnabled);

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
    // kind 1 edge weights, 2 turn weights; false (out untouched) for another
    // kind or weights the level does not have.
    bool GetWeights(std::uint32_t kind, CMyUnkPtr<netweights::CWeightsFileI>& out) const;

    // The source records. ReadValue maps the record to its object id and
    // reads field `field` of it through the value accessor.
    bool ReadValue(std::int32_t record, std::uint32_t field, float* value);
    std::uint32_t GetValueCount() const { return m_accessor ? m_accessor->GetCount() : 0; }
    std::uint32_t GetSourceRecordCount() const { return m_source ? m_source->GetRecordCount() : 0; }
    int GetSourceFieldCount() const { return m_source ? m_source->GetFieldCount() : 0; }
    // Adds a field of kind 0 to 3 to the source table and, when the table
    // takes it, to the field map; false otherwise.
    bool AddField(const std::u16string& name, int kind, int size);
    // None before a source table is taken.
    const CLevelFieldMap* FieldMap() const { return m_fieldMap.Object(); }
    // A new reader of source block n (-16 without a source table).
    CMyUnkPtr<netweights::CAttributeBlockReader> CreateAttributeBlockReader(std::uint32_t n) const;
    // False when the level has no source table.
    bool GetSourceTable(CMyUnkPtr<CLevelSourceI>& out) const;
    // The source table's release of buffered records, and of a weights
    // block read beside the topology and not yet taken.
    void FlushSource();
    // False when the level was opened without a road-group table.
    bool GetGroups(CMyUnkPtr<CGroupTable>& out) const;
    // False when the id map does not map it; MapIdToRecord also for a
    // record not below the entry count.
    bool MapRecordToId(std::int32_t record, std::int32_t* id);
    bool MapIdToRecord(std::int32_t id, std::int32_t* record);
    bool GetIdCount(std::uint32_t* count) const;
    // The weight names its derived-attribute blocks read (one reference).
    void SetWeightNames(const CMyUnkPtr<CWeightNameList>& names) { m_weightNames = names; }

    // Topology, edge and turn weights, derived and plain attribute (from the
    // source table), exit, exit map and link blocks.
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
    // The source table's field names in table order (-16 when one cannot
    // be read).
    std::vector<std::u16string> SourceFieldNames() const;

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
    CMyUnkPtr<CRecordIdMap> m_idMap;
    CMyUnkPtr<CLevelSourceI> m_source;
    CMyUnkPtr<CLevelValueAccessorI> m_accessor;
    CMyUnkPtr<CLevelFieldMap> m_fieldMap;
    CMyUnkPtr<CGroupTable> m_groups;
    CMyUnkPtr<CWeightNameList> m_weightNames;
    std::u16string m_folder;
};
