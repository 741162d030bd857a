// The static valencies counted straight from a level's edge list, without
// the topology blocks: per directed edge (2e arrives at the higher
// junction, 2e + 1 at the lower; a loop's both at its junction), the other
// edges open away from that junction whose turn from the arriving edge is
// not a pair of that junction's block (the block file keeps a pair in the
// block of the junction TurnJunction names). Code bit 0 opens an edge from
// its lower junction, bit 1 from its higher.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/network/build/topology/BlockFile.h"

namespace buildtest {

using TurnPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

inline std::vector<std::uint16_t> CountValencies(const std::vector<netbuild::STopologyEdge>& edges,
                                                 const std::vector<std::uint8_t>& codes, const TurnPairs& turns,
                                                 std::uint32_t blockSize) {
    const std::set<std::pair<std::uint32_t, std::uint32_t>> pairs(turns.begin(), turns.end());
    // The edges at each junction.
    std::uint32_t junctions = 0;
    for (const auto& e : edges) junctions = std::max({junctions, e.from + 1, e.to + 1});
    std::vector<std::vector<std::uint32_t>> at(junctions);
    for (std::uint32_t f = 0; f < edges.size(); ++f) {
        at[edges[f].from].push_back(f);
        if (edges[f].to != edges[f].from) at[edges[f].to].push_back(f);
    }
    std::vector<std::uint16_t> out(2 * edges.size());
    for (std::uint32_t e = 0; e < edges.size(); ++e)
        for (std::uint32_t sense : {0u, 1u}) {
            const std::uint32_t lo = std::min(edges[e].from, edges[e].to), hi = std::max(edges[e].from, edges[e].to);
            const std::uint32_t j = sense == 0 ? hi : lo;
            std::uint16_t n = 0;
            for (std::uint32_t f : at[j]) {
                if (f == e) continue;
                if (pairs.count({e, f}) && netbuild::TurnJunction(edges[e], edges[f]) / blockSize == j / blockSize)
                    continue;
                const std::uint32_t flo = std::min(edges[f].from, edges[f].to), fhi = std::max(edges[f].from, edges[f].to);
                if (flo == j && (codes[f] & 1)) ++n;
                if (fhi == j && (codes[f] & 2)) ++n;
            }
            out[2 * e + sense] = n;
        }
    return out;
}

}  // namespace buildtest
