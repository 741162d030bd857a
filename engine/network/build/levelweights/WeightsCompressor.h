// The compressed weights file of a level (".wtc", tag "WEIG") from its
// weights work file: per edge the 32-bit edge value, the edge code and the
// direction bit and, with the sector flag, the sectors at both ends.
//
//   0  "WEIG"     8  the weights work file's header word 3   16 sector flag
//   4  N          12 records per block, 6000                 20 B + 1 block
//                                                               positions
//   block: the edge values (code 11), the edge codes (8-bit code 13), with
//   the flag the sectors (code 1, start then end), then per record its
//   values in that order and the direction bit; padded to a word.
//
// The file is written under a temporary name and renamed on success.
#pragma once

#include <cstdint>
#include <string>

namespace netbuild {

class CBuildProgress;

constexpr std::uint32_t kCompressedWeightsTag = 0x47494557;  // "WEIG"
constexpr std::uint32_t kCompressedWeightsBlock = 6000;

class CWeightsCompressor {
public:
    // A sector above 12 is reported with code 11 (once a record) and
    // written as it is. The cancel signal passes unchanged; any other
    // failure (a weights file missing or of no records, a column that does
    // not end well, a file error) reports code 4 and raises CIMExceptionEx
    // -16 naming the file and the cause.
    void Compress(const std::u16string& weightsPath, const std::u16string& compressedPath, CBuildProgress* progress,
                  bool sectors);
};

}  // namespace netbuild
