#include "platform/mfc/map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/platform/mfc/counted_value.h"

namespace {

using IntMap = CMap<int, int, int, int>;
using TextMap = CMap<std::u16string, const std::u16string&, int, int>;

template <class M, class K, class V>
std::vector<std::pair<K, V>> Enumerate(const M& m) {
    std::vector<std::pair<K, V>> out;
    for (POSITION p = m.GetStartPosition(); p != nullptr;) {
        K k{};
        V v{};
        m.GetNextAssoc(p, k, v);
        out.emplace_back(k, v);
    }
    return out;
}

TEST(HashKeyTest, Values) {
    EXPECT_EQ(HashKey<int>(0), 0u);
    EXPECT_EQ(HashKey<int>(35), 2u);           // key / 16
    EXPECT_EQ(HashKey<UINT>(0xFFFFFFFFu), 0x0FFFFFFFu);
    EXPECT_EQ(HashKey<int>(-1), 0x0FFFFFFFu);  // as an unsigned 32-bit value
    EXPECT_EQ(HashKey<LONGLONG>((1LL << 32) + 32), 2u);  // halves folded: (1 ^ 32) / 16
    EXPECT_EQ(HashKey<LPCWSTR>(u""), 0u);
    EXPECT_EQ(HashKey<LPCWSTR>(u"abc"), 108966u);  // ((97 * 33) + 98) * 33 + 99
    EXPECT_EQ(HashKey<const std::u16string&>(u"abc"), 108966u);
    // 32-bit wrap-around
    EXPECT_EQ(HashKey<LPCWSTR>(u"zzzzzzzzzz"), [] {
        UINT h = 0;
        for (int i = 0; i < 10; ++i) h = h * 33u + u'z';
        return h;
    }());
}

TEST(CMapTest, EnumerationRunsBucketsUpwardNewestFirst) {
    IntMap m;
    // Buckets (key / 16) mod 17: 5 -> 0, 16 -> 1, 3 -> 0, 40 -> 2, 17 -> 1, 288 -> 1.
    for (int k : {5, 16, 3, 40, 17, 288}) m[k] = k * 10;
    std::vector<std::pair<int, int>> expect = {{3, 30}, {5, 50}, {288, 2880}, {17, 170}, {16, 160}, {40, 400}};
    EXPECT_EQ((Enumerate<IntMap, int, int>(m)), expect);
    EXPECT_EQ(m.GetHashTableSize(), 17u);
}

TEST(CMapTest, LookupSetRemove) {
    TextMap m;
    int v = 0;
    EXPECT_FALSE(m.Lookup(u"a", v));
    EXPECT_FALSE(m.RemoveKey(u"a"));
    EXPECT_EQ(m.GetStartPosition(), nullptr);
    m.SetAt(u"a", 1);
    m.SetAt(u"b", 2);
    m[u"a"] = 3;  // same key: replaced
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_TRUE(m.Lookup(u"a", v));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(m[u"c"], 0);  // created with a default value
    EXPECT_EQ(m.GetCount(), 3);
    EXPECT_TRUE(m.RemoveKey(u"b"));
    EXPECT_FALSE(m.Lookup(u"b", v));
    EXPECT_TRUE(m.Lookup(u"c", v));
    EXPECT_EQ(m.GetCount(), 2);
}

TEST(CMapTest, EntryBlocksAndTableFreedWhenEmpty) {
    Boxed::Reset();
    {
        CMap<int, int, Boxed, const Boxed&> m;
        for (int k = 0; k < 10; ++k) m.SetAt(k, Boxed(k));
        EXPECT_EQ(m.GetBlockCount(), 1);
        m.SetAt(10, Boxed(10));
        EXPECT_EQ(m.GetBlockCount(), 2);
        EXPECT_EQ(Boxed::live, 11);
        for (int k = 0; k < 11; ++k) ASSERT_TRUE(m.RemoveKey(k));
        EXPECT_EQ(m.GetBlockCount(), 0);
        EXPECT_EQ(Boxed::live, 0);
        EXPECT_EQ(m.GetHashTableSize(), 17u);
        m.SetAt(3, Boxed(3));
        Boxed b;
        EXPECT_TRUE(m.Lookup(3, b));
        EXPECT_EQ(b.value(), 3);
    }
    EXPECT_EQ(Boxed::live, 0);
}

TEST(CMapTest, InitHashTableRedistributesEntries) {
    IntMap m;
    m.InitHashTable(5, FALSE);
    for (int k = 0; k < 200; k += 16) m[k] = k;  // one key per hash value
    EXPECT_EQ(m.GetHashTableSize(), 5u);
    EXPECT_EQ((Enumerate<IntMap, int, int>(m).front().first), 160);  // bucket 0 holds 0, 80, 160: newest first
    m.InitHashTable(166);
    EXPECT_EQ(m.GetHashTableSize(), 166u);
    EXPECT_EQ(m.GetCount(), 13);
    for (int k = 0; k < 200; k += 16) {
        int v = -1;
        ASSERT_TRUE(m.Lookup(k, v));
        EXPECT_EQ(v, k);
    }
    auto e = Enumerate<IntMap, int, int>(m);
    ASSERT_EQ(e.size(), 13u);
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].first, static_cast<int>(16 * i));  // one per bucket
}

TEST(CMapTest, TextPointerKeysCompareByContent) {
    CMap<LPCWSTR, LPCWSTR, int, int> m;
    std::u16string a = u"name", b = u"name";
    m[a.c_str()] = 1;
    m[b.c_str()] += 1;
    EXPECT_EQ(m.GetCount(), 1);
    int v = 0;
    EXPECT_TRUE(m.Lookup(u"name", v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(m.Lookup(u"nam", v));
}

}  // namespace
