// Places kept in 4 bytes each read back as pushed, across runs, past 4 GiB,
// and once a run spans the limit (every place then kept in 8 bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "extractor/kvo/RecordPlaces.h"

namespace dda {
namespace {

TEST(RecordPlaces, ReadBackAsPushed) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::uint64_t first, step;  // places first + k * step + k % 7
        std::size_t count;
    };
    const Case cases[] = {
        {"small places over several runs", 1ull << 32, 0, 300, 10000},
        {"places past 4 GiB, each run narrow", 1ull << 32, 5'000'000'000'000ull, 1000, 9000},
        {"a run spanning 4 GiB", 1ull << 32, 0, 1ull << 30, 50},
        {"a low limit reached within the first run", 300000, 7, 100, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPlaces places(c.limit);
        std::vector<std::uint64_t> want;
        for (std::size_t k = 0; k < c.count; ++k) {
            want.push_back(c.first + k * c.step + k % 7);
            places.Push(want.back());
        }
        ASSERT_EQ(places.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(places[k], want[k]) << k;
        places.Clear();
        EXPECT_EQ(places.size(), 0u);
        places.Push(c.first);
        EXPECT_EQ(places[0], c.first);
    }
}

}  // namespace
}  // namespace dda
