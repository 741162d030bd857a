/*
 * Turns the level turns of a network into one file of packed integer blocks. Write sorts the turns
 * of each level, and a turn's place in that order becomes its number, by which the tables, the
 * turn index and the level above refer to it. AddLevelTurn spreads the numbered turns over four
 * tables, CutBlocks splits tables and turn sets into ranges, and RunColumns packs each range into
 * words held in memory. Offsets follow once the block sizes are known. The order of steps matters:
 * merging rows relies on sorted turns, and links down need the numbers of the level below.
 */
#include "engine/network/build/turntable/TurnTableWriter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "engine/network/model/BitStream.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

// A run is a stretch of neighbouring slots on the same edge. With edges 7, 7, 9, 9, 4 the first
// run ends before r = 2 and the second ends at b = 3, which gives first 7, second 9, firstRun 2
// and kind 3.
SLevelTurnSummary Summarize(const SLevelTurn& turn) {
    SLevelTurnSummary s;
    const auto& slots = turn.slots;
    const std::size_t n = slots.size();
    // A turn without slots, or whose slot 0 has no edge, keeps the default summary: both edges -1,
    // kind 0 and firstRun 0. AddLevelTurn tests first == -1 for it.
    if (n == 0 || slots[0].edge == -1) return s;
    s.first = slots[0].edge;
    std::size_t r = 1;
    while (r < n && slots[r].edge == s.first) ++r;
    s.firstRun = r;
    s.kind = 1;
    // Slot b supplies position A. It stays on the first run unless a second run with an edge
    // follows.
    std::size_t b = r - 1;
    if (r < n) {
        s.second = slots[r].edge;
        if (s.second == -1) {
            s.kind = 2;
        } else {
            b = r;
            while (b + 1 < n && slots[b + 1].edge == s.second) ++b;
            s.kind = 3;
        }
    }
    // Repeating the edge in second is how AddLevelTurn and AddStretch recognise a turn on one
    // edge; -1 is kept for a following slot without edge.
    if (s.kind == 1) s.second = s.first;
    // Two slots on two edges are the whole turn, hence kind 2. Edges 7, 7, 9 stay kind 3, because
    // the test counts slots and not runs.
    if (s.kind == 3 && n == 2) s.kind = 2;
    // Position B is the outer end of slot 0 and position A the far end of slot b. Reversed slots
    // run against travel, so position1 and position2 swap their parts.
    if (turn.reversed) {
        s.positionB = slots[0].position2;
        s.positionA = slots[b].position1;
    } else {
        s.positionB = slots[0].position1;
        s.positionA = slots[b].position2;
    }
    return s;
}

// The summary must come from this same turn, since firstRun is used as an index into its slots. An
// empty first run has no last slot, so a becomes 0.
void GetRunEndPosition(const SLevelTurn& turn, const SLevelTurnSummary& s, float* a, float* b) {
    *b = s.positionB;
    if (s.firstRun == 0) {
        *a = 0;
        return;
    }
    const SLevelSlot& last = turn.slots[s.firstRun - 1];
    *a = turn.reversed ? last.position1 : last.position2;
}

// Tells whether the first run reaches the end of its edge on the side of the next run: 100 percent
// in travel order, 0 percent when reversed. The margin is 0.0001 percent, so 99.99995 passes and
// 99.99 does not. A turn on one edge has no such junction.
bool IsJunctionAligned(const SLevelTurn& turn, const SLevelTurnSummary& s) {
    if (s.kind == 1) return false;
    float a = 0, b = 0;
    GetRunEndPosition(turn, s, &a, &b);
    return turn.reversed ? a <= 0.0001f : a >= 99.9999f;
}

// First and last are meant in slot order, so for a reversed turn they are swapped against travel.
// Edges 3, 3, 8, 5 give the roles 1, 1, 2, 4.
std::uint8_t SegmentRole(const SLevelTurn& turn, std::size_t i) {
    const auto& slots = turn.slots;
    const std::size_t n = slots.size();
    const std::int32_t e = slots[i].edge;
    if (e == -1) return 0;
    // Only the last slot of a one-edge turn gets 5; the slots before it get 1 from the first run
    // below. GroupItems joins the bits, and 1 | 5 is still 5. A single slot gets 5 at once, as
    // all_of holds for an empty range.
    if (i == n - 1 && std::all_of(slots.begin(), slots.end() - 1, [e](const SLevelSlot& x) { return x.edge == e; }))
        return 5;
    std::size_t firstRun = 0;
    while (firstRun < n && slots[firstRun].edge == slots[0].edge) ++firstRun;
    if (i < firstRun) return 1;
    std::size_t lastRun = n - 1;
    while (lastRun > 0 && slots[lastRun - 1].edge == slots[n - 1].edge) --lastRun;
    if (i >= lastRun) return 4;
    return 2;
}

// The second edge leads because the pair table is keyed by it, and AddPair looks for a row to
// merge with just at the end of the table. Position A comes before position B so that equal
// stretches on one edge also end up side by side.
bool LevelTurnBefore(const SLevelTurn& a, const SLevelTurnSummary& sa, const SLevelTurn& b,
                     const SLevelTurnSummary& sb) {
    // As unsigned, -1 becomes 4294967295, so turns without a second edge sort behind those with
    // one.
    auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    if (sa.second != sb.second) return u(sa.second) < u(sb.second);
    if (sa.first != sb.first) return u(sa.first) < u(sb.first);
    if (a.reversed != b.reversed) return b.reversed;
    if (sa.positionA != sb.positionA) return sa.positionA < sb.positionA;
    if (sa.positionB != sb.positionB) return sa.positionB < sb.positionB;
    if (a.slots.size() != b.slots.size()) return a.slots.size() < b.slots.size();
    return a.turnIndex < b.turnIndex;
}

namespace {

// Holds the place of the offset word in a directory until Write knows where the block goes.
constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;

// Table 1 records.
struct SPairRecord {
    // key is the turn's second edge and other its first, both in slot order. number is that of the
    // first turn merged into the row, and count is how many turns were merged.
    std::uint32_t key, other, reversed, kind, count, number;
};
// Table 2 and 3 records.
struct SStretchRecord {
    // The turn's first edge in slot order. The positions stay 0 on level 0.
    std::uint32_t edge;
    float position1, position2;
    std::uint32_t reversed, count, number;
};
// Table 4 groups.
struct SGroup {
    std::uint32_t edge;
    // The SegmentRole bits of the edge's slots, joined over the turns in numbers.
    std::uint8_t roles;
    std::vector<std::uint32_t> numbers;
};
// One slot that has an edge, waiting for GroupItems to gather it.
struct SItem {
    std::uint32_t edge;
    std::uint8_t role;
    std::uint32_t number;
};

// Blocks as [first, end) ranges: a block closes after more than `soft`
// bytes where the key changes, and always after more than `hard` bytes.
template <class Key, class Size>
std::vector<std::pair<std::size_t, std::size_t>> CutBlocks(std::size_t n, std::uint64_t soft, std::uint64_t hard,
                                                           Key key, Size size) {
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    // Without rows there is no block, so callers may read the rows first and end - 1 of any range
    // they get.
    if (n == 0) return blocks;
    blocks.push_back({0, 0});
    std::uint64_t s = 0;
    std::uint32_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t g = key(i);
        // The size is tested before the row is added, so a block can pass the limit by a row. With
        // 24-byte rows and a soft limit of 32767, 1366 rows make 32784 bytes, and the block then
        // ends at the next change of key. The first row never cuts, since s is still 0.
        if ((s > soft && g != k) || s > hard) {
            blocks.push_back({i, i});
            s = 0;
        }
        blocks.back().second = i + 1;
        k = g;
        s += size(i);
    }
    return blocks;
}

// One set of packed integer columns on a stream, run through both passes:
// `each(put, bit)` offers the values (put(column, value)) and, in the
// write pass, the raw bits.
template <class Each>
void RunColumns(CBitStream& out, const std::vector<packed::CIntParams>& params, Each each) {
    // The callback runs twice and must offer the same values in the same order, because the write
    // pass relies on what the scan pass saw. A counter it keeps has to start again on each run.
    std::vector<std::unique_ptr<packed::CPackedIntColumn>> columns;
    for (const auto& p : params) {
        columns.push_back(std::make_unique<packed::CPackedIntColumn>());
        columns.back()->Attach(p, &out);
        columns.back()->BeginScan();
    }
    each([&](std::size_t c, std::int32_t v) { columns[c]->ScanInt(v); }, [](bool) {});
    for (auto& c : columns)
        if (c->EndScan() != 1) ThrowIMException(-16);
    // The columns share one stream, so each has ended its scan before the first begins to write.
    for (auto& c : columns) c->BeginWrite();
    each([&](std::size_t c, std::int32_t v) { columns[c]->WriteInt(v); },
         [&](bool b) { out.WriteBit(b ? 1 : 0); });
    for (auto& c : columns)
        if (c->EndWrite() == 0) AfxThrowPlainException();
}

packed::CIntParams Params(bool repeat = false, bool dense = false) {
    packed::CIntParams p;
    p.Repeat = repeat;
    p.TreeOnly = dense;
    return p;
}

// Percent to an integer in steps of 0.00001, rounded to the nearest step for positions from 0 up:
// 62.5 becomes 6250000 and 100 becomes 10000000. The product is formed in double so that float
// rounding does not disturb the last digits.
std::int32_t StoredPosition(float p) { return static_cast<std::int32_t>(static_cast<double>(p) * 100000.0 + 0.5); }

std::int32_t I(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// A level's tables, turn set and their encoded blocks.
struct SLevelTables {
    std::vector<SPairRecord> pairs;
    std::vector<SStretchRecord> stretches[2];  // tables 2 and 3
    std::vector<SItem> items;
    std::vector<SGroup> groups;
    // Encoded blocks with their directory words (offset first, filled in).
    struct SBlock {
        std::vector<std::uint32_t> directory;
        std::vector<std::uint32_t> words;
    };
    // One list per table, in file order: pairs, the two stretch tables, groups.
    std::vector<SBlock> blocks[4];
    std::vector<SBlock> turnBlocks;
};

// Merges the turn into a row with the same two edges and direction, or adds a row; false means
// merged. Turns arrive by second edge and then first edge, so a matching row sits at the end of
// the table and the backward scan can stop at the first other key. The same order leaves the table
// sorted by key.
bool AddPair(std::vector<SPairRecord>& table, const SLevelTurn& t, const SLevelTurnSummary& s, std::uint32_t number) {
    const auto a = static_cast<std::uint32_t>(s.first), b = static_cast<std::uint32_t>(s.second);
    const std::uint32_t r = t.reversed ? 1 : 0;
    const bool many = s.kind == 3;
    bool matched = false;
    for (auto it = table.rbegin(); it != table.rend() && it->key == b; ++it)
        if (it->other == a && it->reversed == r) {
            ++it->count;
            // Kind 1 wins: one merged turn made of just the two edges marks the whole row. Turns 4
            // (kind 3) and 5 (kind 2) on the same edges give one row with number 4, count 2 and
            // kind 1.
            if (!many) it->kind = 1;
            matched = true;
        }
    if (matched) return false;
    table.push_back({b, a, r, many ? 2u : 1u, 1, number});
    return true;
}

bool AddStretch(std::vector<SStretchRecord>& table, const SLevelTurn& t, const SLevelTurnSummary& s,
                std::uint32_t level, std::uint32_t number) {
    const auto a = static_cast<std::uint32_t>(s.first);
    const std::uint32_t r = t.reversed ? 1 : 0;
    // x marks a turn that has no second edge after its first run. Such turns merge when edge,
    // direction and both positions agree; a turn that goes on to a second edge gets a row of its
    // own.
    const bool x = s.second == -1 || s.second == s.first;
    float p1 = 0, p2 = 0;
    // On level 0 the positions stay 0, so turns merge there on edge and direction alone.
    if (level > 0) {
        p1 = s.positionA;
        p2 = s.positionB;
        // Position A lies on the second edge here, while the row describes the first, so the end
        // of the first run takes its place.
        if (!x) GetRunEndPosition(t, s, &p1, &p2);
    }
    bool matched = false;
    for (auto it = table.rbegin(); it != table.rend() && it->edge == a; ++it)
        if (it->position1 == p1 && it->position2 == p2 && it->reversed == r && x) {
            ++it->count;
            matched = true;
        }
    if (matched) return false;
    table.push_back({a, p1, p2, r, 1, number});
    return true;
}

void AddLevelTurn(SLevelTables& tables, const SLevelTurn& t, const SLevelTurnSummary& s, std::uint32_t level,
                  std::uint32_t number) {
    // Only the reversed representation feeds the edge groups, so a turn given in both forms is not
    // listed twice. This comes before the return below, so a reversed turn whose slot 0 has no
    // edge is still listed under its other edges.
    if (t.reversed)
        for (std::size_t i = 0; i < t.slots.size(); ++i)
            if (t.slots[i].edge != -1)
                tables.items.push_back({static_cast<std::uint32_t>(t.slots[i].edge), SegmentRole(t, i), number});
    if (s.first == -1) return;
    if (s.second == s.first) {
        AddStretch(tables.stretches[1], t, s, level, number);
    } else if (s.second == -1) {
        AddStretch(tables.stretches[0], t, s, level, number);
    } else if (level == 0) {
        AddPair(tables.pairs, t, s, number);
    } else {
        // Above level 0 a turn may cover only part of an edge, so the stretch row with its
        // positions is always added, and the pair row just when the first run reaches the
        // junction.
        if (IsJunctionAligned(t, s)) AddPair(tables.pairs, t, s, number);
        AddStretch(tables.stretches[0], t, s, level, number);
    }
}

// Sorting by edge and then number puts repeated slots of one turn next to each other, so comparing
// with the last number is enough to drop duplicates. On edge 5, role 1 of turn 3, role 4 of turn 3
// and role 2 of turn 8 become roles 7 with numbers 3, 8.
void GroupItems(SLevelTables& tables) {
    auto& items = tables.items;
    std::sort(items.begin(), items.end(), [](const SItem& a, const SItem& b) {
        return a.edge != b.edge ? a.edge < b.edge : a.number < b.number;
    });
    for (const SItem& item : items) {
        if (tables.groups.empty() || tables.groups.back().edge != item.edge)
            tables.groups.push_back({item.edge, 0, {}});
        SGroup& g = tables.groups.back();
        g.roles = static_cast<std::uint8_t>(g.roles | item.role);
        if (g.numbers.empty() || g.numbers.back() != item.number) g.numbers.push_back(item.number);
    }
    // The groups now hold what is needed, so the memory of the items is given up before the blocks
    // are built.
    items.clear();
    items.shrink_to_fit();
}

std::vector<std::uint32_t> Finish(CBitStream& out) { return StreamWords(out); }

}  // namespace

CTurnTableWriter::CTurnTableWriter(std::vector<std::vector<SLevelTurn>> levels, EdgeBlockKey blockKey,
                                   StopSignal stop)
    : m_input(std::move(levels)), m_blockKey(std::move(blockKey)), m_stop(std::move(stop)) {}

void CTurnTableWriter::Write(const std::u16string& path) {
    const auto levels = static_cast<std::uint32_t>(m_input.size());
    if (levels == 0) ThrowIMException(-16, (path + u": a turn table needs at least one level").c_str());
    auto checkStop = [&] {
        if (m_stop && m_stop()) AfxThrowPlainException();
    };
    auto blockKey = [&](std::uint32_t edge) { return m_blockKey(static_cast<std::int32_t>(edge)); };

    // Sort and number every level's turns; the links down become numbers.
    std::vector<std::vector<std::size_t>> order(levels);
    // order leads from a number to the input index and numbers leads back: order 2, 0, 1 makes
    // numbers 1, 2, 0. The summaries stay in input order.
    std::vector<std::vector<std::uint32_t>> numbers(levels);
    std::vector<std::vector<SLevelTurnSummary>> summaries(levels);
    for (std::uint32_t l = 0; l < levels; ++l) {
        const auto& turns = m_input[l];
        auto& s = summaries[l];
        for (const SLevelTurn& t : turns) s.push_back(Summarize(t));
        order[l].resize(turns.size());
        std::iota(order[l].begin(), order[l].end(), std::size_t{0});
        std::sort(order[l].begin(), order[l].end(), [&](std::size_t a, std::size_t b) {
            return LevelTurnBefore(turns[a], s[a], turns[b], s[b]);
        });
        numbers[l].resize(turns.size());
        for (std::size_t k = 0; k < order[l].size(); ++k) numbers[l][order[l][k]] = static_cast<std::uint32_t>(k);
    }
    // Cleared first, so that a second Write does not append to earlier results.
    m_index.clear();
    m_counts.clear();
    for (std::uint32_t l = 0; l < levels; ++l)
        for (std::size_t k = 0; k < order[l].size(); ++k)
            m_index.push_back({m_input[l][order[l][k]].turnIndex, l, static_cast<std::uint32_t>(k)});
    // An empty level adds no entry instead of a 0. Entry l still belongs to level l in a finished
    // file, because a turn above an empty level has no valid turn below and ends in the exception
    // further down.
    for (std::uint32_t l = 0; l < levels; ++l)
        if (!m_input[l].empty()) m_counts.push_back(static_cast<std::uint32_t>(m_input[l].size()));

    // The tables of every level.
    std::vector<SLevelTables> tables(levels);
    for (std::uint32_t l = 0; l < levels; ++l) {
        checkStop();
        for (std::size_t k = 0; k < order[l].size(); ++k) {
            const std::size_t i = order[l][k];
            AddLevelTurn(tables[l], m_input[l][i], summaries[l][i], l, static_cast<std::uint32_t>(k));
        }
        // Two-edge turns arrive by second edge, but these rows are keyed by the first, so they
        // must be sorted before blocks are cut. The pair table already is in key order.
        for (auto& table : tables[l].stretches)
            std::sort(table.begin(), table.end(), [](const SStretchRecord& a, const SStretchRecord& b) {
                if (a.edge != b.edge) return a.edge < b.edge;
                if (a.reversed != b.reversed) return a.reversed < b.reversed;
                if (a.position1 != b.position1) return a.position1 < b.position1;
                if (a.position2 != b.position2) return a.position2 < b.position2;
                return a.number < b.number;
            });
        GroupItems(tables[l]);
    }

    // Blocks, encoded.
    constexpr std::uint64_t kTableBytes = 32767, kNever = std::numeric_limits<std::uint64_t>::max();
    for (std::uint32_t l = 0; l < levels; ++l) {
        checkStop();
        SLevelTables& t = tables[l];
        for (const auto& range :
             CutBlocks(t.pairs.size(), kTableBytes, kNever, [&](std::size_t i) { return blockKey(t.pairs[i].key); },
                       [](std::size_t) { return 24; })) {
            const std::size_t first = range.first, end = range.second;
            CBitStream out(0);
            out.OpenMemory(4096, 1024);
            // Column 0 takes both edges, column 1 the numbers and column 2 the counts. The order
            // of the put and bit calls is part of the file format.
            RunColumns(out, {Params(), Params(), Params(false, true)}, [&](auto put, auto bit) {
                for (std::size_t i = first; i < end; ++i) {
                    const SPairRecord& r = t.pairs[i];
                    put(0, I(r.key));
                    put(0, I(r.other));
                    bit(r.reversed == 1);
                    bit(r.kind == 1);
                    put(1, I(r.number));
                    put(2, I(r.count));
                }
            });
            // Directory words: offset, row count, first key and last key. The rows are in key
            // order, so the two keys bound the block.
            t.blocks[0].push_back({{kNoOffset, static_cast<std::uint32_t>(end - first), t.pairs[first].key,
                                    t.pairs[end - 1].key},
                                   Finish(out)});
        }
        for (int k = 0; k < 2; ++k) {
            const auto& table = t.stretches[k];
            for (const auto& range :
                 CutBlocks(table.size(), kTableBytes, kNever, [&](std::size_t i) { return blockKey(table[i].edge); },
                           [](std::size_t) { return 24; })) {
                const std::size_t first = range.first, end = range.second;
                CBitStream out(0);
                out.OpenMemory(4096, 1024);
                RunColumns(out, {Params(), Params(), Params(), Params(true)}, [&](auto put, auto bit) {
                    for (std::size_t i = first; i < end; ++i) {
                        const SStretchRecord& r = table[i];
                        put(0, I(r.edge));
                        put(1, StoredPosition(r.position1));
                        put(1, StoredPosition(r.position2));
                        bit(r.reversed == 1);
                        put(2, I(r.number));
                        put(3, I(r.count));
                    }
                });
                t.blocks[1 + k].push_back({{kNoOffset, static_cast<std::uint32_t>(end - first), table[first].edge,
                                            table[end - 1].edge},
                                           Finish(out)});
            }
        }
        for (const auto& range : CutBlocks(
                 t.groups.size(), kTableBytes, kNever, [&](std::size_t i) { return blockKey(t.groups[i].edge); },
                 [&](std::size_t i) { return 4 * t.groups[i].numbers.size() + 13; })) {
            const std::size_t first = range.first, end = range.second;
            CBitStream out(0);
            out.OpenMemory(4096, 1024);
            RunColumns(out, {Params(), Params(), Params(), Params(true, true)}, [&](auto put, auto) {
                // start is the place of the group's first number in the list packed after the
                // groups: groups of 3 and 2 numbers get 0 and 3. Being declared inside the
                // callback, it begins at 0 again in the write pass.
                std::uint32_t start = 0;
                for (std::size_t i = first; i < end; ++i) {
                    const SGroup& g = t.groups[i];
                    put(0, I(g.edge));
                    put(1, g.roles);
                    put(2, I(start));
                    put(3, static_cast<std::int32_t>(g.numbers.size()));
                    start += static_cast<std::uint32_t>(g.numbers.size());
                }
            });
            std::uint32_t count = 0;
            RunColumns(out, {Params()}, [&](auto put, auto) {
                // Without this reset the second pass would double the count that goes into the
                // directory.
                count = 0;
                for (std::size_t i = first; i < end; ++i)
                    for (std::uint32_t n : t.groups[i].numbers) {
                        put(0, I(n));
                        ++count;
                    }
            });
            // Five directory words here against four for the other tables; the offset calculation
            // below has to use the same lengths.
            t.blocks[3].push_back({{kNoOffset, static_cast<std::uint32_t>(end - first), count, t.groups[first].edge,
                                    t.groups[end - 1].edge},
                                   Finish(out)});
        }
    }
    for (std::uint32_t l = 0; l < levels; ++l) {
        checkStop();
        const auto& turns = m_input[l];
        const auto& sorted = order[l];
        // Sizes for cutting, not the packed sizes. Above level 0 a turn also carries its link
        // down, and each slot two positions.
        const std::uint64_t perTurn = l > 0 ? 12 : 8, perSlot = l > 0 ? 12 : 4;
        // Unlike the tables, a turn set also has a hard limit: beyond 32767 bytes it is cut even
        // inside one edge block.
        for (const auto& range : CutBlocks(
                 sorted.size(), 16383, 32767,
                 [&](std::size_t k) {
                     const auto& slots = turns[sorted[k]].slots;
                     // Turns without an edge in slot 0 share one key, so m_blockKey is not asked
                     // about -1.
                     return slots.empty() || slots[0].edge == -1 ? 0xFFFFFFFFu
                                                                 : blockKey(static_cast<std::uint32_t>(slots[0].edge));
                 },
                 [&](std::size_t k) { return perSlot * turns[sorted[k]].slots.size() + perTurn; })) {
            const std::size_t first = range.first, end = range.second;
            CBitStream out(0);
            out.OpenMemory(4096, 1024);
            std::vector<packed::CIntParams> params{Params(false, true)};
            if (l > 0) params.push_back(Params());
            packed::CIntParams edges;
            // 0xFFFFFFFF is the bit pattern of the -1 in a slot without edge. The edge column
            // declares it as its null value above level 2.
            if (l > 2) {
                edges.HasNull = true;
                edges.Null = 0xFFFFFFFF;
            }
            params.push_back(edges);
            if (l > 0) {
                params.push_back(Params());
                params.push_back(Params());
            }
            std::uint32_t slots = 0;
            RunColumns(out, params, [&](auto put, auto bit) {
                slots = 0;
                for (std::size_t k = first; k < end; ++k) {
                    const SLevelTurn& turn = turns[sorted[k]];
                    bit(turn.reversed);
                    put(0, static_cast<std::int32_t>(turn.slots.size()));
                    slots += static_cast<std::uint32_t>(turn.slots.size());
                    // e is the edge column and must match the order in which params was filled. On
                    // level 0 the edges follow the slot counts; above it the link down takes
                    // column 1, the edges move to 2 and the positions use 3 and 4.
                    const std::size_t e = l > 0 ? 2 : 1;
                    if (l > 0) {
                        // below is an index into the input of the level below and is stored as
                        // that turn's number there. A bad link shows up in the scan pass, before
                        // the file is opened.
                        if (turn.below < 0 || static_cast<std::size_t>(turn.below) >= numbers[l - 1].size())
                            ThrowIMException(-16, (path + u": a level turn without its turn on the level below").c_str());
                        put(1, I(numbers[l - 1][static_cast<std::size_t>(turn.below)]));
                    }
                    for (const SLevelSlot& s : turn.slots) {
                        put(e, s.edge);
                        // A slot without edge stores no positions, so a reader has to test each
                        // edge before it reads them.
                        if (l > 0 && s.edge != -1) {
                            put(e + 1, StoredPosition(s.position1));
                            put(e + 2, StoredPosition(s.position2));
                        }
                    }
                }
            });
            // The last word is the number of the block's first turn, since a turn's place in the
            // sorted order is its number.
            tables[l].turnBlocks.push_back(
                {{kNoOffset, static_cast<std::uint32_t>(end - first), slots, static_cast<std::uint32_t>(first)},
                 Finish(out)});
        }
    }

    // Offsets: header, the table directories, the turn set directories (at
    // D), then the table blocks and the turn set blocks.
    std::uint64_t at = kTurnTableHeaderSize;
    // One word for the block count, then the entry words of each block. One level with a single
    // pair block and a single turn block gives d = 20 + 20 + 4 + 4 + 4 = 52, and the first block
    // starts at 72.
    auto directorySize = [](const std::vector<SLevelTables::SBlock>& blocks, std::uint64_t entry) {
        return 4 + entry * 4 * blocks.size();
    };
    for (const auto& t : tables)
        for (int k = 0; k < 4; ++k) at += directorySize(t.blocks[k], k == 3 ? 5 : 4);
    const std::uint64_t d = at;
    for (const auto& t : tables) at += directorySize(t.turnBlocks, 4);
    // The 64-bit offset is checked before it is narrowed, because the cast alone would wrap
    // around. Blocks have to be placed in the order in which they are written below.
    auto place = [&](std::vector<SLevelTables::SBlock>& blocks) {
        for (auto& b : blocks) {
            if (at > kLevelFileLimit)
                ThrowIMException(-16, (path + u": the file may not pass 4 GiB (its offsets are 32 bits)").c_str());
            b.directory[0] = static_cast<std::uint32_t>(at);
            at += 4 * b.words.size();
        }
    };
    for (auto& t : tables)
        for (auto& blocks : t.blocks) place(blocks);
    for (auto& t : tables) place(t.turnBlocks);

    CLevelFileOutput file(path);
    // Having passed the last block, at now equals the size of the file.
    file.Reserve(at);
    file.Words({kTurnTableTag, kTurnTableVersion, kTurnTableHeaderSize, static_cast<std::uint32_t>(d), levels});
    auto directory = [&](const std::vector<SLevelTables::SBlock>& blocks) {
        file.Word(static_cast<std::uint32_t>(blocks.size()));
        for (const auto& b : blocks) file.Words(b.directory);
    };
    for (const auto& t : tables)
        for (const auto& blocks : t.blocks) directory(blocks);
    for (const auto& t : tables) directory(t.turnBlocks);
    // Same order as the place calls: the table blocks of the levels first, then the turn sets. The
    // directories written above already point to these places.
    for (const auto& t : tables)
        for (const auto& blocks : t.blocks)
            for (const auto& b : blocks) file.Words(b.words);
    for (const auto& t : tables) {
        checkStop();
        for (const auto& b : t.turnBlocks) file.Words(b.words);
    }
    file.Commit();
}

}  // namespace netbuild
