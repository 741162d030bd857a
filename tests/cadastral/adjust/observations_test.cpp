/*
 * Checks, against hand-worked numbers, how a measured bearing or distance between two points
 * becomes a linear observation equation. Each test passes line ends to LinearBearing or
 * LinearDistance and reads back the coefficients, the constant l and the weight w. Bearing
 * constants are in seconds and distance constants in tenths of the coordinate unit, both taken as
 * observed minus computed. Lines too short to linearise return 1 instead of 0.
 */
#include "cadastral/adjust/Observations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cadastral::adjust {
namespace {

constexpr double kSecond = 1.0 / kSecondsPerRadian;

// Two parcels on three points: point 1 (1000, 2000) is control, 2 (1030,
// 2040) and 3 (1030, 2010) are free. Parcel A runs 1-2-3, parcel B 3-2.
LineEnds Line(int32_t from, int32_t to) {
    // Index 0 is filler so that point numbers index the arrays directly; only 1 to 3 are valid.
    const double e[] = {0, 1000, 1030, 1030}, n[] = {0, 2000, 2040, 2010};
    return {from, to, e[from], n[from], e[to], n[to], from == 1, to == 1};
}

TEST(Observations, BearingCoefficientsOfATwoParcelJob) {
    struct Case {
        int32_t from, to;
        double observed;  // radians
        double sigma;     // seconds
        float a[5];
        float l, w;
    };
    // 1-2: d = 50, k = 20626.4806247096 / 2500 = 8.250592249883839; 2-3 and
    // 3-2: d = 30, k = 22.918311805232887; 3-1: d^2 = 1000, k =
    // 20.6264806247096 (dE -30, dN -10).
    const Case cases[] = {
        {1, 2, std::atan2(30.0, 40.0) - 10 * kSecond, 5, {0, 0, -1, 330.02368999535355f, -247.51776749651518f}, -10, 0.04f},
        {2, 3, M_PI + 20 * kSecond, 10, {687.5493541569866f, 0, -1, -687.5493541569866f, 0}, 20, 0.01f},
        {3, 2, 2 * M_PI - 3 * kSecond, 2, {-687.5493541569866f, 0, -1, 687.5493541569866f, 0}, -3, 0.25f},  // across north
        {3, 1, std::atan2(-30.0, -10.0) + 4 * M_PI, 5, {206.26480624709598f, -618.7944187412879f, -1, 0, 0}, 0, 0.04f},
    };
    // With k from above, the to-end coefficients are k * dN and -k * dE, and the from-end takes
    // the opposite signs; a control end gets zeros. For 1-2, dE = 30 and dN = 40 give 330.02 and
    // -247.52, and a sigma of 5 gives w = 1/25. Whole turns drop out of l: 3-1 is observed two
    // turns too high and still expects 0.
    for (const Case& c : cases) {
        Linearised out;
        ASSERT_EQ(LinearBearing(Line(c.from, c.to), c.observed, c.sigma, out), 0);
        for (int p = 0; p < 5; ++p) EXPECT_FLOAT_EQ(out.eq.coefficient[p], c.a[p]) << c.from << "-" << c.to << " " << p;
        EXPECT_NEAR(out.eq.l, c.l, 1e-5) << c.from << "-" << c.to;
        EXPECT_FLOAT_EQ(out.eq.w, c.w);
        EXPECT_EQ(out.eq.fromPoint, c.from);
        EXPECT_EQ(out.eq.toPoint, c.to);
        // Linearising leaves the columns at 0; NumberUnknowns assigns them later.
        for (int32_t col : out.eq.column) EXPECT_EQ(col, 0);
    }
}

TEST(Observations, DistanceCoefficientsAndTheWeightWithPartsPerMillion) {
    Linearised out;
    // 1-2: d = 50 against 50.01 on the plan: v = -0.01, l = 0.1 (tenths);
    // w = 1 / (10 (0.005 + 50.01 * 10e-6))^2 = 330.56649168771827.
    ASSERT_EQ(LinearDistance(Line(1, 2), 50.01, 50.01, 0.005, 10, out), 0);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kFromE], 0);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kFromN], 0);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kOrientation], 0);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kToE], 0.6f);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kToN], 0.8f);
    EXPECT_NEAR(out.eq.l, 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(out.eq.w, 330.56649168771827f);
    // The misclosure is computed minus observed in the coordinate unit, so l is -10 times it.
    EXPECT_NEAR(out.misclosure, -0.01, 1e-12);
    // 2-3 due south, reduced to the grid as 29.99: v = 0.01.
    ASSERT_EQ(LinearDistance(Line(2, 3), 30.0, 29.99, 0.01, 0, out), 0);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kFromN], 1.0f);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kToN], -1.0f);
    EXPECT_NEAR(out.eq.l, -0.1f, 1e-5);
    EXPECT_FLOAT_EQ(out.eq.w, 100.0f);
}

TEST(Observations, ShortAndCoincidentLines) {
    Linearised out;
    LineEnds shortLine{4, 5, 0, 0, 0.03, 0.0, false, false};  // below 0.05: cosines 0.7, 0.7
    // The true cosines of this line are 1 and 0; the fixed pair gives the northing a coefficient
    // too.
    ASSERT_EQ(LinearDistance(shortLine, 0.03, 0.03, 0.001, 0, out), 0);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kFromE], -0.7f);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kFromN], -0.7f);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kToE], 0.7f);
    EXPECT_FLOAT_EQ(out.eq.coefficient[kToN], 0.7f);
    EXPECT_EQ(LinearBearing({4, 5, 0, 0, 0.004, 0, false, false}, 0, 5, out), 1);   // closer than 0.005
    EXPECT_EQ(LinearBearing({4, 5, 0, 0, 0.005, 0, false, false}, 0, 5, out), 0);
    EXPECT_EQ(LinearDistance({4, 5, 0, 0, 0.0009, 0, false, false}, 1, 1, 0.01, 0, out), 1);  // below 0.001
}

}  // namespace
}  // namespace cadastral::adjust
