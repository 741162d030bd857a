// Conversion maps applied by the writer and the alias combination table.
#include <gtest/gtest.h>

#include "engine/geocode/writer/SubstitutionMaps.h"

namespace {

using namespace geocode;

TEST(SubstitutionPatterns, WorkedExample) {
    constexpr std::uint32_t X = kNoSubstitution;
    const auto groups = MakeSubstitutionPatterns({true, true, true}, 1);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (std::vector<FieldList>{{0}, {1}}));
    // Group n holds lists of n + 1 positions. Each pair contains the main field 1, so (0, 2) is
    // absent. Behind each full pair come its forms with one position set to X; the form with X in
    // both is left out.
    EXPECT_EQ(groups[1], (std::vector<FieldList>{{1, 2}, {X, 2}, {1, X}, {0, 1}, {X, 1}, {0, X}}));
    EXPECT_EQ(groups[2],
              (std::vector<FieldList>{{0, 1, 2}, {X, 1, 2}, {0, X, 2}, {0, 1, X}, {X, X, 2}, {X, 1, X}, {0, X, X}}));
}

TEST(SubstitutionPatterns, NoMainOrNoPairs) {
    // With -1 as the main field, each group comes back empty although both flags are true.
    for (const auto& g : MakeSubstitutionPatterns({true, true}, -1)) EXPECT_TRUE(g.empty());
    const auto groups = MakeSubstitutionPatterns({false, true}, 1);
    // (0) has no pairs; (1) and (0, 1) -> (X, 1) survive.
    EXPECT_EQ(groups[0], (std::vector<FieldList>{{1}}));
    EXPECT_EQ(groups[1], (std::vector<FieldList>{{kNoSubstitution, 1}}));
}

TEST(SubstitutionMap, DuplicateKeysKeepEveryPair) {
    CSubstitutionMap map(false);
    // The first two keys differ only in case, and false makes the map ignore case, so they count
    // as duplicates.
    map.Load({{u"Deutschland", u"DE"}, {u"deutschland", u"D"}, {u"France", u"FR"}});
    EXPECT_EQ(map.Count(), 3u);  // all pairs of the list, also after a duplicate
    std::u16string k, v;
    ASSERT_TRUE(map.GetPair(2, k, v));
    EXPECT_EQ(k, u"France");
    // Indexes start at 0, so three pairs end at index 2.
    EXPECT_FALSE(map.GetPair(3, k, v));
    ASSERT_TRUE(map.Lookup(u"DEUTSCHLAND", v));
    EXPECT_EQ(v, u"D");  // the later pair wins
    std::u16string t = u"France";
    map.Convert(t);
    EXPECT_EQ(t, u"FR");
    CSubstitutionMap exact(true);
    exact.Load({{u"A", u"1"}});
    // true compares exactly, so u"a" misses the key u"A".
    EXPECT_FALSE(exact.Lookup(u"a", v));
}

}  // namespace
