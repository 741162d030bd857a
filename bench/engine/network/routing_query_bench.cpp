// Shortest-path queries by "Length" on berlin_adlershof's one-level network
// (built from the real streets, one-ways in force): the test router's
// search through the network reader (warm, and cold: the caches released
// before every query), beside the plain CSR binary-heap Dijkstra over the
// same directed edges and values, in the same run. Each side runs in a
// child process of its own (its peak memory); both answer the same seeded
// pairs of junctions joined by a path, and their cost sums and routed
// counts must agree; each side's settled items per query (junctions for
// the CSR search, arriving directed edges for the router) are printed. Also
// junction expansions per second of the warm search against the block
// cache size.
//
//   routing_query_bench [pairs, default 1000] [runs, default 5]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/network/route/csr_dijkstra.h"
#include "bench/support/InChild.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/engine/network/netroute/Router.h"

namespace fs = std::filesystem;

namespace {

struct SResult {
    double seconds = 0;
    double cpuSeconds = 0;  // the child's processor time over the same span
    double costSum = 0;
    int routed = 0;
    double expansions = 0;
    std::uint64_t paths = 0;  // FNV-1a over every path's directed edges (the router only)
};

void HashWord(std::uint64_t& h, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) {
        h ^= (w >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
}

double CpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::u16string g_rs;
int g_pairs = 1000;
bool g_cold = false;
const char16_t* g_cacheSize = u"65536";
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_queries;

bool OpenLevel(CMyUnkPtr<CRoutingNetworkReader>& net, CMyUnkPtr<CRoutingLevelReader>& level, std::uint32_t* length) {
    CStringMap params = routetest::NetworkParams(g_rs);
    params.SetAt(kCacheSizeKey, g_cacheSize);
    CIMErrorInfo error;
    return OpenRoutingNetwork(params, routetest::OpenFirstSource(g_rs), net, &error) && net->GetLevel(0, level) &&
           level->FindAttribute(u"Length", length) && level->Complete();
}

SResult Reader() {
    SResult r;
    CMyUnkPtr<CRoutingNetworkReader> net;
    CMyUnkPtr<CRoutingLevelReader> level;
    std::uint32_t length = 0;
    if (!OpenLevel(net, level, &length)) return r;
    netroute::CRouter router(level, length, false, 0);
    router.PrepareEnds();
    std::vector<std::uint32_t> path;
    std::vector<std::vector<std::uint32_t>> paths(g_queries.size());
    const double cpu = CpuNow();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t q = 0; q < g_queries.size(); ++q) {
        if (g_cold) net->ReleaseCaches();
        double turns = 0;
        const double cost = router.Route(g_queries[q].first, g_queries[q].second, path, &turns);
        if (cost >= 0) {
            r.costSum += cost;
            ++r.routed;
            paths[q].swap(path);
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = CpuNow() - cpu;
    r.paths = 0xCBF29CE484222325ull;
    for (const auto& p : paths) {
        for (std::uint32_t e : p) HashWord(r.paths, e);
        HashWord(r.paths, 0xFFFFFFFFu);
    }
    r.expansions = static_cast<double>(router.GetExpansions());
    return r;
}

// The level's passable directed edges with their values, as the anchor's
// edge list.
bool ReadArcs(CRoutingLevelReader& level, std::uint32_t length, std::vector<routebench::DumpedEdge>& arcs) {
    const std::uint32_t n = level.GetCount(0);
    arcs.clear();
    for (std::uint32_t j = 0; j < n; ++j) {
        CMyUnkPtr<CTurnEnumerator> t;
        bool end = false;
        if (!level.EnumerateTurns({j, 1, 1}, t) || !t->Start(&end)) return false;
        while (t->Next(&end)) {
            std::uint32_t d = 0, other = 0;
            float v = 0;
            int has = 0;
            if (!t->GetEdge(&d) || !t->GetOtherJunction(&other)) return false;
            if (!level.ReadAttributeValue(d, 1, length, &v, &has) || !has || v < 0) continue;
            arcs.push_back({j, other, v, d, true});
        }
    }
    return true;
}

// Seeded pairs of distinct junctions joined by a path.
void MakeQueries(const std::vector<routebench::DumpedEdge>& arcs) {
    const routebench::CsrGraph graph(arcs);
    routebench::CsrDijkstra search(graph);
    const std::uint32_t n = graph.NodeCount();
    std::mt19937 random(49);
    std::uniform_int_distribution<std::uint32_t> pick(0, n - 1);
    g_queries.clear();
    for (int tries = 0; static_cast<int>(g_queries.size()) < g_pairs && tries < 1000 * g_pairs; ++tries) {
        const std::uint32_t from = pick(random), to = pick(random);
        if (from != to && search.Route(from, to) >= 0) g_queries.push_back({from, to});
    }
}

// The anchor: the same arcs, read once through the reader, searched by the
// plain CSR Dijkstra.
SResult Csr() {
    SResult r;
    std::vector<routebench::DumpedEdge> arcs;
    {
        CMyUnkPtr<CRoutingNetworkReader> net;
        CMyUnkPtr<CRoutingLevelReader> level;
        std::uint32_t length = 0;
        if (!OpenLevel(net, level, &length) || !ReadArcs(*level.Object(), length, arcs)) return r;
    }
    const routebench::CsrGraph graph(arcs);
    routebench::CsrDijkstra search(graph);
    const double cpu = CpuNow();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [from, to] : g_queries) {
        const double cost = search.Route(from, to);
        r.expansions += static_cast<double>(search.Settled());
        if (cost >= 0) {
            r.costSum += cost;
            ++r.routed;
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = CpuNow() - cpu;
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_pairs = std::max(1, std::atoi(argv[1]));
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path dir = fs::temp_directory_path() / ("routing_query_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    g_rs = routetest::BuildRoutableNetwork(dir.string(), "berlin_adlershof/streets", "streets");
    int failed = 0;
    {
        CMyUnkPtr<CRoutingNetworkReader> net;
        CMyUnkPtr<CRoutingLevelReader> level;
        std::uint32_t length = 0;
        if (g_rs.empty() || !OpenLevel(net, level, &length)) {
            std::fprintf(stderr, "routing_query_bench: the network cannot be built or opened\n");
            fs::remove_all(dir);
            return 1;
        }
        std::vector<routebench::DumpedEdge> arcs;
        if (!ReadArcs(*level.Object(), length, arcs)) {
            std::fprintf(stderr, "routing_query_bench: the network cannot be walked\n");
            fs::remove_all(dir);
            return 1;
        }
        MakeQueries(arcs);
    }
    struct SSide {
        const char* name;
        SResult (*step)();
        bool cold;
        std::vector<double> times, cpuTimes;
        double peak = 0;
        SResult last;
    } sides[] = {{"plain CSR Dijkstra", Csr, false, {}, {}, 0, {}},
                 {"netroute warm", Reader, false, {}, {}, 0, {}},
                 {"netroute cold", Reader, true, {}, {}, 0, {}}};
    for (int run = 0; run < runs; ++run)
        for (SSide& s : sides) {
            g_cold = s.cold;
            const auto m = quillon_bench::InChild(s.step);
            if (!m.ran || m.result.routed == 0) {
                std::fprintf(stderr, "%s: the run failed\n", s.name);
                ++failed;
                continue;
            }
            s.times.push_back(m.result.seconds);
            s.cpuTimes.push_back(m.result.cpuSeconds);
            s.peak = std::max(s.peak, m.peakMiB);
            s.last = m.result;
        }
    const SResult& anchor = sides[0].last;
    for (const SSide& s : sides) {
        // Both sides did the whole work: the same routed pairs and costs.
        if (s.last.routed != anchor.routed ||
            std::fabs(s.last.costSum - anchor.costSum) > 1e-6 * std::max(1.0, anchor.costSum)) {
            std::fprintf(stderr, "%s: %d routed, cost sum %.9g; the anchor: %d, %.9g\n", s.name, s.last.routed,
                         s.last.costSum, anchor.routed, anchor.costSum);
            ++failed;
        }
        std::printf("%-20s median %9.2f us per query (processor %9.2f), peak %7.1f MiB (%d of %d pairs routed, %.0f "
                    "settled per query)\n",
                    s.name, 1e6 * Median(s.times) / g_pairs, 1e6 * Median(s.cpuTimes) / g_pairs, s.peak, s.last.routed,
                    g_pairs, s.last.expansions / g_pairs);
    }
    // The answers themselves: equal between warm and cold, and to be kept
    // byte for byte by any change of the reader or the router.
    if (sides[1].last.paths != sides[2].last.paths) {
        std::fprintf(stderr, "netroute warm and cold found different paths\n");
        ++failed;
    }
    std::printf("netroute cost sum %.17g, path checksum %016llx\n", sides[1].last.costSum,
                static_cast<unsigned long long>(sides[1].last.paths));
    const double csr = Median(sides[0].times), warm = Median(sides[1].times), cold = Median(sides[2].times);
    std::printf("warm / CSR %.2f (target <= 4), cold / warm %.2f (target <= 3)\n", warm / csr, cold / warm);
    const double csrCpu = Median(sides[0].cpuTimes), warmCpu = Median(sides[1].cpuTimes),
                 coldCpu = Median(sides[2].cpuTimes);
    std::printf("processor time: warm / CSR %.2f, cold / warm %.2f\n", warmCpu / csrCpu, coldCpu / warmCpu);

    // Expansions per second of the warm search against the cache size.
    g_cold = false;
    for (const char16_t* size : {u"256", u"1024", u"4096", u"65536"}) {
        g_cacheSize = size;
        const auto m = quillon_bench::InChild(Reader);
        if (!m.ran) {
            ++failed;
            continue;
        }
        std::string text;
        win32::Utf8FromUtf16(size, text);
        std::printf("cache %6s entries: %.3g junction expansions per second\n", text.c_str(),
                    m.result.expansions / m.result.seconds);
    }
    fs::remove_all(dir);
    return failed ? 1 : 0;
}
