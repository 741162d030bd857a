/*
 * Orders integer arrays by the bytes of their elements, lowest byte first, and then by length.
 */
#include "engine/geocode/containers/SortedTree.h"

#include <algorithm>

namespace geocode {

int CompareIntArrays(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Shifts fix the byte order on every host: 256 becomes 0, 1, 0, 0 and sorts below 1, 0, 0,
        // 0.
        std::uint8_t x[4], y[4];
        for (int j = 0; j < 4; ++j) {
            x[j] = static_cast<std::uint8_t>(a[i] >> (8 * j));
            y[j] = static_cast<std::uint8_t>(b[i] >> (8 * j));
        }
        const int c = std::memcmp(x, y, 4);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace geocode
