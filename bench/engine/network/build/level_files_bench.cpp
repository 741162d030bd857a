// The level-1 routing files of a network of about a million edges:
// ontario_roads tiled 16 x 16 (synthetic from real data,
// bench/support/TiledStreets.h), written as a streets table and built
// through the route builder (steps 1-5), then the compressed topology
// (".tpc"), the compressed weights (".wtc", no sector columns, as for
// level 1) and the edge attribute file (".wt2", the level-1 options), each
// phase called directly and timed in a child process of its own for its
// time and peak memory. The .tpc ends with the value header the level step
// appends (the reader expects it).
//
// The size figure, in the same run: the bytes of .tpc + .wtc + .wt2 beside
// `zstd -19` of a plain binary edge list of the same network, 13 bytes an
// edge: the two junction ids (32-bit), the length (float) and the code byte
// (the edge code with the stored-order bit), little-endian. Both sides are
// checked for the whole work: every edge read back from the three files
// (from the .tpc blocks of both its ends, with its code from each weights
// file), zstd's exit code, output size and its own test of the output.
// Then the bytes of each part of the .tpc and .wt2, and the parts that
// hold what the list holds (.tpc and the Length column) beside it.
//
//   level_files_bench [copies per side, default 16] [runs per phase, default 3]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/support/BuildReports.h"
#include "bench/support/InChild.h"
#include "bench/support/TiledStreets.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/levelweights/EdgeAttributeWriter.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/config/parameters/BuildParameterSet.h"
#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace fs = std::filesystem;
using namespace netbuild;

namespace {

fs::path g_dir;
int g_copies = 16;
netcfg::CBuildParameterSet g_parameters;

std::u16string Win(const fs::path& p) { return win32::FromHostPath(p.string()); }
fs::path Work(const char* extension) { return g_dir / "$R_TEMP$" / (std::string("roads") + extension); }
fs::path Out(const char* extension) { return g_dir / (std::string("roads") + extension); }

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

using Sink = quillon_bench::CountingBuildLog;
using Packet = quillon_bench::SilentBuildPacket;

struct PhaseResult {
    bool ok = false;
    double seconds = 0;
    std::uint64_t edges = 0;
    std::uint64_t bytes = 0;
};

bool Convert() {
    try {
        shptable::Convert((g_dir / "tiled").string(), (g_dir / "roads").string(), 0x200, 8192);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "streets table: %s\n", e.what());
        return false;
    }
}

PhaseResult Table() { return {Convert(), 0, 0, 0}; }

// Steps 1-5 through the route builder.
PhaseResult Build() {
    CParameterSetSource source(g_parameters);
    Sink log;
    Packet packet;
    SRouteBuildTask task;
    task.parameters = &source;
    task.packet = &packet;
    task.log = &log;
    task.outputFolder = Win(g_dir) + u"\\";
    task.sourcePath = Win(Out(".kvo"));
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = RunRouteBuild(task);
    const double s = Seconds(t0);
    SetBuildLog(nullptr);
    SetBuildParameterSource(nullptr);
    CTopologyFile t;
    const bool read = t.OpenRead(Win(Work(".tpl")));
    return {ok && read && log.errors == 0, s, read ? t.GetEdgeCount() : 0, 0};
}

// One writer in a child: the cancel signal and the engine's exceptions end
// it as a failure.
template <class Write>
PhaseResult Phase(const fs::path& output, Write&& write) {
    CParameterSetSource source(g_parameters);
    SetBuildParameterSource(&source);
    Sink log;
    SetBuildLog(&log);
    PhaseResult r;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        r.ok = write();
    } catch (CException* e) {
        e->Delete();
    } catch (int) {
    }
    r.seconds = Seconds(t0);
    SetBuildLog(nullptr);
    SetBuildParameterSource(nullptr);
    std::error_code e;
    r.bytes = fs::file_size(output, e);
    r.ok = r.ok && !e && log.errors == 0;
    return r;
}

// The level step ends the .tpc with the value file's 20-byte header, its
// flags word saying what the network lacks: here one-ways and turns (3).
bool AppendValueHeader() {
    std::ifstream in(Work(".val"), std::ios::binary);
    BYTE header[20];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || decore::LoadUInt32(header) != 0x4E4C4156) return false;
    decore::StoreUInt32(header + 12, 3);
    std::ofstream out(Out(".tpc"), std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    return out.good();
}

PhaseResult Topology() {
    return Phase(Out(".tpc"), [] {
        return CompressTopology(Win(Work(".tpb")), Win(Out(".tpc")), nullptr) && AppendValueHeader();
    });
}

PhaseResult Weights() {
    return Phase(Out(".wtc"), [] {
        CWeightsCompressor().Compress(Win(Work(".wts")), Win(Out(".wtc")), nullptr, false);
        return true;
    });
}

PhaseResult Attributes() {
    return Phase(Out(".wt2"), [] {
        CRouteBuildContext context;
        context.BuildLevelOptions(1);
        CEdgeAttributeWriter().Write(Win(Work(".wts")), Win(Out(".wt2")), Win(Work(".tpt")), nullptr,
                                     context.levelOptions[0]);
        return true;
    });
}

// The edges of the work files.
struct Edge {
    std::uint32_t from, to;
    float length;
    std::uint8_t code;
};

std::vector<Edge> ReadEdges() {
    CTopologyFile t;
    CWeightsFile w;
    if (!t.OpenRead(Win(Work(".tpl"))) || !w.OpenRead(Win(Work(".wts"))) || t.GetEdgeCount() != w.GetRecordCount())
        return {};
    std::vector<Edge> edges(t.GetEdgeCount());
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
        STopologyEdge e;
        SWeightRecord r;
        if (!t.ReadEdge(i, e) || !w.ReadRecord(i, r)) return {};
        edges[i] = {e.from, e.to, static_cast<float>(r.length), static_cast<std::uint8_t>(r.flags & 7)};
    }
    return edges;
}

PhaseResult Disagrees(const char* file, std::uint64_t edge) {
    std::fprintf(stderr, "%s: edge %llu does not read back\n", file, static_cast<unsigned long long>(edge));
    return {};
}

// Edges read back from the three files: every edge from the .tpc blocks of
// both its junctions with its ends, edge code and stored-order bit, and
// from each weights file with its code; a failure at the first
// disagreement.
PhaseResult ReadBack() {
    const std::vector<Edge> edges = ReadEdges();
    if (edges.empty()) return {};
    const char* file = ".tpc";
    try {
        std::vector<std::uint8_t> seen(edges.size(), 0);
        CExtRouteFile tpc;
        tpc.Open(Win(Out(".tpc")).c_str());
        const std::uint32_t perBlock = tpc.GetRecordsPerBlock();
        std::vector<CExtRouteItem> block;
        for (std::uint32_t b = 0; b < tpc.GetBlockCount(); ++b) {
            CExtRouteBlockRef ref = tpc.OpenBlock(b);
            block.assign(ref->V3(), CExtRouteItem{});
            ref->ReadItems(block.data());
            for (const CExtRouteItem& it : block) {
                const auto e = static_cast<std::uint32_t>(it.third);
                if (e >= edges.size()) return Disagrees(".tpc", e);
                const Edge& edge = edges[e];
                if (static_cast<std::uint32_t>(it.first) != std::min(edge.from, edge.to) ||
                    static_cast<std::uint32_t>(it.second) != std::max(edge.from, edge.to) ||
                    it.value != (edge.code & 3) || it.bit != (edge.code >> 2))
                    return Disagrees(".tpc", e);
                ++seen[e];
            }
        }
        // Each edge in the block of either end.
        for (std::uint32_t e = 0; e < edges.size(); ++e)
            if (seen[e] != (edges[e].from / perBlock == edges[e].to / perBlock ? 1 : 2)) return Disagrees(".tpc", e);
        for (const char* extension : {".wtc", ".wt2"}) {
            file = extension;
            CMyUnkPtr<netweights::CWeightsFileI> f;
            netweights::OpenWeightsFile(Win(Out(file)), f);
            std::uint32_t direction = 0;
            if (f->GetRecordCount() != edges.size() || !f->FindAttribute(u"Direction", &direction))
                return Disagrees(file, f->GetRecordCount());
            CMyUnkPtr<netweights::CWeightsBlockI> open;
            std::uint32_t current = ~0u;
            for (std::uint32_t e = 0; e < edges.size(); ++e) {
                std::uint32_t b = 0, slot = 0;
                if (!f->SplitRecord(e, &b, &slot)) return Disagrees(file, e);
                if (b != current) f->OpenBlock(current = b, open);
                float v = -1;
                if (!open->GetValue(slot, direction, &v) || v != static_cast<float>(edges[e].code))
                    return Disagrees(file, e);
            }
        }
        return {true, 0, edges.size(), 0};
    } catch (CIMExceptionEx* e) {
        std::fprintf(stderr, "%s does not open or decode: %ld %s\n", file, static_cast<long>(e->Code()),
                     e->Text1() ? win32::HostPath(e->Text1()).c_str() : "");
        e->Delete();
        return {};
    } catch (CException* e) {
        e->Delete();
        std::fprintf(stderr, "%s does not open or decode\n", file);
        return {};
    }
}

// The plain edge list, 13 bytes an edge.
std::uint64_t WriteEdgeList(const fs::path& path) {
    const std::vector<Edge> edges = ReadEdges();
    std::vector<BYTE> bytes(13 * edges.size());
    BYTE* p = bytes.data();
    for (const Edge& e : edges) {
        decore::StoreUInt32(p, e.from);
        decore::StoreUInt32(p + 4, e.to);
        decore::StoreUInt32(p + 8, std::bit_cast<std::uint32_t>(e.length));
        p[12] = e.code;
        p += 13;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? edges.size() : 0;
}

struct Program {
    bool ok = false;
    double seconds = 0, peakMiB = 0;
};

// A program in a child of its own: its exit code, time and peak memory.
Program Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    Program p;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) p.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    p.seconds = Seconds(t0);
    p.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return p;
}

std::vector<BYTE> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>{std::istreambuf_iterator<char>(in), {}};
}

// Word i of a file, 0 past its end.
std::uint32_t WordAt(const std::vector<BYTE>& f, std::uint64_t at) {
    return at + 4 <= f.size() ? decore::LoadUInt32(f.data() + at) : 0;
}

struct Part {
    std::string name;
    std::uint64_t bytes = 0;
};

// The .tpc's bytes by group: header and tables, block heads, the junction
// offsets (A), the edge records (B), the turn pairs (C).
std::vector<Part> TopologyParts(const std::vector<BYTE>& f) {
    std::vector<Part> parts = {{"header, table, trailer"}, {"block heads"}, {"A junction offsets"},
                               {"B edge records"}, {"C turn pairs"}};
    const std::uint32_t blocks = WordAt(f, 16);
    std::uint64_t inBlocks = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint64_t start = WordAt(f, 32 + 4ull * b), end = WordAt(f, 36 + 4ull * b);
        const std::uint64_t a = WordAt(f, start), g = WordAt(f, start + 4), c = WordAt(f, start + 8);
        if (!(start <= a && a <= g && g <= c && c <= end)) return {};
        parts[1].bytes += a - start;
        parts[2].bytes += g - a;
        parts[3].bytes += c - g;
        parts[4].bytes += end - c;
        inBlocks += end - start;
    }
    parts[0].bytes = f.size() - inBlocks;
    return parts;
}

// The .wt2's bytes by column entry, after the header, descriptors and
// tables and the base part.
std::vector<Part> AttributeParts(const std::vector<BYTE>& f, const SLevelOptions& options) {
    const double point[3] = {0, 0, 0};
    std::vector<Part> parts = {{"header, descriptors, tables"}, {"base part"}};
    for (const SFieldDescriptor& d : EdgeAttributeFields(options, point)) parts.push_back({win32::HostPath(d.name)});
    const std::uint32_t n = WordAt(f, 8), perBlock = WordAt(f, 12), table = WordAt(f, 16);
    const std::uint32_t entries = WordAt(f, 20);
    if (perBlock == 0 || entries + 2 != parts.size()) return {};
    const std::uint32_t blocks = (n + perBlock - 1) / perBlock;
    std::uint64_t inBlocks = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint64_t start = WordAt(f, table + 4ull * b), end = WordAt(f, table + 4ull * b + 4);
        std::uint64_t at = start + 4ull * (entries + 1);
        for (std::uint32_t j = 0; j <= entries; ++j) {
            const std::uint64_t next = j < entries ? WordAt(f, start + 4ull * (j + 1)) : end;
            if (next < at || next > end) return {};
            parts[1 + j].bytes += next - at;
            at = next;
        }
        inBlocks += end - start - 4ull * (entries + 1);
    }
    parts[0].bytes = f.size() - inBlocks;
    return parts;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Timed {
    const char* name;
    PhaseResult (*run)();
    std::vector<double> seconds;
    double peakMiB = 0;
    std::uint64_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    g_copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/level_files_bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_dir = pattern;
    auto fail = [](const char* what) {
        std::fprintf(stderr, "level_files_bench: %s failed\n", what);
        fs::remove_all(g_dir);
        return 1;
    };
    g_parameters.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
    g_parameters.SetParam(u"Main", u"NumLevels", u"1");
    g_parameters.SetParam(u"JunctionBuilder", u"XBlocks", u"16");
    g_parameters.SetParam(u"JunctionBuilder", u"YBlocks", u"16");

    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/ontario_roads/roads";
    if (!quillon_bench::TileShapefile(source, (g_dir / "tiled").string(), g_copies)) return fail("tiling");
    const auto table = quillon_bench::InChild(&Table);
    if (!table.ran || !table.result.ok) return fail("the streets table");
    for (const char* ext : {".shp", ".shx", ".dbf"}) fs::remove(g_dir / (std::string("tiled") + ext));

    const auto build = quillon_bench::InChild(&Build);
    if (!build.ran || !build.result.ok || build.result.edges == 0) return fail("steps 1-5");
    const std::uint64_t edges = build.result.edges;
    std::printf("ontario_roads tiled %d x %d (synthetic from real): %llu edges\n", g_copies, g_copies,
                static_cast<unsigned long long>(edges));
    std::fflush(stdout);

    Timed phases[] = {{"topology (.tpc)", &Topology, {}}, {"weights (.wtc)", &Weights, {}},
                      {"attributes (.wt2)", &Attributes, {}}};
    for (int r = 0; r < runs; ++r)
        for (Timed& p : phases) {
            const auto m = quillon_bench::InChild(p.run);
            if (!m.ran || !m.result.ok || m.result.bytes == 0) return fail(p.name);
            p.seconds.push_back(m.result.seconds);
            p.peakMiB = std::max(p.peakMiB, m.peakMiB);
            p.bytes = m.result.bytes;
        }
    const auto back = quillon_bench::InChild(&ReadBack);
    if (!back.ran || !back.result.ok || back.result.edges != edges) return fail("reading the files back");

    const fs::path list = g_dir / "edges.bin", packed = g_dir / "edges.bin.zst";
    if (WriteEdgeList(list) != edges) return fail("the edge list");
    std::vector<double> zstdSeconds;
    double zstdPeak = 0;
    for (int r = 0; r < runs; ++r) {
        const Program z = Run({"zstd", "-19", "-q", "-f", list.string(), "-o", packed.string()});
        if (!z.ok) return fail("zstd -19");
        zstdSeconds.push_back(z.seconds);
        zstdPeak = std::max(zstdPeak, z.peakMiB);
    }
    std::error_code e;
    const std::uint64_t zstdBytes = fs::file_size(packed, e);
    if (e || zstdBytes == 0 || !Run({"zstd", "-t", "-q", packed.string()}).ok) return fail("zstd's output");

    std::printf("steps 1-5              %8.3f s  peak %7.1f MiB\n", build.result.seconds, build.peakMiB);
    double ours = 0, oursSeconds = 0;
    for (const Timed& p : phases) {
        std::printf("%-22s %8.3f s  peak %7.1f MiB  %11llu bytes  %6.3f bytes/edge  (median of %d)\n", p.name,
                    Median(p.seconds), p.peakMiB, static_cast<unsigned long long>(p.bytes),
                    static_cast<double>(p.bytes) / static_cast<double>(edges), runs);
        ours += static_cast<double>(p.bytes);
        oursSeconds += Median(p.seconds);
    }
    std::printf("zstd -19 of the list   %8.3f s  peak %7.1f MiB  %11llu bytes  %6.3f bytes/edge  (median of %d; list %llu "
                "bytes)\n",
                Median(zstdSeconds), zstdPeak, static_cast<unsigned long long>(zstdBytes),
                static_cast<double>(zstdBytes) / static_cast<double>(edges), runs,
                static_cast<unsigned long long>(fs::file_size(list)));
    std::printf(".tpc + .wtc + .wt2     %8.3f s                 %11.0f bytes  %6.3f bytes/edge\n", oursSeconds, ours,
                ours / static_cast<double>(edges));
    std::printf("size ours / zstd -19: %.3fx (target <= 1.0x)\n", ours / static_cast<double>(zstdBytes));

    // Where the bytes go; the list holds what the .tpc and the Length
    // column hold together (both junctions, code and length of each edge).
    CRouteBuildContext context;
    {
        CParameterSetSource parameters(g_parameters);
        SetBuildParameterSource(&parameters);
        context.BuildLevelOptions(1);
        SetBuildParameterSource(nullptr);
    }
    const std::vector<Part> topology = TopologyParts(FileBytes(Out(".tpc")));
    const std::vector<Part> attributes = AttributeParts(FileBytes(Out(".wt2")), context.levelOptions[0]);
    if (topology.empty() || attributes.empty()) return fail("reading the files' layout");
    std::uint64_t length = 0;
    for (const auto& [file, parts] : {std::pair{".tpc", &topology}, std::pair{".wt2", &attributes}})
        for (const Part& p : *parts) {
            std::printf("  %s %-28s %11llu bytes  %6.3f bytes/edge\n", file, p.name.c_str(),
                        static_cast<unsigned long long>(p.bytes), static_cast<double>(p.bytes) / static_cast<double>(edges));
            if (p.name == "Length") length = p.bytes;
        }
    const double like = static_cast<double>(phases[0].bytes + length);
    std::printf("like for like: .tpc + the .wt2 Length column %.0f bytes, %.3f bytes/edge: %.3fx zstd -19\n", like,
                like / static_cast<double>(edges), like / static_cast<double>(zstdBytes));
    fs::remove_all(g_dir);
    return 0;
}
