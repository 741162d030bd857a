#include "cadastral/adjust/ClosePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/cadastral/adjust/SolverSupport.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::adjust {
namespace {

class ClosePointsTest : public cadastral::test::JobTest {
protected:
    // Each point against the later ones in point order, as the report was
    // first written.
    std::vector<ClosePair> Scan(double tolerance, std::size_t limit, bool& reached) {
        std::vector<ClosePair> pairs;
        reached = false;
        for (int32_t a = 1; a <= job.points.highest; ++a) {
            PointRecord* pa = GetPoint(&job, a);
            if (pa == nullptr) continue;
            for (int32_t b = a + 1; b <= job.points.highest; ++b) {
                PointRecord* pb = GetPoint(&job, b);
                if (pb == nullptr) continue;
                const double dx = pb->x - pa->x, dy = pb->y - pa->y;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d >= tolerance) continue;
                pairs.push_back({a, b, d});
                if (pairs.size() == limit) {
                    reached = true;
                    return pairs;
                }
            }
        }
        return pairs;
    }
    std::vector<std::u16string> Texts() const { return test::MessageTexts(job); }
    static void AddLinePointEntry(ParcelRecord* parcel, int32_t from, int32_t to, int32_t on) {
        LineRecord entry;
        entry.flags = lineflag::kLinePoint;
        entry.from = from;
        entry.to = to;
        entry.linePoint = on;
        AppendLineCopy(parcel, entry);
    }
    void Expect(const std::vector<ClosePair>& got, const std::vector<ClosePair>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].a, want[k].a) << k;
            EXPECT_EQ(got[k].b, want[k].b) << k;
            EXPECT_EQ(got[k].distance, want[k].distance) << k;
        }
    }
};

// A grid with columns of equal x, points scattered close to others, and
// coincident points, numbered in a shuffled order.
TEST_F(ClosePointsTest, SweepGivesTheScansPairsInTheScansOrder) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    std::vector<int32_t> numbers(3000);
    for (int k = 0; k < 3000; ++k) numbers[k] = k + 1;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (int k = 0; k < 3000; ++k) {
        const double x = 300000.0 + (k % 30) * 5.0, y = 6250000.0 + (k / 30) * 5.0;
        if (k % 7 == 0)
            Put(numbers[k], x + jitter(rng), y + jitter(rng));  // near a grid point (itself or a neighbour)
        else if (k % 11 == 0)
            Put(numbers[k], 300000.0 + ((k + 1) % 30) * 5.0, y);  // on its neighbour's spot
        else
            Put(numbers[k], x, y + 0.001 * (k % 3));
    }
    for (double tolerance : {0.2, 0.05, 5.0}) {
        for (size_t limit : {size_t(200), size_t(1) << 30}) {
            bool reachedScan = false, reachedSweep = false;
            const std::vector<ClosePair> want = Scan(tolerance, limit, reachedScan);
            const std::vector<ClosePair> got = FindClosePairs(&job, tolerance, limit, reachedSweep);
            EXPECT_EQ(reachedSweep, reachedScan) << tolerance << " " << limit;
            Expect(got, want);
        }
    }
}

TEST_F(ClosePointsTest, CoincidentPointsStopAtTheLimit) {
    for (int32_t n = 1; n <= 2000; ++n) Put(n, 300000.0, 6250000.0);
    bool reached = false;
    const std::vector<ClosePair> pairs = FindClosePairs(&job, 0.2, kMaxClosePairs, reached);
    EXPECT_TRUE(reached);
    ASSERT_EQ(pairs.size(), 200u);
    EXPECT_EQ(pairs.front().b, 2);
    EXPECT_EQ(pairs.back().a, 1);
    EXPECT_EQ(pairs.back().b, 201);
    ReportClosePoints(&job);
    const std::vector<std::u16string> t = Texts();
    EXPECT_EQ(t[3], u"Fatal Error: Too many close points (200), 200 allowed");
    EXPECT_EQ(t.back(), u"200 close points found");
}

TEST_F(ClosePointsTest, ReportLeavesOutLineEndsLinePointsAndNetworkPoints) {
    Put(1, 100.0, 100.0);
    Put(2, 100.1, 100.0);  // 1-2 close, the ends of a line: dropped
    Put(3, 200.0, 100.0);
    Put(4, 200.0, 100.15);  // 3-4 close, reported
    Put(5, 300.0, 100.0);
    Put(6, 300.0, 100.0);   // 5-6 identical, reported
    Put(7, 400.0, 100.0);
    Put(8, 400.19, 100.0);  // 7-8 close, 9 on the line between them: dropped
    Put(9, 400.095, 100.0);
    Put(10, 500.0, 100.0);
    Put(11, 500.0, 100.1);  // 10 marked by the connectivity search: dropped
    MarkPoint(&job, 10);
    ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
    LineRecord line;
    line.from = 1;
    line.to = 2;
    AppendLineCopy(parcel, line);
    AddLinePointEntry(parcel, 7, 8, 9);
    AppendParcel(parcel);
    // 7-9 and 8-9 are 0.095 apart: below the tolerance of 0.2, so the line
    // point keeps its pairs; with a tolerance of 0.09 they are not close.
    job.adjustmentOptions()->Closept_Tol = 0.09;
    EXPECT_EQ(ReportClosePoints(&job), 1);  // only 5-6
    ClearMessages(&job);
    job.adjustmentOptions()->Closept_Tol = 0.2;
    // 7-9 and 8-9 are now close and the line point lies within the tolerance
    // of its ends, so they stay; 7-8 stays too.
    EXPECT_EQ(ReportClosePoints(&job), 5);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{
                           u"", u"Close Points Report - Test Distance = 0.200",
                           u"===========================================",
                           u"Points     3     4  are    0.150 apart", u"Points     5     6  are identical",
                           u"Points     7     8  are    0.190 apart", u"Points     7     9  are    0.095 apart",
                           u"Points     8     9  are    0.095 apart", u"5 close points found"}));
    ClearMessages(&job);
    job.adjustmentOptions()->ListingLevel = 0;
    EXPECT_EQ(ReportClosePoints(&job), 5);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"5 close points found"}));
}

TEST_F(ClosePointsTest, LinePointFarFromBothEndsDropsItsPairs) {
    Put(1, 0.0, 0.0);
    Put(2, 0.1, 0.0);
    Put(3, 0.05, 0.0);  // the line point, between the ends
    ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
    AddLinePointEntry(parcel, 1, 2, 3);
    AppendParcel(parcel);
    job.adjustmentOptions()->ListingLevel = 0;
    EXPECT_EQ(ReportClosePoints(&job), 3);  // within the tolerance of its ends: every pair stays
    ClearMessages(&job);
    SetPointCoordinates(&job, 3, 0.05, 0.3, kUnset);  // 0.304 from both ends
    EXPECT_EQ(ReportClosePoints(&job), 0);  // 1-2 is close, but among the entry's points
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"0 close points found"}));
}

}  // namespace
}  // namespace cadastral::adjust
