// Places read back as pushed, one by one and in pairs of neighbours: near
// each other, far apart (steps of 0xFFFF and more, noted in full), past
// 4 GiB, and mixed, across groups and chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "extractor/kvo/RecordPlaces.h"

namespace dda {
namespace {

// Pushes rising sequences of 64-bit places into RecordPlaces and checks them against a plain
// vector, first singly, then as neighbouring pairs, and once more after Clear. Each case gives a
// start, a count and a function for the step after place k, so the cases differ in how far
// neighbours lie apart.
TEST(RecordPlaces, ReadBackAsPushed) {
    struct Case {
        const char* name;
        std::uint64_t first;
        std::size_t count;
        std::uint64_t (*step)(std::size_t k);
    };
    // The fourth case cycles through steps of 0xFFFE, 0xFFFF and 0x10000, one on each side of the
    // mark and one on it. The last one also has steps of 0, so equal neighbours occur.
    const Case cases[] = {
        {"near places over several chunks", 0, 70000, [](std::size_t k) -> std::uint64_t { return 300 + k % 7; }},
        {"places past 4 GiB", 5'000'000'000'000ull, 9000, [](std::size_t k) -> std::uint64_t { return 1000 + k % 3; }},
        {"every step far", 0, 200, [](std::size_t) -> std::uint64_t { return 1ull << 30; }},
        {"steps at and around the far mark", 7, 5000,
         [](std::size_t k) -> std::uint64_t { return 0xFFFEull + k % 3; }},
        {"mostly near, now and then far or none", 0, 40000,
         [](std::size_t k) -> std::uint64_t { return k % 97 == 0 ? 5'000'000 : k % 13 == 0 ? 0 : 450; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordPlaces places;
        std::vector<std::uint64_t> want;
        std::uint64_t at = c.first;
        for (std::size_t k = 0; k < c.count; ++k) {
            want.push_back(at);
            places.Push(at);
            at += c.step(k);
        }
        ASSERT_EQ(places.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(places[k], want[k]) << k;
        // The last place has no neighbour, so pairs stop one short.
        for (std::size_t k = 0; k + 1 < want.size(); ++k) {
            const auto [at, next] = places.Pair(k);
            ASSERT_EQ(at, want[k]) << k;
            ASSERT_EQ(next, want[k + 1]) << k;
        }
        places.Clear();
        EXPECT_EQ(places.size(), 0u);
        // A new start and a far step of 69999 show whether anything from before Clear lingers.
        places.Push(c.first + 1);
        places.Push(c.first + 70000);
        EXPECT_EQ(places[0], c.first + 1);
        EXPECT_EQ(places[1], c.first + 70000);
    }
}

}  // namespace
}  // namespace dda
