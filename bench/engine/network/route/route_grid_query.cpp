// The test router's search over a network built from a streets shapefile
// (the synthetic grid of grid.py), timed per query: the network built with
// the route tests' steps (one-ways from "oneway"), opened, then every pair
// routed by "Length" warm (caches kept, timed after an untimed pass over
// the pairs) and cold (released before each query, outside the timing),
// each `--repeat` times. route_anchors.py runs it beside networkx,
// pgRouting and the CSR anchor on the same pairs.
//
//   route_grid_query STEM FOLDER PAIRS.csv [--repeat R] [--cache-size N]
//
// STEM: the shapefile without ".shp"; PAIRS: "id,from_x,from_y,to_x,to_y"
// (street end points). Output: "id,cost" for each pair (%.17g, -1 without a
// path), then "# warm_us MEDIAN", "# cold_us MEDIAN", "# peak_mib PEAK",
// "# cache_size N" (the block cache's entries; without --cache-size the
// size the reader fits to the level files) and "# expansions_per_s E" (junctions settled per
// second by the warm searches).
// Exit 1 when the build, the network or a pair fails.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/Median.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/engine/network/netroute/Router.h"

namespace {

using quillon_bench::Median;

using netroute::SPoint;

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "route_grid_query: %s\n", text.c_str());
    std::exit(1);
}

struct SPair {
    std::string id;
    SPoint from, to;
};

std::vector<SPair> ReadPairs(const std::string& file) {
    std::ifstream in(file);
    if (!in) Fail(file + ": cannot be read");
    std::string line;
    std::getline(in, line);
    if (line != "id,from_x,from_y,to_x,to_y") Fail(file + ": line 1: not the pairs header");
    std::vector<SPair> out;
    for (int n = 2; std::getline(in, line); ++n) {
        std::stringstream s(line);
        std::string f[5];
        for (auto& x : f) std::getline(s, x, ',');
        try {
            out.push_back({f[0], {std::stod(f[1]), std::stod(f[2])}, {std::stod(f[3]), std::stod(f[4])}});
        } catch (const std::exception&) {
            Fail(file + ": line " + std::to_string(n) + ": not a pair");
        }
    }
    return out;
}

std::vector<std::pair<SPoint, SPoint>> ReadEnds(const std::string& shp) {
    SHPHandle h = SHPOpen(shp.c_str(), "rb");
    if (!h) Fail(shp + ": cannot be read");
    int count = 0;
    SHPGetInfo(h, &count, nullptr, nullptr, nullptr);
    std::vector<std::pair<SPoint, SPoint>> ends;
    for (int r = 0; r < count; ++r) {
        SHPObject* o = SHPReadObject(h, r);
        if (!o || o->nVertices < 2) Fail(shp + ": record " + std::to_string(r) + " is no polyline");
        ends.push_back({{o->padfX[0], o->padfY[0]}, {o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]}});
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return ends;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    std::string cacheSize;
    bool bad = argc < 4;
    for (int i = 4; i < argc && !bad; i += 2) {
        const std::string a = argv[i];
        if (i + 1 >= argc) bad = true;
        else if (a == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--cache-size") cacheSize = argv[i + 1];
        else bad = true;
    }
    if (bad) {
        std::fprintf(stderr, "usage: route_grid_query STEM FOLDER PAIRS.csv [--repeat R] [--cache-size N]\n");
        return 2;
    }
    const std::string stem = argv[1], folder = argv[2];
    const auto pairs = ReadPairs(argv[3]);
    routetest::SRoutableOptions o;
    o.blocks = 32;
    const std::u16string rs = routetest::BuildRoutableNetworkFrom(folder, stem, "streets", o);
    if (rs.empty()) Fail(stem + ": the network cannot be built");
    CMyUnkPtr<ISourceTable> first = routetest::OpenFirstSource(rs);
    CMyUnkPtr<CRoutingNetworkReader> net;
    CIMErrorInfo error;
    CMyUnkPtr<CRoutingLevelReader> level;
    std::uint32_t attribute = 0;
    CStringMap params = routetest::NetworkParams(rs);
    if (!cacheSize.empty()) params.SetAt(kCacheSizeKey, win32::FromHostPath(cacheSize));
    if (!first || !OpenRoutingNetwork(params, first, net, &error) || !net->GetLevel(0, level) ||
        !level->FindAttribute(u"Length", &attribute) || !level->Complete())
        Fail(win32::HostPath(rs) + ": the network cannot be opened");
    try {
        netroute::CRouter router(level, attribute, false, 0);
        router.PrepareEnds();
        router.MapJunctions(ReadEnds(stem + ".shp"));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
        for (const SPair& p : pairs) {
            std::uint32_t a = 0, b = 0;
            if (!router.FindJunction(p.from, &a) || !router.FindJunction(p.to, &b))
                Fail("pair " + p.id + ": a point is no junction");
            ends.push_back({a, b});
        }
        std::vector<std::uint32_t> path;
        double turns = 0;
        std::vector<double> costs(pairs.size()), warm, cold;
        // The untimed pass that fills the caches gives the costs the timed
        // runs must repeat.
        for (std::size_t i = 0; i < ends.size(); ++i) costs[i] = router.Route(ends[i].first, ends[i].second, path, &turns);
        double warmSeconds = 0;
        std::uint64_t warmExpansions = 0;
        for (const bool release : {false, true}) {
            const std::uint64_t before = router.GetExpansions();
            for (int r = 0; r < repeat; ++r) {
                for (std::size_t i = 0; i < ends.size(); ++i) {
                    if (release) net->ReleaseCaches();
                    const auto t0 = std::chrono::steady_clock::now();
                    const double c = router.Route(ends[i].first, ends[i].second, path, &turns);
                    const auto t1 = std::chrono::steady_clock::now();
                    (release ? cold : warm).push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                    if (!release) warmSeconds += std::chrono::duration<double>(t1 - t0).count();
                    if (c != costs[i])
                        Fail("pair " + pairs[i].id + ": the cost changed between runs");
                }
            }
            if (!release) warmExpansions = router.GetExpansions() - before;
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) std::printf("%s,%.17g\n", pairs[i].id.c_str(), costs[i]);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("# warm_us %.3f\n# cold_us %.3f\n# peak_mib %.1f\n", Median(warm), Median(cold),
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
        std::printf("# cache_size %u\n# expansions_per_s %.4g\n", net->GetCacheSize(),
                    warmSeconds > 0 ? static_cast<double>(warmExpansions) / warmSeconds : 0.0);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
    }
    return 0;
}
