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
    EXPECT_EQ(g.keys[2].text, u"Qu\u00e9bec QC");  // from the group's first record
    EXPECT_EQ(g.keys[2].group, 2u);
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
