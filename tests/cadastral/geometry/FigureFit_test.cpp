/*
 * Tests the fit of a figure's points to the job points of the same number by shift, rotation and
 * one scale. Build makes both sides: the figure keeps the plain corners, and the job gets their
 * image under a known transformation plus small offsets, so a fit can be held against the truth.
 * The fit flag on each figure point decides whether it takes part, and FitFigureToJob clears it on
 * points it drops.
 */
#include "cadastral/geometry/FigureFit.h"

#include <cmath>
#include <vector>

#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

class FigureFitTest : public JobTest {
protected:
    void TearDown() override {
        // The copies hang on the fixture's own list and not on the job, so they are freed here.
        FreePointCopies(figure);
        JobTest::TearDown();
    }
    // Figure corners numbered from 1; the job holds them rotated, scaled and
    // shifted, each moved by its offset.
    void Build(const std::vector<Vec2>& corners, const std::vector<Vec2>& offsets) {
        // Offsets are read by the same index as the corners, so there must be at least as many of
        // them.
        for (std::size_t i = 0; i < corners.size(); ++i) {
            PointRecord r;
            r.number = static_cast<int32_t>(i) + 1;
            r.x = corners[i].x;
            r.y = corners[i].y;
            r.flags = figureflag::kFitPoint;
            AppendPointCopy(figure, r);
            Vec2 t = ApplyTransform(corners[i], truth);
            Put(r.number, t.x + offsets[i].x, t.y + offsets[i].y);
        }
    }
    PointRecord* FigurePoint(int32_t n) { return FindPointCopy(figure, n); }

    // Two rows of three, each ending in its shift. The signs turn the figure clockwise by 0.5
    // radians and enlarge it by 1.0002.
    PlaneTransform truth{{std::cos(0.5) * 1.0002, std::sin(0.5) * 1.0002, 1000.0, -std::sin(0.5) * 1.0002,
                          std::cos(0.5) * 1.0002, 2000.0}};
    PointRecord* figure = nullptr;
};

const std::vector<Vec2> kSix{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 15}, {20, 5}};

TEST_F(FigureFitTest, SimilarityGivesBackTheTransformation) {
    Build(kSix, std::vector<Vec2>(6));
    PlaneTransform m;
    ASSERT_EQ(FitFigureSimilarity(&job, figure, m), 0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m.t[i], truth.t[i], 1e-9) << i;
}

TEST_F(FigureFitTest, DegenerateFitsAnswerOneWithTheIdentity) {
    Build({{3, 3}, {3, 3}, {7, 1}}, std::vector<Vec2>(3));
    // Without point 3 only the two corners at (3, 3) remain. They have no spread, so neither
    // rotation nor scale can be found.
    FigurePoint(3)->flags = 0;
    PlaneTransform m;
    EXPECT_EQ(FitFigureSimilarity(&job, figure, m), 1);  // coinciding sources
    EXPECT_EQ(m.t[0], 1.0);
    EXPECT_EQ(m.t[2], 0.0);
    FigurePoint(2)->flags = 0;
    EXPECT_EQ(FitFigureSimilarity(&job, figure, m), 1);  // one point
    // Starting from -1 shows that the failing call really wrote the zero.
    double residual = -1.0;
    EXPECT_EQ(FitFigureToJob(&job, figure, m, residual), 1);
    EXPECT_EQ(residual, 0.0);
}

TEST_F(FigureFitTest, FewerThanFivePointsFitOnceWithoutResidual) {
    Build({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}}, {{0.01, 0}, {0, 0}, {0, -0.01}, {0, 0}, {0, 0}});
    RemovePoint(&job, 5);  // the job lacks it: it loses the flag
    PlaneTransform m;
    double residual = -1.0;
    ASSERT_EQ(FitFigureToJob(&job, figure, m, residual), 0);
    EXPECT_EQ(residual, 0.0);
    EXPECT_EQ(FigurePoint(5)->flags & figureflag::kFitPoint, 0u);
    // Two corners are a centimetre off and no residual is reported, so the shift is only expected
    // to be close.
    EXPECT_NEAR(m.t[2], truth.t[2], 0.02);
}

TEST_F(FigureFitTest, RejectsThePointOneMetreOff) {
    // Five points are off by a millimetre or so and the sixth by a metre, so only the sixth should
    // lose its flag.
    std::vector<Vec2> offsets{{0.001, 0}, {0, -0.001}, {-0.001, 0.0005}, {0.0005, 0.001}, {0, 0}, {1.0, 0}};
    Build(kSix, offsets);
    PlaneTransform m;
    double residual = -1.0;
    ASSERT_EQ(FitFigureToJob(&job, figure, m, residual), 0);
    EXPECT_EQ(FigurePoint(6)->flags & figureflag::kFitPoint, 0u);
    for (int32_t n = 1; n <= 5; ++n) EXPECT_NE(FigurePoint(n)->flags & figureflag::kFitPoint, 0u) << n;

    // The five kept points fitted independently.
    std::vector<Vec2> sources(kSix.begin(), kSix.begin() + 5), targets;
    for (int32_t n = 1; n <= 5; ++n) targets.push_back({GetPoint(&job, n)->x, GetPoint(&job, n)->y});
    PlaneTransform expected;
    ASSERT_EQ(FitSimilarityToPairs(sources.data(), targets.data(), 5, expected), 0);
    double s = 0.0;
    for (int i = 0; i < 5; ++i) {
        Vec2 t = ApplyTransform(sources[i], expected);
        s += (t.x - targets[i].x) * (t.x - targets[i].x) + (t.y - targets[i].y) * (t.y - targets[i].y);
    }
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m.t[i], expected.t[i], 1e-9) << i;
    // The residual is the root of the mean squared point distance, divided by the number of kept
    // points, five, and not by the six at the start.
    EXPECT_NEAR(residual, std::sqrt(s / 5), 1e-12);
    EXPECT_LT(residual, 0.002);
}

}  // namespace
}  // namespace cadastral::test
