/*
 * Sorts numbers, strings and key records by giving SentinelSort a strict less-than, under which
 * equal elements are not less than each other. The text forms share CompareTexts, so the same map
 * and noCase give them one order.
 */
#include "engine/geocode/collation/Sorts.h"

namespace geocode {

// In 32 bits 2147483647 - (-1) would overflow; here it is 2147483648, so -1 sorts first.
void SortValues(std::int32_t* values, std::size_t n) {
    // The difference a - b of the two values, in 64 bits so it cannot wrap.
    SentinelSort(values, n, [](std::int32_t a, std::int32_t b) { return std::int64_t{a} - b < 0; });
}

void SortStrings(const CCharMap& map, bool noCase, CWideString* strings, std::size_t n) {
    SentinelSort(strings, n, [&](const CWideString& a, const CWideString& b) {
        return CompareTexts(map, noCase, a.GetString(), b.GetString()) < 0;
    });
}

void SortStringPairs(const CCharMap& map, bool noCase, CKeyRecord* records, std::size_t n) {
    SentinelSort(records, n, [&](const CKeyRecord& a, const CKeyRecord& b) {
        return CompareTexts(map, noCase, a.text.GetString(), b.text.GetString()) < 0;
    });
}

void SortStringPairs(const CCharMap& map, bool noCase, std::vector<CKeyRecord>& records) {
    SortStringPairs(map, noCase, records.data(), records.size());
}

// Only the pointers change places, the records stay where they are; no pointer may be null.
void SortStringRefs(const CCharMap& map, bool noCase, CKeyRecord** refs, std::size_t n) {
    SentinelSort(refs, n, [&](const CKeyRecord* a, const CKeyRecord* b) {
        return CompareTexts(map, noCase, a->text.GetString(), b->text.GetString()) < 0;
    });
}

void SortStringRefs(const CCharMap& map, bool noCase, std::vector<CKeyRecord*>& refs) {
    SortStringRefs(map, noCase, refs.data(), refs.size());
}

}  // namespace geocode
