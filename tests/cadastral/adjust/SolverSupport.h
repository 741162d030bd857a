// Test and benchmark support for the banded solver: a recorder of the
// solver's messages and progress calls, the literal row-by-row forming that
// the per-observation forming replaces, generated parcel fabrics as
// observation equations, and LAPACK's banded Cholesky on the same band.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadastral/adjust/NormalEquations.h"
#include "cadastral/adjust/Observations.h"
#include "cadastral/store/Job.h"

extern "C" {
void spbtrf_(const char* uplo, const int* n, const int* kd, float* ab, const int* ldab, int* info, size_t);
void spbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const float* ab, const int* ldab,
             float* b, const int* ldb, int* info, size_t);
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info, size_t);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab, const int* ldab,
             double* b, const int* ldb, int* info, size_t);
void dpbcon_(const char* uplo, const int* n, const int* kd, const double* ab, const int* ldab,
             const double* anorm, double* rcond, double* work, int* iwork, int* info, size_t);
}

namespace cadastral::adjust::test {

// The texts of a job's message list, in order.
inline std::vector<std::u16string> MessageTexts(const CadastralJob& job) {
    std::vector<std::u16string> t;
    for (const cadastral::Message* m = job.messages(); m != nullptr; m = m->next) t.emplace_back(m->text);
    return t;
}

struct Said {
    int32_t number;
    std::vector<int32_t> inserts;
    bool operator==(const Said&) const = default;
};

class RecordingEvents : public SolverEvents {
public:
    std::vector<Said> said;
    std::vector<int32_t> reported;  // done values of ReportProgress
    int starts = 0;
    int stopAtCall = -1;  // StopRequested answers true on this call (0-based)
    int stopCalls = 0;

    void Message(int32_t number, std::span<const int32_t> inserts) override {
        said.push_back({number, {inserts.begin(), inserts.end()}});
    }
    void StartProgress(int32_t, int32_t) override { ++starts; }
    void ReportProgress(int32_t, int32_t done) override { reported.push_back(done); }
    bool StopRequested() override { return stopCalls++ == stopAtCall; }

    std::vector<int32_t> numbers() const {
        std::vector<int32_t> n;
        for (const Said& s : said) n.push_back(s.number);
        return n;
    }
};

// The first steps of a run: numbering, the spare terms and the band; then,
// for NumberAndForm, forming. True when each step succeeded.
inline bool NumberAndAllocate(AdjustmentWorkspace& ws, SolverEvents& events) {
    if (NumberUnknowns(ws, events) != 0) return false;
    ws.termCount += kSpareTerms;
    return AllocateBand(ws) == 0;
}
inline bool NumberAndForm(AdjustmentWorkspace& ws, SolverEvents& events) {
    return NumberAndAllocate(ws, events) && FormNormalEquations(ws, events) == 0;
}

// The forming the way it was first written: every observation scanned for
// every row. Fills ws.band (allocated) and ws.rhs; false on a row outside
// the band.
inline bool FormByRowScan(AdjustmentWorkspace& ws) {
    const int32_t n = ws.matrixSize;
    for (int32_t i = 0; i < n; ++i) ws.rhs[i] = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        int32_t length = 0;
        const int64_t start = RowStart(ws, i + 1, length);
        if (start < 0) return false;
        for (int32_t k = 0; k < length; ++k) ws.band[start + k] = 0.0f;
        for (int32_t j = 0; j < ws.observationCount; ++j) {
            const ObservationEquation& eq = ws.observations[j];
            int p = 0;
            while (p < 5 && eq.column[p] != i + 1) ++p;
            if (p == 5) continue;
            ws.rhs[i] += eq.w * eq.coefficient[p] * eq.l;
            for (int q = 0; q < 5; ++q) {
                const int32_t c = eq.column[q];
                if (c - 1 >= i) ws.band[start + (c - 1 - i)] += eq.coefficient[q] * eq.coefficient[p] * eq.w;
            }
        }
    }
    return true;
}

// A fabric of lots on a grid of points, lotsPerRow * lotCells + 1 wide and
// height high, numbered row by row (point = y * width + x + 1). Each parcel
// is a block of lotCells x 1 cells
// whose perimeter lines each give a bearing and a distance; neighbouring
// parcels observe their shared lines each on their own. Every controlStep-th
// point of every controlStep-th row and of the last row is an active control
// point.
struct FabricSpec {
    int lotsPerRow = 4;
    int height = 8;
    int lotCells = 5;
    int controlStep = 10;
    uint32_t seed = 1;
    double spacing = 20.0;  // metres between grid points
    double noise = 0.02;    // metres of coordinate noise
};

struct Fabric {
    std::unique_ptr<AdjustmentWorkspace> ws;
    std::vector<double> trueX, trueY, x, y;  // by point number (0 unused)
    std::vector<bool> control;
};

inline Fabric MakeFabric(const FabricSpec& spec) {
    Fabric f;
    const int lotsPerRow = spec.lotsPerRow;
    const int width = lotsPerRow * spec.lotCells + 1;
    const int points = width * spec.height;
    const int parcels = lotsPerRow * (spec.height - 1);
    const int perimeter = 2 * spec.lotCells + 2;
    CreateWorkspace(points, parcels, parcels * perimeter * 2, f.ws);
    AdjustmentWorkspace& ws = *f.ws;
    ws.pointCount = points;
    std::mt19937 rng(spec.seed);
    std::normal_distribution<double> noise(0.0, spec.noise);
    f.trueX.assign(points + 1, 0);
    f.trueY.assign(points + 1, 0);
    f.x = f.trueX;
    f.y = f.trueY;
    f.control.assign(points + 1, false);
    auto number = [&](int gx, int gy) { return gy * width + gx + 1; };
    for (int gy = 0; gy < spec.height; ++gy)
        for (int gx = 0; gx < width; ++gx) {
            const int p = number(gx, gy);
            f.trueX[p] = 300000.0 + gx * spec.spacing;
            f.trueY[p] = 6250000.0 + gy * spec.spacing;
            const bool controlRow = gy % spec.controlStep == 0 || gy == spec.height - 1;
            f.control[p] = controlRow && gx % spec.controlStep == 0;
            f.x[p] = f.trueX[p] + (f.control[p] ? 0.0 : noise(rng));
            f.y[p] = f.trueY[p] + (f.control[p] ? 0.0 : noise(rng));
        }
    const double bearingSd = 10.0, distSd = 0.01, ppm = 50.0;
    for (int ly = 0; ly < spec.height - 1; ++ly)
        for (int lx = 0; lx < lotsPerRow; ++lx) {
            std::vector<int> ring;
            const int x0 = lx * spec.lotCells;
            for (int k = 0; k <= spec.lotCells; ++k) ring.push_back(number(x0 + k, ly));
            for (int k = spec.lotCells; k >= 0; --k) ring.push_back(number(x0 + k, ly + 1));
            ws.AddOrientation(ring[0], ws.observationCount + 1);
            for (size_t k = 0; k < ring.size(); ++k) {
                const int a = ring[k], b = ring[(k + 1) % ring.size()];
                const LineEnds ends{a, b, f.x[a], f.y[a], f.x[b], f.y[b], f.control[a], f.control[b]};
                const double tE = f.trueX[b] - f.trueX[a], tN = f.trueY[b] - f.trueY[a];
                const double planBearing = std::atan2(tE, tN), planDistance = std::sqrt(tE * tE + tN * tN);
                Linearised brg, dist;
                LinearBearing(ends, planBearing, bearingSd, brg);
                ws.AddObservation(brg.eq);
                ++ws.bearingCount;
                LinearDistance(ends, planDistance, planDistance, distSd, ppm, dist);
                ws.AddObservation(dist.eq);
                ++ws.distanceCount;
            }
        }
    for (int p = 1; p <= points; ++p) {
        ws.AddAdjustmentPoint(p, f.control[p] ? 0 : 2);
        if (f.control[p]) ++ws.controlCount;
    }
    return f;
}

// The band in LAPACK's upper banded layout (kd = B - 1, ldab = B).
template <class T>
std::vector<T> LapackBand(const AdjustmentWorkspace& ws, const float* band) {
    const int n = ws.matrixSize, b = ws.bandwidth;
    std::vector<T> ab(static_cast<size_t>(n) * b, T(0));
    for (int r = 1; r <= n; ++r) {
        int32_t length = 0;
        const int64_t start = RowStart(ws, r, length);
        for (int k = 0; k < length; ++k) {
            const int c = r + k;  // 1-based column
            ab[static_cast<size_t>(c - 1) * b + (b - 1 + r - c)] = static_cast<T>(band[start + k]);
        }
    }
    return ab;
}

// The normal equations formed in double from the same records, in LAPACK's
// layout, and the right-hand side.
inline std::pair<std::vector<double>, std::vector<double>> FormInDouble(const AdjustmentWorkspace& ws) {
    const int n = ws.matrixSize, b = ws.bandwidth;
    std::vector<double> ab(static_cast<size_t>(n) * b, 0.0), rhs(n, 0.0);
    for (int32_t j = 0; j < ws.observationCount; ++j) {
        const ObservationEquation& eq = ws.observations[j];
        for (int p = 0; p < 5; ++p) {
            const int r = eq.column[p];
            if (r == 0) continue;
            rhs[r - 1] += double(eq.w) * eq.coefficient[p] * eq.l;
            for (int q = 0; q < 5; ++q) {
                const int c = eq.column[q];
                if (c < r) continue;
                ab[static_cast<size_t>(c - 1) * b + (b - 1 + r - c)] +=
                    double(eq.coefficient[q]) * eq.coefficient[p] * eq.w;
            }
        }
    }
    return {std::move(ab), std::move(rhs)};
}

// 1-norm of a symmetric band in LAPACK's upper layout.
inline double BandNorm1(const std::vector<double>& ab, int n, int b) {
    std::vector<double> col(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - (b - 1)); i <= j; ++i) {
            const double a = std::fabs(ab[static_cast<size_t>(j) * b + (b - 1 + i - j)]);
            col[j] += a;
            if (i != j) col[i] += a;
        }
    double m = 0;
    for (double v : col) m = std::max(m, v);
    return m;
}

// Cholesky's error does not depend on the scaling of the unknowns: the
// condition estimate (dpbcon, 1-norm) of the equilibrated band
// D^-1/2 A D^-1/2, D the diagonal, of a double band in LAPACK's layout;
// scale receives sqrt(a_ii). 0 when the band is not positive definite.
inline double EquilibratedCondition(const std::vector<double>& ab, int n, int b, std::vector<double>& scale) {
    const int kd = b - 1;
    scale.assign(n, 0.0);
    for (int j = 0; j < n; ++j) scale[j] = std::sqrt(ab[static_cast<size_t>(j) * b + kd]);
    std::vector<double> scaled = ab;
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - kd); i <= j; ++i) scaled[static_cast<size_t>(j) * b + (kd + i - j)] /= scale[i] * scale[j];
    const double anorm = BandNorm1(scaled, n, b);
    int info = 0;
    dpbtrf_("U", &n, &kd, scaled.data(), &b, &info, 1);
    if (info != 0) return 0;
    double rcond = 0;
    std::vector<double> work(3 * static_cast<size_t>(n));
    std::vector<int> iwork(n);
    dpbcon_("U", &n, &kd, scaled.data(), &b, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
    return info == 0 && rcond > 0 ? 1.0 / rcond : 0;
}

// The largest difference of x from ref in the equilibrated unknowns
// sqrt(a_ii) x_i, relative to the largest of ref's.
template <class T>
double ScaledDifference(const std::vector<T>& x, const std::vector<double>& ref, const std::vector<double>& scale) {
    double d = 0, m = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
        d = std::max(d, std::fabs((double(x[k]) - ref[k]) * scale[k]));
        m = std::max(m, std::fabs(ref[k] * scale[k]));
    }
    return d / m;
}

// First-order bound of the relative error of a single-precision solve: the
// condition number times the backward error of forming (a few roundings per
// element) and of factorising a band of B columns, the roundings taken to
// add like random ones.
inline double SolveBound(int bandwidth, double condition) {
    return 2.0 * (std::sqrt(bandwidth + 1.0) + 8.0) * FLT_EPSILON * condition;
}

}  // namespace cadastral::adjust::test
