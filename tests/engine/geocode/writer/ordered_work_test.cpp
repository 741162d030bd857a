#include "engine/geocode/writer/OrderedWork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using geocode::COrderedWork;

TEST(OrderedWork, ResultsComeInJobOrderWithinTheWindow) {
    constexpr std::size_t kJobs = 500, kWindow = 4;
    std::atomic<std::size_t> taken{0}, furthest{0}, setUps{0};
    COrderedWork<std::string> work(kJobs, 3, kWindow, [&]() -> COrderedWork<std::string>::Job {
        ++setUps;
        auto own = std::make_shared<std::size_t>(0);  // state of this worker alone
        return [&, own](std::size_t i) {
            ++*own;
            // A job starts only within the window of the last one taken
            // (taken lags the worker's view by at most one).
            EXPECT_LE(i, taken.load() + kWindow);
            std::size_t seen = furthest.load();
            while (i > seen && !furthest.compare_exchange_weak(seen, i)) {
            }
            return std::to_string(i * i);
        };
    });
    for (std::size_t i = 0; i < kJobs; ++i) {
        ASSERT_EQ(work.Take(i), std::to_string(i * i));
        taken = i + 1;
    }
    EXPECT_EQ(furthest.load(), kJobs - 1);
    EXPECT_LE(setUps.load(), 4u);  // the workers' and the caller's
}

TEST(OrderedWork, AFailureComesOutOfItsOwnTakeAndAStoppedRunEndsCleanly) {
    std::atomic<int> started{0};
    COrderedWork<int> work(100, 2, 8, [&]() -> COrderedWork<int>::Job {
        return [&](std::size_t i) {
            ++started;
            if (i == 5) throw std::runtime_error("job 5");
            return static_cast<int>(i);
        };
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(work.Take(static_cast<std::size_t>(i)), i);
    try {
        work.Take(5);
        FAIL() << "job 5 did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job 5");
    }
    EXPECT_LT(started.load(), 100);

    // Dropped with results not taken and workers waiting on the window.
    COrderedWork<int> dropped(1000, 3, 2, [] { return COrderedWork<int>::Job([](std::size_t i) { return int(i); }); });
    EXPECT_EQ(dropped.Take(0), 0);
}

TEST(OrderedWork, AWaitThatIsToldToStopAnswersNothing) {
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    COrderedWork<int> work(10, 2, 4, [&]() -> COrderedWork<int>::Job {
        return [&](std::size_t) {
            ++started;
            while (!stop.load()) std::this_thread::yield();  // a long job watching its caller's flag
            return 1;
        };
    });
    while (started.load() == 0) std::this_thread::yield();  // job 0 is a worker's now
    int asked = 0;
    const std::optional<int> got = work.Take(0, [&] {
        ++asked;
        stop = true;
        return false;
    });
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(asked, 1);
}

TEST(OrderedWork, AJobNoWorkerStartedIsDoneByTheCaller) {
    // Workers that cannot start until the caller has done job 0.
    std::atomic<bool> open{false};
    const auto caller = std::this_thread::get_id();
    COrderedWork<bool> work(3, 2, 4, [&]() -> COrderedWork<bool>::Job {
        if (std::this_thread::get_id() != caller)
            while (!open.load()) std::this_thread::yield();
        return [&](std::size_t) { return std::this_thread::get_id() == caller; };
    });
    EXPECT_TRUE(work.Take(0));
    open = true;
    work.Take(1);
    work.Take(2);
}

TEST(OrderedWork, AHelpingCallerDoesLaterJobsWhileItWaitsAndTheyComeInOrder) {
    // One worker holds job 0 until the caller has done its jobs: the
    // caller must do jobs 1 .. 3 (the window's) while it waits for job 0.
    // A failure of a job it did stops it there and comes out of that
    // job's Take, not of the one it waited for.
    for (const int failing : {-1, 2}) {
        SCOPED_TRACE(failing);
        constexpr std::size_t kJobs = 10, kWindow = 4;
        const int helps = failing < 0 ? 3 : failing;
        const auto caller = std::this_thread::get_id();
        std::atomic<int> helped{0}, started{0};
        std::atomic<std::size_t> furthest{0};
        COrderedWork<std::pair<std::size_t, bool>> work(
            kJobs, 1, kWindow,
            [&]() -> COrderedWork<std::pair<std::size_t, bool>>::Job {
                return [&](std::size_t i) {
                    ++started;
                    std::size_t seen = furthest.load();
                    while (i > seen && !furthest.compare_exchange_weak(seen, i)) {
                    }
                    const bool mine = std::this_thread::get_id() == caller;
                    if (i == 0 && !mine) {
                        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                        while (helped.load() < helps && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                    }
                    if (mine) ++helped;
                    if (static_cast<int>(i) == failing) throw std::runtime_error("job " + std::to_string(i));
                    return std::make_pair(i, mine);
                };
            },
            true);
        while (started.load() == 0) std::this_thread::yield();  // job 0 is the worker's
        const auto first = work.Take(0);
        EXPECT_EQ(first, std::make_pair(std::size_t{0}, false));
        EXPECT_EQ(helped.load(), helps);
        EXPECT_LE(furthest.load(), kWindow);  // the worker may start job 4 once job 0 is taken
        for (std::size_t i = 1; i < kJobs; ++i) {
            if (static_cast<int>(i) == failing) {
                EXPECT_THROW(work.Take(i), std::runtime_error);
                break;
            }
            const auto got = work.Take(i);
            EXPECT_EQ(got.first, i);
            if (i <= 3) {
                EXPECT_TRUE(got.second) << i;
            }
        }
    }
}

TEST(OrderedWork, AWorkerSetUpFailurePassesOn) {
    COrderedWork<int> work(10, 2, 4, []() -> COrderedWork<int>::Job { throw std::runtime_error("no table"); });
    EXPECT_THROW(work.Take(0), std::runtime_error);
}

}  // namespace
