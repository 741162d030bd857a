// The whole adjustment run on a generated 19,740-point fabric (140 x 139
// lots, 2 mm + 5 ppm noise, the four outer corners held): every stage from
// the control check to the listing, with the snapshots. Anchor: a double
// Gauss-Markov solve of the run's own numbered observation equations,
// formed in double into LAPACK's band layout and solved by dpbtrf/dpbtrs.
// Both sides' corrections are compared; the peaks come from a child process
// per side.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/InChild.h"
#include "bench/support/QuietJobOwner.h"
#include "cadastral/adjust/Adjustment.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/textjob/JobParameters.h"
#include "tests/cadastral/adjust/Fabric.h"
#include "tests/cadastral/adjust/SolverSupport.h"

namespace {

using namespace cadastral;
using namespace cadastral::adjust;

using Owner = quillon_bench::QuietJobOwner;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Result {
    double seconds = 0;
    double rmsBefore = 0, rmsAfter = 0;
    AdjustmentFigures figures;
    bool ok = false;
};

// Builds the fabric and runs the adjustment on it; with equations, the
// numbered equations and the solution are kept.
Result WholeRun(bool equations) {
    Result r;
    Owner owner;
    CadastralJob job;
    if (InitJob(&job, 20000, &owner, nullptr) != 0) return r;
    CadastralJob* previous = SetCurrentJob(&job);
    ResetJobToDefaults(&job);
    cadastral::test::FabricOptions o;
    o.across = 140;
    o.deep = 139;
    o.seed = 20000;
    cadastral::test::Fabric fabric(o);
    fabric.Build(&job);
    r.rmsBefore = fabric.RmsError(&job);
    job.adjustmentOptions()->ListingLevel = -1;
    r.figures.keepEquations = equations;
    PointSnapshot before, after;
    std::u16string out;
    const auto start = std::chrono::steady_clock::now();
    const int rc = RunAdjustment(&job, out, before, after, &r.figures);
    r.seconds = Seconds(start);
    if (rc == 0) {
        RestorePoints(&job, after);
        r.rmsAfter = fabric.RmsError(&job);
    }
    r.ok = rc == 0 && r.figures.unknowns > 0;
    FreeJob(&job);
    SetCurrentJob(previous);
    return r;
}

struct Anchor {
    double seconds = 0;
    std::vector<double> x;
    bool ok = false;
};

// Forms the normal equations of the numbered observations in double, in
// LAPACK's upper band (kd = bandwidth - 1), and solves them.
Anchor GaussMarkov(const AdjustmentFigures& f) {
    Anchor a;
    const int n = f.unknowns, kd = f.bandwidth - 1, ldab = f.bandwidth, one = 1;
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> ab(static_cast<std::size_t>(ldab) * n, 0.0);
    a.x.assign(n, 0.0);
    bool outside = false;  // a coupling beyond the engine's bandwidth
    for (const ObservationEquation& e : f.observations) {
        for (int i = 0; i < 5; ++i) {
            const int ci = e.column[i];
            if (ci <= 0 || e.coefficient[i] == 0) continue;
            a.x[ci - 1] += double(e.w) * e.coefficient[i] * e.l;
            for (int j = 0; j < 5; ++j) {
                const int cj = e.column[j];
                if (cj < ci || e.coefficient[j] == 0) continue;
                if (cj - ci > kd) {
                    outside = true;
                    continue;
                }
                ab[static_cast<std::size_t>(cj - 1) * ldab + (kd + ci - cj)] +=
                    double(e.w) * e.coefficient[i] * e.coefficient[j];
            }
        }
    }
    int info = outside ? -1 : 0, info2 = 0;
    if (info == 0) dpbtrf_("U", &n, &kd, ab.data(), &ldab, &info, 1);
    if (info == 0) dpbtrs_("U", &n, &kd, &one, ab.data(), &ldab, a.x.data(), &n, &info2, 1);
    a.seconds = Seconds(start);
    a.ok = !outside && info == 0 && info2 == 0;
    return a;
}

struct Peak {
    bool ok = false;
};

Peak RunSide() { return {WholeRun(false).ok}; }
Peak AnchorSide() {
    const Result r = WholeRun(true);
    // The anchor's own peak is the band and the records on top of a run.
    return {r.ok && GaussMarkov(r.figures).ok};
}

}  // namespace

int main() {
    const auto runPeak = quillon_bench::InChild(&RunSide);
    const auto anchorPeak = quillon_bench::InChild(&AnchorSide);

    const Result run = WholeRun(true);
    if (!run.ok) {
        std::fprintf(stderr, "adjust_run_bench: the run failed\n");
        return 1;
    }
    const Anchor anchor = GaussMarkov(run.figures);
    // Coordinate columns in tenths of a metre, orientation columns in seconds.
    std::vector<char> coordinate(anchor.x.size(), 0);
    for (const auto& [point, column] : run.figures.columns)
        if (column >= 1 && column < static_cast<int32_t>(coordinate.size()))
            coordinate[column - 1] = coordinate[column] = 1;
    double largest = 0, worst = 0, worstMetres = 0, worstSeconds = 0;
    for (std::size_t k = 0; k < anchor.x.size(); ++k) {
        const double d = std::fabs(anchor.x[k] - run.figures.solution[k]);
        largest = std::max(largest, std::fabs(anchor.x[k]));
        worst = std::max(worst, d);
        if (coordinate[k]) worstMetres = std::max(worstMetres, d / 10);
        else worstSeconds = std::max(worstSeconds, d);
    }
    const AdjustmentFigures& f = run.figures;
    std::printf("fabric: %zu corrections, %d bearings, %d distances, N %d, bandwidth %d, terms %lld\n",
                f.corrections.size(), f.bearings, f.distances, f.unknowns, f.bandwidth,
                static_cast<long long>(f.terms));
    std::printf("whole run %.3f s; anchor (double forming + dpbtrf/dpbtrs) %.3f s; ratio %.2f\n", run.seconds,
                anchor.seconds, run.seconds / anchor.seconds);
    std::printf("RMS to the truth: start %.4f m, adjusted %.4f m\n", run.rmsBefore, run.rmsAfter);
    std::printf("largest difference of the float corrections from the double ones: %.3g m (coordinates), %.3g\" "
                "(orientations); largest correction %.3g\n",
                worstMetres, worstSeconds, largest);
    std::printf("peak (own process, fabric included): run %.1f MiB, run + anchor %.1f MiB\n", runPeak.peakMiB,
                anchorPeak.peakMiB);
    const bool whole = anchor.ok && runPeak.ran && runPeak.result.ok && anchorPeak.ran && anchorPeak.result.ok &&
                       run.rmsAfter < run.rmsBefore && worst < 1e-2 * largest;
    if (!whole) {
        std::fprintf(stderr, "adjust_run_bench: a side did not do the whole work\n");
        return 1;
    }
    return 0;
}
