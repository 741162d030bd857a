/*
 * Checks when handles release their objects and how a paged array grows and empties. A type that
 * counts its live instances makes each release visible.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/network/build/steps/Handles.h"

using namespace netbuild;

namespace {

int g_alive = 0;

struct Counted {
    Counted() { ++g_alive; }
    ~Counted() { --g_alive; }
    CMyUnknownI* GetCountedMember() { return &member; }
    CMyUnkMember<Counted> member{this, FALSE};
};

}  // namespace

TEST(BuildHandles, PairRunAndPagedArray) {
    CHandlePair<Counted> pair;
    EXPECT_TRUE(pair.first.IsEmpty());
    EXPECT_TRUE(pair.second.IsEmpty());
    {
        CMyUnkPtr<Counted> run[3] = {CMyUnkPtr<Counted>(new Counted), CMyUnkPtr<Counted>(new Counted),
                                     CMyUnkPtr<Counted>(new Counted)};
        pair.first = run[1];
        EXPECT_EQ(g_alive, 3);
        // Objects 0 and 2 lose their last handle and die, while object 1 survives through
        // pair.first, so the count drops from 3 to 1.
        DestroyHandles(run, 3);
        EXPECT_TRUE(run[0].IsEmpty() && run[2].IsEmpty());
        EXPECT_EQ(g_alive, 1);  // the pair still holds one
    }
    pair.first.Reset();
    EXPECT_EQ(g_alive, 0);

    CPagedArray<std::string, 4> a;
    a.Init();
    EXPECT_EQ(a.GetCount(), 0u);
    const std::string* first = &a.Add("0");
    for (int i = 1; i < 10; ++i) a.Add(std::to_string(i));
    EXPECT_EQ(a.GetCount(), 10u);
    // Ten elements at four to a page need three pages: 4 + 4 + 2.
    EXPECT_EQ(a.PageCount(), 3u);
    EXPECT_EQ(&a[0], first);  // elements never move
    EXPECT_EQ(a[9], "9");
    // A second Init drops the elements and the pages as well.
    a.Init();
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.PageCount(), 0u);
}
