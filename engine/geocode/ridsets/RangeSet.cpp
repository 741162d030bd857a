/*
 * Keeps ranges in a map from low to high and turns record ids into such sets, one per table block.
 * Build cracks each id and adds its row as a range of one; CBlockIdBrowser then steps through the
 * blocks and hands out a CObjectIdBrowser on the set of each. Both browsers need Reset before
 * Next, and they hold iterators into the maps they walk.
 */
#include "engine/geocode/ridsets/RangeSet.h"

#include <algorithm>

namespace geocode {

namespace {
bool Below(const SRange& a, const SRange& b) { return a.high < b.high && a.low < b.low; }
}  // namespace

bool CRangeSet::Touches(const SRange& a, const SRange& b) {
    if (a.Empty() || b.Empty()) return false;
    // Widened to 64 bits because high + 1 would overflow at the largest 32-bit value. {1,3}
    // touches {4,6} since 3 + 1 >= 4, but not {5,6}.
    return static_cast<std::int64_t>(a.high) + 1 >= b.low && static_cast<std::int64_t>(b.high) + 1 >= a.low;
}

CRangeSet::RangeMap::iterator CRangeSet::FindMatch(const SRange& r) {
    // Stored ranges are disjoint and ascending, so "below r" holds for a
    // prefix of them; the first range that is not below r is the one before
    // the first low >= r.low, or that one.
    auto it = m_ranges.lower_bound(r.low);
    if (it != m_ranges.begin()) {
        auto prev = std::prev(it);
        if (!Below({prev->first, prev->second}, r)) it = prev;
    }
    if (it == m_ranges.end() || Below(r, {it->first, it->second})) return m_ranges.end();
    return it;
}

void CRangeSet::Add(const SRange& r) {
    if (r.Empty()) return;
    auto found = FindMatch(r);
    if (found == m_ranges.end()) {
        // A stored range with the same low would have matched, so this overwrites nothing.
        m_ranges[r.low] = r.high;
        return;
    }
    SRange m{found->first, found->second};
    if (m == r) return;
    const SRange original = m;
    auto unite = [&m](const SRange& o) {
        m.low = std::min(m.low, o.low);
        m.high = std::max(m.high, o.high);
    };
    if (Touches(m, r)) unite(r);
    // With {1,5} and {10,12} stored, adding {3,20} matches {10,12} and widens m to {3,20}; the
    // range before it then touches, giving {1,20}.
    if (auto next = std::next(found); next != m_ranges.end() && Touches(m, {next->first, next->second})) {
        unite({next->first, next->second});
        m_ranges.erase(next);
    }
    if (found != m_ranges.begin()) {
        auto prev = std::prev(found);
        if (Touches(m, {prev->first, prev->second})) {
            unite({prev->first, prev->second});
            m_ranges.erase(prev);
        }
    }
    if (!(m == original)) {
        // The low bound is the map key and cannot change in place, so the entry is replaced.
        m_ranges.erase(found);
        m_ranges[m.low] = m.high;
    }
}

std::vector<SRange> CRangeSet::Ranges() const {
    std::vector<SRange> out;
    for (const auto& [low, high] : m_ranges) out.push_back({low, high});
    return out;
}

bool CObjectIdBrowser::Reset() {
    m_next = m_set.Map().begin();
    m_current = SRange{};
    m_done = true;
    // An empty set is no failure: the browser is simply done at once.
    if (m_next == m_set.Map().end()) return true;
    m_current = {m_next->first, m_next->second};
    ++m_next;
    m_id = m_current.low;
    m_done = false;
    return true;
}

bool CObjectIdBrowser::Next(std::uint32_t* id) {
    if (m_done || m_current.Empty()) return false;
    *id = static_cast<std::uint32_t>(m_id);
    // The id after the one handed out is prepared here, so IsDone turns true together with the
    // last id.
    if (m_id < m_current.high) {
        ++m_id;
    } else if (m_next != m_set.Map().end()) {
        m_current = {m_next->first, m_next->second};
        ++m_next;
        m_id = m_current.low;
    } else {
        m_done = true;
    }
    return true;
}

bool CBlockIdBrowser::Build(const std::vector<std::uint32_t>& ids, const CIdCrackerI& cracker) {
    m_ready = false;
    m_blocks.clear();
    for (std::uint32_t id : ids) {
        std::uint32_t block = 0, row = 0;
        // Blocks filled so far remain, but m_ready is still false, so Reset and Next refuse them.
        if (!cracker.CrackId(id, &block, &row)) return false;
        const auto v = static_cast<std::int32_t>(row);
        m_blocks[block].Add({v, v});
    }
    m_current = m_blocks.end();
    m_ready = true;
    return true;
}

bool CBlockIdBrowser::Reset() {
    if (!m_ready) return false;
    m_current = m_blocks.begin();
    return true;
}

bool CBlockIdBrowser::Next(std::uint32_t* block, CMyUnkPtr<CObjectIdBrowser>& ids) {
    if (IsDone()) return false;
    *block = m_current->first;
    ids = CMyUnkPtr<CObjectIdBrowser>(new CObjectIdBrowser(m_current->second));
    ++m_current;
    return true;
}

}  // namespace geocode
