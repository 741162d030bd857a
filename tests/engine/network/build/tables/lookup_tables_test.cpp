/*
 * Checks the in-memory lookup tables: turn edges found by a two-word identifier, names found
 * without regard to case, identifier records read by index, and the comparison of raw records.
 */
#include <gtest/gtest.h>

#include "engine/network/build/tables/LookupTables.h"

using namespace netbuild;

TEST(BuildLookupTables, TurnEdgesFindTheFirstOfAnIdentifier) {
    CTurnEdgeTable t;
    t.Add(7, 1, 70, 0, 0);
    t.Add(5, 0, 50, 0, 0);
    t.Add(7, 1, 71, 0, 0);
    t.Add(0xFFFFFFFFu, 0, 9, 0, 0);  // sorts below (high word 0)
    t.Add(7, 1, 72, 1, 2);
    int index = -1;
    ASSERT_TRUE(t.Find(MakeId(7, 1), &index));
    // The second word outweighs the first, so the order is (5, 0), (0xFFFFFFFF, 0) and then the
    // three entries of (7, 1), which begin at index 2.
    EXPECT_EQ(index, 2);
    std::uint32_t words[6] = {};
    for (int i = 0; i < 3; ++i) {  // insertion order inside one identifier
        ASSERT_TRUE(t.GetAt(index + i, words));
        EXPECT_EQ(words[2], 70u + static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(words[3], 1u);
    EXPECT_EQ(words[4], 2u);
    EXPECT_EQ(words[5], 0u);
    ASSERT_TRUE(t.GetAt(1, words));
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_FALSE(t.Find(MakeId(6, 0), &index));  // between two stored ones
    EXPECT_FALSE(t.Find(MakeId(8, 1), &index));  // above all
    EXPECT_FALSE(t.GetAt(5, words));
    EXPECT_FALSE(t.GetAt(-1, words));
    t.Add(6, 0, 60, 0, 0);  // an addition sorts again
    ASSERT_TRUE(t.Find(MakeId(6, 0), &index));
    // (6, 0) falls between (5, 0) at 0 and (0xFFFFFFFF, 0), which moves up to 2.
    EXPECT_EQ(index, 1);
}

TEST(BuildLookupTables, NamesAndIdentifierRecords) {
    CNameValueTable names;
    names.Add(u"Left", 1);
    names.Add(u"left", 2);
    std::int32_t v = 0;
    ASSERT_TRUE(names.Find(u"LEFT", &v));
    // The two names differ only in case; the one added first wins.
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(names.Find(u"Right", &v));

    CIdRecordTable ids;
    ids.Add(3, 1, -5, 6);
    std::uint64_t id = 0;
    std::int32_t a = 0, b = 0;
    ASSERT_TRUE(ids.GetAt(0, &id, &a, &b));
    EXPECT_EQ(id, MakeId(3, 1));
    EXPECT_EQ(a, -5);
    EXPECT_EQ(b, 6);
    EXPECT_FALSE(ids.GetAt(1, &id, &a, &b));

    // r1 and r2 agree in their first two words and differ in the sixth, where 0xFFFFFFFF counts as
    // -1 and so comes before 1. r3 is larger in its first word, which decides before the third key
    // is looked at.
    const std::uint32_t r1[8] = {1, 2, 0, 0, 0, 0xFFFFFFFFu, 0, 0}, r2[8] = {1, 2, 0, 0, 0, 1, 0, 0},
                        r3[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CompareWithThirdKey(r1, r2), -1);  // the third key is signed
    EXPECT_EQ(CompareWithThirdKey(r2, r3), -1);
    EXPECT_EQ(CompareWithThirdKey(r2, r2), 0);
}
