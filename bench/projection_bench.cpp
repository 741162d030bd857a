// The engine's projections beside PROJ on the same points: equidistant
// cylindrical, Albers equal-area conic and Robinson, each projecting the
// same spread of geographic points forward. Points per run: 10 M, or
// QUILLON_BENCH_POINTS.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/coordsys/AlbersProjection.h"
#include "engine/coordsys/EqDistCylProjection.h"
#include "engine/coordsys/RobinsonProjection.h"

namespace {

// Read once per process, because the only call is in the initialiser of the shared points. Text
// that is not a number counts as 0 points.
size_t PointCount() {
    const char* n = std::getenv("QUILLON_BENCH_POINTS");
    return n ? static_cast<size_t>(std::strtoull(n, nullptr, 10)) : 10'000'000;
}

// Degrees inside every projection's domain, the same for every run.
const std::vector<CDoublePoint>& Points() {
    // Filled on the first call and shared by all benchmarks after that. The first call comes while
    // timing is paused, so generating the points is charged to no benchmark.
    static const std::vector<CDoublePoint> points = [] {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> lon(-179.9, 179.9), lat(-80, 80);
        std::vector<CDoublePoint> p(PointCount());
        for (auto& q : p) q = {lon(random), lat(random)};
        return p;
    }();
    return points;
}

template <class Projection>
void Ours(benchmark::State& state) {
    Projection projection(1);
    projection.SetUnit(0);
    std::vector<CDoublePoint> work;
    for (auto _ : state) {
        state.PauseTiming();
        // The projection is handed this very array, so each iteration starts from a fresh copy of
        // the degrees instead of what the last one left there. The copying is not timed.
        work = Points();
        state.ResumeTiming();
        benchmark::DoNotOptimize(projection.ForwardArray(work.data(), static_cast<LONG>(work.size())));
    }
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(work.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// Each benchmark has its own context and transformation. The context outlives the transformation,
// and a refused definition frees it before returning.
void Proj(benchmark::State& state, const char* definition) {
    PJ_CONTEXT* context = proj_context_create();
    PJ* p = proj_create(context, definition);
    if (!p) {
        state.SkipWithError("PROJ refused the definition");
        proj_context_destroy(context);
        return;
    }
    std::vector<double> x, y;
    for (auto _ : state) {
        state.PauseTiming();
        x.resize(Points().size());
        y.resize(Points().size());
        for (size_t i = 0; i < x.size(); ++i) {
            // PROJ takes these projections' input in radians. The conversion is done while paused,
            // so PROJ's time covers the projecting alone; the arrays are refilled each time
            // because the results overwrite them.
            x[i] = proj_torad(Points()[i].x);
            y[i] = proj_torad(Points()[i].y);
        }
        state.ResumeTiming();
        // x and y are separate arrays with a stride of one double; height and time are absent,
        // hence the null pointers with zero counts.
        benchmark::DoNotOptimize(proj_trans_generic(p, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(),
                                                    sizeof(double), y.size(), nullptr, 0, 0, nullptr, 0, 0));
    }
    // Points times iterations, divided by the measured time: 3 iterations of 10 M points make 30 M
    // points over the whole run.
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(x.size()) * state.iterations(), benchmark::Counter::kIsRate);
    proj_destroy(p);
    proj_context_destroy(context);
}

void ProjEqc(benchmark::State& s) { Proj(s, "+proj=eqc +lat_ts=0 +lon_0=0 +ellps=WGS84"); }
// Both standard parallels are 45 degrees, so the cone touches the ellipsoid along a single
// parallel.
void ProjAea(benchmark::State& s) { Proj(s, "+proj=aea +ellps=WGS84 +lat_0=45 +lat_1=45 +lat_2=45 +lon_0=0"); }
void ProjRobin(benchmark::State& s) { Proj(s, "+proj=robin +R=6378137"); }

// The iteration count is fixed, so the library does not choose a different one for each side of a
// pair.
BENCHMARK(Ours<CEqDistCylProjection>)->Name("eqc/engine")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProjEqc)->Name("eqc/PROJ")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ours<CAlbersEACProjection>)->Name("aea/engine")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProjAea)->Name("aea/PROJ")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ours<CRobinsonProjection>)->Name("robin/engine")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProjRobin)->Name("robin/PROJ")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
