// A plain shortest-path search over compressed rows (CSR) with a binary
// heap: the anchor that the route benchmark holds the network reader's
// search against. It reads the directed edges the route oracle dumps
// (route_oracle.py --dump-edges), so both route over the same edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace routebench {

// One directed edge: junction numbers, cost, and the record (0-based) and
// direction ("+" along the digitised direction) it came from.
struct DumpedEdge {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    double cost = 0;
    std::uint32_t fid = 0;
    bool along = true;
};

// Reads the lines "from_node,to_node,cost,fid,d" after their header.
// Throws std::runtime_error naming the file and line for a missing or
// different header, a malformed line, a negative or non-finite cost, or a
// junction number of max_nodes or more.
std::vector<DumpedEdge> ReadDumpedEdges(const std::string& path, std::uint32_t max_nodes = 1u << 28);

// A query of a pairs file: its id and its two junctions.
struct RoutePair {
    std::string id;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

// Reads the pairs "id,from_x,from_y,to_x,to_y" and finds each point among
// the junctions "node,x,y" (route_oracle.py --dump-nodes), comparing the
// coordinates' text, which both files print as shortest round-trip doubles.
// At most max_rows lines are read from either file. Throws
// std::runtime_error naming the file and line for a bad header or line,
// a point that is no junction, or more lines than max_rows.
std::vector<RoutePair> ReadRoutePairs(const std::string& pairs_path, const std::string& nodes_path,
                                      std::size_t max_rows = std::size_t{1} << 26);

// The edges grouped by their first junction.
class CsrGraph {
public:
    // Junctions 0 .. largest number named by an edge.
    explicit CsrGraph(const std::vector<DumpedEdge>& edges);

    std::uint32_t NodeCount() const { return static_cast<std::uint32_t>(first_.size() - 1); }
    std::size_t EdgeCount() const { return head_.size(); }

private:
    friend class CsrDijkstra;
    std::vector<std::uint32_t> first_;  // NodeCount() + 1 row starts
    std::vector<std::uint32_t> tail_;   // first junction of each edge
    std::vector<std::uint32_t> head_;   // other junction of each edge
    std::vector<double> cost_;
    std::vector<std::uint32_t> input_;  // the edge's index in the list given
};

// Dijkstra with a binary heap and lazy deletion; its arrays are reused, and
// reset only where the last query touched them.
class CsrDijkstra {
public:
    explicit CsrDijkstra(const CsrGraph& graph);

    // The cheapest cost from `from` to `to`: 0 when they are equal, -1 when
    // `to` cannot be reached. With `path`, the edges taken (indices into the
    // list the graph was made from), in order. Throws std::out_of_range for a
    // junction the graph does not have.
    double Route(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>* path = nullptr);

    // Junctions settled by the last Route.
    std::uint64_t Settled() const { return settled_; }

private:
    const CsrGraph& g_;
    std::vector<double> dist_;
    std::vector<std::uint32_t> via_;  // CSR edge that reached the junction
    std::vector<std::uint32_t> touched_;
    std::uint64_t settled_ = 0;
};

}  // namespace routebench
