// The compressed inter-level map (".imc") and level junction map (".ulc")
// of an upper level, in 32-bit little-endian words.
//
// ".imc": "HMAP", N, B, S, 1 000 000; B first keys; B + 1 block positions
//   (the last past the last block); blocks at words, each three integer
//   columns (keys, second values, both fractions in turn) followed per
//   record by its values and the flag bit (bit 0 of the flags byte).
// ".ulc": "ULMC", 0x01000000, 20, -1, -1, M, 1024, K = M / 1024 + 1; K
//   block positions; block k one integer column of values k 1024 ..
//   min(M, (k + 1) 1024) - 1, the last one empty when 1024 divides M.
//
// Both are written under a temporary name and renamed on success. The
// cancel signal passes unchanged; any other failure reports code 4 and
// raises CIMExceptionEx -16 naming the file and the cause; the target is
// left as it was.
#pragma once

#include <cstdint>
#include <string>

namespace netbuild {

class CBuildProgress;

constexpr std::uint32_t kJunctionMapTag = 0x434D4C55;  // "ULMC"
constexpr std::uint32_t kJunctionMapBlock = 1024;

class CInterLevelMapCompressor {
public:
    // A map of no blocks fails.
    void Compress(const std::u16string& mapPath, const std::u16string& compressedPath, CBuildProgress* progress);
};

class CJunctionMapWriter {
public:
    void Write(const std::u16string& listPath, const std::u16string& compressedPath, CBuildProgress* progress);
};

}  // namespace netbuild
