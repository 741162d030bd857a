// The adjustment's banded solver on a generated 20,000-point fabric
// (numbered row by row) beside LAPACK's banded Cholesky on the same band:
// spbtrf/spbtrs in single and dpbtrf/dpbtrs in double precision. The
// engine's side is numbering, forming and factorising with the solve; the
// anchors factorise and solve the band the engine formed. Also timed: the
// forming as first written (every observation scanned for every row), whose
// band must be the same bytes. Every side's corrections are compared, each
// in one process; the peaks come from a child process per side.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "bench/support/InChild.h"
#include "cadastral/adjust/NormalEquations.h"
#include "tests/cadastral/adjust/SolverSupport.h"

namespace {

using namespace cadastral::adjust;

// Engine, Lapack and main all build their fabric from this one spec. The seed is fixed, so
// corrections computed in different processes belong to the same network and can be set side by
// side.
test::FabricSpec Spec() {
    test::FabricSpec spec;
    spec.lotsPerRow = 10;
    spec.lotCells = 5;  // 51 points a row
    spec.height = 392;  // 19,992 points
    spec.controlStep = 10;
    spec.seed = 20000;
    return spec;
}

// The steady clock does not jump when the system time is set, so a difference of two readings is a
// true duration.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What a child hands back to main. A default Side has ok false, so an early return counts as a
// failure there.
struct Side {
    double seconds = 0;
    double checksum = 0;  // sum of |corrections|
    bool ok = false;
};

// Absolute values keep corrections of opposite sign from cancelling: 0.5 and -0.5 give 1, not 0.
// The sum is held in double for the float overload too, so adding up thousands of terms loses
// little.
double Checksum(const float* x, int n) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += std::fabs(x[k]);
    return s;
}
double Checksum(const double* x, int n) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += std::fabs(x[k]);
    return s;
}


Side Engine() {
    test::Fabric f = test::MakeFabric(Spec());
    test::RecordingEvents events;
    const auto start = std::chrono::steady_clock::now();
    // The fabric is built before the clock starts. RunSolver covers numbering, forming,
    // factorising and solving in one timed call, and 0 means success.
    const bool ok = RunSolver(*f.ws, events) == 0;
    // Braced initialisers are evaluated from left to right, so the time is taken before Checksum
    // runs. Swapping the two would add the summing to the measured time.
    Side s{Seconds(start), Checksum(f.ws->rhs.data(), f.ws->matrixSize), ok};
    return s;
}

// LAPACK's factorisation and solve of the engine's band, in T.
template <class T>
Side Lapack() {
    test::RecordingEvents events;
    test::Fabric f = test::MakeFabric(Spec());
    // Numbering and forming come before the clock starts, so only LAPACK's own work is timed here.
    if (!test::NumberAndForm(*f.ws, events)) return {};
    AdjustmentWorkspace& ws = *f.ws;
    // The engine's bandwidth counts the diagonal, LAPACK's kd does not: a bandwidth of 4 gives kd
    // 3, and the band array then needs kd + 1 = 4 rows, which is ldab. The values are named
    // variables because the Fortran routines take addresses.
    const int n = ws.matrixSize, kd = ws.bandwidth - 1, ldab = ws.bandwidth, one = 1;
    std::vector<T> ab = test::LapackBand<T>(ws, ws.band.get());
    std::vector<T> b(ws.rhs.begin(), ws.rhs.begin() + n);
    // LAPACK works on the copy in ab, so the engine's band is given back before the factorisation
    // starts.
    ws.band.reset();
    int info = 0, info2 = 0;
    const auto start = std::chrono::steady_clock::now();
    // The branch for the other type is discarded at compile time; its pointers would not match T.
    if constexpr (std::is_same_v<T, float>) {
        // The factorisation overwrites ab with the factor, which the solve below reads, and the
        // solve overwrites b with the corrections. The trailing 1 is the length of the string "U",
        // passed as Fortran's hidden argument.
        spbtrf_("U", &n, &kd, ab.data(), &ldab, &info, 1);
        spbtrs_("U", &n, &kd, &one, ab.data(), &ldab, b.data(), &n, &info2, 1);
    } else {
        dpbtrf_("U", &n, &kd, ab.data(), &ldab, &info, 1);
        dpbtrs_("U", &n, &kd, &one, ab.data(), &ldab, b.data(), &n, &info2, 1);
    }
    return {Seconds(start), Checksum(b.data(), n), info == 0 && info2 == 0};
}

}  // namespace

int main() {
    // The peaks first, so that each child inherits nothing of the runs below.
    const auto engine = quillon_bench::InChild(&Engine);
    const auto lapackSingle = quillon_bench::InChild(&Lapack<float>);
    const auto lapackDouble = quillon_bench::InChild(&Lapack<double>);
    const bool childrenWhole = engine.ran && engine.result.ok && lapackSingle.ran && lapackSingle.result.ok &&
                               lapackDouble.ran && lapackDouble.result.ok;

    // The engine, step by step.
    test::Fabric f = test::MakeFabric(Spec());
    AdjustmentWorkspace& ws = *f.ws;
    test::RecordingEvents events;
    auto start = std::chrono::steady_clock::now();
    const bool numbered = NumberUnknowns(ws, events) == 0;
    const double numberSeconds = Seconds(start);
    // The spare terms are added before AllocateBand reads the count and are taken off again below,
    // so that the copies and the printed size cover the band proper. This happens between the two
    // timed spans.
    ws.termCount += kSpareTerms;
    start = std::chrono::steady_clock::now();
    const bool formed = AllocateBand(ws) == 0 && FormNormalEquations(ws, events) == 0;
    const double formSeconds = Seconds(start);
    if (!numbered || !formed) {
        std::fprintf(stderr, "adjust_bench: the engine failed to number or form\n");
        return 1;
    }
    const int n = ws.matrixSize, kd = ws.bandwidth - 1, ldab = ws.bandwidth, one = 1;
    const int terms = ws.termCount - kSpareTerms;
    // Kept for the byte comparison further down, because FormByRowScan writes its result into the
    // same ws.band.
    const std::vector<float> band(ws.band.get(), ws.band.get() + terms);
    std::vector<float> abSingle = test::LapackBand<float>(ws, ws.band.get());
    std::vector<double> abDouble = test::LapackBand<double>(ws, ws.band.get());
    // The right-hand sides must be copied before the engine solves, since SolveNormalEquations
    // leaves its corrections in ws.rhs.
    std::vector<float> bSingle(ws.rhs.begin(), ws.rhs.begin() + n);
    std::vector<double> bDouble(ws.rhs.begin(), ws.rhs.begin() + n);
    // The double band formed from the same records gives the condition bound.
    std::vector<double> scale;
    // This call also fills scale, which both ScaledDifference calls below need.
    const double condition = test::EquilibratedCondition(test::FormInDouble(ws).first, n, ldab, scale);
    const double bound = test::SolveBound(ws.bandwidth, condition);

    // The forming as first written, on the same numbered records.
    start = std::chrono::steady_clock::now();
    const bool scanned = test::FormByRowScan(ws);
    const double scanSeconds = Seconds(start);
    // memcmp is stricter than comparing floats with ==: it tells 0.0 from -0.0. The spare terms
    // are not part of the comparison.
    const bool sameBytes = scanned && std::memcmp(band.data(), ws.band.get(), band.size() * sizeof(float)) == 0;

    start = std::chrono::steady_clock::now();
    // The engine solves the band that the row scan has just formed again; sameBytes shows that it
    // equals the band LAPACK's copies were taken from.
    const bool solved = SolveNormalEquations(ws, events) == 0;
    const double solveSeconds = Seconds(start);
    const std::vector<float> ours(ws.rhs.begin(), ws.rhs.begin() + n);

    // One status per LAPACK call, in the order single factor, single solve, double factor, double
    // solve; 0 is success.
    int info[4] = {};
    start = std::chrono::steady_clock::now();
    spbtrf_("U", &n, &kd, abSingle.data(), &ldab, &info[0], 1);
    spbtrs_("U", &n, &kd, &one, abSingle.data(), &ldab, bSingle.data(), &n, &info[1], 1);
    const double singleSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    dpbtrf_("U", &n, &kd, abDouble.data(), &ldab, &info[2], 1);
    dpbtrs_("U", &n, &kd, &one, abDouble.data(), &ldab, bDouble.data(), &n, &info[3], 1);
    const double doubleSeconds = Seconds(start);
    // Widening float to double is exact, so this adds no error to the difference.
    const std::vector<double> single(bSingle.begin(), bSingle.end());
    const double diffSingle = test::ScaledDifference(ours, single, scale);
    const double diffDouble = test::ScaledDifference(ours, bDouble, scale);
    // Comparisons with NaN are false, so a NaN in the condition, the bound or a difference fails
    // the run as well.
    const bool whole = solved && sameBytes && info[0] == 0 && info[1] == 0 && info[2] == 0 && info[3] == 0 &&
                       condition > 0 && diffSingle < bound && diffDouble < bound;

    std::printf("fabric: %d points, %d control, %d parcels, %d observations\n", ws.pointCount, ws.controlCount,
                ws.parcelCount, ws.observationCount);
    // A term is a 4-byte float: 262,144 terms print as 1.0 MiB.
    std::printf("unknowns N %d, bandwidth %d, band terms %d (%.1f MiB)\n", n, ws.bandwidth, terms,
                terms * 4.0 / (1 << 20));
    std::printf("engine: numbering %.4f s, forming %.4f s, factorise and solve %.4f s\n", numberSeconds,
                formSeconds, solveSeconds);
    std::printf("forming by row scan (before): %.3f s, per observation (after): %.4f s, ratio %.0f, same bytes: %s\n",
                scanSeconds, formSeconds, scanSeconds / formSeconds, sameBytes ? "yes" : "NO");
    // In these ratios the engine's time is on top, so 2.00 means it took twice as long as LAPACK.
    std::printf("spbtrf+spbtrs %.4f s: engine solve / LAPACK single %.2f, engine number+form+solve / LAPACK %.2f\n",
                singleSeconds, solveSeconds / singleSeconds,
                (numberSeconds + formSeconds + solveSeconds) / singleSeconds);
    std::printf("dpbtrf+dpbtrs %.4f s: engine solve / LAPACK double %.2f\n", doubleSeconds,
                solveSeconds / doubleSeconds);
    std::printf("largest difference of the equilibrated corrections (relative to the largest): against spbtrs %.3g, "
                "against dpbtrs %.3g; condition %.3g, bound %.3g\n",
                diffSingle, diffDouble, condition, bound);

    std::printf("peak (each in its own process, fabric included): engine %.1f MiB, spbtrf %.1f MiB, dpbtrf %.1f MiB\n",
                engine.peakMiB, lapackSingle.peakMiB, lapackDouble.peakMiB);
    std::printf("peak ratio engine / spbtrf %.2f, engine / dpbtrf %.2f\n", engine.peakMiB / lapackSingle.peakMiB,
                engine.peakMiB / lapackDouble.peakMiB);
    std::printf("checksums: engine %.6g, spbtrs %.6g, dpbtrs %.6g\n", engine.result.checksum,
                lapackSingle.result.checksum, lapackDouble.result.checksum);
    // The figures are printed before this verdict, so a failed run still shows which one is off.
    if (!whole || !childrenWhole) {
        std::fprintf(stderr, "adjust_bench: a side did not do the whole work\n");
        return 1;
    }
    return 0;
}
