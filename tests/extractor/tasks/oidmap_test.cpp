/*
 * Checks the map that numbers source ids in the order they are added, each time against a simpler
 * model: the same ids added singly, a run count taken beforehand, and a plain vector. Each map is
 * filled first and looked up afterwards, because the first lookup by source closes it for adding.
 * The maps are created through the edit interface and cast to DDARangeOIDMap, which gives access
 * to AddOIDs, ReserveRuns and OutputRuns.
 */
#include "extractor/tasks/OIDMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace dda {
namespace {

// A range added in one step is the map its ids added one by one make.
TEST(OIDMap, AddOIDsMatchesAddingEachId) {
    // 13 follows directly on 10 to 12, so the first two ranges form one run; {0, 0} adds nothing.
    // That makes 10 ids in 3 runs.
    const std::vector<std::pair<int, int>> ranges = {{10, 3}, {13, 2}, {0, 0}, {40, 1}, {5, 4}};
    auto oneMap = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    auto eachMap = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    auto& one = *static_cast<DDARangeOIDMap*>(oneMap.get());
    auto& each = *static_cast<DDARangeOIDMap*>(eachMap.get());
    for (const auto& [first, count] : ranges) {
        one.AddOIDs(first, count);
        for (int i = 0; i < count; ++i) each.AddOID(first + i);
    }
    ASSERT_EQ(one.GetCount(), each.GetCount());
    EXPECT_EQ(one.OutputRuns().size(), each.OutputRuns().size());
    // Goes one past the last position, where both maps must agree as well.
    for (int i = 0; i <= one.GetCount(); ++i) EXPECT_EQ(one.GetSourceOID(i), each.GetSourceOID(i)) << i;
    for (int s = 0; s < 45; ++s) EXPECT_EQ(one.GetIndex(s), each.GetIndex(s)) << s;
    // Has to come last: the GetIndex calls above have closed the map.
    EXPECT_THROW(one.AddOIDs(50, 1), const WCHAR*);
}

// CountRuns gives the runs adding the ids one by one makes, so a map that
// reserved them takes every id without growing.
TEST(OIDMap, CountRunsIsTheRunsAddingTheIdsMakes) {
    // {5, 6, 9, 10, 11, 0} makes 3 runs: 5 to 6, 9 to 11, and 0. The case with the largest int
    // followed by the smallest covers the place where id + 1 would overflow.
    const std::vector<std::vector<int>> cases = {
        {}, {7}, {1, 2, 3}, {3, 2, 1}, {5, 6, 9, 10, 11, 0}, {2147483646, 2147483647, -2147483647 - 1, 0}, {4, 4, 5},
    };
    for (const std::vector<int>& ids : cases) {
        auto mapPtr = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
        auto& map = *static_cast<DDARangeOIDMap*>(mapPtr.get());
        map.ReserveRuns(CountRuns(ids));
        // Read after the reservation; if it is unchanged at the end, the runs never had to be
        // moved.
        const std::size_t room = map.OutputRuns().capacity();
        for (int id : ids) map.AddOID(id);
        EXPECT_EQ(map.OutputRuns().size(), CountRuns(ids)) << ids.size();
        EXPECT_EQ(map.OutputRuns().capacity(), room) << ids.size();
    }
}

// The runs keyed by source are made at the first lookup, whichever way it
// looks: every answer equals the one a plain position-to-id table gives.
TEST(OIDMap, LookupsEitherWayMatchAPlainTable) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> ranges;  // first source id, count
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one id", {{7, 1}}},
        {"ascending runs that merge", {{0, 3}, {3, 2}, {5, 1}}},
        {"descending runs", {{30, 2}, {20, 5}, {0, 1}}},
        {"interleaved", {{100, 4}, {0, 2}, {104, 1}, {50, 3}, {2, 2}}},
        {"single ids out of order", {{9, 1}, {3, 1}, {4, 1}, {1, 1}, {8, 1}}},
        {"large ids", {{2147483000, 600}, {0, 1}}},
    };
    for (const Case& c : cases) {
        // The first lookup by source builds a second table, so positions are checked both before
        // and after that.
        for (bool sourceFirst : {false, true}) {
            auto mapPtr = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
            auto& map = *static_cast<DDARangeOIDMap*>(mapPtr.get());
            std::vector<int> plain;
            for (const auto& [first, count] : c.ranges) {
                map.AddOIDs(first, count);
                for (int i = 0; i < count; ++i) plain.push_back(first + i);
            }
            // The neighbours of each id reach into the gaps and across the ends of runs. The
            // highest id is 2147483599, so id + 1 does not overflow.
            std::vector<int> probes = {-1, 0, 1, 2147483647};
            for (int id : plain) probes.insert(probes.end(), {id - 1, id, id + 1});
            auto checkIndex = [&] {
                for (int s : probes) {
                    // No case repeats an id, so at most one position matches. In the interleaved
                    // case 104 comes after 100 to 103 and 0 to 1, at position 6.
                    int want = -1;
                    for (size_t i = 0; i < plain.size(); ++i)
                        if (plain[i] == s) want = static_cast<int>(i);
                    EXPECT_EQ(map.GetIndex(s), want) << c.name << " source " << s;
                }
            };
            auto checkSource = [&] {
                // Starts at -1 and ends at the size, so both positions just outside the table are
                // asked for and must give -1.
                for (int i = -1; i <= static_cast<int>(plain.size()); ++i) {
                    const int want = i >= 0 && i < static_cast<int>(plain.size()) ? plain[i] : -1;
                    EXPECT_EQ(map.GetSourceOID(i), want) << c.name << " position " << i;
                }
            };
            if (sourceFirst) {
                checkIndex();
                checkSource();
            } else {
                checkSource();
                checkIndex();
            }
            EXPECT_EQ(map.GetCount(), static_cast<int>(plain.size())) << c.name;
        }
    }
}

}  // namespace
}  // namespace dda
