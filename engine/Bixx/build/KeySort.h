// Key records of an index build and their batch sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvo2x0ixx {

// {high key, low key, identifier}; the identifier is a record or block number.
struct KeyRecord {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint32_t id = 0;
};

// Stable least-significant-digit radix sort on (high, low), ascending and
// unsigned: one 8-bit pass per byte of the largest low key up to its highest
// non-zero byte, then likewise for the high keys; no pass for a key half
// that is 0 throughout. `scratch` is resized to the count. Returns the
// number of passes made.
int RadixSortKeyRecords(std::vector<KeyRecord>& records, std::vector<KeyRecord>& scratch);

}  // namespace kvo2x0ixx
