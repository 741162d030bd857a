// The kept worker thread: every job runs on one thread beside the caller,
// a job's failure comes at the wait (or the next start), and destruction
// waits for the job running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "extractor/kvo/Worker.h"

namespace dda {
namespace {

TEST(Worker, RunsEveryJobOnOneThreadOfItsOwn) {
    Worker worker;
    std::set<std::thread::id> threads;
    int sum = 0;
    for (int i = 1; i <= 50; ++i) {
        worker.Start([&threads, &sum, i] {
            threads.insert(std::this_thread::get_id());
            sum += i;
        });
        worker.Wait();
    }
    EXPECT_EQ(sum, 50 * 51 / 2);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    worker.Wait();  // nothing started: returns at once
}

TEST(Worker, RaisesAJobsFailureAtTheWaitOrTheNextStart) {
    Worker worker;
    worker.Start([] { throw std::runtime_error("job"); });
    EXPECT_THROW(worker.Wait(), std::runtime_error);
    worker.Wait();  // raised once
    worker.Start([] { throw std::runtime_error("job"); });
    bool ran = false;
    EXPECT_THROW(worker.Start([&ran] { ran = true; }), std::runtime_error);
    EXPECT_FALSE(ran);
    worker.Start([&ran] { ran = true; });
    worker.Wait();
    EXPECT_TRUE(ran);
}

TEST(Worker, DestructionWaitsForTheJobRunning) {
    std::atomic<bool> done{false};
    {
        Worker worker;
        worker.Start([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace dda
