// Feature index keys: the variants of the key field, grouping of equal
// texts under the index's comparison, required fields.
#include <gtest/gtest.h>

#include "engine/geocode/writer/FeatureKeys.h"

namespace {

using namespace geocode;

TEST(FeatureKeys, VariantsOfKeyFieldTwo) {
    const auto maps = BuildFieldMaps(3, 2);
    ASSERT_EQ(maps.size(), 3u);
    const std::vector<std::u16string> tokens = {u"A", u"B", u"C"};
    EXPECT_EQ(BuildVariantKey(tokens, maps[0], true), u"A B C\r");
    EXPECT_EQ(BuildVariantKey(tokens, maps[1], true), u"B C\rA");
    EXPECT_EQ(BuildVariantKey(tokens, maps[2], true), u"C\rA B");
    // One variant: no separator; empty values left out; an empty first
    // value gives no key.
    const auto one = BuildFieldMaps(3, 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(BuildVariantKey(tokens, one[0], false), u"A B C");
    EXPECT_EQ(BuildVariantKey({u"A", u"", u"C"}, maps[0], true), u"A C\r");
    EXPECT_EQ(BuildVariantKey({u"A", u"", u"C"}, maps[1], true), u"");
    EXPECT_EQ(BuildVariantKey({u"A", u"B", u""}, maps[1], true), u"B\rA");
}

TEST(FeatureKeys, AlternativeColumnsOfShortFields) {
    const std::vector<std::vector<int>> columns = {{4, 5}, {7}};
    EXPECT_EQ(AlternativeColumns(columns, 0), (std::vector<int>{4, 7}));
    EXPECT_EQ(AlternativeColumns(columns, 1), (std::vector<int>{5, -1}));
}

std::vector<CKeyRecord> Records(const std::vector<std::pair<std::u16string, std::uint32_t>>& in) {
    std::vector<CKeyRecord> out;
    for (const auto& [t, v] : in) {
        CKeyRecord r;
        r.text = t.c_str();
        r.value = v;
        out.push_back(r);
    }
    return out;
}

TEST(FeatureKeys, GroupsFoldedTexts) {
    CCharMap map;
    const char16_t plain = u'E', marked = u'\u00C9';
    map.SetPairs(&plain, &marked, 1);
    CExternalSorter sorter(map, false);
    // Sorted by the folding comparison: Québec and QUEBEC are one group.
    const auto records = Records({{u"\rQC", 7}, {u"Montr\u00e9al\rQC", 4}, {u"Quebec\r", 5},
                                  {u"Qu\u00e9bec\rQC", 9}, {u"QUEBEC\rQC", 2}});
    CArraySource<CKeyRecord> source(records);
    const SFeatureGroups g = GroupFeatureRecords(source, sorter, {true, false}, BuildFieldMaps(2, 0));
    ASSERT_EQ(g.rows.size(), 3u);
    EXPECT_EQ(g.rows.Group(0), std::vector<std::uint32_t>{4});
    EXPECT_EQ(g.rows.Group(1), std::vector<std::uint32_t>{5});
    EXPECT_EQ(g.rows.Group(2), (std::vector<std::uint32_t>{2, 9}));
    ASSERT_EQ(g.keys.size(), 3u);
    EXPECT_EQ(g.keys[1].text, u"Quebec");
    EXPECT_EQ(g.keys[2].text, u"QUEBEC QC");  // from the group's lowest row id (2), not its first record
    EXPECT_EQ(g.keys[2].group, 2u);
}

// Held records in a given order group as the same records read from a
// source in that order: folded groups keyed by their first record, skipped
// rows, keys out of order, every variant.
TEST(FeatureKeys, HeldRecordsGroupAsASource) {
    CCharMap map;
    const char16_t plain = u'E', marked = u'\u00C9';
    map.SetPairs(&plain, &marked, 1);
    const std::vector<std::pair<std::u16string, std::uint32_t>> sorted = {
        {u"\rQC", 7},          {u"Ab\r\rx", 3},       {u"Montr\u00e9al\rQC\ry", 4}, {u"Quebec\r", 5},
        {u"Qu\u00e9bec\rQC", 9}, {u"QUEBEC\rQC", 2},    {u"quebec\rqc\rz", 1},      {u"Z\r\r", 8},
        {u"z\rA", 6},           {u"Z\rA\rb", 0}};
    SHeldRecords held;
    // Held in another order than they sort in.
    std::vector<std::uint32_t> order;
    for (std::size_t i = sorted.size(); i-- > 0;) held.Add(sorted[i].first, sorted[i].second);
    for (std::size_t i = 0; i < sorted.size(); ++i) order.push_back(static_cast<std::uint32_t>(sorted.size() - 1 - i));
    for (bool caseSensitive : {false, true})
        for (const std::vector<bool>& required : {std::vector<bool>{true, false, false}, std::vector<bool>{false, true, false}})
            for (std::uint32_t keyField : {0u, 1u, 2u}) {
                CExternalSorter sorter(map, caseSensitive);
                const auto variants = BuildFieldMaps(3, keyField);
                const auto records = Records(sorted);
                CArraySource<CKeyRecord> source(records);
                const SFeatureGroups expected = GroupFeatureRecords(source, sorter, required, variants);
                const SFeatureGroups got = GroupFeatureRecords(held, order, sorter, required, variants);
                EXPECT_EQ(got.rows.ids, expected.rows.ids) << caseSensitive << keyField;
                EXPECT_EQ(got.rows.ends, expected.rows.ends) << caseSensitive << keyField;
                ASSERT_EQ(got.keys.size(), expected.keys.size()) << caseSensitive << keyField;
                for (std::size_t k = 0; k < got.keys.size(); ++k) {
                    EXPECT_EQ(got.keys[k].text, expected.keys[k].text) << k;
                    EXPECT_EQ(got.keys[k].group, expected.keys[k].group) << k;
                }
            }
}

TEST(FeatureKeys, EveryRowSkippedGivesNoKeys) {
    CCharMap map;
    CExternalSorter sorter(map, true);
    const auto records = Records({{u"\rX", 1}, {u"\rY", 2}});
    CArraySource<CKeyRecord> source(records);
    const SFeatureGroups g = GroupFeatureRecords(source, sorter, {true, false}, BuildFieldMaps(2, 1));
    EXPECT_TRUE(g.keys.empty());
    EXPECT_TRUE(g.rows.empty());
}

}  // namespace
