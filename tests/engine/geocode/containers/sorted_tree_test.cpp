// Ordered containers: duplicates in insertion order, first-of-equal lookups,
// the byte order of field arrays.
#include <gtest/gtest.h>

#include <string>

#include "engine/geocode/containers/SortedTree.h"

namespace {

using geocode::CSortedTree;

// Exercises the sorted tree as a multimap and as a set, then the comparison of integer arrays. The
// order types answer a negative, zero or positive number, and zero makes two keys equal. Insert
// adds a node even for an equal key, whereas FindOrInsert reuses the one that is there.
struct TextOrder {
    int operator()(const std::u16string& a, const std::u16string& b) const { return a.compare(b); }
};

TEST(SortedTree, EqualKeysKeepInsertionOrderAndFindTakesTheFirst) {
    CSortedTree<std::uint32_t, int, geocode::CUnsignedOrder> t;
    t.Insert(3, 0);
    t.Insert(1, 1);
    t.Insert(2, 2);
    t.Insert(2, 3);
    std::vector<std::pair<std::uint32_t, int>> seen(t.begin(), t.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, int>>{{1, 1}, {2, 2}, {2, 3}, {3, 0}}));
    ASSERT_NE(t.Find(2), t.End());
    EXPECT_EQ(t.Find(2)->second, 2);
    EXPECT_EQ(t.Find(7), t.End());
    t.Set(2, 9);
    // Set changed the first node with key 2 in place; the count stays 4, so no node was added.
    EXPECT_EQ(t.Find(2)->second, 9);
    EXPECT_EQ(t.GetCount(), 4);
    t.Erase(t.Find(2));
    // With the first of the equal keys erased, Find reaches the second, inserted with value 3.
    EXPECT_EQ(t.Find(2)->second, 3);
    t.RemoveAll();
    EXPECT_EQ(t.GetCount(), 0);
    t.RemoveAll();
    EXPECT_EQ(t.begin(), t.end());
    // Unsigned order: 2^31 after 1.
    t.Insert(0x80000000u, 0);
    t.Insert(1, 0);
    EXPECT_EQ(t.begin()->first, 1u);
}

TEST(SortedTree, TextSetKeepsOneNodePerFindOrInsert) {
    geocode::CSortedSet<std::u16string, TextOrder> s;
    s.FindOrInsert(u"a");
    s.FindOrInsert(u"a");
    EXPECT_EQ(s.GetCount(), 1);
    s.Insert(u"a", {});
    EXPECT_EQ(s.GetCount(), 2);
    s.FindOrInsert(u"A");
    s.FindOrInsert(u"B");
    std::vector<std::u16string> order;
    for (const auto& e : s) order.push_back(e.first);
    // Code units decide the order, so capitals (0x41, 0x42) come before a (0x61).
    EXPECT_EQ(order, (std::vector<std::u16string>{u"A", u"B", u"a", u"a"}));
}

TEST(SortedTree, IntArraysCompareAsLittleEndianBytes) {
    EXPECT_LT(geocode::CompareIntArrays({256}, {1}), 0);  // 00 01 00 00 < 01 00 00 00
    // When the bytes of one array begin the other, the shorter array comes first.
    EXPECT_LT(geocode::CompareIntArrays({1}, {1, 0}), 0);
    EXPECT_EQ(geocode::CompareIntArrays({5, 6}, {5, 6}), 0);
    EXPECT_GT(geocode::CompareIntArrays({1}, {256}), 0);
}

}  // namespace
