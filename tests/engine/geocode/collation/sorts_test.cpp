// The builder's sentinel quicksort: where equal elements end, the record
// sorts through the diacritic map, pointer sorts, extreme values.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/geocode/collation/Sorts.h"

using geocode::CCharMap;
using geocode::CKeyRecord;

namespace {

// Checks the sorts against a hand trace, a plain recursive quicksort kept here, and std::sort. The
// quicksort is not stable, so each record carries a number that shows where equal texts ended, and
// the tie checks compare those numbers instead of the texts. The reference must therefore make the
// same swaps as the sorts under test: another pivot, scan or swap order on one side can fail the
// tests although the output is still sorted. The random generators have fixed seeds, so a failing
// round comes back on the next run.
CKeyRecord Rec(const char16_t* text, std::uint32_t value) {
    CKeyRecord r;
    r.text = text;
    r.value = value;
    return r;
}

std::vector<std::uint32_t> Values(const std::vector<CKeyRecord>& records) {
    std::vector<std::uint32_t> v;
    for (const CKeyRecord& r : records) v.push_back(r.value);
    return v;
}

// The sort as first written down: recursive, left range first, scans
// stopped only by the sentinel and the pivot.
template <class T, class Less>
void ReferenceRange(T* a, long lo, long hi, Less less) {
    // The middle element becomes the pivot and waits at lo, where it also stops the downward scan,
    // since less(a[lo], a[lo]) is false. The upward scan has no bound check: it relies on a[hi +
    // 1] being no smaller than anything in the range, which holds because that slot has either the
    // maximum or the pivot of an enclosing range.
    std::swap(a[lo], a[(lo + hi) / 2]);
    long i = lo + 1, j = hi;
    while (i <= j) {
        while (less(a[i], a[lo])) ++i;
        while (less(a[lo], a[j])) --j;
        // Elements equal to the pivot stop both scans and are swapped, which is what reorders
        // ties. j steps down here just after a swap, but i steps up either way, so meeting at i ==
        // j ends the loop too.
        if (i < j) std::swap(a[i], a[j]), --j;
        ++i;
    }
    std::swap(a[lo], a[j]);
    if (lo < j - 1) ReferenceRange(a, lo, j - 1, less);
    if (j + 1 < hi) ReferenceRange(a, j + 1, hi, less);
}

template <class T, class Less>
void ReferenceSort(T* a, long n, Less less) {
    if (n < 2) return;
    long top = 0;
    for (long i = 1; i < n; ++i)
        if (less(a[top], a[i])) top = i;
    std::swap(a[top], a[n - 1]);
    if (n > 2) ReferenceRange(a, 0, n - 2, less);
}

TEST(Sorts, EqualTextsEndWhereTheQuicksortPutsThem) {
    // Traced by hand: B1 A2 B3 A4 C5 -> A4 A2 B1 B3 C5 (not the input order
    // of the equal texts).
    const CCharMap map;
    std::vector<CKeyRecord> r = {Rec(u"B", 1), Rec(u"A", 2), Rec(u"B", 3), Rec(u"A", 4), Rec(u"C", 5)};
    geocode::SortStringPairs(map, false, r);
    EXPECT_EQ(Values(r), (std::vector<std::uint32_t>{4, 2, 1, 3, 5}));
}

TEST(Sorts, MatchTheRecursiveFormOnManyTies) {
    CCharMap map;
    const char16_t plain[] = {u'E', u'A'}, marked[] = {u'\u00C9', u'\u00C0'};
    map.SetPairs(plain, marked, 2);
    const std::u16string letters = u"aAeE\u00C9\u00C0b";
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        const bool noCase = round % 2 == 1;
        const std::size_t n = rng() % 60;
        std::vector<CKeyRecord> records;
        for (std::size_t i = 0; i < n; ++i) {
            std::u16string t;
            // Texts have 0 to 2 letters out of seven, so about a third are empty and ties are
            // frequent. The marked letters tie with plain E and A through the map.
            for (std::size_t k = rng() % 3; k > 0; --k) t += letters[rng() % letters.size()];
            records.push_back(Rec(t.c_str(), static_cast<std::uint32_t>(i)));
        }
        std::vector<CKeyRecord> expected = records;
        auto less = [&](const CKeyRecord& a, const CKeyRecord& b) {
            return geocode::CompareTexts(map, noCase, a.text.GetString(), b.text.GetString()) < 0;
        };
        ReferenceSort(expected.data(), static_cast<long>(n), less);
        geocode::SortStringPairs(map, noCase, records);
        // Values are input positions, so this compares the order of equal texts too; the next
        // check makes sure that the shared order is really sorted.
        ASSERT_EQ(Values(records), Values(expected)) << "round " << round;
        ASSERT_TRUE(std::is_sorted(records.begin(), records.end(), less));

        std::vector<CKeyRecord*> refs;
        for (CKeyRecord& r : expected) refs.push_back(&r);
        // Reversing the sorted records gives a descending input with runs of ties. The pointers
        // lead into expected, which must not change from here on.
        std::reverse(refs.begin(), refs.end());
        std::vector<CKeyRecord*> refExpected = refs;
        ReferenceSort(refExpected.data(), static_cast<long>(n),
                      [&](const CKeyRecord* a, const CKeyRecord* b) { return less(*a, *b); });
        geocode::SortStringRefs(map, noCase, refs);
        ASSERT_EQ(refs, refExpected);
    }
}

TEST(Sorts, TextsThroughTheMapAndAllEqualInputs) {
    CCharMap map;
    const char16_t plain[] = {u'E'}, marked[] = {u'\u00C9'};
    map.SetPairs(plain, marked, 1);
    std::vector<CWideString> s = {u"ecole", u"\u00C9cole", u"Main St", u"Main", u"Ecole"};
    geocode::SortStrings(map, false, s.data(), s.size());
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        EXPECT_LE(geocode::CompareExact(map, s[i].GetString(), s[i + 1].GetString()), 0) << i;
    EXPECT_EQ(s.back(), CWideString(u"ecole"));  // lower case after upper in the exact order
    geocode::SortStrings(map, true, s.data(), s.size());
    // Without case the three spellings of ecole tie and come before both Main texts, and the
    // longer Main St follows its prefix.
    EXPECT_EQ(s.back(), CWideString(u"Main St"));

    std::vector<CKeyRecord> same(1000, Rec(u"Oak", 7));
    for (std::uint32_t i = 0; i < same.size(); ++i) same[i].value = i;
    geocode::SortStringPairs(map, true, same);
    // With all texts equal, the check is that the values are still 0 to 999, once each, so no
    // record was lost or doubled.
    std::vector<std::uint32_t> v = Values(same);
    std::sort(v.begin(), v.end());
    for (std::uint32_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], i);
}

TEST(Sorts, ValuesAtBothEndsOfTheRange) {
    std::vector<std::int32_t> v = {5, INT_MIN, INT_MAX, -1, 0, INT_MAX, INT_MIN, 3};
    geocode::SortValues(v.data(), v.size());
    EXPECT_EQ(v, (std::vector<std::int32_t>{INT_MIN, INT_MIN, -1, 0, 3, 5, INT_MAX, INT_MAX}));
    std::mt19937 rng(7);
    std::vector<std::int32_t> big(100000);
    for (std::int32_t& x : big) x = static_cast<std::int32_t>(rng());
    std::vector<std::int32_t> want = big;
    std::sort(want.begin(), want.end());
    geocode::SortValues(big.data(), big.size());
    EXPECT_EQ(big, want);
    std::vector<std::int32_t> sorted(200000);
    // Dividing by 3 gives runs of three equal values; reversed, they make a long descending input.
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<std::int32_t>(i / 3);
    want = sorted;
    std::reverse(sorted.begin(), sorted.end());
    geocode::SortValues(sorted.data(), sorted.size());
    EXPECT_EQ(sorted, want);
    geocode::SortValues(nullptr, 0);
}

}  // namespace
