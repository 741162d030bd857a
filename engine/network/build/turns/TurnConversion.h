// Step 4 of the routing build: the turn restrictions table (one record per
// segment of a turn) becomes the turn file and the turn pair file, and the
// turn file is then oriented along the level-1 topology.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/build/steps/Sorting.h"

namespace netbuild {

class CBuildProgress;
class CSourceTableReader;
class CTopologyFile;
class CTurnPath;
class CWeightsFile;

struct STurnKey {
    std::uint64_t turnId = 0;
    std::u16string streetId;  // trimmed
    std::uint32_t sequence = 0;
    std::uint8_t direction = 255;  // of the first segment: 1 "T", 0 "F", else 255
    std::int32_t record = -1;      // street record, -1 until found
};

// Keys sorted by street ID (case ignored) while the streets are looked up.
class CTurnsConvertor final : public CSortedKeyTable<std::u16string> {
public:
    bool Convert(const std::u16string& streets, const std::u16string& turnsTable, const std::u16string& turnPairs,
                 const std::u16string& turnFile, CBuildProgress* progress);

    bool MakeKeyArray(const std::u16string& turnsTable);
    bool UpdateKeyArray();
    void LoadTimeDomainTurns();
    bool SavingTurns(const std::u16string& turnFile, const std::u16string& turnPairs);
    // Every key of the turn starting at key i has a street record.
    bool IsTurnComplete(std::size_t i) const;

    const std::vector<STurnKey>& Keys() const noexcept { return m_keys; }

    int GetCount() const override { return static_cast<int>(m_keys.size()); }
    int CompareKey(const std::u16string& key, int i) const override;

private:
    void FindTurnFields(CSourceTableReader& table, int fields[4], bool& ok);
    void ReadTurnRecords(CSourceTableReader& table, const int fields[4]);
    std::size_t TurnEnd(std::size_t i) const;

    std::u16string m_turnsIdField, m_streets;
    CBuildProgress* m_progress = nullptr;
    std::vector<STurnKey> m_keys;
    std::vector<std::uint64_t> m_timeDomainTurns;  // ascending, each once
};

// Walks every turn of the turn file along the topology, sets the direction
// of each segment, drops turns whose segments do not connect and rewrites
// the file.
bool OrientTurnFile(const std::u16string& turnFile, const std::u16string& topology, const std::u16string& weights);
bool OrientTurnPath(CTurnPath& turn, CTopologyFile& topology, CWeightsFile& weights);

// The step: conversion, then orientation; failures are reported.
bool ConvertTurns(const std::u16string& streets, const std::u16string& turnsTable, const std::u16string& turnPairs,
                  const std::u16string& turnFile, const std::u16string& topology, const std::u16string& weights,
                  CBuildProgress* progress);

}  // namespace netbuild
