#include "engine/coordsys/geometry/NotifyList.h"

#include <vector>

#include <gtest/gtest.h>

TEST(NotifyListTest, WalkSurvivesRemovalAndAppend) {
    int a = 1, b = 2, c = 3, d = 4;
    CNotifyList list;
    CNotifyNode na(&a), nb(&b), nc(&c), nd(&d);
    list.Append(na);
    list.Append(nb);
    list.Append(nc);
    std::vector<int> seen;
    ASSERT_TRUE(list.BeginWalk());
    EXPECT_FALSE(list.BeginWalk());
    void* o = nullptr;
    while (list.Next(o)) {
        const int v = *static_cast<int*>(o);
        seen.push_back(v);
        if (v == 1) list.Remove(na);  // the node the walk is on
        if (v == 2) list.Remove(nc);  // the walk's next node
        if (v == 2) list.Append(nd);  // reached by this walk
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
    EXPECT_FALSE(list.Next(o));  // the walk has ended
    EXPECT_EQ(list.Head(), &nb);

    // Appending to another list takes the node out of this one.
    CNotifyList other;
    other.Append(nb);
    EXPECT_EQ(list.Head(), &nd);
    EXPECT_EQ(nb.list, &other);
    {
        CNotifyNode temporary(&a);
        other.Append(temporary);
    }  // a destroyed node leaves its list
    EXPECT_EQ(nb.next, nullptr);
}
