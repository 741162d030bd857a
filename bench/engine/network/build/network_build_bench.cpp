// The network build on ontario_roads tiled to about a million edges
// (synthetic from real data: 16 x 16 translated copies of the real network,
// bench/support/TiledStreets.h), every measured piece in a child process of
// its own for its time and peak memory.
//
// Steps 1-3 called directly: beside the junction sort (step 2), in the same
// run, GNU sort of the same junction records written as text (LC_ALL=C sort
// -S 64M --parallel=4). Both sides are checked for the whole work (record
// and line counts, our files in the comparer's order); the ratio is the sort
// step's median time over GNU sort's.
//
// Whole builds through the route builder, from the tiled streets table: the
// level-1 build (steps 1-6, NumLevels 1) and the three-level build (NumLevels
// 3, level 2 rclass <= 2 merged within a class, level 3 rclass = 1), each beside GNU sort of the
// junction records and routino's planetsplitter on the same network written
// as OSM XML by streets_to_osm.py (once with every vertex, once with the
// street ends only), the runs of all sides interleaved. Our side is checked
// by its edge counts per level, its error count and a hash of its output
// files (equal in every run); the external sides by their exit codes and the
// counts they print. Reported: medians, peaks, the time of every step, the
// edges per level and the output bytes per edge.
//
//   network_build_bench [copies per side, default 16] [runs, default 3]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BuildReports.h"
#include "bench/support/InChild.h"
#include "bench/support/TiledStreets.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/junctions/JunctionStep.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/codecs/sections/Sections.h"
#include "engine/network/config/parameters/BuildParameterSet.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "shapefil.h"

namespace fs = std::filesystem;
using namespace netbuild;

namespace {

// Serves the tiled streets to BuildJunctions from memory. main fills the one global instance
// before a child starts, so reading and tiling the shapefile stay out of step 1's time.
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
    // At the end e is left as it was and next stays put, so further calls keep returning false
    // until Rewind.
    bool ReadNext(SStreetEdge& e) override {
        if (next >= edges.size()) return false;
        e = edges[next++];
        return true;
    }
    std::vector<SStreetEdge> edges;
    // Starts inside out, so the first point replaces all four limits through std::min and
    // std::max. With no edges it stays inverted.
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    std::size_t next = 0;
};

// The functions run in children take no arguments. Their input is in these globals and in g_levels
// and g_osm below, which the parent must set before it calls InChild.
Edges g_edges;
fs::path g_dir;
int g_blocks = 16;

std::u16string Win(const fs::path& p) { return win32::FromHostPath(p.string()); }
// Both BuildJunctions and JunctionFileName get this same string, ending in a backslash, so the
// files listed by Files are the ones step 1 writes.
std::u16string Work() { return Win(g_dir / "work") + u"\\"; }

// One path per block, g_blocks squared in all: 16 gives 256 files, numbered 0 to 255.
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

// A file that does not open makes the whole count 0 and not a partial sum, so the caller's
// comparison with 2 * edges fails.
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
    // Braced initializers are evaluated left to right, so the clock is read before JunctionRecords
    // opens the files, and the count is not part of the time.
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
        // The comparer is set up from the extent and block counts in the file's own header, since
        // the order of the records depends on them.
        if (!c.Init(h.xmin, h.ymin, h.xmax, h.ymax, h.xBlocks & 0xFF, h.yBlocks & 0xFF)) return 0;
        std::vector<SJunctionRecord> records(j.GetCount());
        if (!j.ReadRecords(0, records)) return 0;
        // Neighbours are enough to prove the order. Equal records pass, as only a result above 0
        // fails, and a file with no record or a single one passes without a comparison.
        for (std::size_t i = 1; i < records.size(); ++i)
            if (c.Compare(records[i - 1], records[i]) > 0) return 0;
        n += records.size();
    }
    return n;
}

StepResult Sort() {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = SortJunctionFiles(Files(), nullptr);
    // Read before SortedRecords, which loads every file again and would otherwise count as sorting
    // time.
    const double seconds = Seconds(t0);
    return {ok, seconds, SortedRecords()};
}

// Needs the junction files already sorted, and is handed only the first of them. The edge count is
// read back from the written file, so main can compare it with the edges put in.
StepResult Topology() {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = BuildTopology(Win(g_dir / "work" / "s.tpl"), Files()[0], Win(g_dir / "work" / "s.wts"), nullptr, nullptr);
    CTopologyFile t;
    t.OpenRead(Win(g_dir / "work" / "s.tpl"));
    return {ok, Seconds(t0), t.GetEdgeCount()};
}

// Needs jn.txt, which main writes after step 1. The paths go into the shell command unquoted,
// which works because g_dir comes from a fixed pattern without spaces. Lines are counted after the
// clock stops.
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

// Puts the unsorted files back under their own names. Without it, every run after the first would
// sort files that are already in order. The parent calls it before the child starts, so the
// copying is not timed.
void Restore() {
    for (const auto& f : Files()) {
        const fs::path host = win32::HostPath(f);
        fs::copy_file(g_dir / "unsorted" / host.filename(), host, fs::copy_options::overwrite_existing);
    }
}

// Takes a copy, so the caller's order survives. For an even count it gives the upper of the two
// middle values: of 1, 2, 3, 4 it returns 3. The vector must not be empty, which main ensures by
// doing at least one run.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- Whole builds through the route builder.

constexpr int kMaxSteps = 20;
// Sizes the per-level arrays, and must be at least the largest g_levels, which is 3.
constexpr int kMaxLevels = 3;
int g_levels = 1;  // of the build the next child runs

// The time of every "Step k: ..." status, which opens step k.
class Sink final : public quillon_bench::CountingBuildLog {
public:
    void OnStatus(const WCHAR* t) override {
        const std::u16string text = t;
        if (text.rfind(u"Step ", 0) == 0) {
            // For "Step 12: ..." the text from position 5 is "12: ...", and atoi stops at the
            // colon and gives 12. Text without a number gives 0 and is skipped, and a number that
            // comes twice keeps its later time.
            const int k = std::atoi(win32::HostPath(text.substr(5)).c_str());
            if (k > 0 && k < kMaxSteps) opened[k] = std::chrono::steady_clock::now();
        }
    }
    std::chrono::steady_clock::time_point opened[kMaxSteps]{};
};

struct BuildResult {
    bool ok = false;
    double seconds = 0;
    double steps[kMaxSteps] = {};  // seconds of step k, 0 when it did not run
    // Indexed by level - 1. Levels that were not built stay 0, so the caller can compare all
    // kMaxLevels entries for the one-level build too.
    std::uint64_t edges[kMaxLevels] = {}, junctions[kMaxLevels] = {};
};

fs::path Table() { return g_dir / "table" / "roads.kvo"; }
fs::path Output(int levels) { return g_dir / ("out" + std::to_string(levels)); }

struct TableResult {
    bool ok;
};

// Turns an exception into ok = false, so that the parent sees the failure in the result. Reads the
// tiled shapefile, which must still be there, and writes the table that RunBuild later names as
// its source.
TableResult WriteTable() {
    try {
        fs::create_directories(Table().parent_path());
        shptable::Convert((g_dir / "tiled").string(), (g_dir / "table" / "roads").string(), 0x200, 8192);
        return {true};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "streets table: %s\n", e.what());
        return {false};
    }
}

BuildResult RunBuild() {
    const fs::path out = Output(g_levels);
    // Clears what the previous run left, so the hash taken afterwards covers this build's files
    // alone.
    fs::remove_all(out);
    fs::create_directories(out);
    netcfg::CBuildParameterSet set;
    set.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
    set.SetParam(u"Main", u"NumLevels", g_levels == 1 ? u"1" : u"3");
    set.SetParam(u"JunctionBuilder", u"XBlocks", u"16");
    set.SetParam(u"JunctionBuilder", u"YBlocks", u"16");
    set.SetParam(u"Level2", u"Filter", u"rclass <= \"2\"");
    // Level 2's chains stop where the class changes, so that level 3 takes
    // exactly the class-1 roads.
    set.SetParam(u"Level2", u"Generalizer", u"'rclass' == \"rclass\"");
    set.SetParam(u"Level3", u"Filter", u"rclass = \"1\"");
    CParameterSetSource source(set);
    Sink log;
    quillon_bench::SilentBuildPacket packet;
    SRouteBuildTask task;
    task.parameters = &source;
    task.packet = &packet;
    task.log = &log;
    task.outputFolder = Win(out) + u"\\";
    task.sourcePath = Win(Table());
    // The tables' identities (table, field and block ids) are new in every
    // write; numbered ones make two builds' tables comparable byte for byte.
    std::uint32_t nextId = 0;
    // The lambda refers to the local nextId, so the source must be taken out again before this
    // function returns. The count restarts in every build: the first identity has 1 in its first
    // field, the next 2.
    kvcodec::SetGuidSource([&nextId] { return GUID{++nextId, 0x6275, 0x696c, {'d', 0, 0, 0, 0, 0, 0, 0}}; });
    BuildResult r;
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    try {
        ok = RunRouteBuild(task);
    } catch (CException* e) {
        // The exception arrives as a pointer and has to be released by hand. ok is still false, so
        // the run counts as failed.
        e->Delete();
    }
    // Taken once, so the total and the last step end at the same instant.
    const auto t1 = std::chrono::steady_clock::now();
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    // The log, the parameter source and the identity counter are locals of this function, so the
    // globals are cleared before those go out of scope.
    SetBuildLog(nullptr);
    SetBuildParameterSource(nullptr);
    kvcodec::SetGuidSource(nullptr);
    // A step lasts until the next one opens, the last until the build ends.
    for (int k = 1; k < kMaxSteps; ++k) {
        // A default time_point means the step never opened, and its time stays 0.
        if (log.opened[k] == std::chrono::steady_clock::time_point{}) continue;
        auto end = t1;
        // Looks for the next higher step that did open, skipping gaps. If step 1 opens at 0 s,
        // step 3 at 2 s and the build ends at 5 s, step 1 gets 2 s, step 2 stays 0 and step 3 gets
        // 3 s. This relies on steps opening in rising order.
        for (int n = k + 1; n < kMaxSteps; ++n)
            if (log.opened[n] != std::chrono::steady_clock::time_point{}) {
                end = log.opened[n];
                break;
            }
        r.steps[k] = std::chrono::duration<double>(end - log.opened[k]).count();
    }
    for (int level = 1; level <= g_levels; ++level) {
        CTopologyFile t;
        // Level 1 has no number in its name: roads.tpl, then roads2.tpl and roads3.tpl.
        const std::string name = level == 1 ? "roads.tpl" : "roads" + std::to_string(level) + ".tpl";
        // Counts stay 0 for a file that does not open. For level 1 that fails the caller's
        // comparison with the number of edges.
        if (!t.OpenRead(Win(out / "$R_TEMP$" / name))) continue;
        r.edges[level - 1] = t.GetEdgeCount();
        r.junctions[level - 1] = t.GetJunctionCount();
    }
    r.ok = ok && log.errors == 0;
    return r;
}

// FNV-1a over the names and bytes of the output files (the work folder
// left out), in name order, with their total size.
struct OutputHash {
    std::uint64_t hash = 14695981039346656037ull, bytes = 0, files = 0;
    // Lets WholeBuilds name the files that differ when the overall hash does not match.
    std::vector<std::pair<std::string, std::uint64_t>> each;  // name, hash of its bytes
};

// The iterator does not go into subfolders, which is what leaves the work folder out. It gives
// entries in no fixed order, so they are sorted before hashing.
OutputHash HashOutput(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    OutputHash h;
    std::uint64_t file = 0;
    // Feeds each byte into two hashes at once: the one over all files and the one of the current
    // file.
    auto add = [&h, &file](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h.hash = (h.hash ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
            file = (file ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
        }
    };
    std::vector<char> buffer(1 << 20);
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        ++h.files;
        h.bytes += fs::file_size(f);
        // The extra byte is the name's terminating zero. It marks where the name ends, so name
        // "ab" with content "c" hashes differently from name "a" with content "bc".
        add(name.c_str(), name.size() + 1);
        // Restarted after the name went in, so the hash of a single file covers its content only.
        file = 14695981039346656037ull;
        std::ifstream in(f, std::ios::binary);
        // A last block shorter than the buffer makes read fail but leaves gcount above 0, so it is
        // still hashed. A file of 2.5 MiB goes in as 1, 1 and 0.5 MiB, and the next read gives 0
        // and ends the loop.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            add(buffer.data(), static_cast<std::size_t>(in.gcount()));
        h.each.emplace_back(name, file);
    }
    return h;
}

// planetsplitter over one of the OSM files, its counts from its log.
struct SplitResult {
    bool ok = false;
    double seconds = 0;
    std::uint64_t nodes = 0, ways = 0, segments = 0;
};

int g_osm = 0;  // 0: every vertex, 1: street ends only
const char* const kOsm[] = {"full.osm", "ends.osm"};

// Returns the first group of the first match. A line that is not found gives 0, which then fails
// the comparison with the converter's count.
std::uint64_t Count(const std::string& log, const char* pattern) {
    std::smatch m;
    return std::regex_search(log, m, std::regex(pattern)) ? std::stoull(m[1]) : 0;
}

SplitResult Split() {
    const fs::path rdb = g_dir / "rdb";
    // Removed before and after each run, so planetsplitter starts from an empty folder every time.
    fs::remove_all(rdb);
    fs::create_directories(rdb);
    const std::string cmd = "planetsplitter --dir=" + rdb.string() +
                            " --tagging=/usr/share/routino/tagging.xml --loggable " + (g_dir / kOsm[g_osm]).string() +
                            " > " + (g_dir / "split.log").string() + " 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    SplitResult r;
    r.seconds = Seconds(t0);
    std::ifstream in(g_dir / "split.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    r.nodes = Count(log, R"(Read: Lines=\d+ Nodes=(\d+))");
    r.ways = Count(log, R"(Read: Lines=\d+ Nodes=\d+ Ways=(\d+))");
    r.segments = Count(log, R"(Split Ways: Ways=\d+ Segments=(\d+))");
    r.ok = rc == 0 && fs::exists(rdb / "nodes.mem") && fs::exists(rdb / "segments.mem") && fs::exists(rdb / "ways.mem");
    fs::remove_all(rdb);
    return r;
}

// Keeps every time for the median, but of the peaks only the largest.
struct Series {
    std::vector<double> seconds;
    double peak = 0;
    void Add(double s, double p) {
        seconds.push_back(s);
        peak = std::max(peak, p);
    }
};

// The whole builds beside their anchors; 0 when every side did the whole work.
int WholeBuilds(const std::string& source, int copies, int runs, std::uint64_t edges) {
    // The comma operator prints the message and yields 1, which WholeBuilds returns as its result.
    // main still removes the temporary folder after that.
    auto fail = [](const char* what) { return std::fprintf(stderr, "%s failed\n", what), 1; };
    if (!quillon_bench::TileShapefile(source, (g_dir / "tiled").string(), copies)) return fail("tiling");
    const auto table = quillon_bench::InChild(&WriteTable);
    if (!table.ran || !table.result.ok) return fail("the streets table");
    std::uint64_t osm[2][3] = {};  // ways, nodes, segments
    for (int v = 0; v < 2; ++v) {
        const std::string cmd = "python3 " + std::string(QUILLON_BENCH_DIR) + "/streets_to_osm.py " +
                                (g_dir / "tiled.shp").string() + " " + (g_dir / kOsm[v]).string() +
                                (v ? " --ends" : "") + " > " + (g_dir / "osm.txt").string();
        std::ifstream counts;
        // The || chain fixes the order: the counts are opened only when the command succeeded, and
        // compared only when all three were read. The number of ways must equal the number of
        // edges, so a converter that dropped or split a street ends the run.
        if (std::system(cmd.c_str()) != 0 || (counts.open(g_dir / "osm.txt"), !(counts >> osm[v][0] >> osm[v][1] >> osm[v][2])) ||
            osm[v][0] != edges)
            return fail("the OSM converter");
        std::printf("%s: %llu ways, %llu nodes, %llu segments, %.1f MB\n", kOsm[v],
                    static_cast<unsigned long long>(osm[v][0]), static_cast<unsigned long long>(osm[v][1]),
                    static_cast<unsigned long long>(osm[v][2]),
                    static_cast<double>(fs::file_size(g_dir / kOsm[v])) / 1e6);
    }
    // Both the streets table and the two OSM files are written by now, and nothing after this
    // reads the tiled shapefile.
    for (const char* ext : {".shp", ".shx", ".dbf"}) fs::remove(g_dir / (std::string("tiled") + ext));
    // Shows the lines so far before the long runs, even when the output goes to a pipe or a file.
    std::fflush(stdout);

    Series build[2], gnu, split[2];
    std::vector<BuildResult> all[2];
    BuildResult first[2];
    OutputHash hash[2];
    // Side 0 is the one-level build, 1 the three-level build, 2 GNU sort, and 3 and 4
    // planetsplitter on the full and the ends-only file.
    const int sides = 5;
    for (int r = 0; r < runs; ++r)
        for (int i = 0; i < sides; ++i) {
            // With five sides, run 0 goes 0 1 2 3 4 and run 1 goes 1 2 3 4 0, so no side keeps the
            // same place from one run to the next.
            const int side = (i + r) % sides;  // rotate which side goes first
            if (side < 2) {
                g_levels = side == 0 ? 1 : 3;
                const auto m = quillon_bench::InChild(&RunBuild);
                if (!m.ran || !m.result.ok || m.result.edges[0] != edges) return fail(side ? "NumLevels 3" : "NumLevels 1");
                const OutputHash h = HashOutput(Output(g_levels));
                // The first run is the reference. Every later run of the same side must match its
                // hash and its edge counts.
                if (r == 0) {
                    first[side] = m.result;
                    hash[side] = h;
                } else if (h.hash != hash[side].hash ||
                           !std::equal(m.result.edges, m.result.edges + kMaxLevels, first[side].edges)) {
                    // Compares by position in name order. A file that only one run has shifts
                    // those after it, so they are named as well.
                    for (std::size_t f = 0; f < std::max(h.each.size(), hash[side].each.size()); ++f) {
                        const bool same = f < h.each.size() && f < hash[side].each.size() && h.each[f] == hash[side].each[f];
                        if (!same)
                            std::fprintf(stderr, "differs: %s\n",
                                         (f < h.each.size() ? h.each[f] : hash[side].each[f]).first.c_str());
                    }
                    return fail("an equal output in every run");
                }
                build[side].Add(m.result.seconds, m.peakMiB);
                all[side].push_back(m.result);
            } else if (side == 2) {
                const auto m = quillon_bench::InChild(&GnuSort);
                if (!m.ran || !m.result.ok || m.result.records != 2 * edges) return fail("GNU sort");
                gnu.Add(m.result.seconds, m.peakMiB);
            } else {
                // Set before InChild, as Split reads it to choose its input file.
                g_osm = side - 3;
                const auto m = quillon_bench::InChild(&Split);
                // Equal counts of ways, nodes and segments show that planetsplitter took in the
                // whole file, which its exit code alone would not.
                if (!m.ran || !m.result.ok || m.result.ways != osm[g_osm][0] || m.result.nodes != osm[g_osm][1] ||
                    m.result.segments != osm[g_osm][2])
                    return fail("planetsplitter");
                split[g_osm].Add(m.result.seconds, m.peakMiB);
            }
        }
    for (int v = 0; v < 2; ++v) fs::remove(g_dir / kOsm[v]);
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < kMaxSteps; ++k) {
            // Each step gets a median of its own over the runs, replacing the first run's times.
            // The step times therefore need not add up to the median of the whole build.
            std::vector<double> v;
            for (const BuildResult& b : all[side]) v.push_back(b.steps[k]);
            first[side].steps[k] = Median(v);
        }

    const double one = Median(build[0].seconds), three = Median(build[1].seconds), sort = Median(gnu.seconds);
    std::printf("\nwhole builds, medians of %d runs (peak = largest of the runs):\n", runs);
    // The peak is in MiB, hence the factor 1048576. For example, 380 MiB over 1000000 edges prints
    // as 398 bytes per edge.
    std::printf("NumLevels 1 (steps 1-6) %8.3f s  peak %7.1f MiB = %5.0f bytes per edge\n", one, build[0].peak,
                build[0].peak * 1048576.0 / static_cast<double>(edges));
    std::printf("NumLevels 3             %8.3f s  peak %7.1f MiB = %5.0f bytes per edge\n", three, build[1].peak,
                build[1].peak * 1048576.0 / static_cast<double>(edges));
    std::printf("GNU sort                %8.3f s  peak %7.1f MiB\n", sort, gnu.peak);
    for (int v = 0; v < 2; ++v)
        std::printf("planetsplitter %-9s %8.3f s  peak %7.1f MiB\n", v ? "(ends)" : "(full)", Median(split[v].seconds),
                    split[v].peak);
    for (int side = 0; side < 2; ++side) {
        std::printf("\nNumLevels %d, step times (median of the runs):\n", side ? 3 : 1);
        // A step that did not run has a median of 0 and is left out of the list.
        for (int k = 1; k < kMaxSteps; ++k)
            if (first[side].steps[k] > 0) std::printf("  step %2d %8.3f s\n", k, first[side].steps[k]);
        for (int level = 1; level <= (side ? 3 : 1); ++level)
            std::printf("  level %d: %llu edges, %llu junctions\n", level,
                        static_cast<unsigned long long>(first[side].edges[level - 1]),
                        static_cast<unsigned long long>(first[side].junctions[level - 1]));
        std::printf("  output: %llu files, %llu bytes = %.1f bytes per edge, hash %016llx\n",
                    static_cast<unsigned long long>(hash[side].files), static_cast<unsigned long long>(hash[side].bytes),
                    static_cast<double>(hash[side].bytes) / static_cast<double>(edges),
                    static_cast<unsigned long long>(hash[side].hash));
    }
    // The targets are only printed. Missing one does not change the exit code, which reports
    // failed work and not slow work.
    std::printf("\nNumLevels 1 / GNU sort:              %.2fx (target <= 6x)\n", one / sort);
    std::printf("NumLevels 1 / planetsplitter (full): %.2fx (target <= 1.0x)\n", one / Median(split[0].seconds));
    std::printf("NumLevels 1 / planetsplitter (ends): %.2fx\n", one / Median(split[1].seconds));
    std::printf("NumLevels 3 / NumLevels 1:           %.2fx (target <= 2.5x)\n", three / one);
    std::printf("peak per edge, NumLevels 1:          %.0f bytes (target <= 400)\n",
                build[0].peak * 1048576.0 / static_cast<double>(edges));
    for (int levels : {1, 3}) fs::remove_all(Output(levels));
    fs::remove_all(g_dir / "table");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int copies = argc > 1 ? std::atoi(argv[1]) : 16;
    // At least one run, since Median reads an element and needs a vector that is not empty.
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
        // Only the two points at each end are kept, so a street needs two vertices or more. With
        // exactly two, second equals last and beforeLast equals first.
        const int n = o->nVertices;
        SStreetEdge e;
        e.first = {o->padfX[0], o->padfY[0]};
        e.second = {o->padfX[1], o->padfY[1]};
        e.beforeLast = {o->padfX[n - 2], o->padfY[n - 2]};
        e.last = {o->padfX[n - 1], o->padfY[n - 1]};
        // Every edge gets the same length here, not a measured one.
        e.length = 1;
        one.push_back(e);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    for (const quillon_bench::STileShift& s : quillon_bench::TileShifts(lo[0], lo[1], hi[0], hi[1], copies))
        for (SStreetEdge e : one) {
            // e is a copy of the source street, so each tile's shift is applied to the original
            // coordinates and does not build up from tile to tile.
            for (SStreetPoint* p : {&e.first, &e.second, &e.beforeLast, &e.last}) {
                p->x += s.dx;
                p->y += s.dy;
                g_edges.box[0] = std::min(g_edges.box[0], p->x);
                g_edges.box[1] = std::min(g_edges.box[1], p->y);
                g_edges.box[2] = std::max(g_edges.box[2], p->x);
                g_edges.box[3] = std::max(g_edges.box[3], p->y);
            }
            // Set before the push, so it equals the edge's own index and runs on across tiles.
            // With 1000 streets in a copy, the second tile starts at 1000.
            e.record = e.objectId = static_cast<std::uint32_t>(g_edges.edges.size());
            g_edges.edges.push_back(e);
        }
    // Kept as a number because the vector is emptied before the whole builds, which still check
    // against it.
    const std::uint64_t edges = g_edges.edges.size();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/network_build_bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    g_dir = pattern;
    fs::create_directories(g_dir / "work");
    fs::create_directories(g_dir / "unsorted");
    std::printf("ontario_roads tiled %d x %d (synthetic from real): %llu edges, %d x %d junction files\n", copies,
                copies, static_cast<unsigned long long>(edges), g_blocks, g_blocks);

    // Each edge has two ends and gives one junction record for each, hence 2 * edges. The files
    // the child writes stay on disk for the steps that follow.
    const auto step1 = quillon_bench::InChild(&Junctions);
    if (!step1.ran || !step1.result.ok || step1.result.records != 2 * edges)
        return std::fprintf(stderr, "step 1 failed\n"), 1;
    // The unsorted files kept for each run, and the same records as text.
    {
        // The stream closes at the end of this block. The size printed below and GNU sort both
        // need the whole text on disk.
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
                // An int takes at most 11 characters with its sign, so four of them and four
                // separators make 48, and the 64 bytes of line always hold them with the final
                // zero.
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
            // In even runs side 0 is our sort and side 1 GNU sort; in odd runs the test turns
            // round and GNU sort goes first.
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
    // Runs after the loop because the last Sort leaves the work folder's files in order. GnuSort
    // does not touch them, whichever side came last.
    const auto step3 = quillon_bench::InChild(&Topology);
    if (!step3.ran || !step3.result.ok || step3.result.records != edges) return std::fprintf(stderr, "step 3 failed\n"), 1;
    std::printf("step 1 junctions   %8.3f s  peak %7.1f MiB\n", step1.result.seconds, step1.peakMiB);
    std::printf("step 2 sort        %8.3f s  peak %7.1f MiB  (median of %d)\n", Median(ours), oursPeak, runs);
    std::printf("GNU sort           %8.3f s  peak %7.1f MiB  (median of %d)\n", Median(gnu), gnuPeak, runs);
    std::printf("step 3 topology    %8.3f s  peak %7.1f MiB\n", step3.result.seconds, step3.peakMiB);
    std::printf("junction sort / GNU sort: %.2fx (target <= 1.0x)\n\n", Median(ours) / Median(gnu));
    std::fflush(stdout);
    // jn.txt stays, as the whole builds run GNU sort on it again.
    fs::remove_all(g_dir / "work");
    fs::remove_all(g_dir / "unsorted");
    // Each child starts with this process's pages: keep them few.
    std::vector<SStreetEdge>().swap(g_edges.edges);
    ::malloc_trim(0);
    const int rc = WholeBuilds(source, copies, runs, edges);
    fs::remove_all(g_dir);
    return rc;
}
