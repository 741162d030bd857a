/*
 * Shares one turn file among per-level views, each of which keeps the common data alive and
 * reaches the file through it.
 */
#include "engine/network/weights/turns/TurnData.h"

namespace netturns {

std::uint32_t CLevelTurnData::GetTurnCount() const {
    CTurnFile* file = File();
    return file ? file->GetItemCount(m_level) : 0;
}

CTurnFile* CLevelTurnData::File() const { return m_data ? m_data->File() : nullptr; }

void CLevelTurnData::ReleaseBlocks() {
    if (CTurnFile* file = File()) file->ReleaseBlocks();
}

bool CTurnData::Load(const std::u16string& networkPath, std::uint32_t levelCount) {
    // Set before the file is tried, so level views can be had even when Load returns false; they
    // then report no turns.
    m_levelCount = levelCount;
    m_file.reset();
    return LoadTurnFile(networkPath, m_file);
}

bool CTurnData::GetLevelTurnData(std::uint32_t i, CMyUnkPtr<CLevelTurnData>& out) {
    if (i >= m_levelCount) return false;
    // Each view holds the data, so the data may not hold the views.
    CreateCounted<CLevelTurnData>(out, CMyUnkPtr<CTurnData>(this), i);
    return true;
}

}  // namespace netturns
