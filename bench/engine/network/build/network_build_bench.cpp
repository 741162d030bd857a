// Steps 1-3 of the network build on ontario_roads tiled to about a million
// edges (synthetic from real data: 16 x 16 translated copies of the real
// network, bench/support/TiledStreets.h), each step in a child
// process of its own for its time and peak memory. Beside the junction sort
// (step 2), in the same run, GNU sort of the same junction records written
// as text: LC_ALL=C sort -S 64M --parallel=4. Both sides are checked for
// the whole work (record and line counts, our files in the comparer's
// order); the ratio is the sort step's
// median time over GNU sort's.
//
//   network_build_bench [copies per side, default 16] [runs, default 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/InChild.h"
#include "bench/support/TiledStreets.h"
#include "engine/network/build/junctions/JunctionStep.h"
#include "engine/network/build/topology/Topology.h"
#include "platform/win32/paths.h"
#include "shapefil.h"

namespace fs = std::filesystem;
using namespace netbuild;

namespace {

class Edges final : public CStreetEdgeSource {
public:
    void GetExtent(double* x0, double* y0, double* x1, double* y1) override {
        *x0 = box[0];
        *y0 = box[1];
        *x1 = box[2];
        *y1 = box[3];
    }
    double GetScale() override { return 0.01; }
    std::uint32_t GetCount() override { return static_cast<std::uint32_t>(edges.size()); }
    void Rewind() override { next = 0; }
    bool ReadNext(SStreetEdge& e) override {
        if (next >= edges.size()) return false;
        e = edges[next++];
        return true;
    }
    std::vector<SStreetEdge> edges;
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    std::size_t next = 0;
};

Edges g_edges;
fs::path g_dir;
int g_blocks = 16;

std::u16string Win(const fs::path& p) { return win32::FromHostPath(p.string()); }
std::u16string Work() { return Win(g_dir / "work") + u"\\"; }

std::vector<std::u16string> Files() {
    std::vector<std::u16string> f;
    for (int i = 0; i < g_blocks * g_blocks; ++i) f.push_back(JunctionFileName(Work(), i));
    return f;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct StepResult {
    bool ok;
    double seconds;
    std::uint64_t records;
};

std::uint64_t JunctionRecords() {
    std::uint64_t n = 0;
    for (const auto& f : Files()) {
        CJunctionFile j;
        if (!j.Open(f, 1)) return 0;
        n += j.GetCount();
    }
    return n;
}

StepResult Junctions() {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = BuildJunctions(&g_edges, Win(g_dir / "work" / "s.wts"), Work(), g_blocks, g_blocks, nullptr);
    return {ok, Seconds(t0), JunctionRecords()};
}

// The records of the files when every file is marked sorted and holds its
// records in the comparer's order; 0 otherwise.
std::uint64_t SortedRecords() {
    std::uint64_t n = 0;
    for (const auto& f : Files()) {
        CJunctionFile j;
        if (!j.Open(f, 1) || !j.GetHeader().sorted) return 0;
        const SJunctionFileHeader& h = j.GetHeader();
        CJuncComparer c;
        if (!c.Init(h.xmin, h.ymin, h.xmax, h.ymax, h.xBlocks & 0xFF, h.yBlocks & 0xFF)) return 0;
        std::vector<SJunctionRecord> records(j.GetCount());
        if (!j.ReadRecords(0, records)) return 0;
        for (std::size_t i = 1; i < records.size(); ++i)
            if (c.Compare(records[i - 1], records[i]) > 0) return 0;
        n += records.size();
    }
    return n;
}

StepResult Sort() {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = SortJunctionFiles(Files(), nullptr);
    const double seconds = Seconds(t0);
    return {ok, seconds, SortedRecords()};
}

StepResult Topology() {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = BuildTopology(Win(g_dir / "work" / "s.tpl"), Files()[0], Win(g_dir / "work" / "s.wts"), nullptr, nullptr);
    CTopologyFile t;
    t.OpenRead(Win(g_dir / "work" / "s.tpl"));
    return {ok, Seconds(t0), t.GetEdgeCount()};
}

StepResult GnuSort() {
    const std::string cmd = "LC_ALL=C sort -S 64M --parallel=4 -T " + g_dir.string() + " " + (g_dir / "jn.txt").string() +
                            " -o " + (g_dir / "jn.sorted").string();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double s = Seconds(t0);
    std::ifstream in(g_dir / "jn.sorted");
    std::uint64_t lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    return {rc == 0, s, lines};
}

void Restore() {
    for (const auto& f : Files()) {
        const fs::path host = win32::HostPath(f);
        fs::copy_file(g_dir / "unsorted" / host.filename(), host, fs::copy_options::overwrite_existing);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int copies = argc > 1 ? std::atoi(argv[1]) : 16;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/ontario_roads/roads";
    SHPHandle shp = SHPOpen(source.c_str(), "rb");
    if (!shp) return std::fprintf(stderr, "cannot open %s\n", source.c_str()), 1;
    int count = 0;
    double lo[4], hi[4];
    SHPGetInfo(shp, &count, nullptr, lo, hi);
    std::vector<SStreetEdge> one;
    for (int i = 0; i < count; ++i) {
        SHPObject* o = SHPReadObject(shp, i);
        const int n = o->nVertices;
        SStreetEdge e;
        e.first = {o->padfX[0], o->padfY[0]};
        e.second = {o->padfX[1], o->padfY[1]};
        e.beforeLast = {o->padfX[n - 2], o->padfY[n - 2]};
        e.last = {o->padfX[n - 1], o->padfY[n - 1]};
        e.length = 1;
        one.push_back(e);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    for (const quillon_bench::STileShift& s : quillon_bench::TileShifts(lo[0], lo[1], hi[0], hi[1], copies))
        for (SStreetEdge e : one) {
            for (SStreetPoint* p : {&e.first, &e.second, &e.beforeLast, &e.last}) {
                p->x += s.dx;
                p->y += s.dy;
                g_edges.box[0] = std::min(g_edges.box[0], p->x);
                g_edges.box[1] = std::min(g_edges.box[1], p->y);
                g_edges.box[2] = std::max(g_edges.box[2], p->x);
                g_edges.box[3] = std::max(g_edges.box[3], p->y);
            }
            e.record = e.objectId = static_cast<std::uint32_t>(g_edges.edges.size());
            g_edges.edges.push_back(e);
        }
    const std::uint64_t edges = g_edges.edges.size();
    char pattern[] = "/tmp/network_build_bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_dir = pattern;
    fs::create_directories(g_dir / "work");
    fs::create_directories(g_dir / "unsorted");
    std::printf("ontario_roads tiled %d x %d (synthetic from real): %llu edges, %d x %d junction files\n", copies,
                copies, static_cast<unsigned long long>(edges), g_blocks, g_blocks);

    const auto step1 = quillon_bench::InChild(&Junctions);
    if (!step1.ran || !step1.result.ok || step1.result.records != 2 * edges)
        return std::fprintf(stderr, "step 1 failed\n"), 1;
    // The unsorted files kept for each run, and the same records as text.
    {
        std::ofstream text(g_dir / "jn.txt");
        char line[64];
        for (const auto& f : Files()) {
            const fs::path host = win32::HostPath(f);
            fs::copy_file(host, g_dir / "unsorted" / host.filename());
            CJunctionFile j;
            j.Open(f, 1);
            for (std::uint32_t r = 0; r < j.GetCount(); ++r) {
                SJunctionRecord rec;
                j.ReadRecord(r, rec);
                const int n = std::snprintf(line, sizeof line, "%d %d %d %d\n", rec.x, rec.y, rec.level, rec.edge);
                text.write(line, n);
            }
        }
    }
    std::printf("junction records as text: %.1f MB\n", static_cast<double>(fs::file_size(g_dir / "jn.txt")) / 1e6);
    std::vector<double> ours, gnu;
    double oursPeak = 0, gnuPeak = 0;
    for (int r = 0; r < runs; ++r) {
        // Alternate which side goes first.
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (r % 2 == 0)) {
                Restore();
                const auto s = quillon_bench::InChild(&Sort);
                if (!s.ran || !s.result.ok || s.result.records != 2 * edges) return std::fprintf(stderr, "sort failed\n"), 1;
                ours.push_back(s.result.seconds);
                oursPeak = std::max(oursPeak, s.peakMiB);
            } else {
                const auto s = quillon_bench::InChild(&GnuSort);
                if (!s.ran || !s.result.ok || s.result.records != 2 * edges)
                    return std::fprintf(stderr, "GNU sort failed\n"), 1;
                gnu.push_back(s.result.seconds);
                gnuPeak = std::max(gnuPeak, s.peakMiB);
            }
        }
    }
    const auto step3 = quillon_bench::InChild(&Topology);
    if (!step3.ran || !step3.result.ok || step3.result.records != edges) return std::fprintf(stderr, "step 3 failed\n"), 1;
    std::printf("step 1 junctions   %8.3f s  peak %7.1f MiB\n", step1.result.seconds, step1.peakMiB);
    std::printf("step 2 sort        %8.3f s  peak %7.1f MiB  (median of %d)\n", Median(ours), oursPeak, runs);
    std::printf("GNU sort           %8.3f s  peak %7.1f MiB  (median of %d)\n", Median(gnu), gnuPeak, runs);
    std::printf("step 3 topology    %8.3f s  peak %7.1f MiB\n", step3.result.seconds, step3.peakMiB);
    std::printf("junction sort / GNU sort: %.2fx (target <= 1.0x)\n", Median(ours) / Median(gnu));
    fs::remove_all(g_dir);
    return 0;
}
