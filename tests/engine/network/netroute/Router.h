// The test router's search: a heap Dijkstra (4-ary heap) over the directed edges
// of one level, arriving edge by arriving edge, that uses only the level
// reader's walk (EnumerateTurns / EnumerateTurnsFrom, the enumerator's
// Start / Next / GetEdge / GetOtherJunction / GetEdgeValue / GetCost; a
// turn cost of -1 forbids the turn). Junctions are found by the exact
// coordinates of the streets' end points.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <map>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/weights/reader/LevelReader.h"

namespace netroute {

struct SPoint {
    double x = 0, y = 0;
    bool operator<(const SPoint& o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const SPoint& o) const { return x == o.x && y == o.y; }
};

// A walk that cannot be made: the level is damaged.
[[noreturn]] inline void RouterFail(const std::string& text) { throw std::runtime_error(text); }

// The street of a directed edge and whether it runs against the street's
// digitised direction. A level without an id map numbers its records as
// the streets table does.
inline bool StreetOf(CRoutingLevelReader& level, std::uint32_t d, std::int32_t* id, std::uint32_t* against) {
    if (level.GetSourceEdge(d, id, against)) return true;
    std::uint32_t along = 0;
    if (!level.IsAlongDigitising(d, &along)) return false;
    *id = static_cast<std::int32_t>(d / 2);
    *against = along ? 0 : 1;
    return true;
}

class CRouter {
public:
    CRouter(CMyUnkPtr<CRoutingLevelReader> level, std::uint32_t attribute, bool timed, double time)
        : m_level(std::move(level)), m_attribute(attribute), m_timed(timed), m_time(time) {}

    // Junctions by the coordinates of the street ends they stand for; the
    // record of each directed edge's street.
    void MapJunctions(const std::vector<std::pair<SPoint, SPoint>>& ends) {
        const std::uint32_t junctions = m_level->GetCount(0);
        for (std::uint32_t j = 0; j < junctions; ++j) {
            CMyUnkPtr<CTurnEnumerator> t;
            if (!m_level->EnumerateTurns({j, 1, 0}, t)) RouterFail("junction " + std::to_string(j) + " cannot be walked");
            bool end = false;
            if (!t->Start(&end)) RouterFail("junction " + std::to_string(j) + " cannot be walked");
            while (t->Next(&end)) {
                std::uint32_t d = 0;
                std::int32_t id = 0;
                std::uint32_t against = 0;
                if (!t->GetEdge(&d) || !StreetOf(*m_level.Object(), d, &id, &against))
                    RouterFail("an edge of junction " + std::to_string(j) + " has no street");
                const std::size_t record = static_cast<std::size_t>(id);
                if (id < 0 || record >= ends.size()) RouterFail("street " + std::to_string(id) + " is not in the shapefile");
                // Leaving j along the digitised direction: j is the street's first point.
                const SPoint p = against ? ends[record].second : ends[record].first;
                auto [it, added] = m_junctions.emplace(p, j);
                if (!added && it->second != j) RouterFail("two junctions at one street end");
                auto [at, first] = m_points.emplace(j, p);
                if (!first && !(at->second == p)) RouterFail("junction " + std::to_string(j) + " at two points");
            }
        }
    }

    bool FindJunction(const SPoint& p, std::uint32_t* j) const {
        const auto it = m_junctions.find(p);
        if (it == m_junctions.end()) return false;
        *j = it->second;
        return true;
    }

    // Cost -1 without a path; the directed edges of the path and the sum of
    // its turns' costs.
    double Route(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>& path, double* turns) {
        path.clear();
        *turns = 0;
        if (from == to) return 0;
        Reset();
        SEdgeState* const state = m_state.data();
        auto reach = [&](std::uint32_t e, double cost, std::uint32_t via, float turn) {
            SEdgeState& s = state[e];
            if (s.dist == std::numeric_limits<double>::infinity()) m_touched.push_back(e);
            s.dist = cost;
            s.previous = via;
            s.turn = turn;
            m_heap.Push({cost, e});
        };
        // The first edges: their own values.
        Walk(from, nullptr, [&](std::uint32_t d, std::uint32_t, double value, float) {
            if (value < state[d].dist) reach(d, value, kNone, 0);
        });
        while (!m_heap.Empty()) {
            const auto [cost, d] = m_heap.Pop();
            if (cost > state[d].dist) continue;
            ++m_expansions;
            const std::uint32_t at = state[d].other;
            if (at == to) {
                for (std::uint32_t e = d; e != kNone; e = state[e].previous) {
                    path.push_back(e);
                    *turns += static_cast<double>(state[e].turn);
                }
                std::reverse(path.begin(), path.end());
                return cost;
            }
            Walk(at, &d, [&](std::uint32_t e, std::uint32_t, double value, float turn) {
                const double next = cost + static_cast<double>(turn) + value;
                if (next < state[e].dist) reach(e, next, d, turn);
            });
        }
        return -1;
    }

    // Edges settled by the searches so far.
    std::uint64_t GetExpansions() const { return m_expansions; }

    void PrepareEnds() { m_state.assign(m_level->GetCount(1), SEdgeState{}); }

    // Every directed edge a route may take, with its value: "fid,d,cost".
    void DumpEdges(FILE* out) {
        std::fprintf(out, "fid,d,cost\n");
        for (std::uint32_t j = 0; j < m_level->GetCount(0); ++j) {
            Walk(j, nullptr, [&](std::uint32_t d, std::uint32_t, double value, float) {
                std::int32_t id = 0;
                std::uint32_t against = 0;
                if (!StreetOf(*m_level.Object(), d, &id, &against)) RouterFail("edge " + std::to_string(d) + " has no street");
                std::fprintf(out, "%d,%c,%.9g\n", id, against ? '-' : '+', value);
            });
        }
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    using SItem = std::pair<double, std::uint32_t>;

    // A 4-ary min-heap of (cost, edge), ordered by cost, then edge: the
    // order is total, so items come out as from any other heap.
    class CQueue {
    public:
        bool Empty() const { return m_items.empty(); }
        void Clear() { m_items.clear(); }
        void Push(const SItem& item) {
            std::size_t i = m_items.size();
            m_items.push_back(item);
            while (i > 0) {
                const std::size_t parent = (i - 1) / 4;
                if (!(item < m_items[parent])) break;
                m_items[i] = m_items[parent];
                i = parent;
            }
            m_items[i] = item;
        }
        SItem Pop() {
            const SItem top = m_items.front();
            const SItem last = m_items.back();
            m_items.pop_back();
            const std::size_t n = m_items.size();
            if (n == 0) return top;
            std::size_t i = 0;
            for (;;) {
                const std::size_t first = 4 * i + 1;
                if (first >= n) break;
                std::size_t best = first;
                const std::size_t end = std::min(first + 4, n);
                for (std::size_t c = first + 1; c < end; ++c)
                    if (m_items[c] < m_items[best]) best = c;
                if (!(m_items[best] < last)) break;
                m_items[i] = m_items[best];
                i = best;
            }
            m_items[i] = last;
            return top;
        }

    private:
        std::vector<SItem> m_items;
    };

    // The search's arrays, sized to the level's directed edges once and
    // cleared only where the last search touched them.
    void Reset() {
        const std::uint32_t edges = m_level->GetCount(1);
        if (m_state.size() != edges) {
            m_state.assign(edges, SEdgeState{});
            m_touched.clear();
        }
        for (std::uint32_t e : m_touched) m_state[e].dist = std::numeric_limits<double>::infinity();
        m_touched.clear();
        m_heap.Clear();
    }

    // Every passable edge leaving junction j (after arriving on *arriving),
    // with its value and the turn's cost; forbidden turns and edges without
    // a value are left out.
    template <class F>
    void Walk(std::uint32_t j, const std::uint32_t* arriving, F&& visit) {
        CMyUnkPtr<CTurnEnumerator> t;
        const bool walked = arriving ? m_level->EnumerateTurnsFrom({j, 1, 1}, *arriving, m_attribute, t)
                                     : m_level->EnumerateTurns({j, 1, 1}, t);
        if (!walked) RouterFail("junction " + std::to_string(j) + " cannot be walked");
        bool end = false;
        if (!t->Start(&end)) RouterFail("walk failed");
        while (t->Next(&end)) {
            std::uint32_t d = 0, other = 0;
            float value = 0, turn = 0;
            if (!t->GetEdge(&d) || !t->GetOtherJunction(&other)) RouterFail("walk failed");
            m_state[d].other = other;
            if (arriving) {
                if (!t->GetCost(&turn)) RouterFail("turn cost failed");
                if (turn < 0) continue;  // forbidden
            }
            if (!EdgeValue(arriving ? t.Object() : nullptr, d, &value)) continue;
            visit(d, other, static_cast<double>(value), turn);
        }
    }

    // The walk's value when it has one (an arriving edge), else the
    // level's; a null value leaves the edge out.
    bool EdgeValue(CTurnEnumerator* t, std::uint32_t d, float* value) {
        int has = 0;
        if (m_timed) return m_level->ReadAttributeValueAt(d, 1, m_attribute, m_time, value, &has) && has && *value >= 0;
        if (t) return t->GetEdgeValue(value) && *value >= 0;
        return m_level->ReadAttributeValue(d, 1, m_attribute, value, &has) && has && *value >= 0;
    }

    CMyUnkPtr<CRoutingLevelReader> m_level;
    std::uint32_t m_attribute;
    bool m_timed;
    double m_time;
    std::map<SPoint, std::uint32_t> m_junctions;
    std::map<std::uint32_t, SPoint> m_points;
    // Per directed edge, side by side (one cache line per edge reached):
    // the search's cost, previous edge and turn cost into it, and the
    // junction the edge leads to (kept between searches).
    struct SEdgeState {
        double dist = std::numeric_limits<double>::infinity();
        std::uint32_t previous = kNone;
        float turn = 0;
        std::uint32_t other = kNone;
    };
    std::vector<SEdgeState> m_state;
    std::vector<std::uint32_t> m_touched;
    CQueue m_heap;
    std::uint64_t m_expansions = 0;
};

}  // namespace netroute
