#include "engine/core/runtime/MemManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counts the pages an arena holds from the pool.
class CountingPool : public genMemManager {
public:
    CountingPool() : genMemManager(4096) {}
    Page GetPage() override {
        const Page p = genMemManager::GetPage();
        if (p.data) ++out;
        return p;
    }
    void ReturnPage(void* data) override {
        if (data) --out;
        genMemManager::ReturnPage(data);
    }
    int out = 0;
};

bool Aligned8(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 8 == 0; }

TEST(MemManagerTest, PagesAreRecycled) {
    genMemManager pool(4096);
    EXPECT_EQ(pool.GetPageCapacity(), 4088);
    EXPECT_EQ(pool.GetUsableSize(), 4088);

    std::vector<BYTE*> pages;
    for (int i = 0; i < 3; ++i) {
        const genMemManager::Page p = pool.GetPage();
        ASSERT_NE(p.data, nullptr);
        EXPECT_EQ(p.size, 4088);
        EXPECT_TRUE(Aligned8(p.data));
        std::memset(p.data, 0xA5, static_cast<std::size_t>(p.size));  // the whole usable part is ours
        pages.push_back(p.data);
    }
    pool.ReturnPage(pages[1]);  // from the middle of the used list
    EXPECT_EQ(pool.GetPage().data, pages[1]);
    pool.ReturnPage(pages[0]);
    pool.ReturnAll();  // pages[1] and pages[2] follow
    const std::set<BYTE*> want(pages.begin(), pages.end());
    std::set<BYTE*> got;
    for (int i = 0; i < 3; ++i) got.insert(pool.GetPage().data);
    EXPECT_EQ(got, want);

    pool.ReturnPage(pages[2]);
    pool.FreeUnused();  // pages[2] is gone; the others are still in use
    pool.ReturnPage(pages[0]);
    pool.ReleaseAll();
    pool.FreeAll();
    EXPECT_NE(pool.GetPage().data, nullptr);  // the pool still works afterwards
}

TEST(ArenaTest, PieceSizes) {
    CountingPool pool;
    CPagedArena arena(&pool);
    auto* a = static_cast<BYTE*>(arena.Alloc(3));
    auto* b = static_cast<BYTE*>(arena.Alloc(3));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 8);  // 3 bytes use 8
    EXPECT_TRUE(Aligned8(a));
    EXPECT_EQ(pool.out, 1);

    void* full = arena.Alloc(4080);  // does not fit the rest: a fresh page, filled exactly
    ASSERT_NE(full, nullptr);
    std::memset(full, 1, 4080);
    EXPECT_EQ(pool.out, 2);
    arena.Alloc(1);  // nothing left on it
    EXPECT_EQ(pool.out, 3);

    void* large = arena.Alloc(4081);  // served by itself
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(Aligned8(large));
    std::memset(large, 2, 4081);
    EXPECT_EQ(pool.out, 3);
    EXPECT_NE(arena.Alloc(0), nullptr);

    arena.Reset();  // pages back, large pieces freed (LeakSanitizer checks the latter)
    EXPECT_EQ(pool.out, 0);
    arena.Alloc(100000);
    EXPECT_EQ(pool.out, 0);
}

TEST(ArenaTest, RewindKeepsOneGeneration) {
    CountingPool pool;
    {
        CPagedArena arena(&pool);
        auto* old = static_cast<BYTE*>(arena.Alloc(4000));
        arena.Alloc(4000);
        std::memset(old, 7, 4000);
        EXPECT_EQ(pool.out, 2);

        arena.Rewind();  // retired, still valid
        EXPECT_EQ(pool.out, 2);
        EXPECT_EQ(old[3999], 7);
        auto* fresh = static_cast<BYTE*>(arena.Alloc(8));
        EXPECT_TRUE(fresh < old || fresh >= old + 4000);
        EXPECT_EQ(pool.out, 3);

        arena.Rewind();
        EXPECT_EQ(pool.out, 1);
        arena.Rewind();  // two in a row return every page
        EXPECT_EQ(pool.out, 0);

        arena.Alloc(8);
        arena.Rewind();
        arena.ReleaseRetired();
        EXPECT_EQ(pool.out, 0);
        arena.Alloc(8);
        arena.Alloc(5000);
    }  // the destructor resets
    EXPECT_EQ(pool.out, 0);
}

TEST(ArenaTest, WithoutPoolEveryPieceStandsAlone) {
    CPagedArena arena(nullptr);
    auto* a = static_cast<BYTE*>(arena.Alloc(3));
    ASSERT_NE(a, nullptr);
    a[2] = 1;
    arena.Alloc(16);
    arena.Rewind();
    arena.Reset();
}

TEST(MemManagerTest, LockedPoolServesThreads) {
    kvodb_index::memManager pool;
    EXPECT_EQ(pool.GetPageSize(), 4096u);
    EXPECT_EQ(pool.GetPageCapacity(), 4088);

    EnterCriticalSection(pool.GetCriticalSection());  // callers may hold it across calls
    void* held = pool.GetPage().data;
    pool.ReturnPage(held);
    LeaveCriticalSection(pool.GetCriticalSection());

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool] {
            for (int i = 0; i < 500; ++i) {
                const genMemManager::Page a = pool.GetPage();
                const genMemManager::Page b = pool.GetPage();
                std::memset(a.data, 1, 64);
                pool.ReturnPage(b.data);
                pool.ReturnPage(a.data);
            }
        });
    for (std::thread& t : threads) t.join();
    pool.FreeUnused();
}

}  // namespace
