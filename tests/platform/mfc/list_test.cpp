#include "platform/mfc/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/mfc/counted_value.h"

namespace {

using IntList = CList<int, int>;

std::vector<int> Forward(const IntList& l) {
    std::vector<int> v;
    for (POSITION p = l.GetHeadPosition(); p != nullptr;) v.push_back(l.GetNext(p));
    return v;
}

std::vector<int> Backward(const IntList& l) {
    std::vector<int> v;
    for (POSITION p = l.GetTailPosition(); p != nullptr;) v.insert(v.begin(), l.GetPrev(p));
    return v;
}

TEST(CListTest, RemovingTheLastElementFreesEveryBlock) {
    Boxed::Reset();
    {
        CList<Boxed, const Boxed&> l;
        EXPECT_EQ(l.GetBlockCount(), 0);
        l.AddHead(Boxed(1));
        EXPECT_EQ(l.GetBlockCount(), 1);
        EXPECT_EQ(l.RemoveHead().value(), 1);
        EXPECT_EQ(l.GetBlockCount(), 0);
        EXPECT_EQ(Boxed::live, 0);

        l.AddHead(Boxed(2));  // a fresh block of ten nodes
        EXPECT_EQ(l.GetBlockCount(), 1);
        for (int i = 0; i < 9; ++i) l.AddTail(Boxed(i));
        EXPECT_EQ(l.GetBlockCount(), 1);
        l.AddTail(Boxed(99));  // the eleventh node
        EXPECT_EQ(l.GetBlockCount(), 2);
        l.RemoveTail();
        l.AddTail(Boxed(98));  // reuses the freed node
        EXPECT_EQ(l.GetBlockCount(), 2);
        while (l.GetCount() > 1) l.RemoveAt(l.GetHeadPosition());
        EXPECT_EQ(l.GetBlockCount(), 2);  // blocks stay while the list is not empty
        l.RemoveAt(l.GetTailPosition());
        EXPECT_EQ(l.GetBlockCount(), 0);
        l.AddTail(Boxed(5));
    }
    EXPECT_EQ(Boxed::live, 0);
}

TEST(CListTest, BlockSizeIsAParameter) {
    IntList l(3);
    for (int i = 0; i < 7; ++i) l.AddTail(i);
    EXPECT_EQ(l.GetBlockCount(), 3);
    l.RemoveAll();
    EXPECT_EQ(l.GetBlockCount(), 0);
    EXPECT_TRUE(l.IsEmpty());
}

TEST(CListTest, LinkingOperationsKeepBothDirections) {
    IntList l;
    l.AddTail(2);
    l.AddHead(1);
    POSITION p3 = l.AddTail(3);
    l.InsertBefore(p3, 25);
    l.InsertAfter(p3, 4);
    l.InsertBefore(l.GetHeadPosition(), 0);
    l.InsertAfter(l.GetTailPosition(), 5);
    l.InsertBefore(nullptr, -1);
    l.InsertAfter(nullptr, 6);
    EXPECT_EQ(Forward(l), std::vector<int>({-1, 0, 1, 2, 25, 3, 4, 5, 6}));
    EXPECT_EQ(Backward(l), Forward(l));
    EXPECT_EQ(l.GetCount(), 9);

    l.RemoveAt(l.Find(25));
    l.RemoveAt(l.GetHeadPosition());
    l.RemoveAt(l.GetTailPosition());
    EXPECT_EQ(Forward(l), std::vector<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Backward(l), Forward(l));
    EXPECT_EQ(l.GetHead(), 0);
    EXPECT_EQ(l.GetTail(), 5);

    l.SetAt(l.FindIndex(2), 20);
    EXPECT_EQ(l.GetAt(l.FindIndex(2)), 20);
    EXPECT_EQ(l.FindIndex(6), nullptr);
    EXPECT_EQ(l.FindIndex(-1), nullptr);
    EXPECT_EQ(l.RemoveHead(), 0);
    EXPECT_EQ(l.RemoveTail(), 5);
    EXPECT_EQ(Forward(l), std::vector<int>({1, 20, 3, 4}));
}

TEST(CListTest, FindStartsAfterThePositionGiven) {
    IntList l;
    for (int v : {7, 8, 7, 9}) l.AddTail(v);
    POSITION first = l.Find(7);
    ASSERT_EQ(first, l.GetHeadPosition());
    POSITION second = l.Find(7, first);
    ASSERT_EQ(second, l.FindIndex(2));
    EXPECT_EQ(l.Find(7, second), nullptr);
    EXPECT_EQ(l.Find(10), nullptr);
}

TEST(CListTest, AddingAListToItself) {
    IntList l;
    for (int v : {1, 2, 3}) l.AddTail(v);
    l.AddTail(&l);
    EXPECT_EQ(Forward(l), std::vector<int>({1, 2, 3, 1, 2, 3}));
    IntList m;
    m.AddTail(9);
    l.AddHead(&m);
    m.AddHead(&m);
    EXPECT_EQ(Forward(l), std::vector<int>({9, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(Forward(m), std::vector<int>({9, 9}));
}

}  // namespace
