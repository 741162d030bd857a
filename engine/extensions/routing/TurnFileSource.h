// The turns a built network holds only in its turn file (u-turns and turns
// over three or more streets) as turn features of its network source: each
// turn of the base level's sequence table, in travel order, becomes the
// streets of its directed edges (their records in the network source) with
// the direction each is travelled. Two-street turns are left out: the
// network keeps those in its topology file's pair section.
#pragma once

#include <string>
#include <vector>

#include "engine/extensions/routing/TurnsExtractor.h"

namespace routingext {

class CTurnFileSource final : public CTurnFeatureSourceI {
public:
    // Reads the turns of the network that the descriptor at `service`
    // describes; a network without a turn file gives none. Failures are
    // exceptions (engine -16 naming the service).
    void Load(const std::u16string& service);

    int GetClass() override { return 0; }
    int GetCount(int turnClass) override;
    // Kind 1; the streets last first, as turn features store them.
    bool GetTurn(int turnClass, int i, int* kind, std::vector<SEdge>& edges) override;

private:
    std::vector<std::vector<SEdge>> m_turns;
};

}  // namespace routingext
