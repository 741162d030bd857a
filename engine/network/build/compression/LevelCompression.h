// The level compression step: a level's work files turned into the files
// the router reads. The compressed topology (".tpc", ending with the value
// file header whose flags word marks missing one-way information and a
// missing turn table), the compressed weights (".wtc"), on the first level
// the static valencies stored into the weights work file, the edge
// attributes (".wt2") and, above the first level, the compressed
// inter-level map (".imc") and level junction map (".ulc").
#pragma once

#include <cstdint>
#include <string>

#include "engine/network/build/driver/BuildContext.h"

namespace netbuild {

class CBuildProgress;

// Each operation runs one writer and keeps nothing between calls.
class CLevelCompressor {
public:
    virtual ~CLevelCompressor() = default;
    bool CompressTopology(const std::u16string& blockPath, const std::u16string& compressedPath,
                          CBuildProgress* progress);
    void CompressWeights(const std::u16string& weightsPath, const std::u16string& compressedPath, bool sectors,
                         CBuildProgress* progress);
    void WriteEdgeAttributes(const std::u16string& weightsPath, const std::u16string& attributePath,
                             const std::u16string& turnParticipationPath, const SLevelOptions& options,
                             CBuildProgress* progress);
    void CompressInterLevelMap(const std::u16string& mapPath, const std::u16string& compressedPath,
                               CBuildProgress* progress);
    void WriteJunctionMap(const std::u16string& listPath, const std::u16string& compressedPath,
                          CBuildProgress* progress);
};

// The phase boundaries of the step in percent: topology [0, m[0]], weights
// [m[0], m[1]], static valencies [m[1], m[2]], edge attributes [m[2], m[3]],
// inter-level map [m[3], m[4]], junction map [m[4], m[5]]. The phases weigh
// 18, 5, 5 (first level only), 25, 50 (with an inter-level map) and 2
// (with a junction list).
struct SCompressionShares {
    double m[6] = {};
};
SCompressionShares LevelCompressionShares(std::uint32_t levelIndex, bool interLevelMap, bool junctionList);

}  // namespace netbuild
