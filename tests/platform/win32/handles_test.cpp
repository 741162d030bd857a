/*
 * Checks the handle table, alone and under a second thread, and the rectangle and colour helpers.
 * The table maps nonzero 32-bit handles to pointers of objects that the caller owns, and a removed
 * handle must stay dead even when its slot is used again.
 */
#include "platform/win32/handles.h"
#include "platform/win32/rect.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

TEST(HandleTable, AStaleHandleNeverNamesALaterObject) {
    win32::HandleTable<int> table;
    int a = 1, b = 2;
    const std::uint32_t first = table.Add(&a);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(first % 4, 0u);
    EXPECT_EQ(table.Find(first), &a);
    EXPECT_EQ(table.Remove(first), &a);
    EXPECT_EQ(table.Find(first), nullptr);
    EXPECT_EQ(table.Remove(first), nullptr);

    // The one slot is reused until its generations run out, then retired:
    // no handle ever repeats and the first one never finds anything again.
    std::set<std::uint32_t> seen{first};
    for (int i = 0; i < 4 * 256; ++i) {
        const std::uint32_t h = table.Add(&b);
        ASSERT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
        EXPECT_EQ(table.Find(first), nullptr);
        EXPECT_EQ(table.Find(h), &b);
        table.Remove(h);
    }
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(0xffffffffu), nullptr);
}

TEST(HandleTable, FindsWhileAnotherThreadAddsAndRemoves) {
    win32::HandleTable<int> table;
    int kept = 7, churn = 8;
    // Added before the thread starts, so each lookup must succeed however the other entry comes
    // and goes.
    const std::uint32_t h = table.Add(&kept);
    std::thread t([&] {
        for (int i = 0; i < 20000; ++i) table.Remove(table.Add(&churn));
    });
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(table.Find(h), &kept);
    // The thread has to end before the walk, or its short-lived entry could be counted as well.
    t.join();
    int n = 0;
    table.ForEach([&](std::uint32_t handle, int* p) {
        EXPECT_EQ(handle, h);
        EXPECT_EQ(p, &kept);
        ++n;
    });
    EXPECT_EQ(n, 1);
}

TEST(Rectangles, EdgesAreExclusive) {
    RECT a{0, 0, 10, 10}, b{5, 5, 15, 15}, r{};
    EXPECT_TRUE(IntersectRect(&r, &a, &b));
    // The temporary rectangle lives until the end of the full expression, long enough for the
    // comparison.
    EXPECT_TRUE(EqualRect(&r, std::data({RECT{5, 5, 10, 10}})));
    RECT c{10, 0, 20, 10};
    EXPECT_FALSE(IntersectRect(&r, &a, &c));  // touching edges share no pixel
    EXPECT_TRUE(IsRectEmpty(&r));
    EXPECT_TRUE(PtInRect(&a, POINT{0, 0}));
    EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
    EXPECT_TRUE(UnionRect(&r, &a, &c));
    EXPECT_TRUE(EqualRect(&r, std::data({RECT{0, 0, 20, 10}})));
    RECT left{0, 0, 4, 10};
    EXPECT_TRUE(SubtractRect(&r, &a, &left));
    EXPECT_TRUE(EqualRect(&r, std::data({RECT{4, 0, 10, 10}})));
    RECT middle{3, 3, 6, 6};
    // The strip before spanned the full height and left one rectangle; a hole in the middle does
    // not, so the source comes back whole.
    EXPECT_TRUE(SubtractRect(&r, &a, &middle));
    EXPECT_TRUE(EqualRect(&r, &a));
    // Red is the lowest byte: 1 + (2 << 8) + (3 << 16).
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

}  // namespace
