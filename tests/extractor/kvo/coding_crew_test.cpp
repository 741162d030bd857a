// The writers' helper threads: every round runs on the caller and the
// helpers it asks for, and returns when all are done.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "extractor/kvo/CodingCrew.h"

namespace dda {
namespace {

TEST(CodingCrew, EachRoundRunsOnTheCallerAndTheHelpersAskedFor) {
    CodingCrew crew(3);
    struct Case {
        std::size_t asked, runs;
    } cases[] = {{0, 1}, {2, 3}, {3, 4}, {9, 4}, {1, 2}, {3, 4}};
    for (const Case& c : cases) {
        std::atomic<int> runs{0};
        auto task = [&] { ++runs; };
        crew.Run(c.asked, task);
        EXPECT_EQ(runs.load(), static_cast<int>(c.runs)) << c.asked;
        EXPECT_LE(crew.Size(), 3u);
    }
    EXPECT_EQ(crew.Size(), 3u);
}

TEST(CodingCrew, TheTasksOfARoundRunSideBySideAndFinishBeforeItReturns) {
    CodingCrew crew(3);
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> arrived{0};
        std::atomic<std::size_t> next{0};
        int done[64] = {};
        std::mutex m;
        std::set<std::thread::id> threads;
        auto task = [&] {
            {
                std::lock_guard<std::mutex> lock(m);
                threads.insert(std::this_thread::get_id());
            }
            // Each waits for the other three: the four run at once.
            ++arrived;
            while (arrived.load() < 4) std::this_thread::yield();
            for (std::size_t j; (j = next.fetch_add(1)) < 64;) done[j] = round + 1;
        };
        crew.Run(3, task);
        EXPECT_EQ(threads.size(), 4u);
        for (int d : done) ASSERT_EQ(d, round + 1);
    }
}

}  // namespace
}  // namespace dda
