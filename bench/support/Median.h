// The median of a benchmark's samples (the mean of the middle two of an
// even count; 0 for none).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quillon_bench {

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace quillon_bench
