#include "engine/Bixx/build/KeySort.h"

#include <array>

namespace kvo2x0ixx {

namespace {

int BytesOf(std::uint64_t v) {
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 8;
    }
    return n;
}

template <class Digit>
void Pass(const std::vector<KeyRecord>& from, std::vector<KeyRecord>& to, Digit digit) {
    std::array<std::size_t, 257> start{};
    for (const KeyRecord& r : from) ++start[digit(r) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (const KeyRecord& r : from) to[start[digit(r)]++] = r;
}

}  // namespace

int RadixSortKeyRecords(std::vector<KeyRecord>& records, std::vector<KeyRecord>& scratch) {
    std::uint64_t maxLow = 0, maxHigh = 0;
    for (const KeyRecord& r : records) {
        if (r.low > maxLow) maxLow = r.low;
        if (r.high > maxHigh) maxHigh = r.high;
    }
    scratch.resize(records.size());
    std::vector<KeyRecord>* from = &records;
    std::vector<KeyRecord>* to = &scratch;
    int passes = 0;
    for (int half = 0; half < 2; ++half) {
        const int bytes = BytesOf(half == 0 ? maxLow : maxHigh);
        for (int b = 0; b < bytes; ++b) {
            const int shift = 8 * b;
            if (half == 0)
                Pass(*from, *to, [shift](const KeyRecord& r) { return static_cast<std::size_t>((r.low >> shift) & 0xFF); });
            else
                Pass(*from, *to, [shift](const KeyRecord& r) { return static_cast<std::size_t>((r.high >> shift) & 0xFF); });
            std::swap(from, to);
            ++passes;
        }
    }
    if (from != &records) records.swap(scratch);
    return passes;
}

}  // namespace kvo2x0ixx
