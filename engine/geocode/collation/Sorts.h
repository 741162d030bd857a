// In-place sorts of the lookup-index builder: one quicksort with a sentinel,
// so that equal elements end in the same places on every platform and run.
//
// The greatest element (the first of equal greatest ones) is moved to the
// end; then each range [lo, hi] takes its middle element as pivot at lo,
// scans up while an element is below the pivot and down while the pivot is
// below an element, swaps out-of-place pairs and puts the pivot at the stop
// position, then both sides are sorted the same way; nothing is allocated.
// The scans are bounded as well, which changes nothing for a consistent
// order.
//
// Text orders go through the diacritic map: exact, or upper case first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/text/WideString.h"
#include "engine/geocode/arrays/ArrayCodecs.h"
#include "engine/geocode/collation/CharMap.h"

namespace geocode {

// less(a, b): a is ordered before b.
template <class T, class Less>
void SentinelSort(T* a, std::size_t n, Less less) {
    using std::swap;
    if (n < 2) return;
    std::size_t top = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (less(a[top], a[i])) top = i;
    swap(a[top], a[n - 1]);
    // Ranges are disjoint, so the order they are sorted in does not change
    // the result: the smaller side goes first and the larger waits, which
    // keeps the waiting ranges below 64.
    std::pair<std::size_t, std::size_t> pending[64];
    std::size_t waiting = 0;
    std::size_t lo = 0, hi = n - 2;
    for (;;) {
        if (lo < hi) {
            swap(a[lo], a[lo + (hi - lo) / 2]);
            std::size_t i = lo + 1, j = hi;
            while (i <= j) {
                while (i < n - 1 && less(a[i], a[lo])) ++i;
                while (j > lo && less(a[lo], a[j])) --j;
                if (i < j) {
                    swap(a[i], a[j]);
                    --j;
                }
                ++i;
            }
            swap(a[lo], a[j]);
            const bool left = j > lo + 1, right = j + 1 < hi;
            if (left && right) {
                if (j - lo < hi - j) {
                    pending[waiting++] = {j + 1, hi};
                    hi = j - 1;
                } else {
                    pending[waiting++] = {lo, j - 1};
                    lo = j + 1;
                }
                continue;
            }
            if (left) {
                hi = j - 1;
                continue;
            }
            if (right) {
                lo = j + 1;
                continue;
            }
        }
        if (waiting == 0) return;
        --waiting;
        lo = pending[waiting].first;
        hi = pending[waiting].second;
    }
}

inline int CompareTexts(const CCharMap& map, bool noCase, const char16_t* p, const char16_t* q) {
    return noCase ? CompareNoCase(map, p, q) : CompareExact(map, p, q);
}

// Ascending signed 32-bit values.
void SortValues(std::int32_t* values, std::size_t n);
// Texts in the map's order, exact or case-folding.
void SortStrings(const CCharMap& map, bool noCase, CWideString* strings, std::size_t n);
// {text, record id} records by their texts; ids travel with their texts.
void SortStringPairs(const CCharMap& map, bool noCase, CKeyRecord* records, std::size_t n);
void SortStringPairs(const CCharMap& map, bool noCase, std::vector<CKeyRecord>& records);
// Pointers to records, by the records' texts; the records stay in place.
void SortStringRefs(const CCharMap& map, bool noCase, CKeyRecord** refs, std::size_t n);
void SortStringRefs(const CCharMap& map, bool noCase, std::vector<CKeyRecord*>& refs);

}  // namespace geocode
