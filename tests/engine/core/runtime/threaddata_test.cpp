/*
 * Checks how registered items share one data block per thread: their offsets, the order of
 * construction, and clean-up at thread end or after a failure. Probe items fill their memory with
 * a tag and log the tag when built and its negative when destroyed. The work runs in fresh
 * threads, which start without a block, and the totals are read after the join.
 */
#include "engine/core/runtime/ThreadData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// An item that records its life cycle; Construct fails when asked to.
class ProbeItem : public CThreadDataItem {
public:
    ProbeItem(size_t size, std::vector<int>& log, int tag) : size_(size), log_(log), tag_(tag) {}

    bool Construct(void* data) override {
        // Refusing before any write or log entry means a failed item leaves no trace in the
        // counters.
        if (fail) return false;
        std::memset(data, tag_, size_);
        log_.push_back(tag_);
        ++built;
        return true;
    }
    void Destroy(void*) override {
        log_.push_back(-tag_);
        ++destroyed;
    }
    size_t GetSize() const override { return size_; }

    bool fail = false;
    std::atomic<int> built{0};
    std::atomic<int> destroyed{0};

private:
    size_t size_;
    std::vector<int>& log_;
    int tag_;
};

TEST(ThreadDataTest, ItemsShareOneBlockAtRoundedOffsets) {
    std::vector<int> log;
    ProbeItem four(4, log, 1), nine(9, log, 2);
    const size_t before = GetThreadDataBlockSize();
    // Sizes round up to multiples of 8: 4 becomes 8 and 9 becomes 16, which adds the 24 bytes
    // checked below.
    EXPECT_EQ(four.Register(), 8u);
    EXPECT_EQ(nine.Register(), 16u);
    EXPECT_EQ(four.Offset(), static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(nine.Offset(), static_cast<std::ptrdiff_t>(before + 8));
    EXPECT_EQ(GetThreadDataBlockSize(), before + 24);

    std::thread([&] {
        auto* a = static_cast<unsigned char*>(GetThreadData(&four));
        auto* b = static_cast<unsigned char*>(GetThreadData(&nine));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b - a, 8);
        EXPECT_EQ(a[3], 1);
        // Index 8 is the last of the nine bytes, so the whole item was filled and its neighbour
        // did not overwrite it.
        EXPECT_EQ(b[8], 2);
        EXPECT_EQ(GetThreadData(&four), a);  // built once
        EXPECT_EQ(four.built.load(), 1);
        EXPECT_EQ(nine.built.load(), 1);
        EXPECT_FALSE(CreateThreadDataBlock());  // the thread has its block already
    }).join();
    // The block went with its thread, every item destroyed.
    EXPECT_EQ(four.destroyed.load(), 1);
    EXPECT_EQ(nine.destroyed.load(), 1);
    // Registered last, constructed first.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], 2);
    EXPECT_EQ(log[1], 1);

    // The items live on this stack frame, so they leave the registry before the frame ends.
    nine.Unregister();
    four.Unregister();
    EXPECT_EQ(four.Offset(), -1);
    EXPECT_EQ(GetThreadData(&four), nullptr);  // not registered
}

TEST(ThreadDataTest, FailedConstructionLeavesNoBlock) {
    std::vector<int> log;
    ProbeItem early(8, log, 3), failing(8, log, 4), late(8, log, 5);
    early.Register();
    failing.Register();
    late.Register();
    failing.fail = true;
    std::thread([&] {
        EXPECT_FALSE(CreateThreadDataBlock());
        // Built in list order (late first), undone in the same order.
        EXPECT_EQ(log, (std::vector<int>{5, -5}));
        // With the failure lifted, the next access retries the whole block, so a failed attempt
        // does not bar the thread from getting one.
        failing.fail = false;
        EXPECT_NE(GetThreadData(&early), nullptr);
    }).join();
    // Two for the late item: once in the undo and once at thread end. The early item comes after
    // the failing one in list order, so the first attempt did not reach it.
    EXPECT_EQ(late.destroyed.load(), 2);
    EXPECT_EQ(early.built.load(), 1);
    EXPECT_EQ(early.destroyed.load(), 1);
    late.Unregister();
    failing.Unregister();
    early.Unregister();
}

}  // namespace
