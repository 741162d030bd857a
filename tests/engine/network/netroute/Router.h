// The test router's search: a heap Dijkstra (4-ary heap) over the directed edges
// of one level, arriving edge by arriving edge, that uses only the level
// reader's walk (EnumerateTurns / EnumerateTurnsFrom, the enumerator's
// Start / Next / GetEdge / GetOtherJunction / GetEdgeValue / GetCost; a
// turn cost of -1 forbids the turn). The turn file's bans (two edges, or
// sequences of three or more) come from the level's turn queries: a search state is the arriving edge and
// the progress of the turn sequences it is inside of (CTurnProgress).
// Where every turn through a junction is free, the states into it differ
// only in cost: the first in the heap's order is the only one pushed and
// walked, so such a junction costs what it would in a search by junction.
// Junctions are found by the exact coordinates of the streets' end points.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/weights/reader/LevelReader.h"
#include "engine/network/weights/turns/TurnQueries.h"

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

// The turn file's bans of two edges, and the progress of the turn
// sequences of three or more edges that a walk is inside of, interned: 0 is "inside none". A sequence is its item, item
// count and the edges matched after its first one.
class CTurnProgress {
public:
    static constexpr std::uint32_t kBanned = 0xFFFFFFFFu;

    explicit CTurnProgress(CRoutingLevelReader& level) : m_progress(1) {
        CMyUnkPtr<netturns::CLevelTurnData> data;
        level.GetTurnData(data);
        if (data && data.Object()->File()) m_queries.emplace_back(data);
    }

    // The progress after turning from d into e with progress `at`; kBanned
    // when the turn completes a sequence.
    std::uint32_t Step(std::uint32_t at, std::uint32_t d, std::uint32_t e) {
        if (m_queries.empty() || (at == 0 && !MayStart(e))) return 0;
        return Advance(at, d, e);
    }
    // Whether a turn into e may start a turn sequence: Step from progress
    // 0 into e is 0 when not.
    bool MayStartAt(std::uint32_t e) { return !m_queries.empty() && MayStart(e); }
    // Whether the level has a turn file: without one every Step is 0.
    bool Any() const { return !m_queries.empty(); }

private:

    std::uint32_t Advance(std::uint32_t at, std::uint32_t d, std::uint32_t e) {
        std::vector<SPartial> next;
        for (const SPartial& p : m_progress[at]) {
            CMyUnkPtr<netturns::CTurnSequenceI> cursor = Cursor(p.item, p.count);
            int state = 0;
            for (std::int32_t edge : p.edges)
                if (!cursor->Advance(edge, &state)) RouterFail("a turn sequence cannot be walked");
            if (!cursor->Advance(static_cast<std::int32_t>(e), &state)) RouterFail("a turn sequence cannot be walked");
            if (state == netturns::kTurnComplete) return kBanned;
            if (state == netturns::kTurnNoMatch) continue;
            SPartial q = p;
            q.edges.push_back(static_cast<std::int32_t>(e));
            next.push_back(std::move(q));
        }
        if (MayStart(e)) {
            for (const auto& entry : m_starts[e]->Entries()) {
                if (entry.second != d || (entry.kind != 1 && entry.kind != 2)) continue;
                CMyUnkPtr<netturns::CTurnSequenceI> cursor = Cursor(entry.value, entry.count);
                int state = 0;
                if (!cursor->Advance(static_cast<std::int32_t>(e), &state)) RouterFail("a turn sequence cannot be walked");
                // A turn of two edges is banned once it is made, even where
                // it ends inside the edge turned into.
                if (state == netturns::kTurnComplete || (entry.kind == 1 && state != netturns::kTurnNoMatch))
                    return kBanned;
                if (state != netturns::kTurnNoMatch) next.push_back({entry.value, entry.count, {static_cast<std::int32_t>(e)}});
            }
        }
        if (next.empty()) return 0;
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        const auto [it, added] = m_ids.emplace(next, static_cast<std::uint32_t>(m_progress.size()));
        if (added) m_progress.push_back(std::move(next));
        return it->second;
    }

    struct SPartial {
        std::uint32_t item = 0, count = 0;
        std::vector<std::int32_t> edges;
        auto operator<=>(const SPartial&) const = default;
    };

    // Whether turn sequences may start with a turn into e; their start
    // list is kept.
    bool MayStart(std::uint32_t e) {
        if (e < m_known.size() && m_known[e] != 0) return m_known[e] == 1;
        return Learn(e);
    }

    bool Learn(std::uint32_t e) {
        if (e >= m_known.size()) {
            m_known.resize(e + 1, 0);
            m_starts.resize(e + 1);
        }
        if (m_known[e] == 0) {
            bool found = false;
            if (!m_queries[0].FindTurnStarts(e, 0, &found, m_starts[e])) RouterFail("the turn table cannot be read");
            bool any = false;
            if (found)
                for (const auto& entry : m_starts[e]->Entries()) any = any || entry.kind == 1 || entry.kind == 2;
            m_known[e] = any ? 1 : 2;
        }
        return m_known[e] == 1;
    }

    CMyUnkPtr<netturns::CTurnSequenceI> Cursor(std::uint32_t item, std::uint32_t count) {
        CMyUnkPtr<netturns::CTurnSequenceI> out;
        CreateCounted<netturns::CTurnSequenceCursor>(out, m_queries[0].GetTurnFile(), m_queries[0].Level(), item, count);
        return out;
    }

    std::vector<netturns::CLevelTurnQueries> m_queries;  // none without a turn file
    std::vector<std::uint8_t> m_known;                   // 0 not asked, 1 may start, 2 never
    std::vector<CMyUnkPtr<netturns::CTurnStartList>> m_starts;
    std::vector<std::vector<SPartial>> m_progress;
    std::map<std::vector<SPartial>, std::uint32_t> m_ids;
};

class CRouter {
public:
    CRouter(CMyUnkPtr<CRoutingLevelReader> level, std::uint32_t attribute, bool timed, double time)
        : m_level(std::move(level)), m_attribute(attribute), m_timed(timed), m_time(time), m_turns(*m_level.Object()) {
        // At a time, the derived "OneWay" (position 1; a source field may
        // have the same name) with its time domains also decides whether an
        // edge is open.
        for (std::uint32_t i = 0; m_timed && i < m_level->GetAttributeCount(); ++i) {
            CMyUnkPtr<CLevelAttribute> a;
            if (m_level->GetAttribute(i, a) && a->GetPosition() == 1 && a->GetName() == u"OneWay")
                m_oneWay = static_cast<std::int64_t>(i);
        }
    }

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
    // Flattened: the reader's walk steps, which the compiler would leave
    // as calls, are inlined into the search loop.
    __attribute__((flatten)) double Route(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>& path,
                                          double* turns) {
        path.clear();
        *turns = 0;
        if (from == to) return 0;
        Reset();
        const SWalkHandle walks{m_walk};
        double* dist = m_dist.data();  // the arrays grow only in StateOf
        SLink* links = m_link.data();
        std::uint64_t* settled = m_settled.data();
        auto reach = [&](std::uint32_t s, double cost, std::uint32_t via, double turn, std::uint32_t other) {
            if (dist[s] == std::numeric_limits<double>::infinity()) m_touched.push_back(s);
            dist[s] = cost;
            links[s] = {via, static_cast<float>(turn)};  // a float's value
            m_heap.Push(cost, s, other);
        };
        const bool turnData = m_turns.Any();
        SJunctionBest* best = m_best.data();
        const std::size_t junctions = m_best.size();
        // A state into a junction where every turn is free is dominated by
        // an earlier one into it in the heap's order: both walks leave by
        // the same edges at the same values, so only the first relaxes.
        auto relax = [&](std::uint32_t e, double next, std::uint32_t via, double turn, std::uint32_t other) {
            if (!(next < dist[e])) return;
            if (other >= junctions) [[unlikely]]
                RouterFail("an edge leads to junction " + std::to_string(other) + ", past the level's junctions");
            SJunctionBest& b = best[other];
            const bool first = next < b.cost || (next == b.cost && e < b.state);
            if (!first && m_free[other] == kFreeYes) return;
            if (first) {
                if (b.state == kNone) m_touchedJunctions.push_back(other);
                b = {next, e};
            }
            reach(e, next, via, turn, other);
        };
        // The first edges: their own values.
        Walk(from, [&](std::uint32_t d, std::uint32_t other, double value, double) {
            relax(d, value, kNone, 0, other);
        });
        while (!m_heap.Empty()) {
            // Costs only grow along a walk, so the first pop of a state has
            // its least cost and later pops of it are stale.
            const auto [popped, d, at] = m_heap.Pop();
            std::uint64_t& word = settled[d / 64];
            const std::uint64_t bit = std::uint64_t{1} << (d % 64);
            if (word & bit) continue;
            word |= bit;
            const double cost = popped != 0 ? popped : dist[d];  // its sign of zero kept
            ++m_expansions;
            const std::uint32_t edge = EdgeOf(d);
            if (at == to) {
                for (std::uint32_t e = d; e != kNone; e = links[e].previous) {
                    path.push_back(EdgeOf(e));
                    *turns += static_cast<double>(links[e].turn);
                }
                std::reverse(path.begin(), path.end());
                return cost;
            }
            if (!turnData) {
                std::uint8_t& freeAt = m_free[at];
                if (freeAt == kFreeUnknown) freeAt = FreeTurnsAt(at) ? kFreeYes : kFreeNo;
                // Only the least state into the junction walks it: it is
                // popped before any other pushed into it.
                if (freeAt == kFreeYes && d != best[at].state) continue;
                WalkFrom(at, edge, [&](std::uint32_t e, std::uint32_t other, double value, double turn) {
                    relax(e, cost + turn + value, d, turn, other);
                });
                continue;
            }
            const std::uint32_t progress = d < m_edges ? 0 : m_stateProgress[d - m_edges];
            WalkFrom(at, edge, [&](std::uint32_t e, std::uint32_t other, double value, double turn) {
                std::uint8_t& starts = m_starts[e];
                if (starts == kStartsUnknown) starts = m_turns.MayStartAt(e) ? kStartsMay : kStartsNever;
                const std::uint32_t after =
                    progress == 0 && starts == kStartsNever ? 0 : m_turns.Step(progress, edge, e);
                if (after == CTurnProgress::kBanned) return;
                const std::uint32_t s = StateOf(e, after);
                dist = m_dist.data();
                links = m_link.data();
                settled = m_settled.data();
                const double next = cost + turn + value;
                if (next < dist[s]) reach(s, next, d, turn, other);
            });
        }
        return -1;
    }

    // Edges settled by the searches so far.
    std::uint64_t GetExpansions() const { return m_expansions; }

    // Sizes the search's arrays to the level (a search does it too when
    // they are not).
    void PrepareEnds() {
        const std::uint32_t edges = m_level->GetCount(1);
        m_dist.assign(edges, std::numeric_limits<double>::infinity());
        m_link.assign(edges, SLink{});
        m_settled.assign(SettledWords(edges), 0);
        m_starts.assign(edges, kStartsUnknown);
        m_touched.clear();
    }

    // Every directed edge a route may take, with its value: "fid,d,cost".
    void DumpEdges(FILE* out) {
        std::fprintf(out, "fid,d,cost\n");
        const SWalkHandle walks{m_walk};
        for (std::uint32_t j = 0; j < m_level->GetCount(0); ++j) {
            Walk(j, [&](std::uint32_t d, std::uint32_t, double value, double) {
                std::int32_t id = 0;
                std::uint32_t against = 0;
                if (!StreetOf(*m_level.Object(), d, &id, &against)) RouterFail("edge " + std::to_string(d) + " has no street");
                std::fprintf(out, "%d,%c,%.9g\n", id, against ? '-' : '+', value);
            });
        }
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // Per search state: its best cost so far (m_dist, read by every
    // relaxation, so kept apart), set with it the state it was reached from
    // and the cost of the turn into it (m_link), and whether it was
    // expanded (a bit of m_settled). Per directed edge: whether turn
    // sequences may start with a turn into it (m_starts, kept from search to
    // search).
    static constexpr std::uint8_t kStartsUnknown = 0, kStartsMay = 1, kStartsNever = 2;
    struct SLink {
        std::uint32_t previous = kNone;
        float turn = 0;
    };
    static std::size_t SettledWords(std::size_t states) { return (states + 63) / 64; }

    // Per junction: whether every turn through it is free (kept from
    // search to search), and in a search the least state into it so far
    // in the heap's order (m_best).
    static constexpr std::uint8_t kFreeUnknown = 0, kFreeYes = 1, kFreeNo = 2;
    struct SJunctionBest {
        double cost = std::numeric_limits<double>::infinity();
        std::uint32_t state = kNone;
    };

    // Whether every walk through junction j, whatever edge it arrives on,
    // leaves by the same edges at no turn cost: no turn is forbidden and
    // none costs anything.
    bool FreeTurnsAt(std::uint32_t j) {
        CMyUnkPtr<CTurnEnumerator>& t = m_walk;
        if (!m_level->EnumerateTurns({j, 0, 1}, t)) WalkFail(j);
        bool end = false;
        if (!t->Start(&end)) RouterFail("walk failed");
        m_arrivals.clear();
        while (t->Next(&end)) {
            std::uint32_t d = 0;
            if (!t->GetEdge(&d)) RouterFail("walk failed");
            m_arrivals.push_back(d);
        }
        if (!end) RouterFail("walk failed");
        for (std::uint32_t d : m_arrivals) {
            if (!m_level->EnumerateTurnsFrom({j, 1, 1}, d, m_attribute, t)) WalkFail(j);
            if (!t->Start(&end)) RouterFail("walk failed");
            while (t->Next(&end)) {
                float turn = 0;
                if (!t->GetCost(&turn)) RouterFail("turn cost failed");
                if (turn != 0) return false;
            }
            if (!end) RouterFail("walk failed");
        }
        return true;
    }

    // A 4-ary min-heap of (cost, state, junction), ordered by cost, then
    // state: the order is total, so items come out as from any other heap
    // (the junction, the one the state's edge leads to, never decides). An
    // item is one integer, the cost's bits (a cost is never negative nor
    // NaN, and -0 is taken as 0) above the state above the junction, so
    // comparisons need no branches. The items stand in a 64-byte aligned
    // buffer from its fourth slot on: the four children of an item share
    // one cache line.
    // Pop leaves the root empty: the next Push fills it and sinks from
    // there, which saves that item's climb and the last item's sinking
    // (a search pushes the edges of the walk it pops for); a Pop or Empty
    // with the root still empty moves the last item into it first.
    class CQueue {
    public:
        struct SItem {
            double cost;
            std::uint32_t state, junction;
        };
        bool Empty() {
            FillRoot();
            return m_size == 0;
        }
        void Clear() {
            m_size = 0;
            m_rootEmpty = false;
        }
        void Push(double cost, std::uint32_t state, std::uint32_t junction) {
            const Key item = (Key{Bits(cost + 0.0)} << 64) | (Key{state} << 32) | junction;
            if (m_rootEmpty) {
                m_rootEmpty = false;
                Sink(m_items, m_size, item);
                return;
            }
            if (m_size == m_capacity) Grow();
            Key* const items = m_items;
            std::size_t i = m_size++;
            while (i > 0) {
                const std::size_t parent = (i - 1) / 4;
                if (!(item < items[parent])) break;
                items[i] = items[parent];
                i = parent;
            }
            items[i] = item;
        }
        // The least item, its cost's -0 given as 0.
        SItem Pop() {
            FillRoot();
            const Key top = m_items[0];
            m_rootEmpty = true;
            double cost = 0;
            const std::uint64_t bits = static_cast<std::uint64_t>(top >> 64);
            std::memcpy(&cost, &bits, sizeof cost);
            return {cost, static_cast<std::uint32_t>(top >> 32), static_cast<std::uint32_t>(top)};
        }

    private:
        __extension__ typedef unsigned __int128 Key;
        static constexpr std::size_t kLine = 64, kLead = 3;  // slots before the root
        struct SFree {
            void operator()(Key* p) const { ::operator delete(p, std::align_val_t{kLine}); }
        };
        void Grow() {
            const std::size_t capacity = m_capacity ? 2 * m_capacity : 1024;
            std::unique_ptr<Key, SFree> buffer(
                static_cast<Key*>(::operator new((capacity + kLead) * sizeof(Key), std::align_val_t{kLine})));
            if (m_size) std::memcpy(buffer.get() + kLead, m_items, m_size * sizeof(Key));
            m_buffer = std::move(buffer);
            m_items = m_buffer.get() + kLead;
            m_capacity = capacity;
        }
        void FillRoot() {
            if (!m_rootEmpty) return;
            m_rootEmpty = false;
            const Key last = m_items[--m_size];
            if (m_size) Sink(m_items, m_size, last);
        }
        // Puts item into the empty root of the n items, or below it by the
        // least children while one of them is less.
        static void Sink(Key* items, std::size_t n, Key item) {
            std::size_t i = 0;
            for (;;) {
                const std::size_t first = 4 * i + 1;
                if (first >= n) break;
                std::size_t best = first;
                if (first + 4 <= n) {
                    // Four children: the least of two pairs, picked by
                    // index (a branch here would be taken at random).
                    const std::size_t lowAt = first + (items[first + 1] < items[first]);
                    const std::size_t highAt = first + 2 + (items[first + 3] < items[first + 2]);
                    best = lowAt + ((highAt - lowAt) & (std::size_t{0} - (items[highAt] < items[lowAt])));
                }
                Key least = items[best];
                if (first + 4 > n) {
                    for (std::size_t k = first + 1; k < n; ++k)
                        if (items[k] < least) {
                            least = items[k];
                            best = k;
                        }
                }
                if (!(least < item)) break;
                items[i] = least;
                i = best;
            }
            items[i] = item;
        }
        static std::uint64_t Bits(double cost) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &cost, sizeof bits);
            return bits;
        }
        std::unique_ptr<Key, SFree> m_buffer;
        Key* m_items = nullptr;  // the root's slot in m_buffer
        std::size_t m_size = 0, m_capacity = 0;
        bool m_rootEmpty = false;  // the root's item was popped
    };

    // Search states: a directed edge d outside every turn sequence is
    // state d; an edge inside some is a state after the edges, made when
    // first reached.
    std::uint32_t EdgeOf(std::uint32_t s) const { return s < m_edges ? s : m_stateEdge[s - m_edges]; }
    std::uint32_t StateOf(std::uint32_t e, std::uint32_t progress) {
        if (progress == 0) return e;
        const auto [it, added] = m_states.emplace((std::uint64_t{e} << 32) | progress,
                                                  m_edges + static_cast<std::uint32_t>(m_stateEdge.size()));
        if (added) {
            m_stateEdge.push_back(e);
            m_stateProgress.push_back(progress);
            m_dist.push_back(std::numeric_limits<double>::infinity());
            m_link.push_back({});
            if (m_settled.size() < SettledWords(m_dist.size())) m_settled.push_back(0);
        }
        return it->second;
    }

    // The search's arrays, sized to the level's directed edges once and
    // cleared only where the last search touched them.
    void Reset() {
        const std::uint32_t edges = m_level->GetCount(1);
        m_edges = edges;
        m_states.clear();
        m_stateEdge.clear();
        m_stateProgress.clear();
        if (m_dist.size() >= edges) {
            // The states after the edges go; so do the bits of their words.
            // A search that touched many states is undone by a sweep.
            if (m_touched.size() > m_dist.size() / 4) {
                std::fill(m_dist.begin(), m_dist.end(), std::numeric_limits<double>::infinity());
                std::fill(m_settled.begin(), m_settled.end(), 0);
            } else {
                for (std::uint32_t s : m_touched) {
                    m_dist[s] = std::numeric_limits<double>::infinity();
                    m_settled[s / 64] = 0;
                }
            }
            m_dist.resize(edges);
            m_link.resize(edges);
            m_settled.resize(SettledWords(edges));
        } else {
            m_dist.assign(edges, std::numeric_limits<double>::infinity());
            m_link.assign(edges, SLink{});
            m_settled.assign(SettledWords(edges), 0);
        }
        m_touched.clear();
        if (m_starts.size() != edges) m_starts.assign(edges, kStartsUnknown);
        const std::uint32_t junctions = m_level->GetCount(0);
        if (m_free.size() != junctions) {
            m_free.assign(junctions, kFreeUnknown);
            m_best.assign(junctions, SJunctionBest{});
        } else {
            for (std::uint32_t j : m_touchedJunctions) m_best[j] = SJunctionBest{};
        }
        m_touchedJunctions.clear();
        m_heap.Clear();
    }

    // Every passable edge leaving junction j (after arriving on an edge in
    // the From form), with its value and the turn's cost; forbidden turns
    // and edges without a value are left out.
    // The walks of one search share one enumerator handle, dropped when the
    // search ends: the reader then starts each walk without a count.
    struct SWalkHandle {
        CMyUnkPtr<CTurnEnumerator>& handle;
        ~SWalkHandle() { handle.Reset(); }
    };

    // visit(d, the junction d leads to, value, turn cost). From: the walk
    // after arriving on directed edge `arriving`, the search's step.
    template <bool From, class F>
    void WalkEdges(std::uint32_t j, std::uint32_t arriving, F&& visit) {
        const bool walked = From ? m_level->EnumerateTurnsFrom({j, 1, 1}, arriving, m_attribute, m_walk)
                                 : m_level->EnumerateTurns({j, 1, 1}, m_walk);
        if (!walked) WalkFail(j);
        CTurnEnumerator* const t = m_walk.Object();
        bool end = false;
        if (!t->Start(&end)) RouterFail("walk failed");
        while (t->Next(&end)) {
            std::uint32_t d = 0, other = 0;
            float value = 0, turn = 0;
            if (!t->GetEdge(&d) || !t->GetOtherJunction(&other)) RouterFail("walk failed");
            if constexpr (From) {
                if (!t->GetCost(&turn)) RouterFail("turn cost failed");
                if (turn < 0) continue;  // forbidden
            }
            if (!EdgeValue(From ? t : nullptr, d, &value)) continue;
            visit(d, other, static_cast<double>(value), static_cast<double>(turn));
        }
    }
    template <class F>
    void Walk(std::uint32_t j, F&& visit) {
        WalkEdges<false>(j, 0, std::forward<F>(visit));
    }
    template <class F>
    void WalkFrom(std::uint32_t j, std::uint32_t arriving, F&& visit) {
        WalkEdges<true>(j, arriving, std::forward<F>(visit));
    }

    [[noreturn]] static void WalkFail(std::uint32_t j) {
        RouterFail("junction " + std::to_string(j) + " cannot be walked");
    }

    // The walk's value when it has one (an arriving edge), else the
    // level's; a null value leaves the edge out.
    bool EdgeValue(CTurnEnumerator* t, std::uint32_t d, float* value) {
        int has = 0;
        if (m_timed) {
            // 0 closed, 1 open, from the time domain or else the stored
            // code; untouched when neither has a value.
            float open = -1;
            if (m_oneWay >= 0 &&
                (!m_level->ReadAttributeValueAt(d, 1, static_cast<std::uint32_t>(m_oneWay), m_time, &open, &has) ||
                 open == 0))
                return false;
            return m_level->ReadAttributeValueAt(d, 1, m_attribute, m_time, value, &has) && has && *value >= 0;
        }
        if (t) return t->GetEdgeValue(value) && *value >= 0;
        return m_level->ReadAttributeValue(d, 1, m_attribute, value, &has) && has && *value >= 0;
    }

    CMyUnkPtr<CRoutingLevelReader> m_level;
    std::uint32_t m_attribute;
    bool m_timed;
    double m_time;
    std::int64_t m_oneWay = -1;
    std::map<SPoint, std::uint32_t> m_junctions;
    std::map<std::uint32_t, SPoint> m_points;
    std::vector<double> m_dist;
    std::vector<SLink> m_link;
    std::vector<std::uint64_t> m_settled;
    std::vector<std::uint8_t> m_starts;
    std::vector<std::uint32_t> m_touched;
    std::vector<std::uint8_t> m_free;
    std::vector<SJunctionBest> m_best;
    std::vector<std::uint32_t> m_touchedJunctions, m_arrivals;
    CQueue m_heap;
    std::uint64_t m_expansions = 0;
    CTurnProgress m_turns;
    std::uint32_t m_edges = 0;
    std::map<std::uint64_t, std::uint32_t> m_states;
    std::vector<std::uint32_t> m_stateEdge, m_stateProgress;
    CMyUnkPtr<CTurnEnumerator> m_walk;  // the walks' enumerator during a search
};

}  // namespace netroute
