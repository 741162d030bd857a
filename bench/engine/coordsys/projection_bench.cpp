// The engine's projections beside PROJ on the same points: equidistant
// cylindrical, Albers equal-area conic (two standard parallels, 29.5 and
// 45.5) and Robinson, each projecting the same spread of geographic points
// forward. Before the timings, both sides project a sample of the points
// and their outputs must agree (to a millimetre; Robinson within the
// documented difference of the two interpolations); the ratio of the timings is the
// "PROJ/engine" line of each pair. Points per run: 10 M, or
// QUILLON_BENCH_POINTS.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "engine/coordsys/projections/AlbersProjection.h"
#include "engine/coordsys/projections/EqDistCylProjection.h"
#include "engine/coordsys/projections/RobinsonProjection.h"

namespace {

size_t PointCount() {
    const char* n = std::getenv("QUILLON_BENCH_POINTS");
    return n ? static_cast<size_t>(std::strtoull(n, nullptr, 10)) : 10'000'000;
}

// Degrees inside every projection's domain, the same for every run.
const std::vector<CDoublePoint>& Points() {
    static const std::vector<CDoublePoint> points = [] {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> lon(-179.9, 179.9), lat(-80, 80);
        std::vector<CDoublePoint> p(PointCount());
        for (auto& q : p) q = {lon(random), lat(random)};
        return p;
    }();
    return points;
}

// The engine's projections; Albers with the parameters of the PROJ
// definition below.
std::unique_ptr<CPlanarProjection> Make(const char* name) {
    const std::string n = name;
    if (n == "eqc") return std::make_unique<CEqDistCylProjection>(1);
    if (n == "robin") return std::make_unique<CRobinsonProjection>(1);
    auto albers = std::make_unique<CAlbersEACProjection>(1);
    // Parameter entries: λ0, φ0, φ1, φ2, false easting, false northing, k.
    const double values[] = {-96, 23, 29.5, 45.5};
    for (int i = 0; i < 4; ++i) {
        CMyUnkPtr<CProjParamValue> v;
        if (!albers->GetParam(i, v) || !v->SetValue(values[i])) std::abort();
    }
    return albers;
}

const char* const kEqc = "+proj=eqc +lat_ts=0 +lon_0=0 +ellps=WGS84";
const char* const kAea = "+proj=aea +ellps=WGS84 +lat_0=23 +lat_1=29.5 +lat_2=45.5 +lon_0=-96";
const char* const kRobin = "+proj=robin +R=6378137";

std::vector<CDoublePoint> OursForward(const char* name, const std::vector<CDoublePoint>& in) {
    const auto projection = Make(name);
    projection->SetUnit(0);
    std::vector<CDoublePoint> out = in;
    if (!projection->ForwardArray(out.data(), static_cast<LONG>(out.size()))) out.clear();
    return out;
}

std::vector<CDoublePoint> ProjForward(const char* definition, const std::vector<CDoublePoint>& in) {
    PJ_CONTEXT* context = proj_context_create();
    PJ* p = proj_create(context, definition);
    std::vector<CDoublePoint> out;
    if (p) {
        std::vector<double> x(in.size()), y(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            x[i] = proj_torad(in[i].x);
            y[i] = proj_torad(in[i].y);
        }
        proj_trans_generic(p, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(), nullptr,
                           0, 0, nullptr, 0, 0);
        for (size_t i = 0; i < in.size(); ++i) out.push_back({x[i], y[i]});
        proj_destroy(p);
    }
    proj_context_destroy(context);
    return out;
}

// Both sides give the same planar points, within the tolerance, on a sample
// of the points.
bool SameOutputs(const char* name, const char* definition, double tolerance) {
    const std::vector<CDoublePoint> sample(Points().begin(), Points().begin() + std::min<size_t>(Points().size(), 100000));
    const auto ours = OursForward(name, sample), theirs = ProjForward(definition, sample);
    if (ours.size() != sample.size() || theirs.size() != sample.size()) {
        std::fprintf(stderr, "%s: a side did not project every point\n", name);
        return false;
    }
    double worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < sample.size(); ++i) {
        const double d = std::max(std::fabs(ours[i].x - theirs[i].x), std::fabs(ours[i].y - theirs[i].y));
        if (d > worst) worst = d, at = i;
    }
    std::printf("%s: %zu points agree with PROJ within %.3g m (worst at %.6f %.6f)\n", name, sample.size(), worst,
                sample[at].x, sample[at].y);
    return worst <= tolerance;
}

void Ours(benchmark::State& state, const char* name) {
    const auto projection = Make(name);
    projection->SetUnit(0);
    std::vector<CDoublePoint> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = Points();
        state.ResumeTiming();
        if (!projection->ForwardArray(work.data(), static_cast<LONG>(work.size()))) state.SkipWithError("failed");
    }
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(work.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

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
            x[i] = proj_torad(Points()[i].x);
            y[i] = proj_torad(Points()[i].y);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(proj_trans_generic(p, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(),
                                                    sizeof(double), y.size(), nullptr, 0, 0, nullptr, 0, 0));
    }
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(x.size()) * state.iterations(), benchmark::Counter::kIsRate);
    proj_destroy(p);
    proj_context_destroy(context);
}

void OursEqc(benchmark::State& s) { Ours(s, "eqc"); }
void OursAea(benchmark::State& s) { Ours(s, "aea"); }
void OursRobin(benchmark::State& s) { Ours(s, "robin"); }
void ProjEqc(benchmark::State& s) { Proj(s, kEqc); }
void ProjAea(benchmark::State& s) { Proj(s, kAea); }
void ProjRobin(benchmark::State& s) { Proj(s, kRobin); }

BENCHMARK(OursEqc)->Name("eqc/engine")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProjEqc)->Name("eqc/PROJ")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OursAea)->Name("aea/engine")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProjAea)->Name("aea/PROJ")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OursRobin)->Name("robin/engine")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ProjRobin)->Name("robin/PROJ")->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the ratio PROJ time / engine time of each pair (above 1: ahead).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) m_seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* p : {"eqc", "aea", "robin"}) {
            const double ours = m_seconds[std::string(p) + "/engine/iterations:3"];
            const double theirs = m_seconds[std::string(p) + "/PROJ/iterations:3"];
            if (ours > 0) std::printf("%s: PROJ/engine %.2f\n", p, theirs / ours);
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Robinson's table is interpolated to second order here and by a cubic
    // fit in PROJ: between the table's latitudes the two part by up to
    // 8.6 km in x near 80 degrees.
    if (!SameOutputs("eqc", kEqc, 1e-3) || !SameOutputs("aea", kAea, 1e-3) || !SameOutputs("robin", kRobin, 9000))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
