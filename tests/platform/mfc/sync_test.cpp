#include "platform/mfc/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Whether another thread could enter the section right now.
bool FreeForOthers(CCriticalSection& cs) {
    bool entered = false;
    std::thread t([&] {
        entered = TryEnterCriticalSection(cs) != FALSE;
        if (entered) LeaveCriticalSection(cs);
    });
    t.join();
    return entered;
}

TEST(CCriticalSectionTest, RecursiveOnTheOwningThread) {
    CCriticalSection cs;
    EXPECT_TRUE(cs.Lock());
    EXPECT_TRUE(cs.Lock(10));  // time-out ignored; the owner enters again
    EXPECT_FALSE(FreeForOthers(cs));
    EXPECT_TRUE(cs.Unlock());
    EXPECT_FALSE(FreeForOthers(cs));  // still held once
    EXPECT_TRUE(cs.Unlock());
    EXPECT_TRUE(FreeForOthers(cs));
}

TEST(CCriticalSectionTest, SingleLockUnlocksAtScopeEnd) {
    CCriticalSection cs;
    {
        CSingleLock lock(&cs);
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(lock.Lock());
        EXPECT_TRUE(lock.Lock());  // already held: no second entry
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(FreeForOthers(cs));
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(FreeForOthers(cs));
        CSingleLock inner(&cs, TRUE);
        EXPECT_TRUE(inner.IsLocked());
    }
    EXPECT_TRUE(FreeForOthers(cs));
}

TEST(CCriticalSectionTest, SerialisesThreads) {
    CCriticalSection cs;
    long counter = 0;  // plain, so that lost updates would show
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                CSingleLock lock(&cs, TRUE);
                long v = counter;
                counter = v + 1;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

}  // namespace
