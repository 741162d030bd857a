// The turn bans a built network holds, read back for comparing two
// networks over one streets table (their edges are numbered alike): the
// street pairs of the base level's topology file and the base level's
// turns of the turn file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/turns/TurnFile.h"

namespace turnbans {

// The street pairs banned at the base level's junctions, sorted.
inline std::vector<std::pair<int, int>> BannedPairs(const std::u16string& tpc) {
    CExtRouteFile file;
    file.Open(tpc.c_str());
    std::vector<std::pair<int, int>> out;
    for (std::uint32_t e = 0; e < file.GetBlockCount(); ++e) {
        CExtRouteBlockRef block = file.OpenBlock(e);
        std::vector<std::int32_t[2]> pairs(block->V5());
        block->ReadPairs(pairs.data());
        for (const auto& p : pairs) out.emplace_back(p[0], p[1]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each turn of the base level by its directed edges, in both of its forms
// (the reversed flag first), sorted.
inline std::vector<std::pair<bool, std::vector<std::int32_t>>> TurnFileItems(const std::u16string& tur) {
    netturns::CTurnFile file;
    file.Open(tur);
    std::vector<std::pair<bool, std::vector<std::int32_t>>> out;
    netturns::SSequence item;
    for (std::uint32_t b = 0; b < file.GetItemCount(0); ++b) {
        EXPECT_TRUE(file.GetSequence(0, b, item));
        out.emplace_back(item.flag, item.entries);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace turnbans
