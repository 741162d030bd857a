// Key-field combinations, permutations, rotations and key-text fields.
#include <gtest/gtest.h>

#include "engine/geocode/combinations/Combinations.h"

namespace {

using geocode::FieldList;

// Pins down the results of the field helpers on small literal inputs, edge cases included: missing
// and empty fields, subsets in lexicographic order, the last permutation, prefixes and rotations.
// Field numbers count from 0 throughout, and values compare as unsigned 32-bit numbers. Order
// matters as much as content here, because whole lists are compared element by element.
TEST(KeyTextFields, FieldsBetweenSeparators) {
    const std::u16string text = u"Main\rSpringfield\r62701";
    EXPECT_EQ(geocode::GetTextField(text, 13, 0), u"Main");
    EXPECT_EQ(geocode::GetTextField(text, 13, 1), u"Springfield");
    EXPECT_EQ(geocode::GetTextField(text, 13, 2), u"62701");
    // A field past the last one reads as empty, so a caller cannot tell it from a field that is
    // present but empty, as in the next cases.
    EXPECT_EQ(geocode::GetTextField(text, 13, 3), u"");
    EXPECT_EQ(geocode::GetTextField(u"whole", 13, 0), u"whole");
    EXPECT_EQ(geocode::GetTextField(u"a\r\rb", 13, 1), u"");
    EXPECT_EQ(geocode::GetTextField(u"a\r\rb", 13, 2), u"b");
    EXPECT_EQ(geocode::GetTextField(u"a\r", 13, 1), u"");
    EXPECT_EQ(geocode::JoinFields(text, {2, 0}), u"62701\rMain");
    // Field 5 does not exist but still takes its place in the result, hence the leading separator.
    EXPECT_EQ(geocode::JoinFields(text, {5, 1}), u"\rSpringfield");
}

TEST(Combinations, LexicographicSubsets) {
    std::vector<FieldList> sets;
    geocode::EnumerateCombinations(4, 2, sets);
    EXPECT_EQ(sets, (std::vector<FieldList>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
    sets.clear();
    geocode::EnumerateCombinations(3, 3, sets);
    EXPECT_EQ(sets, (std::vector<FieldList>{{0, 1, 2}}));
    sets.clear();
    geocode::EnumerateCombinations(3, 0, sets);
    // Choosing no fields gives no sets at all, not one empty set.
    EXPECT_TRUE(sets.empty());
    geocode::EnumerateCombinations(17, 8, sets);
    ASSERT_EQ(sets.size(), 24310u);
    EXPECT_EQ(sets.front(), (FieldList{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sets.back(), (FieldList{9, 10, 11, 12, 13, 14, 15, 16}));
    // Strict ascent rules out duplicates; 24310 is 17 choose 8, so together with the size check no
    // subset is left out.
    for (std::size_t i = 1; i < sets.size(); ++i) ASSERT_LT(geocode::CompareSequences(sets[i - 1], sets[i]), 0);
}

TEST(Combinations, MoreThanSeventeenFieldsAreRefused) {
    std::vector<FieldList> sets;
    EXPECT_THROW(geocode::EnumerateCombinations(18, 2, sets), std::invalid_argument);
    EXPECT_THROW(geocode::EnumerateCombinations(3, 4, sets), std::invalid_argument);
    // Both refusals come before anything is added to the output.
    EXPECT_TRUE(sets.empty());
    try {
        geocode::EnumerateCombinations(18, 9, sets);
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("at most 17"), std::string::npos) << e.what();
    }
}

TEST(Permutations, AscendingSequenceThenFalse) {
    std::uint32_t v[3] = {0, 1, 2};
    // Three values have 3! = 6 orders; the start {0, 1, 2} is the first, so five steps remain.
    const std::vector<FieldList> expected = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& e : expected) {
        ASSERT_TRUE(geocode::NextPermutation(v, 3));
        EXPECT_EQ(FieldList(v, v + 3), e);
    }
    EXPECT_FALSE(geocode::NextPermutation(v, 3));
    // The last order stays in place when the call answers false, unlike std::next_permutation,
    // which wraps round to the first.
    EXPECT_EQ(FieldList(v, v + 3), (FieldList{2, 1, 0}));
    std::uint32_t one = 7;
    EXPECT_FALSE(geocode::NextPermutation(&one, 1));
    // Values above 2^31 order as unsigned.
    std::uint32_t big[2] = {1, 0x80000000u};
    // Read as signed, 0x80000000 would be negative and {1, 0x80000000} already the last order, so
    // this call would answer false.
    EXPECT_TRUE(geocode::NextPermutation(big, 2));
    EXPECT_EQ(big[0], 0x80000000u);
}

TEST(Combinations, SequencesValuesAndRotations) {
    // A sequence that is a prefix of another comes first; otherwise the first difference decides,
    // whatever the lengths, as the next line shows.
    EXPECT_EQ(geocode::CompareSequences({1, 2}, {1, 2, 0}), -1);
    EXPECT_EQ(geocode::CompareSequences({2}, {1, 5}), 1);
    EXPECT_EQ(geocode::CompareSequences({0x80000000u}, {1}), 1);
    EXPECT_EQ(geocode::CompareSequences({3, 4}, {3, 4}), 0);
    EXPECT_EQ(geocode::FindSequence({1, 2}, {{0}, {1, 2}, {1, 2}}), 1);
    EXPECT_EQ(geocode::FindSequence({9}, {{0}}), -1);
    std::uint32_t values[] = {4, 5, 4};
    EXPECT_EQ(geocode::FindValue(4, values, 3), 0);
    EXPECT_EQ(geocode::FindValue(6, values, 3), -1);
    geocode::ReplaceValue(4, 9, values, 3);
    EXPECT_EQ(FieldList(values, values + 3), (FieldList{9, 5, 9}));

    std::vector<FieldList> orders;
    std::vector<std::uint32_t> leads;
    geocode::BuildFieldRotations({0, 1, 2, 3}, 2, orders, leads);
    EXPECT_EQ(orders, (std::vector<FieldList>{{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}}));
    // Each lead is the field count less the number of steps rotated: 4 - 0, 4 - 1, 4 - 2.
    EXPECT_EQ(leads, (std::vector<std::uint32_t>{4, 3, 2}));
    geocode::BuildFieldRotations({0, 1, 2}, 0, orders, leads);
    // The vectors still held the earlier results, so this also shows that the call replaces their
    // content.
    EXPECT_EQ(orders, (std::vector<FieldList>{{0, 1, 2}}));
    EXPECT_EQ(leads, (std::vector<std::uint32_t>{3}));
}

}  // namespace
