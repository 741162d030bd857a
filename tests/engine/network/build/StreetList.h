// A street source over a list of edges made in the test (record numbers
// and object ids are the list positions).
#pragma once

#include <algorithm>
#include <vector>

#include "engine/network/build/junctions/JunctionStep.h"

namespace buildtest {

class StreetList final : public netbuild::CStreetEdgeSource {
public:
    // A straight street from a to b, digitised in that order.
    void Add(netbuild::SStreetPoint a, netbuild::SStreetPoint b, std::uint8_t oneWay = 3) {
        netbuild::SStreetEdge e;
        e.record = e.objectId = static_cast<std::uint32_t>(edges.size());
        e.first = e.beforeLast = a;
        e.second = e.last = b;
        e.length = 1;
        e.oneWay = oneWay;
        edges.push_back(e);
    }
    void GetExtent(double* xmin, double* ymin, double* xmax, double* ymax) override {
        *xmin = *ymin = 1e300;
        *xmax = *ymax = -1e300;
        for (const auto& e : edges)
            for (const auto& p : {e.first, e.last}) {
                *xmin = std::min(*xmin, p.x);
                *ymin = std::min(*ymin, p.y);
                *xmax = std::max(*xmax, p.x);
                *ymax = std::max(*ymax, p.y);
            }
    }
    double GetScale() override { return 0.001; }
    std::uint32_t GetCount() override { return static_cast<std::uint32_t>(edges.size()); }
    void Rewind() override { next = 0; }
    bool ReadNext(netbuild::SStreetEdge& e) override {
        if (next >= edges.size()) return false;
        e = edges[next++];
        return true;
    }

    std::vector<netbuild::SStreetEdge> edges;
    std::size_t next = 0;
};

}  // namespace buildtest
