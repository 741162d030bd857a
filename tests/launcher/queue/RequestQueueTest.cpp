/*
 * Drives the request queue through callbacks that write each step to a shared log, then compares
 * the log with the expected order. The callbacks run on the queue's worker, so the log is locked
 * and a test waits for a number of lines before it compares. Promises hold the worker inside a
 * callback while the test posts more commands, which fixes the interleaving. The log and the
 * promises are declared before the queue, because the callbacks refer to them.
 */
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/queue/RequestQueue.h"

namespace {

using namespace std::chrono_literals;

// What the worker did, in order ("open:<command>", "pause", "finished:<failed>").
class Log {
public:
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    // Waits (at most 10 s) until `count` lines are there; the lines.
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // On a timeout the lines so far are returned, so a stuck worker shows up as a failed
        // comparison and not as a hanging test.
        changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Each UTF-16 unit becomes one char, which is right for the ASCII commands used here and for
// nothing beyond.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The line is logged before `process` runs, so a command that blocks there has already left its
// "open:" line. Without a `process` each command succeeds.
launcher::RequestQueue::Owner Logging(Log& log, std::function<bool(const std::u16string&)> process = nullptr) {
    return {[&log, process](const std::u16string& c) {
                log.Add("open:" + Narrow(c));
                return process ? process(c) : true;
            },
            [&log] { log.Add("pause"); },
            [&log](bool failed) { log.Add(failed ? "finished:failed" : "finished:ok"); }};
}

TEST(RequestQueue, CommandsInOrderThroughOneWorkerWithAPauseAfterEach) {
    Log log;
    std::promise<void> release;
    // Once set, the shared future stays ready: a waits for the release, b and c pass straight
    // through.
    std::shared_future<void> released = release.get_future().share();
    launcher::RequestQueue queue;
    ASSERT_TRUE(queue.Start(Logging(log, [&](const std::u16string&) {
        released.wait();
        return true;
    })));
    EXPECT_TRUE(queue.Post(u"a"));
    EXPECT_TRUE(queue.Post(u"b"));  // the worker is busy with a: no second thread
    EXPECT_TRUE(queue.Post(u"c"));
    release.set_value();
    // Three commands give two lines each and one "finished" closes the run: 3 * 2 + 1 = 7. Had the
    // worker not been held in a, it could have ended between two posts and logged "finished" more
    // than once.
    EXPECT_EQ(log.WaitFor(7), (std::vector<std::string>{"open:a", "pause", "open:b", "pause", "open:c", "pause",
                                                        "finished:ok"}));
    EXPECT_EQ(queue.WorkersStarted(), 1);
    EXPECT_TRUE(queue.Idle());
}

TEST(RequestQueue, AFailedCommandIsCountedAndTheQueueGoesOn) {
    Log log;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    launcher::RequestQueue queue;
    ASSERT_TRUE(queue.Start(Logging(log, [&](const std::u16string& c) {
        released.wait();
        return c != u"bad";
    })));
    queue.Post(u"bad");
    queue.Post(u"good");
    release.set_value();
    // The failure of the first command is still reported at the end, although the last one
    // succeeded.
    EXPECT_EQ(log.WaitFor(5),
              (std::vector<std::string>{"open:bad", "pause", "open:good", "pause", "finished:failed"}));
    EXPECT_TRUE(queue.AnyFailed());
}

// A command posted after the worker found the list empty, while it is still
// ending: a new worker serves it and the queue is not idle until then.
TEST(RequestQueue, ACommandPostedWhileTheWorkerEndsIsServed) {
    Log log;
    std::promise<void> ending, goOn;
    std::shared_future<void> wentOn = goOn.get_future().share();
    bool first = true;
    launcher::RequestQueue queue;
    launcher::RequestQueue::Owner owner = Logging(log);
    owner.finished = [&](bool) {
        log.Add("finished");
        if (first) {
            first = false;
            ending.set_value();
            wentOn.wait();
        }
    };
    ASSERT_TRUE(queue.Start(owner));
    queue.Post(u"a");
    ASSERT_EQ(ending.get_future().wait_for(10s), std::future_status::ready);
    // The worker stands inside `finished` here: the list is empty, and that alone counts as idle.
    EXPECT_TRUE(queue.Idle());
    EXPECT_TRUE(queue.Post(u"late"));
    EXPECT_FALSE(queue.Idle());
    goOn.set_value();
    EXPECT_EQ(log.WaitFor(6),
              (std::vector<std::string>{"open:a", "pause", "finished", "open:late", "pause", "finished"}));
    EXPECT_EQ(queue.WorkersStarted(), 2);
}

TEST(RequestQueue, PostBeforeStartAndAfterStop) {
    Log log;
    launcher::RequestQueue queue;
    EXPECT_FALSE(queue.Post(u"a"));
    // An owner without callbacks is refused, and the refusal leaves the queue free for the proper
    // start below.
    EXPECT_FALSE(queue.Start({}));
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(queue.Start(Logging(log, [&](const std::u16string&) {
        // A promise takes one value, so a second command entering this callback would throw; the
        // test counts on b being dropped by Stop.
        inside.set_value();
        released.wait();
        return true;
    })));
    queue.Post(u"a");
    queue.Post(u"b");
    ASSERT_EQ(inside.get_future().wait_for(10s), std::future_status::ready);
    std::thread stopper([&] { queue.Stop(); });
    // Stop waits for the command in hand.
    std::this_thread::sleep_for(20ms);
    release.set_value();
    stopper.join();
    EXPECT_EQ(log.WaitFor(1).front(), "open:a");
    EXPECT_TRUE(queue.Idle());
    EXPECT_FALSE(queue.Post(u"c"));
}

}  // namespace
