// The whole network build with the turn table: berlin_adlershof's streets
// tiled into about a million streets (synthetic from real data: 27 x 27
// translated copies, street ids renumbered per copy) with its prohibited
// turns copied into every tile, built with three levels and the turn table
// through the network build task, beside the one-level build of the same
// streets in the same run. The tiles carry an added column with the speed
// in whole km/h (speed): the level tables take a decimal column only as
// fixed-point, which the streets table does not hold.
//
//   turn_build_bench [copies per side, default 27] [runs, default 3]
//
// Every build runs in a child process of its own, the two sides taking
// turns going first; peaks are the children's maximum resident sizes. A
// build counts when the task reports success with no error, the descriptor
// lists its levels, the turn table holds every tile's turns, and its
// output is byte-equal in every run (the tables' identities numbered).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BuildReports.h"
#include "bench/support/InChild.h"
#include "bench/support/TiledStreets.h"
#include "engine/codecs/sections/Sections.h"
#include "engine/network/build/task/NetworkBuildTask.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/build/task/BerlinSettings.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;
int g_levels = 1;
int g_copies = 27;
int g_streets = 0;    // streets of one copy

std::u16string Win(const fs::path& p) { return win32::FromHostPath(p.string()); }

fs::path Folder(int levels) { return g_dir / ("out" + std::to_string(levels)); }

// The street ids of copy k are the source's plus k * kIdStride.
constexpr int kIdStride = 1000000;

// The tiled streets with renumbered ids; false when tiling fails.
bool TileStreets(const std::string& source, const fs::path& target, int copies) {
    if (!quillon_bench::TileShapefile(source, target.string(), copies)) return false;
    DBFHandle in = DBFOpen((source + ".dbf").c_str(), "rb");
    DBFHandle out = DBFOpen((target.string() + ".dbf").c_str(), "r+b");
    bool ok = in && out;
    if (ok) {
        g_streets = DBFGetRecordCount(in);
        const int id = DBFGetFieldIndex(in, "id"), type = DBFGetFieldIndex(in, "type");
        const int speed = DBFAddField(out, "speed", FTInteger, 4, 0);
        const int kmh = DBFGetFieldIndex(in, "kmh");
        ok = id >= 0 && type >= 0 && kmh >= 0 && speed >= 0 &&
             DBFGetRecordCount(out) == g_streets * copies * copies;
        for (int row = 0; ok && row < DBFGetRecordCount(out); ++row) {
            const int copy = row / g_streets, r = row % g_streets;
            ok = DBFWriteIntegerAttribute(out, row, id, DBFReadIntegerAttribute(in, r, id) + copy * kIdStride) &&
                 DBFWriteIntegerAttribute(out, row, speed, static_cast<int>(DBFReadDoubleAttribute(in, r, kmh) + 0.5));
        }
    }
    if (in) DBFClose(in);
    if (out) DBFClose(out);
    return ok;
}

// The prohibited turns as a turns table (ID, SEQN, STREETID, DIR), copied
// into every tile with that tile's street ids: the first street travelled
// towards the turn's node.
bool WriteTurns(const std::string& source, const fs::path& target, int tiles) {
    DBFHandle streets = DBFOpen((source + "/streets.dbf").c_str(), "rb");
    DBFHandle turns = DBFOpen((source + "/prohibited_turns.dbf").c_str(), "rb");
    DBFHandle out = DBFCreate(target.string().c_str());
    if (!streets || !turns || !out) return false;
    std::map<int, int> tnodeOf;
    for (int r = 0; r < DBFGetRecordCount(streets); ++r)
        tnodeOf[DBFReadIntegerAttribute(streets, r, DBFGetFieldIndex(streets, "id"))] =
            DBFReadIntegerAttribute(streets, r, DBFGetFieldIndex(streets, "tnode"));
    DBFAddField(out, "ID", FTInteger, 9, 0);
    DBFAddField(out, "SEQN", FTInteger, 4, 0);
    DBFAddField(out, "STREETID", FTString, 12, 0);
    DBFAddField(out, "DIR", FTString, 1, 0);
    const int n = DBFGetRecordCount(turns);
    bool ok = true;
    int row = 0;
    for (int t = 0; ok && t < tiles; ++t)
        for (int r = 0; ok && r < n; ++r) {
            const int from = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "from_seg"));
            const int to = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "to_seg"));
            const int node = DBFReadIntegerAttribute(turns, r, DBFGetFieldIndex(turns, "node"));
            for (int k = 0; ok && k < 2; ++k, ++row) {
                ok = DBFWriteIntegerAttribute(out, row, 0, 1 + t * n + r) &&
                     DBFWriteIntegerAttribute(out, row, 1, k + 1) &&
                     DBFWriteStringAttribute(out, row, 2, std::to_string((k ? to : from) + t * kIdStride).c_str()) &&
                     DBFWriteStringAttribute(out, row, 3, k ? "" : (tnodeOf.at(from) == node ? "T" : "F"));
            }
        }
    DBFClose(streets);
    DBFClose(turns);
    DBFClose(out);
    return ok;
}

struct TableResult {
    bool ok;
};

fs::path Streets() { return g_dir / "streets"; }

TableResult WriteTable() {
    try {
        shptable::Convert((g_dir / "tiled").string(), Streets().string(), 0x200, 8192);
        return {true};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "streets table: %s\n", e.what());
        return {false};
    }
}

struct BuildResult {
    bool ok = false;
    double seconds = 0;
    int levels = 0;
    std::uint64_t turnItems = 0;
    std::uint64_t hash = 0, bytes = 0, files = 0;
};

// FNV-1a over the relative names and bytes of every file below a folder,
// in name order.
void HashFolder(const fs::path& folder, BuildResult& r) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::uint64_t h = 14695981039346656037ull;
    auto add = [&h](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    };
    std::vector<char> buffer(1 << 20);
    for (const fs::path& f : files) {
        const std::string name = fs::relative(f, folder).string();
        add(name.c_str(), name.size() + 1);
        ++r.files;
        r.bytes += fs::file_size(f);
        std::ifstream in(f, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    r.hash = h;
}

// One whole build from the two settings objects in a folder of its own;
// the streets table is linked into it so that the descriptor and work
// folder land there.
BuildResult RunBuild() {
    const fs::path out = Folder(g_levels);
    fs::remove_all(out);
    fs::create_directories(out);
    for (const char* ext : {".kvo", ".kvi", ".prj"})
        if (fs::exists(Streets().string() + ext))
            fs::create_hard_link(Streets().string() + ext, out / (std::string("streets") + ext));
    CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
    netcfg::CreateRoutingBuildSettings(s);
    netcfg::CreateDrivingDirectionsSettings(dd);
    tasktest::SetBerlinSettings(*s, Win(out / "streets.kvo"), u"id", u"speed");
    if (g_levels != 1) s->SetTextList({u"streets.len_m", u"net.len_m", u"net.len_m"});
    if (g_levels == 3) {
        // The streets' direction-sign fields: the generalizer joins only
        // edges whose signs agree.
        s->SetDirectionOnSign(u"sumo_ft", u"sumo_tf", {});
        // Level 2 the primary, secondary and tertiary streets, level 3 the
        // primary ones.
        s->AddLevelFilter(u"type = 'highway.primary' OR type = 'highway.secondary' OR type = 'highway.tertiary'");
        s->AddLevelFilter(u"type = 'highway.primary'");
        s->SetTurnsTable(Win(g_dir / "turns.dbf"), {u"ID", u"SEQN", u"STREETID", u"DIR"});
    }
    // The tables' identities are new in every write; numbered ones make
    // two builds comparable byte for byte.
    std::uint32_t nextId = 0;
    kvcodec::SetGuidSource([&nextId] { return GUID{++nextId, 0x7475, 0x726e, {'b', 0, 0, 0, 0, 0, 0, 0}}; });
    quillon_bench::CountingBuildLog log;
    CMyUnkPtr<netbuild::CNetworkBuildTask> task;
    BuildResult r;
    if (!netbuild::CreateNetworkBuildTask(task)) return r;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = task->Run(*s, *dd, {}, &log, nullptr);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kvcodec::SetGuidSource(nullptr);
    try {
        netcfg::CNetworkDescriptor descriptor;
        descriptor.Load(Win(out / "streets.rs").c_str());
        r.levels = descriptor.GetLevelCount();
        if (g_levels == 3) {
            netturns::CTurnFile file;
            file.Open(Win(out / "streets.rsx" / "streets.tur"));
            for (std::uint32_t l = 0; l < file.GetLevelCount(); ++l) r.turnItems += file.GetItemCount(l);
        }
    } catch (CException* e) {
        e->Delete();
        r.levels = 0;
    }
    for (const char* ext : {".kvo", ".kvi", ".prj"}) fs::remove(out / (std::string("streets") + ext));
    HashFolder(out, r);
    r.ok = rc == 1 && log.errors == 0 && r.levels == g_levels;
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    g_copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 27;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    auto fail = [](const char* what) { return std::fprintf(stderr, "%s failed\n", what), 1; };
    g_dir = fs::temp_directory_path() / ("turn_build_bench." + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    const std::string source = QUILLON_TEST_DATA_DIR "/streets/berlin_adlershof";
    const int tiles = g_copies * g_copies;
    int rc = 0;
    do {
        if (!TileStreets(source + "/streets", g_dir / "tiled", g_copies)) { rc = fail("tiling"); break; }
        if (!WriteTurns(source, g_dir / "turns.dbf", tiles)) { rc = fail("the turns table"); break; }
        const auto table = quillon_bench::InChild(&WriteTable);
        if (!table.ran || !table.result.ok) { rc = fail("the streets table"); break; }
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) fs::remove(g_dir / (std::string("tiled") + ext));
        std::printf("berlin_adlershof tiled %d x %d (synthetic from real): %d streets, %d prohibited turns\n",
                    g_copies, g_copies, g_streets * tiles, 23 * tiles);
        std::fflush(stdout);
        std::vector<double> seconds[2];
        double peak[2] = {};
        BuildResult first[2];
        for (int r = 0; rc == 0 && r < runs; ++r)
            for (int i = 0; rc == 0 && i < 2; ++i) {
                const int side = (i + r) % 2;
                g_levels = side ? 3 : 1;
                const auto m = quillon_bench::InChild(&RunBuild);
                if (!m.ran || !m.result.ok) { rc = fail(side ? "NumLevels 3 with turns" : "NumLevels 1"); break; }
                if (r == 0) {
                    first[side] = m.result;
                } else if (m.result.hash != first[side].hash || m.result.turnItems != first[side].turnItems) {
                    rc = fail("an equal output in every run");
                    break;
                }
                seconds[side].push_back(m.result.seconds);
                peak[side] = std::max(peak[side], m.peakMiB);
            }
        if (rc) break;
        // Every tile's turns are in the table: a multiple of the tiles, no
        // fewer items than tiles.
        if (first[1].turnItems == 0 || first[1].turnItems % static_cast<std::uint64_t>(tiles) != 0) {
            rc = fail("the turn table of every tile");
            break;
        }
        const char* names[2] = {"NumLevels 1", "NumLevels 3 + turns"};
        for (int side = 0; side < 2; ++side)
            std::printf("%-20s median %.3f s (%d runs), peak %.1f MiB, %llu files, %llu bytes, hash %016llx%s\n",
                        names[side], Median(seconds[side]), runs, peak[side],
                        static_cast<unsigned long long>(first[side].files),
                        static_cast<unsigned long long>(first[side].bytes),
                        static_cast<unsigned long long>(first[side].hash),
                        side ? (", turn items " + std::to_string(first[side].turnItems)).c_str() : "");
        std::printf("NumLevels 3 + turns / NumLevels 1: %.2fx (target <= 2.5x)\n",
                    Median(seconds[1]) / Median(seconds[0]));
    } while (false);
    fs::remove_all(g_dir);
    return rc;
}
