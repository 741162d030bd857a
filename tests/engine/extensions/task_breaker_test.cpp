// The breaker lets a cancel query through at most once per second of the
// tick count, each breaker on its own stamp, and forwards everything else.
#include <gtest/gtest.h>

#include "engine/extensions/TaskBreaker.h"
#include "platform/win32/threads.h"

namespace {

struct Tracker : dda::IDDATrackCancel, dda::IDDAMessanger {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    bool Continue() override {
        ++asked;
        return go;
    }
    void OnCancel() override { ++cancels; }
    const WCHAR* GetMessage(int) override { return u"text"; }
    void Post(int, int id) override { posted.push_back(id); }
    void PostText(int, int id, const WCHAR*) override { posted.push_back(id); }
    void Post1(int, int id, const WCHAR*) override { posted.push_back(id); }
    void Post2(int, int id, const WCHAR*, const WCHAR*) override { posted.push_back(id); }
    void Post3(int, int id, const WCHAR*, const WCHAR*, const WCHAR*) override { posted.push_back(id); }
    int refs = 1, asked = 0, cancels = 0;
    bool go = true;
    std::vector<int> posted;
};

struct Clock {
    ULONGLONG now = 5000;
    Clock() {
        win32::testing::SetTickCountSource([this] { return now; });
    }
    ~Clock() { win32::testing::SetTickCountSource(nullptr); }
};

TEST(TaskBreaker, AsksTheTrackerOnlyAfterASecondOfQuiet) {
    // {ms after the previous call, tracker's answer, breaker's answer, asked}
    struct Case {
        ULONGLONG step;
        bool trackerSays;
        bool expected;
        int asked;
    };
    const Case cases[] = {
        {500, false, true, 0},   // 500 ms after construction: not asked
        {500, false, true, 0},   // 1000 ms: still quiet
        {1, false, false, 1},    // 1001 ms: asked, and its stop is passed on
        {1000, true, true, 1},   // 1000 ms after that ask: quiet again
        {1001, true, true, 2},
    };
    Clock clock;
    Tracker tracker;
    ext::CTaskBreaker breaker;
    ASSERT_TRUE(breaker.Attach(&tracker));
    for (const Case& c : cases) {
        clock.now += c.step;
        tracker.go = c.trackerSays;
        EXPECT_EQ(breaker.Continue(), c.expected) << "at " << clock.now;
        EXPECT_EQ(tracker.asked, c.asked) << "at " << clock.now;
    }
}

TEST(TaskBreaker, EachBreakerKeepsItsOwnStampAcrossTheTickWrap) {
    Clock clock;
    clock.now = 0xFFFFFF00ull;
    Tracker tracker;
    ext::CTaskBreaker first;
    first.Attach(&tracker);
    clock.now += 1500;  // the 32-bit count wrapped
    // A breaker made now must not delay the first one's query.
    ext::CTaskBreaker second;
    second.Attach(&tracker);
    EXPECT_TRUE(first.Continue());
    EXPECT_EQ(tracker.asked, 1);
    EXPECT_TRUE(second.Continue());
    EXPECT_EQ(tracker.asked, 1);
}

TEST(TaskBreaker, ForwardsAndHoldsOneReference) {
    Tracker tracker;
    {
        ext::CTaskBreaker breaker;
        EXPECT_FALSE(breaker.Continue());  // nothing attached reads as a stop
        EXPECT_FALSE(breaker.Attach(nullptr));
        ASSERT_TRUE(breaker.Attach(&tracker));
        EXPECT_EQ(tracker.refs, 2);
        breaker.OnCancel();
        breaker.Post1(0, 7, u"x");
        EXPECT_EQ(std::u16string(breaker.GetMessage(1)), u"text");
        EXPECT_EQ(breaker.GetProgressBar(), nullptr);  // the tracker is no dialog
        EXPECT_EQ(tracker.cancels, 1);
        EXPECT_EQ(tracker.posted, std::vector<int>{7});
    }
    EXPECT_EQ(tracker.refs, 1);
}

}  // namespace
