// The close points report of an adjustment run: pairs of the job's points
// closer than the options' Closept_Tol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cadastral/store/Job.h"

namespace cadastral::adjust {

struct ClosePair {
    int32_t a = 0, b = 0;  // point numbers, a < b
    double distance = 0;
};

// At most 200 pairs are collected.
inline constexpr std::size_t kMaxClosePairs = 200;

// The pairs of in-use points with coordinates whose plane distance is below
// tolerance, in the order of a scan of each point against the later ones in
// point order, up to limit of them; reachedLimit tells whether the scan
// would have stopped at limit. A sweep over the points sorted by x finds
// them: only the points within tolerance in x are looked at.
std::vector<ClosePair> FindClosePairs(CadastralJob* job, double tolerance, std::size_t limit, bool& reachedLimit);

// The report into the job's message list (the heading, each pair and the
// count only with ListingLevel above 0; 76, 77, 78 and 81 always). Pairs that
// are the ends of a parcel line, pairs among a line point entry's three
// points when the line point lies at the tolerance or more from both ends,
// and pairs with a point marked by the connectivity search are left out.
// The number of pairs reported (close points found).
int32_t ReportClosePoints(CadastralJob* job);

}  // namespace cadastral::adjust
