#include "extractor/tasks/OIDMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace dda {
namespace {

// A range added in one step is the map its ids added one by one make.
TEST(OIDMap, AddOIDsMatchesAddingEachId) {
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
    for (int i = 0; i <= one.GetCount(); ++i) EXPECT_EQ(one.GetSourceOID(i), each.GetSourceOID(i)) << i;
    for (int s = 0; s < 45; ++s) EXPECT_EQ(one.GetIndex(s), each.GetIndex(s)) << s;
    EXPECT_THROW(one.AddOIDs(50, 1), const WCHAR*);
}

}  // namespace
}  // namespace dda
