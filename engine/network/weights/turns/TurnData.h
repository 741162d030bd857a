// The turns of an opened network: its turn file, shared by one counted
// handle per level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/weights/turns/TurnFile.h"

namespace netturns {

class CTurnData;

// One level's view of the network's turn file.
class CLevelTurnData {
public:
    CLevelTurnData(CMyUnkPtr<CTurnData> data, std::uint32_t level) : m_data(std::move(data)), m_level(level) {}
    std::uint32_t GetLevel() const { return m_level; }
    // The level's turn sequences (0 without a turn file).
    std::uint32_t GetTurnCount() const;
    // The file; null for a network without turns.
    CTurnFile* File() const;
    // Drops the decoded blocks the file keeps.
    void ReleaseBlocks();
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CLevelTurnData> m_member{this, FALSE};
    CMyUnkPtr<CTurnData> m_data;
    std::uint32_t m_level;
};

class CTurnData {
public:
    // The ".tur" file beside the network file; false, no turns, when there is
    // none or it cannot be read. levelCount level views are made either way.
    bool Load(const std::u16string& networkPath, std::uint32_t levelCount);
    // False when i is not below the level count.
    bool GetLevelTurnData(std::uint32_t i, CMyUnkPtr<CLevelTurnData>& out);
    std::uint32_t GetLevelCount() const { return m_levelCount; }
    CTurnFile* File() const { return m_file.get(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTurnData> m_member{this, FALSE};
    std::unique_ptr<CTurnFile> m_file;
    std::uint32_t m_levelCount = 0;
};

}  // namespace netturns
