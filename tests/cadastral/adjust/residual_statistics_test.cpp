/*
 * Checks the summary figures built up by Add, one residual or point correction at a time,
 * including what they return before the first Add.
 */
#include "cadastral/adjust/ResidualStatistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cadastral::adjust {
namespace {

TEST(ResidualStatistics, EachListedResidualCountsOnce) {
    ResidualStatistics s;
    EXPECT_EQ(s.mean(), 0.0);
    EXPECT_EQ(s.standardDeviation(), 0.0);
    EXPECT_EQ(s.range(), 0.0);
    s.Add(0.003, 0.004);    // r = 0.005
    s.Add(-0.006, 0.008);   // r = 0.010
    s.Add(0.0, -0.012);     // r = 0.012
    EXPECT_EQ(s.count(), 3);
    EXPECT_NEAR(s.mean(), 0.027 / 3, 1e-15);
    // The squares are of r itself, not of its distance from the mean 0.009: 0.000269 / 3 under the
    // root.
    EXPECT_NEAR(s.standardDeviation(), std::sqrt((0.000025 + 0.0001 + 0.000144) / 3), 1e-15);
    // E from -0.006 to 0.003, N from -0.012 to 0.008.
    EXPECT_NEAR(s.range(), std::sqrt(0.009 * 0.009 + 0.020 * 0.020), 1e-15);
}

TEST(ResidualStatistics, RangeTakesInTheOrigin) {
    ResidualStatistics s;
    s.Add(0.01, 0.02);
    s.Add(0.03, 0.02);
    EXPECT_NEAR(s.range(), std::sqrt(0.03 * 0.03 + 0.02 * 0.02), 1e-15);  // the four extremes start at 0
}

TEST(CorrectionStatistics, LargestKeepSignsAndTheMeanNeedsAFreePoint) {
    CorrectionStatistics c;
    // Without points the mean is empty rather than 0, and point 0 stands for none.
    EXPECT_FALSE(c.mean().has_value());
    EXPECT_EQ(c.largestPoint(), 0);
    c.Add(7, 0.010, -0.002);
    c.Add(9, -0.015, 0.001);
    c.Add(12, 0.004, 0.014);
    // Each component's extreme is picked by size on its own, so E comes from point 9 and N from
    // point 12.
    EXPECT_EQ(c.largestE(), -0.015);
    EXPECT_EQ(c.largestN(), 0.014);
    EXPECT_EQ(c.largestPoint(), 9);  // |(-0.015, 0.001)| > |(0.004, 0.014)|
    ASSERT_TRUE(c.mean().has_value());
    EXPECT_NEAR(c.mean()->first, -0.001 / 3, 1e-15);
    EXPECT_NEAR(c.mean()->second, 0.013 / 3, 1e-15);
}

}  // namespace
}  // namespace cadastral::adjust
