// Level blocks decoded from the compressed topology file, the two-way
// record / id map, the level field map and the small level records.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/weightfiles/AttributeBlockReader.h"

class CFile;
namespace netweights {
class CWeightsFileI;
}

// One adjacency entry: the other junction, the edge number (-1 = free) and
// the edge's code (bits 0-1 open from the lower / higher junction, bit 2
// the stored-order bit, bit 3 set when the entry leaves its junction
// forward: towards a higher junction, or the first entry of a loop).
// Plain: a block's table is written as it loads, never cleared; only the
// entries before each group's fill mark are read.
struct STopologyEntry {
    std::uint32_t other;
    std::uint32_t edge;
    std::uint8_t flags;
};

// A step from a junction: {junction, other junction, 2 x edge + sense}.
struct SAdjacentEdge {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t directed = 0;
};

struct SAdjacencyIterator {
    std::uint32_t mode = 0;
    std::uint32_t junction = 0;
    std::uint32_t current = 0;
    std::uint32_t end = 0;
};

struct STurnCursor {
    std::uint32_t kind = 0;
    std::uint32_t key = 0;
    std::int64_t first = -1;
};

// The adjacency of one block of junctions and the turn pairs at them, read
// from block n of the topology file.
class CTopologyBlock final : public CCachedBlock {
public:
    // The files (not owned) must outlive the block. The edge weights'
    // column read last is decoded beside the items, when it can be.
    CTopologyBlock(CExtRouteFile* file, std::uint32_t n, netweights::CWeightsFileI* weights = nullptr)
        : m_file(file), m_weights(weights), m_n(n) {}

    bool IsLoaded() const { return m_loaded; }
    std::uint32_t GetFirstJunction() const { return m_first; }
    std::uint32_t GetJunctionCount() const { return m_count; }
    std::uint32_t GetEntryCount() const { return m_entryCount; }
    std::uint32_t GetTurnPairCount() const { return static_cast<std::uint32_t>(m_turns.size()); }

    // False when not loaded or the junction is outside the block; mode 0
    // walks the edges arriving at the junction, any other mode (a forward
    // search passes 1) those leaving it.
    bool BeginAdjacency(std::uint32_t junction, std::uint32_t mode, SAdjacencyIterator& it) const;
    // The next entry of the group; the group's end (its fill mark) sets
    // *end. With passableOnly, entries not open in their sense are skipped.
    bool NextAdjacent(bool passableOnly, SAdjacentEdge& out, SAdjacencyIterator& it, bool* end) const;
    // The same walk with the passable filter, over a list of the entries
    // open in the mode's sense, made for each junction and mode at its
    // first walk:
    // NextOpen gives the steps NextAdjacent(true, ...) gives, false at the
    // group's end or when the block is not loaded.
    bool BeginOpenAdjacency(std::uint32_t junction, std::uint32_t mode, SAdjacencyIterator& it);
    bool NextOpen(SAdjacentEdge& out, SAdjacencyIterator& it) const;
    // An entry open in its sense: the other junction and 2 x edge + sense.
    struct OpenStep {
        std::uint32_t to;
        std::uint32_t directed;
    };
    // The steps of the open walk that BeginOpenAdjacency starts, as the
    // range [*first, *end) of the mode's list; it stays in place while the
    // block lives, and holds the walk's steps while the block is loaded.
    bool BeginOpenSteps(std::uint32_t junction, std::uint32_t mode, const OpenStep** first, const OpenStep** end);
    // The ends of directed edge d ordered by its low bit, and whether it is
    // open that way; an edge the block does not hold leaves out untouched
    // and gives passable false.
    bool GetEdgeEnds(std::uint32_t directed, SAdjacentEdge& out, bool* passable) const;
    // kind 1: the turn pairs keyed by `key`; kind 0: searched from the
    // value side at each query.
    bool BeginTurns(std::uint32_t key, std::uint32_t kind, STurnCursor& cursor) const;
    // -1.0 when the pair {cursor key, value} (kind 1) or {value, cursor
    // key} (kind 0) is a turn pair, else 0.
    bool GetTurnCost(std::uint32_t value, const STurnCursor& cursor, double* cost) const;

protected:
    // Decoding failures pass on as the file's exceptions.
    void Load() override;
    void Unload() override;

private:
    struct Pair {
        std::uint32_t key;
        std::uint32_t value;
    };
    // Where a group's open entries stand in its mode's list; first
    // kUnmade until the group is first walked in that mode (the mode's
    // first walk sets both words of every run to kUnmade).
    static constexpr std::uint32_t kUnmade = 0xFFFFFFFF;
    struct OpenRun {
        std::uint32_t first;
        std::uint32_t end;
    };
    // Appends group k's open entries in the mode's sense to its list (made
    // at the mode's first walk).
    void MakeOpenRun(std::uint32_t mode, std::uint32_t k);
    // The mode's list and its runs, all unmade (at its first walk), then
    // group k's run.
    [[gnu::noinline]] void MakeOpenLists(std::uint32_t mode, std::uint32_t k);
    std::int64_t FirstOfKey(std::uint32_t key) const;
    // False only when no turn pair has this key.
    bool MayHaveKey(std::uint32_t key) const {
        const std::uint32_t bit = key & m_keyMask;
        return (m_keyBits[bit >> 6] >> (bit & 63)) & 1;
    }

    CExtRouteFile* m_file;
    netweights::CWeightsFileI* m_weights;
    std::uint32_t m_n;
    bool m_loaded = false;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
    // count + 1 pairs of words, written whole at a load: each group's start
    // (word 2k) and one past its last taken entry (its first free one, word
    // 2k + 1), so that a group's fill mark and its end (the next start) lie
    // side by side.
    std::unique_ptr<std::uint32_t[]> m_groups;
    std::uint32_t Start(std::uint32_t k) const { return m_groups[2 * std::size_t{k}]; }
    std::uint32_t Stop(std::uint32_t k) const { return m_groups[2 * std::size_t{k} + 1]; }
    std::unique_ptr<STopologyEntry[]> m_entries;
    std::uint32_t m_entryCount = 0;
    // Per mode (0 arriving, 1 leaving) the open entries of the groups
    // walked so far, each group's in walk order (room for every entry,
    // m_openSize of them taken), and each group's run (none before the
    // mode's first walk).
    std::unique_ptr<OpenStep[]> m_open[2];
    std::uint32_t m_openSize[2] = {0, 0};
    std::unique_ptr<OpenRun[]> m_runs[2];
    std::vector<Pair> m_turns;
    // The turn keys hashed to bits (key & m_keyMask): a clear bit means no
    // pair of that key.
    std::vector<std::uint64_t> m_keyBits;
    std::uint32_t m_keyMask = 0;
};

// The adjacency walk, inline: route searches call it for every edge.
inline bool CTopologyBlock::BeginAdjacency(std::uint32_t junction, std::uint32_t mode, SAdjacencyIterator& it) const {
    if (!m_loaded || junction < m_first || junction - m_first >= m_count) return false;
    const std::uint32_t k = junction - m_first;
    it = {mode, junction, Start(k), Stop(k)};
    return true;
}

inline bool CTopologyBlock::NextAdjacent(bool passableOnly, SAdjacentEdge& out, SAdjacencyIterator& it, bool* end) const {
    if (!m_loaded) return false;
    // Leaving forward or arriving backward is the edge's sense 1.
    const std::uint32_t flip = it.mode != 0 ? 1 : 0;
    while (it.current < it.end) {
        const STopologyEntry& e = m_entries[it.current++];
        const std::uint32_t sense = ((e.flags >> 3) & 1) ^ flip;
        if (passableOnly && !((e.flags >> sense) & 1)) continue;
        out = {it.junction, e.other, 2 * e.edge + sense};
        *end = false;
        return true;
    }
    *end = true;
    return true;
}

inline bool CTopologyBlock::BeginOpenAdjacency(std::uint32_t junction, std::uint32_t mode,
                                               SAdjacencyIterator& it) {
    if (!m_loaded || junction < m_first || junction - m_first >= m_count) return false;
    const std::uint32_t k = junction - m_first, m = mode != 0 ? 1 : 0;
    if (!m_runs[m] || m_runs[m][k].first == kUnmade) MakeOpenRun(m, k);
    const OpenRun& run = m_runs[m][k];
    it = {m, junction, run.first, run.end};
    return true;
}

inline bool CTopologyBlock::BeginOpenSteps(std::uint32_t junction, std::uint32_t mode, const OpenStep** first,
                                           const OpenStep** end) {
    SAdjacencyIterator it;
    if (!BeginOpenAdjacency(junction, mode, it)) return false;
    const OpenStep* const steps = m_open[it.mode].get();
    *first = steps + it.current;
    *end = steps + it.end;
    return true;
}

inline bool CTopologyBlock::NextOpen(SAdjacentEdge& out, SAdjacencyIterator& it) const {
    if (!m_loaded || it.current >= it.end) return false;
    const OpenStep& e = m_open[it.mode][it.current++];
    out = {it.junction, e.to, e.directed};
    return true;
}

inline bool CTopologyBlock::BeginTurns(std::uint32_t key, std::uint32_t kind, STurnCursor& cursor) const {
    if (!m_loaded) return false;
    cursor = {kind, key, kind == 1 && MayHaveKey(key) ? FirstOfKey(key) : -1};
    return true;
}

// What maps records to ids and back for a record id map.
class CRecordIdSourceI {
public:
    virtual ~CRecordIdSourceI() = default;
    virtual std::uint32_t GetCount() = 0;
    virtual bool RecordToId(std::int32_t record, std::int32_t* id) = 0;
    virtual bool IdToRecord(std::int32_t id, std::int32_t* record) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Records to ids and back, remembering the last pair mapped either way.
class CRecordIdMap {
public:
    void Attach(const CMyUnkPtr<CRecordIdSourceI>& source);
    std::uint32_t GetCount() const { return m_count; }
    // -1 when the source does not map it.
    std::int32_t MapRecordToId(std::int32_t record);
    std::int32_t MapIdToRecord(std::int32_t id);

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CRecordIdMap> m_member{this, FALSE};
    CMyUnkPtr<CRecordIdSourceI> m_source;
    std::uint32_t m_count = 0;
    // Empty until a pair has been mapped.
    bool m_memoSet = false;
    std::int32_t m_memoRecord = -1;
    std::int32_t m_memoId = -1;
};

// The source table's fields other than "SHAPE", and the index of "SHAPE"
// (-1 until found). For the attribute reader the shape field answers as
// the entry one past the last.
class CLevelFieldMap final : public netweights::CLevelFieldMapI {
public:
    // Walks the fields in order (index = position).
    void Fill(const std::vector<std::u16string>& fields);
    // Takes the last field when its name is `name` (case ignored).
    bool AddLast(const std::vector<std::u16string>& fields, const char16_t* name);
    int GetShapeIndex() const { return m_shape; }

    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_entries.size()); }
    const std::u16string& GetName(std::uint32_t entry) const override;
    int GetSourceField(std::uint32_t entry) const override;
    int Find(const char16_t* name) const override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    struct Entry {
        int field;
        std::u16string name;
    };
    void Take(int field, const std::u16string& name);

    CMyUnkMember<CLevelFieldMap> m_member{this, FALSE};
    std::vector<Entry> m_entries;
    int m_shape = -1;
    std::u16string m_shapeName = u"SHAPE";
};

// A first word and `count` words after it.
class CWordTable {
public:
    // Replaces the words; a short file raises the file's exception.
    void Read(CFile& file, std::uint32_t count);
    std::uint32_t GetFirst() const { return m_first; }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_words.size()); }
    std::uint32_t GetAt(std::uint32_t i) const { return m_words.at(i); }

private:
    std::uint32_t m_first = 0;
    std::vector<std::uint32_t> m_words;
};

struct SIdName {
    std::uint32_t id = 0;
    std::u16string name;
};
