// Parcel geometry on a fabric of 20,000 points: coordinates propagated from
// the lots' bearings and distances, every lot's closure and area, beside
// GEOS computing the same areas from the same corners; then the mean of
// close points over the whole job. Each step runs in a child of its own for
// its peak memory.
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/InChild.h"
#include "bench/support/QuietJobOwner.h"
#include "cadastral/geometry/ParcelCoordinates.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 141;  // corners per row: 19,881 points
// A row of 141 corners bounds 140 lots, so the fabric holds 140 x 140 = 19,600 of them.
constexpr int kLots = (kSide - 1) * (kSide - 1);
constexpr double kWidth = 20.0, kDepth = 35.0;

// Numbers run from 1 to 1 + 140 + 141 * 140 = 19,881, which fits the 20,000 passed to InitJob.
// Zero stays free as the starting value of the point walks below.
int32_t Corner(int i, int j) { return 1 + i + kSide * j; }
// Rows are shifted by 0, 0.25 and 0.5 m in turn, so the side lines are not all due north. All
// corners of a row shift alike, so each lot keeps an area of 20 * 35 = 700 m2.
double CornerX(int i, int j) { return i * kWidth + (j % 3) * 0.25; }  // a slight shear
double CornerY(int, int j) { return j * kDepth; }

using Owner = quillon_bench::QuietJobOwner;

// A lot's corners clockwise from its south-west corner.
void LotCorners(int i, int j, int32_t n[4], double x[4], double y[4]) {
    const int ci[4] = {i, i, i + 1, i + 1}, cj[4] = {j, j + 1, j + 1, j};
    for (int k = 0; k < 4; ++k) {
        n[k] = Corner(ci[k], cj[k]);
        x[k] = CornerX(ci[k], cj[k]);
        y[k] = CornerY(ci[k], cj[k]);
    }
}

// Stores every lot as four courses of bearing and distance. The corner coordinates are dropped, so
// propagation has to recover them. A boundary between two lots is stored twice, once in each lot
// and in opposite directions. Both callers open a CurrentJobScope on the job first;
// StoreParcelCopy and AppendLineCopy receive no job argument.
void AddLots(cadastral::CadastralJob* job) {
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            cadastral::ParcelRecord* p = cadastral::StoreParcelCopy(cadastral::ParcelRecord{});
            p->flags |= cadastral::parcelflag::kJoined;
            int32_t n[4];
            double x[4], y[4];
            LotCorners(i, j, n, x, y);
            for (int k = 0; k < 4; ++k) {
                cadastral::LineRecord l;
                l.from = n[k];
                // The remainder brings the fourth course back to the first corner, which closes
                // the figure.
                l.to = n[(k + 1) % 4];
                double dx = x[(k + 1) % 4] - x[k], dy = y[(k + 1) % 4] - y[k];
                // With dx first, the angle is measured clockwise from north. A course due west (dx
                // = -20, dy = 0) gives -pi/2, which the next line turns into 3pi/2, so bearings
                // stay within 0 to 2pi.
                l.bearing = std::atan2(dx, dy);
                if (l.bearing < 0) l.bearing += 2 * M_PI;
                l.distance = std::hypot(dx, dy);
                cadastral::AppendLineCopy(p, l);
            }
            cadastral::AppendParcel(job, p);
        }
}

struct FabricResult {
    double propagateSeconds, figureSeconds, areaSum, worstClosure;
    int points, lots;
};

// Building the job is left out of both timings: the first covers propagation alone, the second the
// figures, closures and areas. An early return leaves the counts at zero, which main reports as
// incomplete.
FabricResult Engine() {
    FabricResult r{};
    Owner owner;
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 20000, &owner, nullptr) != 0) return r;
    cadastral::CurrentJobScope scope(&job);
    AddLots(&job);
    auto t0 = Clock::now();
    if (cadastral::PropagateCoordinates(&job) != 0) return r;
    auto t1 = Clock::now();
    for (cadastral::ParcelRecord* p = job.parcels(); p != nullptr; p = p->next) {
        // A lot without a figure or an area is passed over uncounted, so r.lots falls short of
        // kLots and main notices.
        if (cadastral::ComputePlanFigureAtFirstCorner(p) != 0) continue;
        double a = cadastral::ParcelArea(p);
        if (!cadastral::IsSet(a)) continue;
        r.areaSum += a;
        // A missing misclosure only leaves the lot out of the worst closure; its area still
        // counts.
        if (p->misclose != nullptr && cadastral::IsSet(p->misclose->distance))
            r.worstClosure = std::fmax(r.worstClosure, p->misclose->distance);
        ++r.lots;
    }
    auto t2 = Clock::now();
    int32_t n = 0;
    // n is the cursor of the walk and must advance with each call for the loop to end.
    for (auto* q = cadastral::NextUsedPointAfter(&job, n); q; q = cadastral::NextUsedPointAfter(&job, n)) ++r.points;
    r.propagateSeconds = std::chrono::duration<double>(t1 - t0).count();
    r.figureSeconds = std::chrono::duration<double>(t2 - t1).count();
    cadastral::FreeJob(&job);
    return r;
}

struct GeosResult {
    double seconds, areaSum;
    int lots;
};

GeosResult Geos() {
    GeosResult r{};
    GEOSContextHandle_t h = GEOS_init_r();
    auto t0 = Clock::now();
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            int32_t n[4];
            double x[4], y[4];
            LotCorners(i, j, n, x, y);
            GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 5, 2);
            // GEOS wants a closed ring, so the fifth point repeats the first (4 % 4 = 0).
            for (int k = 0; k < 5; ++k) GEOSCoordSeq_setXY_r(h, s, k, x[k % 4], y[k % 4]);
            GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, s);
            GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
            double a = 0;
            if (GEOSArea_r(h, poly, &a) == 1) {
                r.areaSum += a;
                ++r.lots;
            }
            // The ring took ownership of the sequence and the polygon that of the ring, so this
            // one call frees all three; destroying either of the others as well would free it
            // twice.
            GEOSGeom_destroy_r(h, poly);
        }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    GEOS_finish_r(h);
    return r;
}

struct MeanResult {
    double seconds;
    int points, answer;
};

MeanResult Mean() {
    MeanResult r{};
    Owner owner;
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 20000, &owner, nullptr) != 0) return r;
    cadastral::CurrentJobScope scope(&job);
    AddLots(&job);
    cadastral::PropagateCoordinates(&job);
    char16_t message[256] = {};
    auto t0 = Clock::now();
    // The window takes in the whole fabric, which reaches 2,800.5 m east and 4,900 m north.
    // Corners stand at least 20 m apart, far beyond the 0.01 passed here, and main expects an
    // answer of 0 with all 19,881 points still in use.
    r.answer = cadastral::MeanClosePoints(&job, {-1e9, -1e9}, {1e9, 1e9}, 0.01, message, 256);
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    int32_t n = 0;
    for (auto* q = cadastral::NextUsedPointAfter(&job, n); q; q = cadastral::NextUsedPointAfter(&job, n)) ++r.points;
    cadastral::FreeJob(&job);
    return r;
}

}  // namespace

int main() {
    auto engine = quillon_bench::InChild(Engine);
    auto geos = quillon_bench::InChild(Geos);
    for (int i = 0; i < 2; ++i) {
        auto a = quillon_bench::InChild(Engine);
        auto b = quillon_bench::InChild(Geos);
        // The fastest of the runs is kept whole, so the propagation time and peak memory printed
        // belong to the same run as the figure time.
        if (a.ran && a.result.figureSeconds < engine.result.figureSeconds) engine = a;
        if (b.ran && b.result.seconds < geos.result.seconds) geos = b;
    }
    const int points = kSide * kSide;
    // The area sums may differ by one part in a million, about 13.7 m2 on 13,720,000 m2.
    bool whole = engine.ran && geos.ran && engine.result.points == points && engine.result.lots == kLots &&
                 geos.result.lots == kLots &&
                 std::fabs(engine.result.areaSum - geos.result.areaSum) < 1e-6 * geos.result.areaSum;
    std::printf("fabric of %d points, %d lots: propagation %.3f s; closures and areas %.3f s (%.0f ns/lot, worst "
                "closure %.2g m, %.1f MiB); GEOS areas %.3f s (%.0f ns/lot, %.1f MiB); engine/GEOS %.2f; area sums "
                "%.6f / %.6f m2%s\n",
                points, kLots, engine.result.propagateSeconds, engine.result.figureSeconds,
                engine.result.figureSeconds / kLots * 1e9, engine.result.worstClosure, engine.peakMiB,
                geos.result.seconds, geos.result.seconds / kLots * 1e9, geos.peakMiB,
                engine.result.figureSeconds / geos.result.seconds, engine.result.areaSum, geos.result.areaSum,
                whole ? "" : "  (INCOMPLETE)");
    auto mean = quillon_bench::InChild(Mean);
    bool meanWhole = mean.ran && mean.result.answer == 0 && mean.result.points == points;
    std::printf("mean of close points over the whole job: %.3f s (%d points, %.1f MiB)%s\n", mean.result.seconds,
                mean.result.points, mean.peakMiB, meanWhole ? "" : "  (INCOMPLETE)");
    return whole && meanWhole ? 0 : 1;
}
