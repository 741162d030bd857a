/*
 * Both searches halve a half-open range until one candidate is left and test only that one for
 * equality, so the array must already be sorted by the same order the search uses.
 */
#include "engine/Bixx/ixx/SearchUtils.h"

#include <cstring>

namespace kvo2x0ixx {

int BitsNeeded(std::uint32_t v) {
    // The bound of 32 comes first because shifting a 32-bit value by 32 is undefined; 5 gives 3.
    int n = 1;
    while (n < 32 && (v >> n) != 0) ++n;
    return n;
}

int FindSortedIndex(std::uint32_t v, const std::uint32_t* values, int n) {
    if (n <= 0) return -1;
    int lo = 0, hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        // An equal value moves lo, which is why the last duplicate wins.
        if (v < values[mid])
            hi = mid;
        else
            lo = mid;
    }
    return values[lo] == v ? lo : -1;
}

bool ByteStringLess(const ByteString& a, const ByteString& b) {
    if (a.length != b.length) return a.length < b.length;
    // Empty strings never reach memcmp, so their data pointer is not used.
    return a.length != 0 && std::memcmp(a.data, b.data, a.length) < 0;
}

bool ByteStringEqual(const ByteString& a, const ByteString& b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

int FindSortedBytes(std::uint32_t length, const std::uint8_t* bytes, const ByteString* entries, int n) {
    if (n <= 0) return -1;
    const ByteString key{length, bytes};
    int lo = 0, hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (ByteStringLess(key, entries[mid]))
            hi = mid;
        else
            lo = mid;
    }
    return ByteStringEqual(key, entries[lo]) ? lo : -1;
}

void SetBit(std::uint32_t* words, std::uint32_t k) { words[k / 32] |= 1u << (k % 32); }

}  // namespace kvo2x0ixx
