// The FULL Kvo extraction of the Ontario roads layer repeated N times (the
// copies on top of each other, as the basemap timing run makes them), run
// through the extraction application, beside ogr2ogr -f FlatGeobuf on the
// same shapefile when ogr2ogr is on the path. Each run is a child process.
// N is 20 unless QUILLON_BENCH_COPIES says otherwise; QUILLON_BENCH_KEEP
// names a folder that receives a copy of the last output.
// Counters: rows/s (features per second of wall time), MB/s (input .shp and
// .dbf bytes per second), cpu_s (the child's processor seconds), out_MB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extractor/host/HostBridge.h"
#include "extractor/host/HostMap.h"
#include "extractor/tasks/Application.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

// POSIX leaves this declaration to the program. Ogr2OgrFull hands it to posix_spawnp, so that
// ogr2ogr runs with the same environment as the benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Kept without an extension; the users below add .shp, .shx, .dbf, .prj or .cpg with
// replace_extension.
const fs::path kRoads = fs::path(QUILLON_TEST_DATA_DIR) / "ontario" / "roads";

fs::path Work() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("kvo_full_extract_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        // The handler cannot capture `p`, so it builds the path again. The forked children leave
        // through _exit and never run it, so the folder lasts until the parent exits.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("kvo_full_extract_bench_" + std::to_string(::getpid())), ec);
        });
        return p;
    }();
    return folder;
}

Bytes Load(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void Save(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// Reads four bytes, highest first: 00 00 01 2C gives 300. The bytes from `at` to `at + 3` must
// exist. Each is widened to unsigned before the shift, so a high top byte does not run into the
// sign bit of an int.
std::uint32_t Big32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// Overwrites four bytes in place with shifts of 24, 16, 8 and 0; the buffer must already reach
// that far.
void PutBig32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(v >> (24 - 8 * k));
}

// The megabytes cover the .shp and .dbf, not the index, and are the basis of MB/s.
struct Input {
    fs::path shp;
    int rows = 0;
    double megabytes = 0;
};

// The roads shapefile with its records repeated `copies` times: the main
// and index files record by record (numbers and offsets renumbered), the
// table's records appended under one header.
Input Repeat(int copies) {
    const Bytes shp = Load(fs::path(kRoads).replace_extension(".shp"));
    const Bytes shx = Load(fs::path(kRoads).replace_extension(".shx"));
    const Bytes dbf = Load(fs::path(kRoads).replace_extension(".dbf"));
    // The index is a 100-byte header followed by 8 bytes per record, so 1700 bytes mean 200
    // records.
    const std::size_t n = (shx.size() - 100) / 8;
    Bytes outShp(shp.begin(), shp.begin() + 100), outShx(shx.begin(), shx.begin() + 100);
    std::uint32_t number = 1;
    for (int k = 0; k < copies; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            // Offsets are stored in 16-bit words, hence the doubling: word 50 is byte 100, the
            // first one after the header.
            const std::size_t at = 2 * std::size_t{Big32(shx, 100 + 8 * i)};
            // The content length is stored in words too and leaves out the record's own 8-byte
            // header. A stored 24 gives 8 + 48 = 56 bytes to copy.
            const std::size_t length = 8 + 2 * std::size_t{Big32(shp, at + 4)};
            const std::size_t to = outShx.size();
            outShx.resize(to + 8);
            // The current size of the output is where this record will start, so the index entry
            // has to be written before the record is appended.
            PutBig32(outShx, to, static_cast<std::uint32_t>(outShp.size() / 2));
            PutBig32(outShx, to + 4, static_cast<std::uint32_t>((length - 8) / 2));
            const std::size_t from = outShp.size();
            outShp.insert(outShp.end(), shp.begin() + static_cast<std::ptrdiff_t>(at),
                          shp.begin() + static_cast<std::ptrdiff_t>(at + length));
            // The copied record header still holds the source's number. It is replaced by a count
            // that starts at 1 and runs on through all the copies.
            PutBig32(outShp, from, number++);
        }
    }
    // Byte 24 of both headers holds the file length in 16-bit words, header included, and can be
    // set only once all records are in. The bounds in the headers stay right, as the copies lie on
    // top of each other.
    PutBig32(outShp, 24, static_cast<std::uint32_t>(outShp.size() / 2));
    PutBig32(outShx, 24, static_cast<std::uint32_t>(outShx.size() / 2));

    // The table's header stores its numbers lowest byte first, unlike the big-endian fields
    // handled above: the header size at byte 8, the record size at byte 10 and, below, the record
    // count at byte 4.
    const std::size_t header = dbf[8] | std::size_t{dbf[9]} << 8, record = dbf[10] | std::size_t{dbf[11]} << 8;
    const std::uint32_t records = dbf[4] | std::uint32_t{dbf[5]} << 8 | std::uint32_t{dbf[6]} << 16 | std::uint32_t{dbf[7]} << 24;
    Bytes outDbf(dbf.begin(), dbf.begin() + static_cast<std::ptrdiff_t>(header));
    // This iterator points into the source, not into outDbf, so it stays valid while outDbf grows.
    const auto body = dbf.begin() + static_cast<std::ptrdiff_t>(header);
    // Exactly records * record bytes are taken, so an end mark after the source's last record does
    // not end up between the copies.
    for (int k = 0; k < copies; ++k) outDbf.insert(outDbf.end(), body, body + static_cast<std::ptrdiff_t>(records * record));
    // The dBASE end-of-file mark, written once after the last copy.
    outDbf.push_back(0x1A);
    const std::uint32_t total = records * static_cast<std::uint32_t>(copies);
    // Puts the new record count over the old one, lowest byte first: 300 becomes 2C 01 00 00.
    for (int k = 0; k < 4; ++k) outDbf[4 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(total >> (8 * k));

    Input in;
    in.shp = Work() / ("roads" + std::to_string(copies) + ".shp");
    Save(in.shp, outShp);
    Save(fs::path(in.shp).replace_extension(".shx"), outShx);
    Save(fs::path(in.shp).replace_extension(".dbf"), outDbf);
    for (const char* ext : {".prj", ".cpg"})
        fs::copy_file(fs::path(kRoads).replace_extension(ext), fs::path(in.shp).replace_extension(ext),
                      fs::copy_options::overwrite_existing);
    in.rows = static_cast<int>(n) * copies;
    in.megabytes = static_cast<double>(outShp.size() + outDbf.size()) / (1024.0 * 1024.0);
    return in;
}

const Input& Prepared() {
    static const Input in = [] {
        const char* env = std::getenv("QUILLON_BENCH_COPIES");
        // atoi yields 0 for text that is not a number, so an unset variable, zero, a negative
        // value and plain text all lead to the default of 20.
        const int copies = env ? std::atoi(env) : 0;
        return Repeat(copies > 0 ? copies : 20);
    }();
    return in;
}

// The whole layer through the extraction application: FORMAT "KVO",
// KVOTYPE "FULL", no boundary.
bool ExtractFull(const Input& in, const fs::path& out) {
    using namespace dda;
    const fs::path doc = out / "roads.dyx";
    // The @...@ marks are filled in below, which allows the XML to stay a raw string.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<mapdocument version="1" activeFrame="Roads"><pagelayout><mapframe frame="Roads" background="255,255,255"/></pagelayout>
<dataframe name="Roads" viewWidthPx="800"><spatialreference prj="@PRJ@"/>
<extent xmin="1390000" ymin="-260000" xmax="1720000" ymax="-10000"/><layers>
<featurelayer name="Roads" visible="true" minScale="0" maxScale="0" transparency="0">
<source kind="shapefile" workspace="@DIR@" dataset="@NAME@"/>
<renderer kind="simple" label="Roads"><symbol kind="simpleline" color="90,90,90" width="1"/></renderer>
</featurelayer></layers></dataframe></mapdocument>
)";
    // Replaces the first occurrence only, and each mark occurs once in the template. A key that is
    // not found makes replace throw std::out_of_range.
    const auto put = [&text](const std::string& key, const std::string& value) { text.replace(text.find(key), key.size(), value); };
    put("@PRJ@", fs::path(in.shp).replace_extension(".prj").string());
    put("@DIR@", in.shp.parent_path().string());
    put("@NAME@", in.shp.stem().string());
    // The temporary stream is closed at the end of the statement, so the document is complete on
    // disk before it is opened.
    std::ofstream(doc) << text;

    InstallHostBridge();
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto document = hostcarto::NewMapDocument();
    if (document->Open(win32::FromHostPath(doc.string())) != S_OK) return false;
    auto map = DDAPtr<IDDAMap>::Attach(CreateMapHandle(document->FocusMap()));
    dynamic_cast<IDDAApplicationAdmin2*>(app.get())->SetSourceMap(map.get());
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    auto properties = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    // Borrowed from `properties`, which must outlive it.
    auto* set = dynamic_cast<IDDAPropertySetEdit*>(properties.get());
    set->SetProperty(u"FORMAT", u"KVO");
    set->SetProperty(u"KVOTYPE", u"FULL");
    set->SetProperty(u"OUTPUT_PATH", win32::FromHostPath(out.string()).c_str());
    auto* admin = dynamic_cast<IDDAApplicationAdmin*>(app.get());
    // The tasks are created once the map and the properties are in place, and only then run.
    admin->CreateTasks();
    admin->Run();
    // Success means that the table named after the dataset exists. Measure empties the folder
    // first, so it cannot be one from an earlier run.
    return fs::exists(out / (in.shp.stem().string() + ".kvo"));
}

// Asks the shell to look the program up on the path; the status is 0 only if it is found.
bool HaveOgr2Ogr() { return std::system("command -v ogr2ogr >/dev/null 2>&1") == 0; }

// This runs inside the child forked by Measure and starts ogr2ogr as a further process. Because it
// is waited for here, its processor time is added to the child's and shows up in cpu_s.
bool Ogr2OgrFull(const Input& in, const fs::path& out) {
    std::vector<std::string> args = {"ogr2ogr", "-f", "FlatGeobuf", "-nlt", "PROMOTE_TO_MULTI", (out / "roads.fgb").string(),
                                     in.shp.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "ogr2ogr", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uintmax_t FolderBytes(const fs::path& p) {
    std::uintmax_t total = 0;
    // ExtractFull writes its map document into the same folder, so .dyx files are left out of the
    // output size.
    for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file() && e.path().extension() != ".dyx") total += e.file_size();
    return total;
}

// The run to be measured is a template argument, so both programs go through the same cleaning,
// forking, timing and counting.
template <bool (*Run)(const Input&, const fs::path&)>
void Measure(benchmark::State& state) {
    const Input& in = Prepared();
    const fs::path out = Work() / "out";
    for (auto _ : state) {
        // Emptying the folder happens before the clock starts, and keeps old files out of both the
        // success check and the output size.
        fs::remove_all(out);
        fs::create_directories(out);
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        // _exit skips the inherited exit handler that would delete the working folder.
        if (pid == 0) ::_exit(Run(in, out) ? 0 : 1);
        int status = 0;
        rusage usage{};
        // The checks run from left to right, so wait4 is not called after a failed fork, and the
        // status is looked at only once it has been filled in.
        const bool ok = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["rows/s"] = in.rows / seconds;
        state.counters["MB/s"] = in.megabytes / seconds;
        state.counters["cpu_s"] = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        state.counters["out_MB"] = static_cast<double>(FolderBytes(out)) / (1024.0 * 1024.0);
    }
    // Reached only if the run succeeded. The copy merges into the named folder, replacing files of
    // the same name and leaving others, so the outputs of both benchmarks can gather there.
    if (const char* keep = std::getenv("QUILLON_BENCH_KEEP")) {
        fs::create_directories(keep);
        fs::copy(out, keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }
    state.SetLabel(std::to_string(in.rows) + " rows, " + std::to_string(static_cast<int>(in.megabytes)) + " MB in");
}

void KvoFull(benchmark::State& state) { Measure<&ExtractFull>(state); }
void Ogr2OgrFlatGeobuf(benchmark::State& state) {
    // Checked before Measure, so that a missing program is reported as such and the input is not
    // prepared for it.
    if (!HaveOgr2Ogr()) {
        state.SkipWithError("ogr2ogr is not installed");
        return;
    }
    Measure<&Ogr2OgrFull>(state);
}

BENCHMARK(KvoFull)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// The time comes from SetIterationTime, and a single iteration is one complete run of the program.
BENCHMARK(Ogr2OgrFlatGeobuf)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
