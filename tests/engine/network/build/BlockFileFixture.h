// A block file (".tpb") built over a list of edges, each weight record's
// edge code and stored-order bit varied by FixtureCode; a ".tns" in the
// folder supplies the turn pairs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "tests/support/TempDir.h"

namespace buildtest {

inline std::uint8_t FixtureCode(std::uint32_t edge) {
    return static_cast<std::uint8_t>((edge % 4) | (edge % 3 == 0 ? 4 : 0));
}

inline void BuildFixtureBlocks(testsupport::TempDir& dir, std::uint32_t junctions,
                               const std::vector<netbuild::STopologyEdge>& edges, std::uint32_t blockSize) {
    netbuild::CTopologyFile t;
    ASSERT_TRUE(t.Create(dir.Win("s.tpl"), static_cast<std::uint32_t>(edges.size())));
    for (std::uint32_t i = 0; i < edges.size(); ++i) ASSERT_TRUE(t.WriteEdge(i, edges[i]));
    t.SetJunctionCount(junctions);
    t.Close();
    netbuild::CWeightsFile w;
    ASSERT_TRUE(w.Create(dir.Win("s.wts"), static_cast<std::uint32_t>(edges.size()), 0, 0, 0));
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
        netbuild::SWeightRecord r;
        r.flags = FixtureCode(i);
        ASSERT_TRUE(w.WriteRecord(i, r));
    }
    w.Close();
    ASSERT_TRUE(netbuild::BuildExtendedTopology(dir.Win("s.tpl"), dir.Win("s.tns"), dir.Win("s.tps"),
                                                dir.Win("s.tpb"), dir.Win("s.wts"), dir.Win("s.ftn"),
                                                dir.Win("s.tpt"), blockSize, u"", nullptr));
}

}  // namespace buildtest
