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

double MaxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

double RelativeDifference(const std::vector<float>& ours, const std::vector<double>& ref) {
    double m = 0;
    for (size_t k = 0; k < ref.size(); ++k) m = std::max(m, std::fabs(ours[k] - ref[k]));
    return m / MaxAbs(ref);
}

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
        const int n = ws.matrixSize, kd = ws.bandwidth - 1, ldab = ws.bandwidth, one = 1;
        std::vector<float> abFloat = test::LapackBand<float>(ws, ws.band.get());
        std::vector<float> bFloat(ws.rhs.begin(), ws.rhs.begin() + n);
        ASSERT_EQ(SolveNormalEquations(ws, events), 0);
        ASSERT_TRUE(events.said.empty());
        const std::vector<float> ours(ws.rhs.begin(), ws.rhs.begin() + n);

        int info = 0;
        spbtrf_("U", &n, &kd, abFloat.data(), &ldab, &info, 1);
        ASSERT_EQ(info, 0);
        spbtrs_("U", &n, &kd, &one, abFloat.data(), &ldab, bFloat.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);
        const std::vector<double> single(bFloat.begin(), bFloat.end());

        auto [abDouble, bDouble] = test::FormInDouble(ws);
        // Cholesky's error does not depend on the scaling of the unknowns:
        // measure the condition and the differences in the equilibrated
        // unknowns sqrt(a_ii) x_i.
        std::vector<double> scale(n);
        for (int j = 0; j < n; ++j) scale[j] = std::sqrt(abDouble[static_cast<size_t>(j) * ldab + kd]);
        std::vector<double> abScaled = abDouble;
        for (int j = 0; j < n; ++j)
            for (int i = std::max(0, j - kd); i <= j; ++i)
                abScaled[static_cast<size_t>(j) * ldab + (kd + i - j)] /= scale[i] * scale[j];
        const double anorm = test::BandNorm1(abScaled, n, ldab);
        dpbtrf_("U", &n, &kd, abScaled.data(), &ldab, &info, 1);
        ASSERT_EQ(info, 0);
        double rcond = 0;
        std::vector<double> work(3 * static_cast<size_t>(n));
        std::vector<int> iwork(n);
        dpbcon_("U", &n, &kd, abScaled.data(), &ldab, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
        ASSERT_EQ(info, 0);
        ASSERT_GT(rcond, 0);
        dpbtrf_("U", &n, &kd, abDouble.data(), &ldab, &info, 1);
        ASSERT_EQ(info, 0);
        dpbtrs_("U", &n, &kd, &one, abDouble.data(), &ldab, bDouble.data(), &n, &info, 1);
        ASSERT_EQ(info, 0);

        std::vector<float> oursScaled(n);
        std::vector<double> singleScaled(n), doubleScaled(n);
        for (int j = 0; j < n; ++j) {
            oursScaled[j] = static_cast<float>(ours[j] * scale[j]);
            singleScaled[j] = single[j] * scale[j];
            doubleScaled[j] = bDouble[j] * scale[j];
        }
        // First-order bound: the condition number times the backward error of
        // forming (a few roundings per element) and of factorising a band of
        // B columns, the roundings taken to add like random ones.
        const double bound = 2.0 * (std::sqrt(ws.bandwidth + 1.0) + 8.0) * FLT_EPSILON / rcond;
        const double againstSingle = RelativeDifference(oursScaled, singleScaled);
        const double againstDouble = RelativeDifference(oursScaled, doubleScaled);
        std::printf("N %d B %d terms %d cond %.3g bound %.3g: spbtrs %.3g, dpbtrs %.3g\n", n, ws.bandwidth,
                    ws.termCount - kSpareTerms, 1.0 / rcond, bound, againstSingle, againstDouble);
        EXPECT_LT(againstSingle, bound);
        EXPECT_LT(againstDouble, bound);
    }
}

}  // namespace
}  // namespace cadastral::adjust
