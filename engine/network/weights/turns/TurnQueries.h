// Turn queries of an opened network level: which turn sequences concern an
// edge. The answers are cursors that walk one turn sequence (one or more
// consecutive items of a level's sequence table) edge by edge, following an
// item of a higher level down into the items of the levels below it.
//
// Cursor states: 0 the edge does not continue the sequence, 1 the sequence
// is complete, 2 the edge continues it, 3 it continues it only from a
// position along the edge (see MatchPosition).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/weights/turns/TurnFile.h"

namespace netturns {

enum ETurnCursorState : int { kTurnNoMatch = 0, kTurnComplete = 1, kTurnContinues = 2, kTurnAtPosition = 3 };

// One turn sequence as its users walk it.
class CTurnSequenceI {
public:
    virtual ~CTurnSequenceI() = default;
    // Matches the next edge of the sequence.
    virtual bool Advance(std::int32_t edge, int* state) = 0;
    // Matches a position (percent, 0 to 100) along the last matched edge;
    // false outside 0 to 100.
    virtual bool MatchPosition(double percent, int* state) = 0;
    // Restarts the walk at the edge, forward when the direction equals the
    // item's flag; false when the item does not hold the edge.
    virtual bool Start(std::int32_t edge, int direction, int* state) = 0;
    // Steps down to the item of the level below; false on level 0.
    virtual bool NextItem(int* moved) = 0;
    virtual bool GetCurrentEdge(std::int32_t* edge) = 0;
    // The distinct edges that end the sequence's items.
    virtual bool GetEdgeSet(std::vector<std::int32_t>& out) = 0;
    // The current item once the walk has passed its last entry.
    virtual bool GetItemWhenDone(std::uint32_t* item) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

using TurnSequenceList = std::vector<CMyUnkPtr<CTurnSequenceI>>;

// The turn file is shared by every cursor made from it.
using TurnFileHandle = std::shared_ptr<CTurnFile>;

class CTurnSequenceCursor final : public CTurnSequenceI {
public:
    // Started over `count` items of `level` from `first`: the first item
    // read, its leading entries equal to its first entry passed. The
    // engine error -16 when the item cannot be read.
    CTurnSequenceCursor(TurnFileHandle file, std::uint32_t level, std::uint32_t first, std::uint32_t count);

    bool Advance(std::int32_t edge, int* state) override;
    bool MatchPosition(double percent, int* state) override;
    bool Start(std::int32_t edge, int direction, int* state) override;
    bool NextItem(int* moved) override;
    bool GetCurrentEdge(std::int32_t* edge) override;
    bool GetEdgeSet(std::vector<std::int32_t>& out) override;
    bool GetItemWhenDone(std::uint32_t* item) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    // The next item of the sequence that agrees with the edges matched so
    // far replaces the current one; false when none remains.
    bool Expand();

private:
    struct SView {
        std::uint32_t level = 0;
        SSequence item;
    };
    SSequence Read(std::uint32_t level, std::uint32_t item) const;
    // The views of an item of this cursor's level and the items below it,
    // as deep as `depth` views.
    std::vector<SView> Chain(std::uint32_t item, std::size_t depth) const;
    bool Past(const SView& v) const {
        return m_index < 0 || m_index >= static_cast<std::int64_t>(v.item.entries.size());
    }

    CMyUnkMember<CTurnSequenceCursor> m_member{this, FALSE};
    TurnFileHandle m_file;
    std::uint32_t m_level, m_item, m_remaining;
    std::vector<SView> m_views;
    std::size_t m_current = 0;
    std::int64_t m_index = 0;
    int m_step = 1;
    std::vector<std::pair<std::int32_t, std::uint32_t>> m_matched;  // edge, level of its view
};

// A two-edge turn: its cursor is made when first used.
class CTurnPair final : public CTurnSequenceI {
public:
    CTurnPair(TurnFileHandle file, std::uint32_t level, std::uint32_t item, std::uint32_t count, std::uint32_t edge)
        : m_file(std::move(file)), m_level(level), m_item(item), m_count(count), m_edge(edge) {}

    bool Advance(std::int32_t edge, int* state) override { return Cursor().Advance(edge, state); }
    bool MatchPosition(double percent, int* state) override { return Cursor().MatchPosition(percent, state); }
    bool Start(std::int32_t edge, int direction, int* state) override { return Cursor().Start(edge, direction, state); }
    bool NextItem(int* moved) override { return Cursor().NextItem(moved); }
    bool GetCurrentEdge(std::int32_t* edge) override { return Cursor().GetCurrentEdge(edge); }
    bool GetEdgeSet(std::vector<std::int32_t>& out) override { return Cursor().GetEdgeSet(out); }
    bool GetItemWhenDone(std::uint32_t* item) override { return Cursor().GetItemWhenDone(item); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    std::uint32_t EdgeKey() const noexcept { return m_edge; }

private:
    CTurnSequenceCursor& Cursor();

    CMyUnkMember<CTurnPair> m_member{this, FALSE};
    TurnFileHandle m_file;
    std::uint32_t m_level, m_item, m_count, m_edge;
    CMyUnkPtr<CTurnSequenceCursor> m_cursor;
};

// The turns of table 8 that start with one edge key in one direction.
class CTurnStartList {
public:
    struct SEntry {
        std::uint32_t second;
        int kind;
        std::uint32_t value, count;
    };
    CTurnStartList(TurnFileHandle file, std::uint32_t level, std::uint32_t key, int direction,
                   std::vector<SEntry> entries)
        : m_file(std::move(file)), m_level(level), m_key(key), m_direction(direction), m_entries(std::move(entries)) {}

    // The first entry with that second key: kind 1 gives a pair, kind 2 a
    // started cursor; kind 0 (and true) without one.
    bool Lookup(std::uint32_t second, int* kind, CMyUnkPtr<CTurnSequenceI>& out) const;
    const std::vector<SEntry>& Entries() const noexcept { return m_entries; }
    int Direction() const noexcept { return m_direction; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTurnStartList> m_member{this, FALSE};
    TurnFileHandle m_file;
    std::uint32_t m_level, m_key;
    int m_direction;
    std::vector<SEntry> m_entries;
};

// The turn data of one level of an opened network.
class CLevelTurnData {
public:
    CLevelTurnData(TurnFileHandle file, std::uint32_t level) : m_file(std::move(file)), m_level(level) {}

    // Table 8: the turns whose key is the edge and whose flag equals the
    // direction; `found` only when there are any.
    bool FindTurnStarts(std::uint32_t edge, int direction, bool* found, CMyUnkPtr<CTurnStartList>& out);
    // The sequences of the next level that pass the position (percent) of
    // the edge in the direction: state 2 and the cursors, each stepped
    // down one item; state 0 without any. False when a kept cursor cannot
    // step down.
    bool GetSequencesAtPosition(std::int32_t edge, double position, int direction, int* state,
                                TurnSequenceList& out);
    // Table 1: the sequences of this level that the edge completes in the
    // direction; `found` when the edge has any record there.
    bool GetSequencesFromEdge(std::int32_t edge, int direction, bool* found, TurnSequenceList& out);
    // Table 2: one cursor per item listed for the element.
    bool GetSequencesOfElement(std::uint32_t element, bool* found, TurnSequenceList& out);
    const TurnFileHandle& GetTurnFile() const noexcept { return m_file; }
    std::uint32_t Level() const noexcept { return m_level; }

private:
    TurnFileHandle m_file;
    std::uint32_t m_level;
};

}  // namespace netturns
