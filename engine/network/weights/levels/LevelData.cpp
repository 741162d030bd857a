#include "engine/network/weights/levels/LevelData.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/WeightsBlocks.h"
#include "platform/win32/files.h"

namespace {

std::size_t NameStart(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? 0 : slash + 1;
}

// The path with its extension (the name's last '.' on) replaced.
std::u16string WithExtension(const std::u16string& path, const char16_t* extension) {
    const std::size_t dot = path.find_last_of(u'.');
    const std::size_t cut = dot == std::u16string::npos || dot < NameStart(path) ? path.size() : dot;
    return path.substr(0, cut) + extension;
}

bool IsFile(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return !path.empty() && a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Names past the 260-character limit of the level's derived names.
std::u16string Derived(std::u16string path) {
    if (path.size() >= 260) ThrowIMException(-16, path.c_str());
    return path;
}

}  // namespace

bool CLevelData::FindLevelFile(std::u16string& path) const {
    if (IsFile(path)) return true;
    if (m_folder.empty()) return false;
    std::u16string other = m_folder + path.substr(NameStart(path));
    if (!IsFile(other)) return false;
    path = std::move(other);
    return true;
}

bool CLevelData::FindWeightsFile(const std::u16string& levelPath, std::u16string& path) const {
    path = WithExtension(levelPath, u".wt2");
    if (FindLevelFile(path)) return true;
    path = WithExtension(levelPath, u".wtc");
    return FindLevelFile(path);
}

std::u16string CLevelData::MakeTurnWeightsPath(const std::u16string& levelPath) {
    const std::size_t start = NameStart(levelPath);
    const std::u16string name = levelPath.substr(start);
    const std::size_t dot = name.find_last_of(u'.');
    return Derived(levelPath.substr(0, start) + name.substr(0, dot) + u"tn");
}

void CLevelData::Open(const std::u16string& levelPath, const std::u16string& alternativeFolder, bool exitsEnabled) {
    m_folder = alternativeFolder;
    if (!m_folder.empty() && m_folder.back() != u'\\') m_folder += u'\\';

    std::u16string path = levelPath;
    if (!FindLevelFile(path)) ThrowIMException(-14, levelPath.c_str());
    m_topology.Open(path.c_str());
    m_entries = m_topology.GetEntryCount();
    m_records = m_topology.GetRecordCount();
    m_value = m_topology.GetValueWord();

    if (!FindWeightsFile(levelPath, path)) ThrowIMException(-14, path.c_str());
    netweights::OpenWeightsFile(path, m_edgeWeights);
    if (FindWeightsFile(MakeTurnWeightsPath(levelPath), path)) netweights::OpenWeightsFile(path, m_turnWeights);

    m_exitFile.Close();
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
    if (m_links && (!OpenLinkFile(m_linkFile, path.c_str()) || !m_linkFile)) ThrowIMException(-16, path.c_str());
}

CCachedBlock* CLevelData::CreateBlock(ELevelBlock kind, std::uint32_t n) {
    switch (kind) {
        case ELevelBlock::Topology:
            return m_topology.IsOpen() && n < m_topology.GetBlockCount() ? new CTopologyBlock(&m_topology, n)
                                                                          : nullptr;
        case ELevelBlock::EdgeWeights:
            return m_edgeWeights ? new CWeightsCachedBlock(m_edgeWeights, n) : nullptr;
        case ELevelBlock::TurnWeights:
            return m_turnWeights ? new CWeightsCachedBlock(m_turnWeights, n) : nullptr;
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
