#include "platform/mfc/array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/mfc/counted_value.h"

namespace {

template <class T, class A>
std::vector<int> Values(const CArray<T, A>& a) {
    std::vector<int> v;
    for (int i = 0; i < a.GetSize(); ++i) {
        if constexpr (std::is_same_v<T, Boxed>)
            v.push_back(a[i].value());
        else
            v.push_back(a[i]);
    }
    return v;
}

struct GrowthCase {
    const char* name;
    int initialSize;  // set on an empty array (allocates exactly this many)
    int growBy;       // passed with the initial SetSize
    int newSize;      // second SetSize
    int expectCapacity;
};

// Growth of an array whose capacity equals its size.
const GrowthCase kGrowth[] = {
    {"step0_small_min4", 10, -1, 11, 14},
    {"step0_size31_min4", 31, -1, 32, 35},
    {"step0_size40_eighth", 40, -1, 41, 45},
    {"step0_size100_eighth", 100, -1, 101, 112},
    {"step0_size8192_at_limit", 8192, -1, 8193, 9216},
    {"step0_size16000_clamped", 16000, -1, 16001, 17024},
    {"step0_jump_beyond_step", 10, -1, 50, 50},
    {"explicit_step3", 10, 3, 11, 13},
    {"explicit_step1", 10, 1, 11, 11},
    {"explicit_step_jump", 10, 3, 20, 20},
};

TEST(CArrayTest, GrowthRule) {
    for (const auto& c : kGrowth) {
        SCOPED_TRACE(c.name);
        CArray<int, int> a;
        a.SetSize(c.initialSize, c.growBy);
        EXPECT_EQ(a.GetCapacity(), c.initialSize);  // first allocation is exact
        a.SetSize(c.newSize);
        EXPECT_EQ(a.GetSize(), c.newSize);
        EXPECT_EQ(a.GetCapacity(), c.expectCapacity);
    }
}

TEST(CArrayTest, AddGrowsByTheRuleAndKeepsValues) {
    CArray<int, int> a;
    a.SetSize(10);
    for (int i = 0; i < 10; ++i) a[i] = i;
    EXPECT_EQ(a.Add(10), 10);
    EXPECT_EQ(a.GetCapacity(), 14);
    for (int i = 11; i < 15; ++i) a.Add(i);
    EXPECT_EQ(a.GetCapacity(), 14 + 4);  // 14 / 8 = 1, raised to 4
    EXPECT_EQ(Values(a), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(a.GetUpperBound(), 14);
}

TEST(CArrayTest, StoredStepKeptUntilChanged) {
    CArray<int, int> a;
    a.SetSize(2, 5);
    a.SetSize(3);
    EXPECT_EQ(a.GetCapacity(), 7);
    EXPECT_EQ(a.GetGrowBy(), 5);
    a.SetSize(8, 0);  // back to the proportional rule: 3 / 8 -> 4
    EXPECT_EQ(a.GetCapacity(), 11);
}

struct Plain {
    int a;
    double b;
    char c[12];
};

TEST(CArrayTest, NewElementsOfPlainTypesAreZero) {
    CArray<Plain, const Plain&> a;
    a.SetSize(4);
    for (int i = 0; i < 4; ++i) std::memset(&a[i], 0xFF, sizeof(Plain));
    a.SetSize(1);  // shrink within the capacity
    a.SetSize(4);  // regrow within the capacity: no stale bytes
    a.SetSize(9);  // regrow with reallocation
    for (int i = 1; i < 9; ++i) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&a[i]);
        for (size_t k = 0; k < sizeof(Plain); ++k) ASSERT_EQ(bytes[k], 0) << "element " << i;
    }
}

TEST(CArrayTest, RelocationIsByteCopyAndShrinkDestroys) {
    Boxed::Reset();
    {
        CArray<Boxed, const Boxed&> a;
        a.SetSize(3);
        for (int i = 0; i < 3; ++i) a[i] = Boxed(i);
        Boxed::copies = 0;
        a.SetSize(100);  // reallocates
        EXPECT_EQ(Boxed::copies, 0);
        EXPECT_EQ(Boxed::live, 100);
        EXPECT_EQ(a[2].value(), 2);
        EXPECT_EQ(a[99].value(), -1);  // default-constructed
        a.SetSize(2);
        EXPECT_EQ(Boxed::live, 2);
        a.RemoveAll();
        EXPECT_EQ(Boxed::live, 0);
        EXPECT_EQ(a.GetCapacity(), 0);
        a.SetSize(5);
        EXPECT_EQ(a.GetCapacity(), 5);
    }
    EXPECT_EQ(Boxed::live, 0);
}

TEST(CArrayTest, AddOfOwnElementSurvivesReallocation) {
    Boxed::Reset();
    {
        CArray<Boxed, const Boxed&> a;
        a.Add(Boxed(7));
        for (int i = 0; i < 40; ++i) a.Add(a[0]);  // reallocates several times
        a.InsertAt(0, a[a.GetUpperBound()], 3);
        EXPECT_EQ(a.GetSize(), 44);
        for (int i = 0; i < a.GetSize(); ++i) ASSERT_EQ(a[i].value(), 7);
        a.SetAtGrow(60, a[1]);
        EXPECT_EQ(a[60].value(), 7);
        EXPECT_EQ(a[59].value(), -1);
    }
    EXPECT_EQ(Boxed::live, 0);
}

TEST(CArrayTest, InsertRemoveAppendCopy) {
    Boxed::Reset();
    {
        CArray<Boxed, const Boxed&> a;
        for (int i = 0; i < 5; ++i) a.Add(Boxed(i));
        a.InsertAt(2, Boxed(9), 2);
        EXPECT_EQ(Values(a), std::vector<int>({0, 1, 9, 9, 2, 3, 4}));
        a.InsertAt(9, Boxed(8));  // past the end: gap default-constructed
        EXPECT_EQ(Values(a), std::vector<int>({0, 1, 9, 9, 2, 3, 4, -1, -1, 8}));
        a.RemoveAt(1, 3);
        EXPECT_EQ(Values(a), std::vector<int>({0, 2, 3, 4, -1, -1, 8}));
        a.RemoveAt(6);
        a.RemoveAt(4, 2);
        EXPECT_EQ(Values(a), std::vector<int>({0, 2, 3, 4}));

        CArray<Boxed, const Boxed&> b;
        b.Add(Boxed(50));
        b.Add(Boxed(51));
        a.InsertAt(1, &b);
        EXPECT_EQ(Values(a), std::vector<int>({0, 50, 51, 2, 3, 4}));
        EXPECT_EQ(b.Append(a), 2);
        EXPECT_EQ(Values(b), std::vector<int>({50, 51, 0, 50, 51, 2, 3, 4}));
        b.Copy(a);
        EXPECT_EQ(Values(b), Values(a));

        // Self forms
        b.RemoveAll();
        b.Add(Boxed(1));
        b.Add(Boxed(2));
        EXPECT_EQ(b.Append(b), 2);
        EXPECT_EQ(Values(b), std::vector<int>({1, 2, 1, 2}));
        b.InsertAt(1, &b);
        EXPECT_EQ(Values(b), std::vector<int>({1, 1, 2, 1, 2, 2, 1, 2}));
        b.Copy(b);
        EXPECT_EQ(b.GetSize(), 8);

        b.FreeExtra();
        EXPECT_EQ(b.GetCapacity(), 8);
        b.RemoveAt(0, 8);
        b.FreeExtra();
        EXPECT_EQ(b.GetCapacity(), 0);
        EXPECT_EQ(b.GetData(), nullptr);
        EXPECT_TRUE(b.IsEmpty());
    }
    EXPECT_EQ(Boxed::live, 0);
}

TEST(CArrayTest, NegativeSizeThrowsTheStaticMemoryException) {
    CArray<int, int> a;
    a.Add(1);
    CException* caught = nullptr;
    try {
        a.SetSize(-1);
    } catch (CException* e) {
        caught = e;
    }
    EXPECT_EQ(caught, AfxGetMemoryException());
    EXPECT_EQ(a.GetSize(), 1);
}

}  // namespace
