// The one-way time domains of the finished network: the work file's records
// (per street edge, a time range and a one-way code) lifted onto every
// level through the inter-level maps, written as the EID table beside the
// source ("OneWaysTimeDomain" "Output") and marked with the field
// "onewaytdflag" in each level's edge attribute file.
//
// One-way codes (bits 0-1): 0 closed, 1 open from the weight record's
// first end to its second, 2 the other way, 3 both; bit 2 is set once the
// code is relative to the weight record's first end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netbuild {

struct SOneWayTimeDomainEdge {
    std::uint32_t edge = 0;
    std::uint32_t level = 0;  // 0: the streets
    std::uint32_t first = 0, second = 0;
    std::uint32_t flags = 0;
    bool operator==(const SOneWayTimeDomainEdge&) const = default;
};

// Bits needed to write the level (0 for level 0).
int LevelBits(std::uint32_t level);
// The EID key: edge shifted left by `bits`, the level in the low bits.
std::uint64_t EidKey(std::uint32_t edge, std::uint32_t level, int bits);

// The records of every level, level by level; each level's records sorted
// by edge (an edge's records in the order they came). Level 0 from the work
// file and the level-1 weights work file, level L + 1 from level L through
// interLevelMaps[L]. The engine error -16 naming the file when a weights
// file or record cannot be read; the map reader's and the work file's
// exceptions pass on.
std::vector<SOneWayTimeDomainEdge> LiftOneWayTimeDomains(const std::u16string& workFile,
                                                         const std::vector<std::u16string>& interLevelMaps,
                                                         const std::u16string& weightsPath);

// Nothing when the work file does not exist. Else the EID table at the
// source's folder + "OneWaysTimeDomain" "Output" (not set: -16) and, on
// each level that has records, "onewaytdflag" = 1 for its edges in
// edgeAttributeFiles[level] (a missing file or a refusal: -16 naming it).
void WriteOneWayTimeDomainOutput(const std::u16string& sourceBase, const std::u16string& workFile,
                                 const std::vector<std::u16string>& interLevelMaps, const std::u16string& weightsPath,
                                 const std::vector<std::u16string>& edgeAttributeFiles);

}  // namespace netbuild
