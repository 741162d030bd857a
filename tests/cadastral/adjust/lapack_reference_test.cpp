// The banded solver against LAPACK's banded Cholesky on generated fabrics:
// spbtrf/spbtrs on the same single-precision band, and dpbtrf/dpbtrs on the
// normal equations formed in double from the same records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "cadastral/adjust/NormalEquations.h"
#include "tests/cadastral/adjust/SolverSupport.h"

namespace cadastral::adjust {
namespace {

// Two comparisons separate the sources of error. spbtrs starts from the solver's own float band,
// so a difference there comes from factorising and solving alone; dpbtrs starts from equations
// formed in double, so it also shows the rounding made while forming them in float.
TEST(LapackReference, CorrectionsAgreeWithinTheConditionBound) {
    const test::FabricSpec specs[] = {
        {.lotsPerRow = 4, .height = 6, .lotCells = 5, .controlStep = 10, .seed = 11},
        {.lotsPerRow = 6, .height = 5, .lotCells = 3, .controlStep = 6, .seed = 12},
        {.lotsPerRow = 3, .height = 12, .lotCells = 4, .controlStep = 4, .seed = 13},
        {.lotsPerRow = 8, .height = 4, .lotCells = 2, .controlStep = 16, .seed = 14, .noise = 0.2},
        {.lotsPerRow = 5, .height = 9, .lotCells = 3, .controlStep = 5, .seed = 15, .noise = 0.005},
        {.lotsPerRow = 2, .height = 20, .lotCells = 6, .controlStep = 3, .seed = 16},
    };
    for (const test::FabricSpec& spec : specs) {
        test::Fabric fabric = test::MakeFabric(spec);
        AdjustmentWorkspace& ws = *fabric.ws;
        test::RecordingEvents events;
        ASSERT_TRUE(test::NumberAndForm(ws, events));
        // The workspace's bandwidth counts the diagonal and LAPACK's kd does not, hence the minus
        // one. A band with kd superdiagonals needs kd + 1 rows, which is the bandwidth again.
        const int n = ws.matrixSize, kd = ws.bandwidth - 1, ldab = ws.bandwidth, one = 1;
        // The band and right-hand side are copied before solving, because SolveNormalEquations
        // leaves the corrections in rhs, where they are read below.
        std::vector<float> abFloat = test::LapackBand<float>(ws, ws.band.get());
        std::vector<float> bFloat(ws.rhs.begin(), ws.rhs.begin() + n);
        ASSERT_EQ(SolveNormalEquations(ws, events), 0);
        ASSERT_TRUE(events.said.empty());
        const std::vector<float> ours(ws.rhs.begin(), ws.rhs.begin() + n);

        int info = 0;
        // The trailing 1 is the length of the "U" argument, which Fortran passes as a hidden
        // parameter.
        spbtrf_("U", &n, &kd, abFloat.data(), &ldab, &info, 1);
        ASSERT_EQ(info, 0);
        spbtrs_("U", &n, &kd, &one, abFloat.data(), &ldab, bFloat.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);
        const std::vector<double> single(bFloat.begin(), bFloat.end());

        // This can follow the solve because it works from the observation records, not from the
        // band.
        auto [abDouble, bDouble] = test::FormInDouble(ws);
        std::vector<double> scale;
        // The condition has to be taken before dpbtrf, which overwrites abDouble with its factor.
        // The call also fills scale, which both differences below use.
        const double condition = test::EquilibratedCondition(abDouble, n, ldab, scale);
        ASSERT_GT(condition, 0);
        dpbtrf_("U", &n, &kd, abDouble.data(), &ldab, &info, 1);
        ASSERT_EQ(info, 0);
        dpbtrs_("U", &n, &kd, &one, abDouble.data(), &ldab, bDouble.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);

        const double bound = test::SolveBound(ws.bandwidth, condition);
        const double againstSingle = test::ScaledDifference(ours, single, scale);
        const double againstDouble = test::ScaledDifference(ours, bDouble, scale);
        std::printf("N %d B %d terms %d cond %.3g bound %.3g: spbtrs %.3g, dpbtrs %.3g\n", n, ws.bandwidth,
                    ws.termCount - kSpareTerms, condition, bound, againstSingle, againstDouble);
        EXPECT_LT(againstSingle, bound);
        EXPECT_LT(againstDouble, bound);
    }
}

}  // namespace
}  // namespace cadastral::adjust
