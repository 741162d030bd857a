// Times the plain CSR Dijkstra over the edges and pairs the route oracle
// wrote (route_oracle.py --dump-edges E --dump-nodes N --out-pairs P): the
// anchor column of the route benchmark.
//
//     csr_route_bench EDGES.csv NODES.csv PAIRS.csv [--repeat R]
//
// Prints the graph size, the median microseconds per query (graph build
// excluded), junctions settled per second, the checksum of all costs and the
// peak resident memory; exit 0, 1 on a bad file, 2 on bad usage.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/engine/network/route/csr_dijkstra.h"

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--repeat")) {
        std::fprintf(stderr, "usage: csr_route_bench EDGES.csv NODES.csv PAIRS.csv [--repeat R]\n");
        return 2;
    }
    const int repeat = argc == 6 ? std::max(1, std::atoi(argv[5])) : 1;
    try {
        const std::vector<routebench::DumpedEdge> edges = routebench::ReadDumpedEdges(argv[1]);
        const std::vector<routebench::RoutePair> pairs = routebench::ReadRoutePairs(argv[3], argv[2]);
        const routebench::CsrGraph graph(edges);
        routebench::CsrDijkstra search(graph);
        std::vector<double> us;
        double checksum = 0;
        std::uint64_t settled = 0;
        double total_s = 0;
        int unreachable = 0;
        for (int k = 0; k < repeat; ++k) {
            for (const routebench::RoutePair& p : pairs) {
                const auto t0 = std::chrono::steady_clock::now();
                const double cost = search.Route(p.from, p.to);
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                us.push_back(s * 1e6);
                total_s += s;
                settled += search.Settled();
                if (k == 0) {
                    checksum += cost;
                    unreachable += cost < 0;
                }
            }
        }
        std::sort(us.begin(), us.end());
        const double median = us.empty() ? 0 : (us.size() % 2 ? us[us.size() / 2]
                                                               : (us[us.size() / 2 - 1] + us[us.size() / 2]) / 2);
        rusage ru{};
        ::getrusage(RUSAGE_SELF, &ru);
        std::printf("junctions %u directed_edges %zu queries %zu unreachable %d\n", graph.NodeCount(),
                    graph.EdgeCount(), us.size(), unreachable);
        std::printf("median_us %.3f settled_per_s %.0f cost_checksum %.6f peak_rss_kb %ld\n", median,
                    total_s > 0 ? static_cast<double>(settled) / total_s : 0.0, checksum, ru.ru_maxrss);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: csr_route_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
