/*
 * Finds and opens the files of one level, then makes cache blocks from them on request. The longer
 * Open runs the shorter one first and then adds the source table, from which it builds the field
 * map, the value accessor and the record / id map. Later queries and CreateBlock rely on the flags
 * and pointers these calls leave behind, so a part that is absent shows up as false or null, not
 * as an error.
 */
#include "engine/network/weights/levels/LevelData.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/WeightsBlocks.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace {

// Both separators count, and a path without one is all name. For "C:\a.b\net" the last separator
// is at 6, so the name starts at 7.
std::size_t NameStart(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? 0 : slash + 1;
}

// The path with its extension (the name's last '.' on) replaced.
std::u16string WithExtension(const std::u16string& path, const char16_t* extension) {
    const std::size_t dot = path.find_last_of(u'.');
    // A dot before the name belongs to a folder: in "a.b\net" the dot is at 1 and the name starts
    // at 4, so the extension is appended to the whole path and "a.b" stays intact.
    const std::size_t cut = dot == std::u16string::npos || dot < NameStart(path) ? path.size() : dot;
    return path.substr(0, cut) + extension;
}

bool IsFile(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // A directory carrying the file's name does not count, and an empty path is false whatever the
    // attribute call gave.
    return !path.empty() && a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Names past the 260-character limit of the level's derived names.
std::u16string Derived(std::u16string path) {
    // The longest path let through has 259 characters; one of exactly 260 already raises.
    if (path.size() >= 260) ThrowIMException(-16, path.c_str());
    return path;
}

}  // namespace

bool CLevelData::FindLevelFile(std::u16string& path) const {
    if (IsFile(path)) return true;
    if (m_folder.empty()) return false;
    // Plain joining works because Open has ended m_folder with a backslash. path is replaced only
    // once the second place is confirmed, so a failed search leaves the caller's path for its
    // error report.
    std::u16string other = m_folder + path.substr(NameStart(path));
    if (!IsFile(other)) return false;
    path = std::move(other);
    return true;
}

bool CLevelData::FindWeightsFile(const std::u16string& levelPath, std::u16string& path) const {
    // Both places are tried for ".wt2" before ".wtc" is considered, so a ".wt2" in the alternative
    // folder wins over a ".wtc" beside the level.
    path = WithExtension(levelPath, u".wt2");
    if (FindLevelFile(path)) return true;
    path = WithExtension(levelPath, u".wtc");
    return FindLevelFile(path);
}

std::u16string CLevelData::MakeTurnWeightsPath(const std::u16string& levelPath) {
    const std::size_t start = NameStart(levelPath);
    const std::u16string name = levelPath.substr(start);
    const std::size_t dot = name.find_last_of(u'.');
    // With no dot in the name, substr(0, npos) keeps it whole. "d\net.tpc" gives "d\nettn", to
    // which FindWeightsFile then adds its extensions.
    return Derived(levelPath.substr(0, start) + name.substr(0, dot) + u"tn");
}

void CLevelData::Open(const std::u16string& levelPath, const std::u16string& alternativeFolder, bool exitsEnabled) {
    m_folder = alternativeFolder;
    // An empty folder must stay empty, since that is how FindLevelFile knows there is no second
    // place to look.
    if (!m_folder.empty() && m_folder.back() != u'\\') m_folder += u'\\';

    // path is a working copy that a search may redirect. Each later name is derived from levelPath
    // again, so one file found in the alternative folder does not move the search for the others.
    std::u16string path = levelPath;
    if (!FindLevelFile(path)) ThrowIMException(-14, levelPath.c_str());
    try {
        m_topology.Open(path.c_str());
    } catch (CException* e) {
        // path is by now the place where the file was found, so the error names the copy that was
        // actually read.
        netweights::ThrowDamagedLevelFile(e, path, m_topology.Fault());
    }
    m_entries = m_topology.GetEntryCount();
    m_records = m_topology.GetRecordCount();
    m_value = m_topology.GetValueWord();

    if (!FindWeightsFile(levelPath, path)) ThrowIMException(-14, path.c_str());
    netweights::OpenWeightsFile(path, m_edgeWeights);
    if (FindWeightsFile(MakeTurnWeightsPath(levelPath), path)) netweights::OpenWeightsFile(path, m_turnWeights);

    // Closed whether or not a new file follows, so a repeated Open does not keep the previous
    // level's exit file.
    m_exitFile.Close();
    // The length check runs before exitsEnabled is looked at, so an overlong name raises -16 even
    // with exits off.
    path = Derived(WithExtension(levelPath, u".xts"));
    m_exits = exitsEnabled && FindLevelFile(path);
    if (m_exits) m_exitFile.Open(path.c_str());

    m_exitMapFile.Close();
    path = Derived(WithExtension(levelPath, u".imc"));
    m_exitMap = exitsEnabled && FindLevelFile(path);
    if (m_exitMap) m_exitMapFile.Open(path.c_str());

    m_linkFile = {};
    path = Derived(WithExtension(levelPath, u".ulc"));
    m_links = FindLevelFile(path);
    // The table is optional, but once present it has to open. CreateBlock dereferences m_linkFile
    // on the strength of m_links alone.
    if (m_links && (!OpenLinkFile(m_linkFile, path.c_str()) || !m_linkFile)) ThrowIMException(-16, path.c_str());
}

void CLevelData::Open(const std::u16string& levelPath, const std::u16string& alternativeFolder,
                      const CMyUnkPtr<CGroupTable>& groups, const CMyUnkPtr<CLevelSourceI>& source,
                      bool exitsEnabled) {
    Open(levelPath, alternativeFolder, exitsEnabled);
    // Set before the field map is filled, because SourceFieldNames reads through m_source.
    m_source = source;
    // Dropped even when the new source is null, so that queries cannot answer from an earlier
    // source.
    m_fieldMap.Reset();
    m_accessor.Reset();
    m_idMap.Reset();
    if (m_source) {
        CMyUnkPtr<CLevelFieldMap> map(new CLevelFieldMap);
        map->Fill(SourceFieldNames());
        m_fieldMap = std::move(map);
        if (!m_source->GetValueAccessor(m_accessor) || !m_accessor) ThrowIMException(-16, levelPath.c_str());
        CMyUnkPtr<CRecordIdSourceI> ids;
        if (!m_source->GetIdSource(ids) || !ids) ThrowIMException(-16, levelPath.c_str());
        CMyUnkPtr<CRecordIdMap> idMap(new CRecordIdMap);
        idMap->Attach(ids);
        m_idMap = std::move(idMap);
    }
    m_groups = groups;
}

std::vector<std::u16string> CLevelData::SourceFieldNames() const {
    std::vector<std::u16string> names;
    const int n = m_source ? m_source->GetFieldCount() : 0;
    for (int i = 0; i < n; ++i) {
        std::u16string name;
        // An unreadable name raises instead of being skipped: the field map takes positions as
        // field numbers, and a gap would shift all the later ones.
        if (!m_source->GetFieldName(i, name)) ThrowIMException(-16);
        names.push_back(std::move(name));
    }
    return names;
}

bool CLevelData::GetWeights(std::uint32_t kind, CMyUnkPtr<netweights::CWeightsFileI>& out) const {
    const CMyUnkPtr<netweights::CWeightsFileI>* weights =
        kind == 1 ? &m_edgeWeights : kind == 2 ? &m_turnWeights : nullptr;
    if (!weights || !*weights) return false;
    out = *weights;
    return true;
}

bool CLevelData::ReadValue(std::int32_t record, std::uint32_t field, float* value) {
    std::int32_t id = -1;
    // The accessor is keyed by object id, so the record number has to be mapped first; an unmapped
    // record ends the chain before any read.
    return m_accessor && MapRecordToId(record, &id) && m_accessor->Read(id, field, value);
}

bool CLevelData::AddField(const std::u16string& name, int kind, int size) {
    if (!m_source || !m_fieldMap || kind < 0 || kind > 3) return false;
    if (!m_source->AddField(name, kind, size)) return false;
    // The names are fetched again after the source has accepted the field, so the last one is the
    // new field, which AddLast checks against the requested name.
    return m_fieldMap->AddLast(SourceFieldNames(), name.c_str());
}

CMyUnkPtr<netweights::CAttributeBlockReader> CLevelData::CreateAttributeBlockReader(std::uint32_t n) const {
    if (!m_source || !m_fieldMap) ThrowIMException(-16);
    CMyUnkPtr<netweights::CAttributeSourceI> source;
    source.AssignFrom(m_source);
    CMyUnkPtr<netweights::CLevelFieldMapI> map;
    map.AssignFrom(m_fieldMap);
    CMyUnkPtr<netweights::CAttributeBlockReader> reader(new netweights::CAttributeBlockReader);
    // The reader is only set up here; its Load is called later by the cached block that holds it.
    reader->Setup(source, map, n);
    return reader;
}

bool CLevelData::GetSourceTable(CMyUnkPtr<CLevelSourceI>& out) const {
    if (!m_source) return false;
    out = m_source;
    return true;
}

void CLevelData::FlushSource() {
    if (m_source) m_source->ReleaseBuffers();
    // Turn weights need no such call, since CreateBlock hands only the edge weights to a topology
    // block.
    if (m_edgeWeights) m_edgeWeights->ReleaseSteps();
}

bool CLevelData::GetGroups(CMyUnkPtr<CGroupTable>& out) const {
    if (!m_groups) return false;
    out = m_groups;
    return true;
}

bool CLevelData::MapRecordToId(std::int32_t record, std::int32_t* id) {
    if (!m_idMap) return false;
    const std::int32_t mapped = m_idMap->MapRecordToId(record);
    // -1 is the map's answer for no mapping, so it is never passed on as an id and *id keeps its
    // value.
    if (mapped == -1) return false;
    *id = mapped;
    return true;
}

bool CLevelData::MapIdToRecord(std::int32_t id, std::int32_t* record) {
    if (!m_idMap) return false;
    const std::int32_t mapped = m_idMap->MapIdToRecord(id);
    // The limit comes from the topology file, not from the source table. With 100 entries, record
    // 99 passes and 100 is refused, even if the source maps it.
    if (mapped < 0 || static_cast<std::uint32_t>(mapped) >= m_entries) return false;
    *record = mapped;
    return true;
}

bool CLevelData::GetIdCount(std::uint32_t* count) const {
    if (!m_idMap) return false;
    *count = m_idMap->GetCount();
    return true;
}

CCachedBlock* CLevelData::CreateBlock(ELevelBlock kind, std::uint32_t n) {
    switch (kind) {
        case ELevelBlock::Topology:
            // Only this kind has n checked against a block count here. The block keeps bare
            // pointers to m_topology and the edge weights, so this object must outlive it.
            return m_topology.IsOpen() && n < m_topology.GetBlockCount()
                       ? new CTopologyBlock(&m_topology, n, m_edgeWeights.Object())
                       : nullptr;
        case ELevelBlock::EdgeWeights:
            return m_edgeWeights ? new CWeightsCachedBlock(m_edgeWeights, n) : nullptr;
        case ELevelBlock::TurnWeights:
            return m_turnWeights ? new CWeightsCachedBlock(m_turnWeights, n) : nullptr;
        case ELevelBlock::WeightedAttributes:
            // Each call makes a new reader, so a weighted and a plain attribute block of the same
            // n do not share one.
            return m_source ? new CWeightedAttributeBlock(CreateAttributeBlockReader(n), m_groups, m_weightNames)
                            : nullptr;
        case ELevelBlock::Attributes:
            return m_source ? new CAttributeCachedBlock(CreateAttributeBlockReader(n)) : nullptr;
        case ELevelBlock::Exits:
            return m_exits ? m_exitFile.CreateBlock(n) : nullptr;
        case ELevelBlock::ExitMap:
            return m_exitMap ? m_exitMapFile.CreateBlock(n) : nullptr;
        case ELevelBlock::Links:
            return m_links ? static_cast<CCachedBlock*>(m_linkFile->CreateBlock(n)) : nullptr;
        default:
            return nullptr;
    }
}
