// The turns a built network holds only in its turn file (u-turns and turns
// over three or more streets) as turn features of its network source: each
// turn of the base level's sequence table, in travel order, becomes the
// streets of its directed edges (their records in the network source) with
// the direction each is travelled. Two-street turns without periods are
// left out: the network keeps those in its topology file's pair section.
// Each turn's periods are the rows of its level turn number in the turn
// time-domain table the build wrote beside the service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/extensions/routing/TurnsExtractor.h"

namespace routingext {

class CTurnFileSource final : public CTurnFeatureSourceI {
public:
    // Reads the turns of the network that the descriptor at `service`
    // describes; a network without a turn file gives none. `periods` is the
    // service's turn time-domain table, empty when it has none. False, no
    // turns, when that table is missing or does not open: a timed turn
    // would be taken for one banned at all times. Other failures are
    // exceptions (engine -16 naming the service).
    bool Load(const std::u16string& service, const std::u16string& periods = {});

    int GetClass() override { return 0; }
    int GetCount(int turnClass) override;
    // Kind 1; the streets last first, as turn features store them.
    bool GetTurn(int turnClass, int i, int* kind, std::vector<SEdge>& edges) override;
    // The turn's level turn number (travel order) on the base level.
    std::int64_t GetTimeDomainKey(int turnClass, int i) override;

private:
    std::vector<std::vector<SEdge>> m_turns;
    std::vector<std::uint32_t> m_numbers;
};

}  // namespace routingext
