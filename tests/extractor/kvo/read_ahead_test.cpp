// The read-ahead of a feature cursor: the features come in the cursor's
// order and end with null; a failure of the cursor comes after the features
// read before it, as it was raised; an early stop releases what was read.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <stdexcept>

#include "extractor/kvo/ReadAhead.h"
#include "extractor/kvo/Rows.h"

namespace dda {
namespace {

class CountedFeature : public DDAFeatureBase {
public:
    explicit CountedFeature(std::atomic<int>& live) : m_live(live) { ++m_live; }
    ~CountedFeature() override { --m_live; }

private:
    std::atomic<int>& m_live;
};

// Features with object ids 0, 1, ... up to `count`; with `failAt` >= 0 the
// read of that feature raises an int instead.
class CountingCursor : public IDDAFeatureCursor {
public:
    CountingCursor(int count, int failAt) : m_count(count), m_failAt(failAt) {}
    IDDAFields* GetFields() override { return nullptr; }
    IDDAFeature* NextFeature() override {
        const int n = m_read++;
        if (n == m_failAt) throw 42;
        if (n >= m_count) return nullptr;
        auto* f = NewDDA<CountedFeature>(live);
        f->SetOID(n);
        return f;
    }
    void AddRef() override {}
    void Release() override {}

    std::atomic<int> live{0};
    std::atomic<int> m_read{0};

private:
    int m_count, m_failAt;
};

TEST(FeatureReadAhead, GivesEveryFeatureInOrderThenNull) {
    struct Case {
        int features;
        std::size_t batch, batches;
    } cases[] = {{0, 4, 2}, {1, 1, 1}, {1000, 7, 2}, {1024, 256, 4}, {300, 1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        CountingCursor cursor(c.features, -1);
        {
            FeatureReadAhead ahead(&cursor, c.batch, c.batches);
            for (int i = 0; i < c.features; ++i) {
                IDDAFeature* f = ahead.Next();
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->GetOID(), i);
                f->Release();
            }
            EXPECT_EQ(ahead.Next(), nullptr);
            EXPECT_EQ(ahead.Next(), nullptr);
        }
        EXPECT_EQ(cursor.live.load(), 0);
    }
}

// Items given back go on the reading thread, every one of them, while the
// batches go round many times with items of every batch given back.
TEST(ReadAhead, ItemsGivenBackGoOnTheReadingThread) {
    struct Item {
        Item(int n, std::mutex& lock, std::vector<std::thread::id>& where) : n(n), lock(lock), where(where) {}
        ~Item() {
            std::lock_guard<std::mutex> hold(lock);
            where.push_back(std::this_thread::get_id());
        }
        int n;
        std::mutex& lock;
        std::vector<std::thread::id>& where;
    };
    constexpr int kItems = 1000;
    std::mutex lock;
    std::vector<std::thread::id> where;
    std::thread::id reader;
    {
        int made = 0;
        ReadAhead<std::unique_ptr<Item>> ahead(
            [&](std::unique_ptr<Item>& item) {
                if (made == 0) reader = std::this_thread::get_id();
                if (made == kItems) return false;
                item = std::make_unique<Item>(made++, lock, where);
                return true;
            },
            3, 2);
        std::unique_ptr<Item> item;
        for (int i = 0; i < kItems; ++i) {
            ASSERT_TRUE(ahead.Next(item));
            ASSERT_EQ(item->n, i);
            ahead.GiveBack(std::move(item));
        }
        EXPECT_FALSE(ahead.Next(item));
    }
    ASSERT_EQ(where.size(), static_cast<std::size_t>(kItems));
    // Only the items given back after the reader's last round (a few
    // batches at most) go with the read-ahead.
    std::size_t onReader = 0;
    for (const std::thread::id& id : where) onReader += id == reader;
    EXPECT_GE(onReader, static_cast<std::size_t>(kItems - 5 * 3));
}

TEST(FeatureReadAhead, RaisesTheCursorsFailureAfterTheFeaturesBeforeIt) {
    for (int failAt : {0, 5, 64, 100}) {
        SCOPED_TRACE(failAt);
        CountingCursor cursor(1000, failAt);
        {
            FeatureReadAhead ahead(&cursor, 16, 2);
            for (int i = 0; i < failAt; ++i) {
                IDDAFeature* f = ahead.Next();
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->GetOID(), i);
                f->Release();
            }
            EXPECT_THROW(
                {
                    try {
                        ahead.Next();
                    } catch (int e) {
                        EXPECT_EQ(e, 42);
                        throw;
                    }
                },
                int);
            EXPECT_EQ(ahead.Next(), nullptr);
        }
        // The reader stops at the failure.
        EXPECT_EQ(cursor.m_read.load(), failAt + 1);
        EXPECT_EQ(cursor.live.load(), 0);
    }
}

TEST(FeatureReadAhead, AnEarlyStopReleasesWhatWasReadAndReadsNoFurther) {
    CountingCursor cursor(1000000, -1);
    {
        FeatureReadAhead ahead(&cursor, 8, 3);
        for (int i = 0; i < 10; ++i) ahead.Next()->Release();
    }
    EXPECT_EQ(cursor.live.load(), 0);
    // At most the batches waiting, the one being read and the caller's.
    EXPECT_LE(cursor.m_read.load(), 10 + 8 * 5);
}

}  // namespace
}  // namespace dda
