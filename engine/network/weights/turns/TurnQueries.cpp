/*
 * Answers which turn sequences concern an edge, with cursors that walk stored items edge by edge.
 * CLevelTurnData filters the turn file's records by direction and position and starts a cursor for
 * those that fit; CTurnStartList does so for the second edge of a turn. A cursor keeps one view
 * per level it has stepped down to, with m_index as its place in the deepest. When an edge or
 * position does not fit, Expand swaps in a later item of the sequence that repeats the edges
 * walked so far, so the items act as alternatives.
 */
#include "engine/network/weights/turns/TurnQueries.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime/Exceptions.h"

namespace netturns {

namespace {

constexpr double kPositionTolerance = 0.0001;

CMyUnkPtr<CTurnSequenceI> StartedCursor(const TurnFileHandle& file, std::uint32_t level, std::uint32_t item,
                                        std::uint32_t count) {
    CMyUnkPtr<CTurnSequenceI> out;
    CreateCounted<CTurnSequenceCursor>(out, file, level, item, count);
    return out;
}

}  // namespace

// The count includes the first item, so 4 leaves 3 alternatives, and 0 is taken as 1. Passing the
// leading run makes the first Advance match the edge after it: entries {7, 7, 9} start with
// m_index 2.
CTurnSequenceCursor::CTurnSequenceCursor(TurnFileHandle file, std::uint32_t level, std::uint32_t first,
                                         std::uint32_t count)
    : m_file(std::move(file)), m_level(level), m_item(first), m_remaining(count > 0 ? count - 1 : 0) {
    m_views.push_back({level, Read(level, first)});
    const std::vector<std::int32_t>& e = m_views[0].item.entries;
    while (m_index < static_cast<std::int64_t>(e.size()) && e[static_cast<std::size_t>(m_index)] == e[0]) ++m_index;
}

SSequence CTurnSequenceCursor::Read(std::uint32_t level, std::uint32_t item) const {
    SSequence s;
    if (!m_file || !m_file->GetSequence(level, item, s)) ThrowIMException(-16, u"a turn sequence item is missing");
    // Advance and MatchPosition index the positions by entry, so a shorter list would be read past
    // its end.
    if (!s.positions.empty() && s.positions.size() != s.entries.size())
        ThrowIMException(-16, u"a turn sequence item has positions for some of its entries");
    return s;
}

// The chain ends short of the depth at level 0 or at a negative value; Expand passes over such an
// item, as it could not replace every view.
std::vector<CTurnSequenceCursor::SView> CTurnSequenceCursor::Chain(std::uint32_t item, std::size_t depth) const {
    std::vector<SView> chain;
    chain.push_back({m_level, Read(m_level, item)});
    while (chain.size() < depth) {
        const SView& last = chain.back();
        if (last.level == 0 || last.item.value < 0) break;
        chain.push_back({last.level - 1, Read(last.level - 1, static_cast<std::uint32_t>(last.item.value))});
    }
    return chain;
}

// Items are tried in order and not returned to. Only the current view is compared, but a success
// replaces all views, so references into m_views taken before the call no longer hold.
bool CTurnSequenceCursor::Expand() {
    // The walked part of the current view: what a replacement must repeat.
    const SView& old = m_views[m_current];
    const auto size = static_cast<std::int64_t>(old.item.entries.size());
    const std::int64_t from = m_step > 0 ? 0 : std::clamp<std::int64_t>(m_index + 1, 0, size);
    const std::int64_t to = m_step > 0 ? std::clamp<std::int64_t>(m_index, 0, size) : size;
    while (m_remaining > 0) {
        ++m_item;
        --m_remaining;
        std::vector<SView> chain = Chain(m_item, m_views.size());
        if (chain.size() < m_views.size()) continue;
        const SView& fresh = chain[m_current];
        const auto freshSize = static_cast<std::int64_t>(fresh.item.entries.size());
        // Walking backward the walked part is the tail of the view.
        const std::int64_t shift = m_step > 0 ? 0 : freshSize - size;
        // Walking backward with 3 old and 5 new entries, the shift is 2: at m_index 0, old entries
        // 1 and 2 must equal new entries 3 and 4, and the walk goes on at new entry 2. An item too
        // short for the walked part is dropped here, before it is indexed.
        if (from + shift < 0 || to + shift > freshSize) continue;
        bool agree = true;
        for (std::int64_t i = from; i < to && agree; ++i)
            agree = fresh.item.entries[static_cast<std::size_t>(i + shift)] == old.item.entries[static_cast<std::size_t>(i)];
        if (!agree) continue;
        m_index += shift;
        m_views = std::move(chain);
        return true;
    }
    return false;
}

// A whole run of equal entries is consumed as one edge. On a view already passed the answer is
// complete whatever the edge, and m_matched gets nothing.
bool CTurnSequenceCursor::Advance(std::int32_t edge, int* state) {
    for (;;) {
        const SView& v = m_views[m_current];
        if (Past(v)) {
            *state = kTurnComplete;
            return true;
        }
        if (v.item.entries[static_cast<std::size_t>(m_index)] != edge) {
            if (!Expand()) {
                *state = kTurnNoMatch;
                return true;
            }
            // Takes v afresh, since Expand replaced the views; the new item may also end right
            // where the walked part does, which then gives complete.
            continue;
        }
        *state = kTurnContinues;
        m_matched.emplace_back(edge, v.level);
        std::int64_t last = m_index;
        while (!Past(v) && v.item.entries[static_cast<std::size_t>(m_index)] == edge) {
            last = m_index;
            m_index += m_step;
        }
        if (Past(v)) *state = kTurnComplete;
        // Comes last because it overrides complete. Walking forward with the flag unset, a second
        // position of 60 on the run's last entry gives kTurnAtPosition, and one of 100 does not.
        if (!v.item.positions.empty()) {
            const auto& [first, second] = v.item.positions[static_cast<std::size_t>(last)];
            const bool bySecond = m_step < 0 ? v.item.flag : !v.item.flag;
            if (bySecond ? second < 100 - kPositionTolerance : first > kPositionTolerance) *state = kTurnAtPosition;
        }
        return true;
    }
}

bool CTurnSequenceCursor::MatchPosition(double percent, int* state) {
    // Written as a negation so that NaN is refused too.
    if (!(percent >= 0 && percent <= 100)) return false;
    for (;;) {
        const SView& v = m_views[m_current];
        if (v.item.positions.empty() || m_matched.empty()) {
            *state = kTurnNoMatch;
            return true;
        }
        const std::int32_t edge = m_matched.back().first;
        // Picks the same end of the entry as the test in Advance.
        const bool byFirst = m_step < 0 ? !v.item.flag : v.item.flag;
        const auto size = static_cast<std::int64_t>(v.item.entries.size());
        // Goes back over the run that Advance consumed. A hit puts m_index right after the
        // matching entry, so the next Advance may match the same edge again.
        for (std::int64_t i = m_index - m_step; i >= 0 && i < size && v.item.entries[static_cast<std::size_t>(i)] == edge;
             i -= m_step) {
            const auto& [first, second] = v.item.positions[static_cast<std::size_t>(i)];
            if (std::fabs((byFirst ? first : second) - percent) <= kPositionTolerance) {
                *state = kTurnContinues;
                m_index = i + m_step;
                return true;
            }
        }
        // A later item repeats the edges but can differ in positions; m_index is already shifted
        // to fit it, so the search just runs again.
        if (!Expand()) {
            *state = kTurnNoMatch;
            return true;
        }
    }
}

bool CTurnSequenceCursor::Start(std::int32_t edge, int direction, int* state) {
    const SView& v = m_views[m_current];
    // Direction 1 with the flag set, or 0 with it unset, walks forward; the mixed cases walk
    // backward.
    const int step = direction == (v.item.flag ? 1 : 0) ? 1 : -1;
    const auto size = static_cast<std::int64_t>(v.item.entries.size());
    std::int64_t at = step > 0 ? 0 : size - 1;
    while (at >= 0 && at < size && v.item.entries[static_cast<std::size_t>(at)] != edge) at += step;
    if (at < 0 || at >= size) return false;
    *state = (step > 0 ? at == size - 1 : at == 0) ? kTurnComplete : kTurnContinues;
    m_step = step;
    m_matched.clear();
    // Left on the edge found, not after it, so the next Advance has to name that edge again.
    m_index = at;
    return true;
}

bool CTurnSequenceCursor::NextItem(int* moved) {
    if (m_views.empty()) return false;
    const SView& v = m_views[m_current];
    if (v.level == 0 || v.item.value < 0) return false;
    // The new view is built before the vector grows, but v may dangle afterwards, so the code
    // below goes through m_views.
    if (m_current + 1 == m_views.size())
        m_views.push_back({v.level - 1, Read(v.level - 1, static_cast<std::uint32_t>(v.item.value))});
    ++m_current;
    const auto size = static_cast<std::int64_t>(m_views[m_current].item.entries.size());
    m_index = m_step > 0 ? 0 : size - 1;
    *moved = 1;
    return true;
}

// Gives the entry by which the walk enters the current view, wherever m_index stands.
bool CTurnSequenceCursor::GetCurrentEdge(std::int32_t* edge) {
    const std::vector<std::int32_t>& e = m_views[m_current].item.entries;
    if (e.empty()) return false;
    *edge = m_step > 0 ? e.front() : e.back();
    return true;
}

// Uses up the remaining alternatives through Expand: afterwards the cursor stays on the last item
// that agreed, and a later mismatch finds no replacement.
bool CTurnSequenceCursor::GetEdgeSet(std::vector<std::int32_t>& out) {
    out.clear();
    auto add = [&] {
        const std::vector<std::int32_t>& e = m_views[m_current].item.entries;
        if (e.empty()) return;
        const std::int32_t end = m_step > 0 ? e.back() : e.front();
        if (std::find(out.begin(), out.end(), end) == out.end()) out.push_back(end);
    };
    add();
    while (Expand()) add();
    return true;
}

bool CTurnSequenceCursor::GetItemWhenDone(std::uint32_t* item) {
    if (!Past(m_views[m_current])) return false;
    *item = m_item;
    return true;
}

// Nothing is read before the first forwarded call, so a missing item raises its error there and
// not in Lookup. The one cursor then keeps the walk's state between calls.
CTurnSequenceCursor& CTurnPair::Cursor() {
    if (!m_cursor) CreateCounted<CTurnSequenceCursor>(m_cursor, m_file, m_level, m_item, m_count);
    return *m_cursor.Object();
}

// An unknown second key is no failure, and out is then left alone.
bool CTurnStartList::Lookup(std::uint32_t second, int* kind, CMyUnkPtr<CTurnSequenceI>& out) const {
    for (const SEntry& e : m_entries) {
        if (e.second != second) continue;
        *kind = e.kind;
        if (e.kind == 1) {
            CreateCounted<CTurnPair>(out, m_file, m_level, e.value, e.count, m_key);
        } else {
            out = StartedCursor(m_file, m_level, e.value, e.count);
        }
        return true;
    }
    *kind = 0;
    return true;
}

bool CLevelTurnData::FindTurnStarts(std::uint32_t edge, int direction, bool* found, CMyUnkPtr<CTurnStartList>& out) {
    *found = false;
    std::vector<CTurnStartList::SEntry> entries;
    for (const SStartRecord& r : m_file->FindStarts(m_level, edge))
        if ((r.flag ? 1 : 0) == direction) entries.push_back({r.second, r.kind, r.value, r.count});
    if (entries.empty()) return true;
    CreateCounted<CTurnStartList>(out, m_file, m_level, edge, direction, std::move(entries));
    *found = true;
    return true;
}

bool CLevelTurnData::GetSequencesAtPosition(std::int32_t edge, double position, int direction, int* state,
                                            TurnSequenceList& out) {
    *state = kTurnNoMatch;
    out.clear();
    // The top level has no next level to search, which counts as no match and not as a failure.
    if (m_level + 1 >= m_file->GetLevelCount() || edge < 0) return true;
    const std::uint32_t next = m_level + 1;
    const auto key = static_cast<std::uint32_t>(edge);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
    // Table 1: sequences that leave the edge ahead of the position.
    for (const SPositionRecord& r : m_file->FindPositions(next, 2, key)) {
        if ((r.side ? 1 : 0) != direction) continue;
        // For position 30, a position2 of 50 is ahead in direction 1, and one of 10 in direction
        // 0.
        const bool ahead = direction == 1 ? r.position2 - kPositionTolerance > position
                                          : r.position2 + kPositionTolerance < position;
        if (ahead) items.emplace_back(r.value1, r.value2);
    }
    // Table 4: sequences whose stretch holds the position.
    for (const SPositionRecord& r : m_file->FindPositions(next, 1, key)) {
        // The stretch includes position1 but not position2, within the tolerance: from 20 to 50 in
        // direction 1, position 20 is kept and 50 is not. In direction 0 it runs from the higher
        // value to the lower.
        const bool inside = direction == 1 ? r.position1 - kPositionTolerance < position &&
                                                 position < r.position2 - kPositionTolerance
                                           : position < r.position1 + kPositionTolerance &&
                                                 r.position2 + kPositionTolerance < position;
        if (inside) items.emplace_back(r.value1, r.value2);
    }
    for (const auto& [item, count] : items) {
        CMyUnkPtr<CTurnSequenceI> cursor = StartedCursor(m_file, next, item, count);
        int s = kTurnNoMatch;
        cursor->Advance(edge, &s);
        if (s == kTurnNoMatch) continue;
        if (s == kTurnAtPosition) {
            int m = kTurnNoMatch;
            // A sequence that holds only part of the edge is kept only if an entry's end lies at
            // the asked position.
            if (!cursor->MatchPosition(position, &m) || m != kTurnContinues) continue;
        }
        out.push_back(cursor);
    }
    if (out.empty()) return true;
    *state = kTurnContinues;
    // The cursors were started on the next level; this step brings each to the edges of this one.
    // On false, some may have stepped and others not.
    for (auto& cursor : out) {
        int moved = 0;
        if (!cursor->NextItem(&moved) || moved != 1) return false;
    }
    return true;
}

bool CLevelTurnData::GetSequencesFromEdge(std::int32_t edge, int direction, bool* found, TurnSequenceList& out) {
    *found = false;
    out.clear();
    if (edge < 0) return true;
    bool any = false;
    for (const SPositionRecord& r : m_file->FindPositions(m_level, 2, static_cast<std::uint32_t>(edge))) {
        if ((r.side ? 1 : 0) != direction) continue;
        any = true;
        CMyUnkPtr<CTurnSequenceI> cursor = StartedCursor(m_file, m_level, r.value1, r.value2);
        int s = kTurnNoMatch;
        cursor->Advance(edge, &s);
        // An edge that merely continues the sequence is left out, so found can be true with an
        // empty list.
        if (s == kTurnComplete) out.push_back(cursor);
    }
    *found = any;
    return true;
}

bool CLevelTurnData::GetSequencesOfElement(std::uint32_t element, bool* found, TurnSequenceList& out) {
    *found = false;
    out.clear();
    const std::vector<std::uint32_t> items = m_file->FindList(m_level, element);
    if (items.empty()) return true;
    // With a count of 1 a cursor has no alternatives, so its first mismatch is final.
    for (std::uint32_t item : items) out.push_back(StartedCursor(m_file, m_level, item, 1));
    *found = true;
    return true;
}

}  // namespace netturns
