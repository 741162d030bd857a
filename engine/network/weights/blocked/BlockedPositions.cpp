/*
 * Spreads a blocked point over the levels of a network and answers whether a stretch of an edge is
 * free of such points. AddPosition turns one point into two directed ones and carries each
 * upwards, level by level, putting it into that level's sorted list. IsStretchFree relies on that
 * order for its binary search, and the key given with a point is what removes it from the lists
 * again.
 */
#include "engine/network/weights/blocked/BlockedPositions.h"

#include <algorithm>

#include "platform/mfc/exceptions.h"

namespace {

bool Before(const SBlockedPosition& a, std::uint32_t edge, float position) {
    return a.edge < edge || (a.edge == edge && a.position < position);
}

}  // namespace

// Finds the first point at or after from on edge e; the stretch is blocked if that point is still
// on e and not beyond to. With points at 20 and 60, the stretch 30 to 50 finds 60 and is free,
// while 30 to 60 is blocked, as both ends count. The 0 is a dummy search value: the comparison
// uses e and from instead.
bool CBlockedPositionList::IsStretchFree(std::uint32_t e, float from, float to) const {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), 0,
                                     [&](const SBlockedPosition& a, int) { return Before(a, e, from); });
    return it == m_entries.end() || it->edge != e || !(it->position <= to);
}

void CBlockedPositionList::Insert(const SBlockedPosition& entry) {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), entry,
                                     [](const SBlockedPosition& a, const SBlockedPosition& b) {
                                         return Before(a, b.edge, b.position);
                                     });
    m_entries.insert(it, entry);
}

bool CBlockedPositionList::RemoveKey(std::uint32_t key) {
    const std::size_t before = m_entries.size();
    std::erase_if(m_entries, [key](const SBlockedPosition& a) { return a.key == key; });
    return m_entries.size() != before;
}

// Makes new list objects, so a list fetched before a second Init gets no further points. With a
// null source there are no lists, and AddPosition raises its exception.
void CBlockedPositionSet::Init(CBlockedLevelSourceI* source) {
    m_source = source;
    m_lists.clear();
    const std::uint32_t n = source ? source->GetLevelCount() : 0;
    for (std::uint32_t i = 0; i < n; ++i) m_lists.emplace_back(new CBlockedPositionList);
}

bool CBlockedPositionSet::GetLevelList(std::uint32_t i, CMyUnkPtr<CBlockedPositionList>& out) const {
    if (i >= m_lists.size()) return false;
    out = m_lists[i];
    return true;
}

bool CBlockedPositionSet::AddPosition(std::uint32_t edge, float position, std::uint32_t key) {
    CMyUnkPtr<CBlockedLevelI> level;
    if (!m_source || m_lists.empty() || !m_source->GetLevel(0, level) || !level) AfxThrowPlainException();
    struct Direction {
        std::uint32_t edge = 0;
        float position = 0;
        bool active = true;
    } directions[2];
    // The level and the edge are checked before the first insert, so a bad edge number leaves the
    // lists unchanged.
    if (!level->GetDirectedEdges(edge, &directions[0].edge, &directions[1].edge)) AfxThrowPlainException();
    directions[0].position = position;
    directions[1].position = 100.0f - position;
    for (std::uint32_t i = 0;; ++i) {
        for (Direction& d : directions) {
            if (!d.active) continue;
            m_lists[i]->Insert({d.edge, d.position, key});
            std::uint32_t next = 0;
            double first = 0, second = 0;
            // Each direction climbs on its own and stops when its edge is not carried further; the
            // other may go on.
            d.active = level->MapToNextLevel(d.edge, &next, &first, &second);
            if (d.active) {
                d.edge = next;
                // Rescales percent of this edge to percent of the edge above. Position 30 on an
                // edge that covers 50 to 100 becomes 50 + 50 * 0.3 = 65.
                d.position = static_cast<float>(first + (second - first) * d.position * 0.01);
            }
        }
        if (i + 1 >= m_lists.size() || (!directions[0].active && !directions[1].active)) break;
        level.Reset();
        if (!m_source->GetLevel(i + 1, level) || !level) AfxThrowPlainException();
    }
    return true;
}

bool CBlockedPositionSet::RemoveKey(std::uint32_t key) {
    bool removed = false;
    // The list is called before removed is tested; the other way round, the first hit would skip
    // the remaining levels.
    for (const auto& list : m_lists) removed = list->RemoveKey(key) || removed;
    return removed;
}

void CBlockedPositionSet::Clear() {
    for (const auto& list : m_lists) list->Clear();
}
