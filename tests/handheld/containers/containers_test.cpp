// HeapArray's sizes, the text-keyed table and the naming rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "handheld/containers/HeapArray.h"
#include "handheld/containers/Naming.h"
#include "handheld/containers/StringHashTable.h"

namespace {

using handheld::HeapArray;

TEST(HandheldContainersHeapArray, SizeRuleGoldens) {
    EXPECT_EQ(handheld::HeapArrayBytes(16), 128u);
    EXPECT_EQ(handheld::HeapArrayBytes(300), 2048u);
    EXPECT_EQ(handheld::HeapArrayBytes(257), 2048u);
    EXPECT_EQ(handheld::HeapArrayBytes(0), 64u);
}

TEST(HandheldContainersHeapArray, GrowthOfTheEdgeCases) {
    HeapArray<std::int32_t> a;
    EXPECT_EQ(a.Capacity(), 16);
    for (int i = 0; i < 16; ++i) a.Insert(i);
    EXPECT_EQ(a.Capacity(), 16);  // 16 without growth
    EXPECT_EQ(a.ElementsCopied(), 0u);
    a.Insert(16);
    EXPECT_EQ(a.Capacity(), 32);
    for (int i = 17; i < 33; ++i) a.Insert(i);
    EXPECT_EQ(a.Capacity(), 48);
    for (int i = 33; i < 257; ++i) a.Insert(i);
    EXPECT_EQ(a.Capacity() * 4, 2048);  // 257 elements: 2048 bytes
    for (int i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], i);
}

// Beyond capacity 512 the array grows by half its capacity: appending a
// million ids copies O(n) elements, not the 8 GB of growth by 256.
TEST(HandheldContainersHeapArray, AMillionAppendsCopyLinearly) {
    HeapArray<std::int32_t> a;
    std::vector<int> capacities;
    for (int i = 0; i < 1000000; ++i) {
        const int before = a.Capacity();
        a.Insert(i);
        if (a.Capacity() != before) capacities.push_back(a.Capacity());
    }
    EXPECT_EQ(a.Count(), 1000000);
    EXPECT_EQ(a[999999], 999999);
    EXPECT_LT(a.ElementsCopied(), 4000000u);
    EXPECT_LT(capacities.size(), 60u);
    for (std::size_t i = 1; i < capacities.size(); ++i)
        if (capacities[i - 1] >= 512) {
            EXPECT_GE(capacities[i], capacities[i - 1] * 3 / 2) << i;
        }
}

TEST(HandheldContainersHeapArray, InsertInTheMiddleAndRemove) {
    HeapArray<std::int32_t> a;
    for (int i = 0; i < 10; ++i) a.Insert(i);
    a.Insert(100, 3);
    EXPECT_EQ(a[3], 100);
    EXPECT_EQ(a[4], 3);
    a.Remove(1, 3);
    // Removing 3 at index 8 of 10 removes the last 3.
    a.Remove(3, 8);
    ASSERT_EQ(a.Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(a[i], i);
    a.Remove(1, -1);
    EXPECT_EQ(a.Count(), 6);
    EXPECT_EQ(a[5], 5);
}

TEST(HandheldContainersHeapArray, ShrinksOnlyAboveCount256) {
    HeapArray<std::int32_t> big(1000);  // capacity 1024
    ASSERT_EQ(big.Capacity(), 1024);
    for (int i = 0; i < 1000; ++i) big.Insert(i);
    big.Remove(995, 0);
    EXPECT_EQ(big.Count(), 5);
    EXPECT_EQ(big.Capacity(), 16);
    EXPECT_EQ(big[0], 995);
    HeapArray<std::int32_t> small(256);  // capacity 272
    ASSERT_EQ(small.Capacity(), 272);
    for (int i = 0; i < 21; ++i) small.Insert(i);
    small.Remove(1, 0);
    EXPECT_EQ(small.Count(), 20);
    EXPECT_EQ(small.Capacity(), 272);
}

TEST(HandheldContainersHeapArray, AssignClearAndForeignBuffers) {
    HeapArray<std::int32_t> a;
    const std::int32_t values[] = {5, 6, 7};
    a.Assign(values, 3, true);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.Capacity(), 16);
    a.Clear();
    EXPECT_EQ(a.Capacity(), 0);
    a.Insert(1);
    EXPECT_EQ(a.Capacity(), 16);

    std::int32_t storage[2];
    HeapArray<std::int32_t> foreign(storage, 2);
    foreign.Insert(1);
    foreign.Insert(2);
    try {
        foreign.Insert(3);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "You do not own the buffer!");
    }
    try {
        foreign.Assign(values, 3, true);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Reserved is less than elements");
    }
    HeapArray<std::int32_t> none(storage, 0);
    EXPECT_THROW(none.Insert(1), std::runtime_error);
}

TEST(HandheldContainersStringHashTable, SetLookupAndCase) {
    handheld::StringHashTable<int> t(17);
    EXPECT_EQ(t.Set(u"name", 1), 0);
    EXPECT_EQ(t.Set(u"Name", 2), 0);  // another key
    EXPECT_EQ(t.Set(u"name", 3), 1);
    EXPECT_EQ(t.Count(), 2);
    int v = 0;
    EXPECT_EQ(t.Lookup(u"name", &v), 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(t.Lookup(u"Name", &v), 1);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(t.Lookup(u"NAME", &v), 0);
    for (int i = 0; i < 500; ++i) t.Set(kf::String::Format(u"k%d", i).Text(), i);
    EXPECT_EQ(t.Count(), 502);
    EXPECT_EQ(t.Lookup(u"k417", &v), 1);
    EXPECT_EQ(v, 417);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Lookup(u"name"), 0);
}

TEST(HandheldContainersNaming, OutputFieldNames) {
    handheld::OutputFieldNames names;
    EXPECT_EQ(names.Add(u"owner.roads.name").Text(), u"name");
    EXPECT_EQ(names.Add(u"name").Text(), u"name1");
    EXPECT_EQ(names.Add(u"NAME").Text(), u"NAME2");  // unique without case
    EXPECT_EQ(names.Add(u"db:tbl.Field").Text(), u"Field");

    handheld::OutputFieldNames ten;
    std::vector<std::u16string> got;
    for (int i = 0; i < 101; ++i) got.push_back(ten.Add(u"abcdefghij").Text());
    EXPECT_EQ(got[0], u"abcdefghij");
    EXPECT_EQ(got[1], u"abcdefghi1");
    EXPECT_EQ(got[9], u"abcdefghi9");
    EXPECT_EQ(got[10], u"abcdefgh10");
    EXPECT_EQ(got[99], u"abcdefgh99");
    EXPECT_EQ(got[100], u"abcdefg100");
    // A long unique name is cut to 10 characters.
    EXPECT_EQ(ten.Add(u"averyveryverylongname").Text(), u"averyveryv");
    EXPECT_EQ(ten.Add(u"averyveryvXX").Text(), u"averyvery1");
}

TEST(HandheldContainersNaming, FormatsAndTests) {
    EXPECT_EQ(handheld::FormatLong(-12).Text(), u"-12");
    EXPECT_EQ(handheld::FormatDouble(1.5).Text(), u"1.500000");
    EXPECT_EQ(handheld::FormatFontSize(82500).Text(), u"8.250000");
    const struct {
        long kind;
        bool geometry, want;
    } kinds[] = {{0, false, true}, {6, false, true}, {7, false, false}, {7, true, true}, {8, true, false},
                 {-1, true, false}};
    for (const auto& k : kinds) EXPECT_EQ(handheld::IsExportableFieldKind(k.kind, k.geometry), k.want) << k.kind;
    kf::StringArray a;
    handheld::AddUniqueString(a, u"x");
    handheld::AddUniqueString(a, u"X");
    handheld::AddUniqueString(a, u"x");
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_TRUE(handheld::SameObject(nullptr, nullptr));
}

}  // namespace
