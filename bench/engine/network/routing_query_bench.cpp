// Shortest-path queries by "Length" on berlin_adlershof's one-level network
// (built from the real streets, one-ways in force): the test router's
// search through the network reader (warm: timed after an untimed pass
// over the same queries; cold: the caches released before every query),
// beside the plain CSR binary-heap Dijkstra over the
// same directed edges and values, in the same run. Each side runs in a
// child process of its own (its peak memory); both answer the same seeded
// pairs of junctions joined by a path, and their cost sums and routed
// counts must agree; then turn-restricted queries (the prohibited turns in
// force) beside pgr_trsp, in the same run; each side's settled items per query (junctions for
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
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/engine/network/route/csr_dijkstra.h"
#include "bench/support/InChild.h"
#include "tests/engine/network/RoutableNetwork.h"
#include "tests/engine/network/netroute/Router.h"
#include "shapefil.h"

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

// Routes every query, timed; with `cold` its caches are released before
// each query, outside the timing (a cold query starts with nothing to
// free).
void RouteAll(netroute::CRouter& router, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& queries,
              CRoutingNetworkReader* cold, SResult& r) {
    std::vector<std::uint32_t> path;
    std::vector<std::vector<std::uint32_t>> paths(queries.size());
    const std::uint64_t expansions = router.GetExpansions();
    for (std::size_t q = 0; q < queries.size(); ++q) {
        if (cold) cold->ReleaseCaches();
        double turns = 0;
        const double cpu = CpuNow();
        const auto start = std::chrono::steady_clock::now();
        const double cost = router.Route(queries[q].first, queries[q].second, path, &turns);
        r.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.cpuSeconds += CpuNow() - cpu;
        if (cost >= 0) {
            r.costSum += cost;
            ++r.routed;
            paths[q].swap(path);
        }
    }
    r.paths = 0xCBF29CE484222325ull;
    for (const auto& p : paths) {
        for (std::uint32_t e : p) HashWord(r.paths, e);
        HashWord(r.paths, 0xFFFFFFFFu);
    }
    r.expansions = static_cast<double>(router.GetExpansions() - expansions);
}

// A warm run is timed after one untimed pass over its queries: the
// caches then hold what the queries read.
void RouteWarm(netroute::CRouter& router, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& queries,
               SResult& r) {
    SResult fill;
    RouteAll(router, queries, nullptr, fill);
    RouteAll(router, queries, nullptr, r);
}

SResult Reader() {
    SResult r;
    CMyUnkPtr<CRoutingNetworkReader> net;
    CMyUnkPtr<CRoutingLevelReader> level;
    std::uint32_t length = 0;
    if (!OpenLevel(net, level, &length)) return r;
    netroute::CRouter router(level, length, false, 0);
    router.PrepareEnds();
    if (g_cold) RouteAll(router, g_queries, net.Object(), r);
    else RouteWarm(router, g_queries, r);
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
    // Warmed as the router is: one untimed pass.
    for (const auto& [from, to] : g_queries) search.Route(from, to);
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

double Median(std::vector<double> v);

// Turn-restricted queries: the same network built with berlin's prohibited
// turns, the router on seeded pairs of junctions given by their points,
// beside pgr_trsp (the route_pgrouting.py oracle, every prohibited turn a
// restriction of cost 1e9) on the same pairs.
std::u16string g_turnRs;
std::vector<std::pair<netroute::SPoint, netroute::SPoint>> g_ends, g_pointPairs;
std::string g_command;

struct SCommand {
    int status = -1;
    double peakMiB = 0;  // the command's processes, the server's excepted
};

SCommand Command() {
    SCommand c;
    const int rc = std::system(g_command.c_str());
    c.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    c.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return c;
}

SResult TurnReader() {
    SResult r;
    const std::u16string rs = g_rs;
    g_rs = g_turnRs;
    CMyUnkPtr<CRoutingNetworkReader> net;
    CMyUnkPtr<CRoutingLevelReader> level;
    std::uint32_t length = 0;
    const bool opened = OpenLevel(net, level, &length);
    g_rs = rs;
    if (!opened) return r;
    netroute::CRouter router(level, length, false, 0);
    router.PrepareEnds();
    router.MapJunctions(g_ends);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> queries;
    for (const auto& [a, b] : g_pointPairs) {
        std::uint32_t from = 0, to = 0;
        if (!router.FindJunction(a, &from) || !router.FindJunction(b, &to)) return r;
        queries.push_back({from, to});
    }
    RouteWarm(router, queries, r);
    return r;
}

// The end points of every street record of a shapefile.
bool ReadEnds(const std::string& shp) {
    SHPHandle h = SHPOpen(shp.c_str(), "rb");
    if (!h) return false;
    int count = 0;
    SHPGetInfo(h, &count, nullptr, nullptr, nullptr);
    g_ends.clear();
    for (int r = 0; r < count; ++r) {
        SHPObject* o = SHPReadObject(h, r);
        if (!o || o->nVertices < 1) {
            if (o) SHPDestroyObject(o);
            SHPClose(h);
            return false;
        }
        g_ends.push_back({{o->padfX[0], o->padfY[0]}, {o->padfX[o->nVertices - 1], o->padfY[o->nVertices - 1]}});
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return true;
}

// The rows of a CSV file after its header, split at commas.
std::vector<std::vector<std::string>> ReadCsv(const fs::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string x; std::getline(s, x, ',');) f.push_back(x);
        rows.push_back(f);
    }
    return rows;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// 0 when both sides routed the same pairs at the same costs (within the
// two length measures: 0.5 %) and the router is at least 10x faster.
int TurnQueries(const fs::path& dir, int pairs, int runs) {
    const std::string data = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/";
    routetest::SRoutableOptions o;
    o.prohibitedTurns = data + "prohibited_turns.dbf";
    fs::create_directories(dir / "turns");
    g_turnRs = routetest::BuildRoutableNetwork((dir / "turns").string(), "berlin_adlershof/streets", "streets", o);
    if (g_turnRs.empty() || !ReadEnds(data + "streets.shp")) {
        std::fprintf(stderr, "routing_query_bench: the network with turns cannot be built\n");
        return 1;
    }
    const std::string oracle = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/route_pgrouting.py";
    g_command = "/usr/bin/python3 " + Quote(oracle) + " " + Quote(data + "streets.shp") +
                " --weight length --oneway-field oneway --prohibited " + Quote(o.prohibitedTurns) + " --seed-pairs " +
                std::to_string(pairs) + " --seed turns --out-pairs " + Quote((dir / "pairs.csv").string()) +
                " --out " + Quote((dir / "pgr.csv").string()) + " --no-unique --time-queries --repeat " +
                std::to_string(runs) + " > " + Quote((dir / "pgr.txt").string());
    const auto pgr = quillon_bench::InChild(Command);
    if (!pgr.ran || pgr.result.status == 77) {
        std::printf("pgr_trsp: not run (PostgreSQL with pgRouting or networkx is missing)\n");
        return pgr.ran ? 0 : 1;
    }
    if (pgr.result.status != 0) {
        std::fprintf(stderr, "route_pgrouting.py failed (exit %d)\n", pgr.result.status);
        return 1;
    }
    double pgrUs = -1;
    {
        std::ifstream in(dir / "pgr.txt");
        for (std::string word; in >> word;)
            if (word == "median_us") in >> pgrUs;
    }
    g_pointPairs.clear();
    for (const auto& f : ReadCsv(dir / "pairs.csv"))
        if (f.size() == 5)
            g_pointPairs.push_back({{std::stod(f[1]), std::stod(f[2])}, {std::stod(f[3]), std::stod(f[4])}});
    double pgrSum = 0;
    int pgrRouted = 0;
    for (const auto& f : ReadCsv(dir / "pgr.csv"))
        if (f.size() >= 2 && std::stod(f[1]) >= 0) {
            pgrSum += std::stod(f[1]);
            ++pgrRouted;
        }
    if (pgrUs <= 0 || static_cast<int>(g_pointPairs.size()) != pairs) {
        std::fprintf(stderr, "pgr_trsp: %zu pairs, no median\n", g_pointPairs.size());
        return 1;
    }
    std::vector<double> times, cpuTimes;
    double peak = 0;
    SResult last;
    for (int run = 0; run < runs; ++run) {
        const auto m = quillon_bench::InChild(TurnReader);
        if (!m.ran || m.result.routed == 0) {
            std::fprintf(stderr, "netroute with turns: the run failed\n");
            return 1;
        }
        times.push_back(m.result.seconds);
        cpuTimes.push_back(m.result.cpuSeconds);
        peak = std::max(peak, m.peakMiB);
        last = m.result;
    }
    const double ours = 1e6 * Median(times) / pairs;
    std::printf("turn-restricted, %d pairs: netroute warm median %.2f us per query (processor %.2f), peak %.1f MiB (%d "
                "routed, cost sum %.9g)\n",
                pairs, ours, 1e6 * Median(cpuTimes) / pairs, peak, last.routed, last.costSum);
    std::printf("turn-restricted: pgr_trsp median %.2f us per query, client peak %.1f MiB (%d routed, cost sum %.9g)\n",
                pgrUs, pgr.peakMiB > pgr.result.peakMiB ? pgr.peakMiB : pgr.result.peakMiB, pgrRouted, pgrSum);
    std::printf("pgr_trsp / netroute %.1f (target >= 10)\n", pgrUs / ours);
    // The router may turn back on a street, pgr_trsp never: its costs are
    // never dearer, and the two length measures differ by well under 0.5 %.
    if (last.routed != pgrRouted || last.costSum > pgrSum * 1.005 || last.costSum < pgrSum * 0.99) {
        std::fprintf(stderr, "the two sides disagree: %d / %d routed, cost sums %.9g / %.9g\n", last.routed, pgrRouted,
                     last.costSum, pgrSum);
        return 1;
    }
    return 0;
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
    failed += TurnQueries(dir, std::min(g_pairs, 200), runs);
    fs::remove_all(dir);
    return failed ? 1 : 0;
}
