// The turn table file (".tur") of a routing network: for every level four
// lookup tables keyed by edge (edge pairs, stretches of two edges, turns on
// one edge, and the turns each edge takes part in) and the level's turn
// set, each cut into blocks of about 32 KB that end only where the edge
// block of the network changes, behind a header and the block directories.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/network/build/tables/TableLoaders.h"

namespace netbuild {

constexpr std::uint32_t kTurnTableTag = 0x1234ABCD;
constexpr std::uint32_t kTurnTableVersion = 0x01000000;
constexpr std::uint32_t kTurnTableHeaderSize = 20;

// A turn segment on one level: its directed edge (-1: none on the level)
// and the stretch of it the segment covers, in percent.
struct SLevelSlot {
    std::int32_t edge = -1;
    float position1 = 0, position2 = 0;
};

// A turn on one level, in one of its two representations: slots from the
// last segment to the first (reversed) or in travel order.
struct SLevelTurn {
    std::vector<SLevelSlot> slots;
    bool reversed = false;
    std::uint32_t turnIndex = 0;  // the turn's place in the turn list
    std::int32_t below = -1;      // the same representation one level down: its index in that level's input
};

// What the level turn's slots say about it.
struct SLevelTurnSummary {
    std::int32_t first = -1, second = -1;  // the first two edge runs' edges
    float positionA = 0, positionB = 0;
    int kind = 0;  // 1 one edge, 2 two edges (or the second without edge), 3 more
    std::size_t firstRun = 0;  // slots in the first run
};

SLevelTurnSummary Summarize(const SLevelTurn& turn);
// Position B, and the far position of the first run's last slot.
void GetRunEndPosition(const SLevelTurn& turn, const SLevelTurnSummary& s, float* a, float* b);
bool IsJunctionAligned(const SLevelTurn& turn, const SLevelTurnSummary& s);
// Role bits of slot i: 1 first edge, 2 inner, 4 last, 5 the whole turn on
// one edge, 0 no edge.
std::uint8_t SegmentRole(const SLevelTurn& turn, std::size_t i);
// The order of a level's turns: second edge, first edge, reversed flag
// (unsigned), then positions A and B, slot count and turn index.
bool LevelTurnBefore(const SLevelTurn& a, const SLevelTurnSummary& sa, const SLevelTurn& b,
                     const SLevelTurnSummary& sb);

// The edge block of a directed edge on the base level; edges of one block
// share a key.
using EdgeBlockKey = std::function<std::uint32_t(std::int32_t edge)>;

// A placed level turn in the turn index: its turn, level and number.
struct STurnIndexEntry {
    std::uint32_t turnIndex, level, number;
};

class CTurnTableWriter {
public:
    // `levels[l]` are the turns of level l; `blockKey` gives edge blocks;
    // `stop` is asked per level and answers true to stop (plain exception).
    CTurnTableWriter(std::vector<std::vector<SLevelTurn>> levels, EdgeBlockKey blockKey, StopSignal stop = {});

    // Sorts and numbers every level's turns, builds the tables and writes
    // the file (under a temporary name, renamed when whole). CIMExceptionEx
    // -16 naming the file when it would pass the 32-bit offsets of the
    // format; the plain exception on a stop.
    void Write(const std::u16string& path);

    // After Write: every level turn {turn index, level, number}, by level
    // and number, and the number of level turns of each level up to the
    // last level with any.
    const std::vector<STurnIndexEntry>& TurnIndex() const noexcept { return m_index; }
    const std::vector<std::uint32_t>& LevelCounts() const noexcept { return m_counts; }

private:
    std::vector<std::vector<SLevelTurn>> m_input;
    EdgeBlockKey m_blockKey;
    StopSignal m_stop;
    std::vector<STurnIndexEntry> m_index;
    std::vector<std::uint32_t> m_counts;
};

}  // namespace netbuild
