/*
 * Parses directed edges and query pairs from CSV text, packs the edges into rows by start
 * junction, and answers cheapest-path queries over those rows. The readers check each line and
 * throw at the first bad one, so the graph constructor takes its edges without checks of its own.
 * Junction numbers are the shared key: pairs get theirs from the node list, not from the edges, so
 * Route tests them against the graph again. A search object keeps its arrays from one query to the
 * next, and each query first undoes the marks of the previous one.
 */
#include "bench/engine/network/route/csr_dijkstra.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <stdexcept>
#include <utility>

namespace routebench {
namespace {

// Doubles as the "no edge" mark in via_ and as the exclusive limit for parsed numbers, so no
// parsed number can equal it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void Fail(const std::string& path, std::size_t line, const std::string& cause) {
    throw std::runtime_error(path + ": line " + std::to_string(line) + ": " + cause);
}

// The next comma-separated field of `s` from `at`.
std::string Field(const std::string& s, std::size_t& at) {
    if (at > s.size()) return {};
    // Without a further comma the field runs to the end and `at` becomes size + 1, which tells
    // callers the line is used up. After a trailing comma `at` equals size, so one more empty
    // field is still due: "a," gives "a" and "".
    const std::size_t end = std::min(s.find(',', at), s.size());
    std::string f = s.substr(at, end - at);
    at = end + 1;
    return f;
}

bool ToU32(const std::string& f, std::uint32_t limit, std::uint32_t& out) {
    // Ten digits reach at most 9,999,999,999, so the 64-bit sum cannot wrap before the limit is
    // tested. With kNone as limit, "4294967294" passes and "4294967295" fails; `out` is written
    // only on success.
    if (f.empty() || f.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v >= limit) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// The fields of a CSV file's lines after a header that must equal `header`.
std::vector<std::vector<std::string>> ReadRows(const std::string& path, const std::string& header, std::size_t fields,
                                               std::size_t max_rows) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    std::string line;
    if (!std::getline(in, line)) Fail(path, 1, "no header");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != header) Fail(path, 1, "header is not " + header);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t n = 2; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Tested before the row is added, so exactly max_rows rows pass; blank lines do not count.
        if (rows.size() == max_rows) Fail(path, n, "more than " + std::to_string(max_rows) + " lines");
        std::vector<std::string> row;
        for (std::size_t at = 0; at <= line.size();) row.push_back(Field(line, at));
        if (row.size() != fields) Fail(path, n, std::to_string(fields) + " fields expected");
        rows.push_back(std::move(row));
    }
    if (in.bad()) throw std::runtime_error(path + ": read error");
    return rows;
}

}  // namespace

std::vector<RoutePair> ReadRoutePairs(const std::string& pairs_path, const std::string& nodes_path,
                                      std::size_t max_rows) {
    std::map<std::pair<std::string, std::string>, std::uint32_t> node;
    std::size_t n = 1;
    for (auto& r : ReadRows(nodes_path, "node,x,y", 3, max_rows)) {
        ++n;
        std::uint32_t id = 0;
        if (!ToU32(r[0], kNone, id)) Fail(nodes_path, n, "junction number '" + r[0] + "'");
        // If two rows carry the same coordinate text, the later junction number replaces the
        // earlier.
        node[{std::move(r[1]), std::move(r[2])}] = id;
    }
    std::vector<RoutePair> pairs;
    n = 1;
    for (auto& r : ReadRows(pairs_path, "id,from_x,from_y,to_x,to_y", 5, max_rows)) {
        ++n;
        const auto from = node.find({r[1], r[2]}), to = node.find({r[3], r[4]});
        if (from == node.end() || to == node.end()) Fail(pairs_path, n, "a point is no junction of " + nodes_path);
        pairs.push_back({std::move(r[0]), from->second, to->second});
    }
    return pairs;
}

std::vector<DumpedEdge> ReadDumpedEdges(const std::string& path, std::uint32_t max_nodes) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    std::string line;
    if (!std::getline(in, line)) Fail(path, 1, "no header");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != "from_node,to_node,cost,fid,d") Fail(path, 1, "header is not from_node,to_node,cost,fid,d");
    std::vector<DumpedEdge> edges;
    for (std::size_t n = 2; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::size_t at = 0;
        // The declarators are initialised left to right, so each call continues where the last
        // stopped. Missing fields come back empty and fail the checks below.
        const std::string from = Field(line, at), to = Field(line, at), cost = Field(line, at), fid = Field(line, at),
                          d = Field(line, at);
        if (at <= line.size()) Fail(path, n, "more than 5 fields");
        DumpedEdge e;
        if (!ToU32(from, max_nodes, e.from) || !ToU32(to, max_nodes, e.to))
            Fail(path, n, "junction number not below " + std::to_string(max_nodes));
        if (!ToU32(fid, kNone, e.fid)) Fail(path, n, "record number is not a number");
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would reject a good cost.
        errno = 0;
        e.cost = std::strtod(cost.c_str(), &end);
        if (cost.empty() || end != cost.c_str() + cost.size() || errno != 0 || !std::isfinite(e.cost) || e.cost < 0)
            Fail(path, n, "cost '" + cost + "' is not a finite number >= 0");
        if (d != "+" && d != "-") Fail(path, n, "direction '" + d + "' is neither + nor -");
        e.along = d == "+";
        edges.push_back(e);
    }
    if (in.bad()) throw std::runtime_error(path + ": read error");
    return edges;
}

CsrGraph::CsrGraph(const std::vector<DumpedEdge>& edges) {
    std::uint32_t nodes = 0;
    for (const DumpedEdge& e : edges) nodes = std::max({nodes, e.from + 1, e.to + 1});
    first_.assign(static_cast<std::size_t>(nodes) + 1, 0);
    for (const DumpedEdge& e : edges) ++first_[e.from + 1];
    // Turns counts into row starts. Edges 0-2, 2-1, 0-1 give counts {0,2,0,1} and starts
    // {0,2,2,3}: junction 1 has an empty row, and input_ ends as {0,2,1}.
    for (std::size_t i = 1; i < first_.size(); ++i) first_[i] += first_[i - 1];
    tail_.resize(edges.size());
    head_.resize(edges.size());
    cost_.resize(edges.size());
    input_.resize(edges.size());
    std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const std::uint32_t at = next[edges[i].from]++;
        tail_[at] = edges[i].from;
        head_[at] = edges[i].to;
        cost_[at] = edges[i].cost;
        input_[at] = static_cast<std::uint32_t>(i);
    }
}

// Keeps a reference to the graph, which must outlive this object.
CsrDijkstra::CsrDijkstra(const CsrGraph& graph)
    : g_(graph), dist_(graph.NodeCount(), std::numeric_limits<double>::infinity()), via_(graph.NodeCount(), kNone) {}

double CsrDijkstra::Route(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>* path) {
    if (from >= g_.NodeCount() || to >= g_.NodeCount()) throw std::out_of_range("junction outside the graph");
    for (std::uint32_t v : touched_) {
        dist_[v] = std::numeric_limits<double>::infinity();
        via_[v] = kNone;
    }
    touched_.clear();
    settled_ = 0;
    if (path) path->clear();
    if (from == to) return 0;

    using Item = std::pair<double, std::uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist_[from] = 0;
    touched_.push_back(from);
    heap.emplace(0.0, from);
    while (!heap.empty()) {
        const auto [d, u] = heap.top();
        heap.pop();
        // Costs are never lowered inside the heap; a better one is pushed beside the old, which is
        // dropped here when it surfaces.
        if (d > dist_[u]) continue;  // a stale entry
        ++settled_;
        // With no negative costs, nothing still in the heap can improve a popped junction, so its
        // cost is final.
        if (u == to) break;
        for (std::uint32_t i = g_.first_[u]; i < g_.first_[u + 1]; ++i) {
            const std::uint32_t v = g_.head_[i];
            const double nd = d + g_.cost_[i];
            if (nd < dist_[v]) {
                // Must look at the old distance before it is overwritten: infinity means first
                // reached, so each junction is listed once for the next reset.
                if (dist_[v] == std::numeric_limits<double>::infinity()) touched_.push_back(v);
                dist_[v] = nd;
                via_[v] = i;
                heap.emplace(nd, v);
            }
        }
    }
    if (dist_[to] == std::numeric_limits<double>::infinity()) return -1;
    if (path) {
        // Walks back from the target. The start never gets a via_ edge, as no cost is below its 0,
        // so the walk ends there.
        for (std::uint32_t v = to; v != from;) {
            const std::uint32_t i = via_[v];
            path->push_back(g_.input_[i]);
            v = g_.tail_[i];
        }
        std::reverse(path->begin(), path->end());
    }
    return dist_[to];
}

}  // namespace routebench
