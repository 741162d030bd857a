// The Kvo extraction of the roads layer and of a copy replicated 100 times
// (the copies side by side), FULL without a boundary and CLIPBLOCKS with the
// middle half of the layer as boundary, beside ogr2ogr -f FlatGeobuf on the
// same input (whole, and with -clipsrc over the same box). Each run is a
// child process, so its peak memory (maximum resident set) is its own.
// Counters: features/s (features read from the source per second of wall
// time), cpu_s (the child's processor seconds) and peak_MB.
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extractor/host/HostBridge.h"
#include "extractor/host/HostMap.h"
#include "extractor/tasks/Application.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;

// The folder is made on the first call and its name carries the process id, so two runs at once do
// not share files.
const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path p = fs::temp_directory_path() / ("extraction_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        // std::atexit takes a plain function, so the lambda captures nothing and builds the path
        // again from the process id. The children started by InChild end with _exit, which skips
        // these handlers, so the folder outlives each child and goes only when the parent exits.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("extraction_bench_" + std::to_string(::getpid())), ec);
        });
        return p;
    }();
    return folder;
}

const fs::path kRoads = fs::path(QUILLON_TEST_DATA_DIR) / "ontario" / "roads.shp";

// The extent covers the whole grid of copies, not one copy, because Box derives the clip box from
// it.
struct Input {
    fs::path shp;
    int features = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// roads.shp copied `copies` times in a grid of copies side by side.
Input Replicate(int copies) {
    Input in;
    in.shp = Folder() / ("roads_x" + std::to_string(copies) + ".shp");
    SHPHandle src = SHPOpen(kRoads.string().c_str(), "rb");
    DBFHandle dsrc = DBFOpen(kRoads.string().c_str(), "rb");
    int n = 0, type = 0;
    double lo[4], hi[4];
    SHPGetInfo(src, &n, &type, lo, hi);
    SHPHandle dst = SHPCreate(in.shp.string().c_str(), type);
    DBFHandle ddst = DBFCreate(in.shp.string().c_str());
    const int fields = DBFGetFieldCount(dsrc);
    for (int f = 0; f < fields; ++f) {
        // Eleven characters of field name and the terminating zero are the most that
        // DBFGetFieldInfo writes here.
        char name[12];
        int width = 0, decimals = 0;
        const DBFFieldType t = DBFGetFieldInfo(dsrc, f, name, &width, &decimals);
        DBFAddField(ddst, name, t, width, decimals);
    }
    // A hundred copies form a 10 by 10 grid and a single copy a grid of one. With side 10, copy 37
    // lands in column 7 (37 % 10) and row 3 (37 / 10), moved by 7w and 3h.
    const int side = copies >= 100 ? 10 : 1;
    const double w = hi[0] - lo[0], h = hi[1] - lo[1];
    int out = 0;
    for (int k = 0; k < copies; ++k) {
        const double dx = (k % side) * w, dy = (k / side) * h;
        for (int i = 0; i < n; ++i) {
            SHPObject* o = SHPReadObject(src, i);
            for (int v = 0; v < o->nVertices; ++v) o->padfX[v] += dx, o->padfY[v] += dy;
            // The object still carries the bounds read from the source, so they are computed again
            // from the moved vertices before the record is written.
            SHPComputeExtents(o);
            // Shape number -1 appends. One shape and one table row are added per pass, which keeps
            // row `out` paired with its shape.
            SHPWriteObject(dst, -1, o);
            SHPDestroyObject(o);
            for (int f = 0; f < fields; ++f) {
                // Nulls are carried over as nulls. Other values travel as text whatever the
                // field's type, which works because the target fields have the same type, width
                // and decimals.
                if (DBFIsAttributeNULL(dsrc, i, f)) DBFWriteNULLAttribute(ddst, out, f);
                else DBFWriteStringAttribute(ddst, out, f, DBFReadStringAttribute(dsrc, i, f));
            }
            ++out;
        }
    }
    in.features = out;
    in.xmin = lo[0];
    in.ymin = lo[1];
    in.xmax = lo[0] + side * w;
    // The division rounds up so that a partly filled last row counts: 100 copies with side 10 give
    // 109 / 10 = 10 rows, and one copy gives 1.
    in.ymax = lo[1] + ((copies + side - 1) / side) * h;
    // Closing writes out the final headers of the new files, so it has to come before anything
    // opens them.
    SHPClose(src);
    SHPClose(dst);
    DBFClose(dsrc);
    DBFClose(ddst);
    // Extract names this .prj as the data frame's spatial reference, so the copy needs one under
    // its own name.
    fs::copy_file(fs::path(kRoads).replace_extension(".prj"), fs::path(in.shp).replace_extension(".prj"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(kRoads).replace_extension(".cpg"), fs::path(in.shp).replace_extension(".cpg"),
                  fs::copy_options::overwrite_existing);
    return in;
}

// The first call builds both inputs, whichever is asked for. Run calls this in the parent before
// any fork, so the preparation stays out of the measured time and the children find the files
// ready. Any number other than 1 selects the hundredfold input.
const Input& Prepared(int copies) {
    static Input one = Replicate(1);
    static Input hundred = Replicate(100);
    return copies == 1 ? one : hundred;
}

// The middle half of the input's extent.
void Box(const Input& in, double b[4]) {
    // A quarter is cut from each side: an extent from 0 to 400 gives 100 to 300. The box is half
    // as wide and half as high, so it covers a quarter of the area.
    const double w = in.xmax - in.xmin, h = in.ymax - in.ymin;
    b[0] = in.xmin + 0.25 * w;
    b[1] = in.ymin + 0.25 * h;
    b[2] = in.xmin + 0.75 * w;
    b[3] = in.ymin + 0.75 * h;
}

// Fixed notation with three decimals, never an exponent. Extract and Ogr both format the box
// through this, so the two programs get identically rounded limits.
std::string Num(double v) {
    char t[64];
    std::snprintf(t, sizeof t, "%.3f", v);
    return t;
}

// Runs f in a child; seconds taken, the child's processor seconds (user and
// system) and its peak resident MB.
template <class F>
bool InChild(F&& f, double& seconds, double& cpu, double& peakMB) {
    // The clock starts before the fork, so the time includes creating the process as well as the
    // work in f.
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // _exit leaves without running exit handlers or static destructors inherited from the parent;
    // a normal exit would delete the shared folder. The result of f becomes the exit status, 0 for
    // success.
    if (pid == 0) ::_exit(f() ? 0 : 1);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas getrusage for children would mix in the
    // earlier runs. On failure the output arguments stay as the caller set them.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Linux gives ru_maxrss in kilobytes: 204800 becomes 200 MB.
    peakMB = usage.ru_maxrss / 1024.0;
    cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    // A child ended by a signal has not exited normally and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Extract(const Input& in, bool clip) {
    using namespace dda;
    const fs::path out = Folder() / (clip ? "kvo_clip" : "kvo_full");
    // The result is judged by whether the output file exists, so a file left from an earlier run
    // must not remain.
    fs::remove_all(out);
    fs::create_directories(out);
    double b[4];
    Box(in, b);
    const fs::path doc = out / "doc.dyx";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the document before Open reads it below.
    std::ofstream(doc) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mapdocument version=\"1\" activeFrame=\"F\">"
                          "<pagelayout><mapframe frame=\"F\" background=\"255,255,255\"/></pagelayout>"
                          "<dataframe name=\"F\" viewWidthPx=\"1000\"><spatialreference prj=\""
                       << fs::path(in.shp).replace_extension(".prj").string() << "\"/><extent xmin=\"" << Num(b[0])
                       << "\" ymin=\"" << Num(b[1]) << "\" xmax=\"" << Num(b[2]) << "\" ymax=\"" << Num(b[3])
                       << "\"/><layers><featurelayer name=\"Roads\" visible=\"true\" minScale=\"0\" maxScale=\"0\" "
                          "transparency=\"0\"><source kind=\"shapefile\" workspace=\""
                       << in.shp.parent_path().string() << "\" dataset=\"" << in.shp.stem().string()
                       << "\"/><renderer kind=\"simple\" label=\"x\"><symbol kind=\"simpleline\" color=\"0,0,0\" "
                          "width=\"1\"/></renderer></featurelayer></layers></dataframe></mapdocument>\n";
    InstallHostBridge();
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto document = hostcarto::NewMapDocument();
    if (document->Open(win32::FromHostPath(doc.string())) != S_OK) return false;
    auto source = DDAPtr<IDDAMap>::Attach(CreateMapHandle(document->FocusMap()));
    dynamic_cast<IDDAApplicationAdmin2*>(app.get())->SetSourceMap(source.get());
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    // The cast pointer is only borrowed: `props` owns the object and has to stay alive while
    // `edit` is used.
    auto* edit = dynamic_cast<IDDAPropertySetEdit*>(props.get());
    edit->SetProperty(u"FORMAT", u"KVO");
    edit->SetProperty(u"KVOTYPE", clip ? u"CLIPBLOCKS" : u"FULL");
    edit->SetProperty(u"OUTPUT_PATH", win32::FromHostPath(out.string()).c_str());
    // The box itself is not passed here; it reaches the application only as the extent written
    // into the document. A FULL run carries the same extent but sets no boundary type.
    if (clip) edit->SetProperty(u"BOUNDTYPE", u"EXTENT");
    auto* admin = dynamic_cast<IDDAApplicationAdmin*>(app.get());
    // The properties are set before the tasks are created from the project, and Run comes last.
    admin->CreateTasks();
    admin->Run();
    return fs::exists(out / (in.shp.stem().string() + ".kvo"));
}

bool Ogr(const Input& in, bool clip) {
    const fs::path out = Folder() / (clip ? "ogr_clip.fgb" : "ogr_full.fgb");
    fs::remove(out);
    // Promoting to multi geometries gives the output layer one geometry type even where single and
    // multipart lines are mixed.
    std::vector<std::string> args = {"ogr2ogr", "-f", "FlatGeobuf", "-nlt", "PROMOTE_TO_MULTI"};
    if (clip) {
        double b[4];
        Box(in, b);
        args.insert(args.end(), {"-clipsrc", Num(b[0]), Num(b[1]), Num(b[2]), Num(b[3])});
    }
    args.insert(args.end(), {out.string(), in.shp.string()});
    // The pointers lead into the strings of `args`, which must not change from here on. execvp
    // needs the closing null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("ogr2ogr", argv.data());
    // Reached only if execvp could not start the program, since on success it does not return. The
    // child then exits with 1 and the run is reported as failed.
    return false;
}

void Run(benchmark::State& state, bool ogr) {
    const Input& in = Prepared(static_cast<int>(state.range(0)));
    const bool clip = state.range(1) != 0;
    for (auto _ : state) {
        double seconds = 0, cpu = 0, peak = 0;
        const bool ok = InChild([&] { return ogr ? Ogr(in, clip) : Extract(in, clip); }, seconds, cpu, peak);
        if (!ok) {
            state.SkipWithError(ogr ? "ogr2ogr failed" : "extraction failed");
            return;
        }
        // The benchmarks use manual time, so the wall time measured by InChild is what gets
        // reported.
        state.SetIterationTime(seconds);
        state.counters["features/s"] = in.features / seconds;
        state.counters["cpu_s"] = cpu;
        state.counters["peak_MB"] = peak;
    }
}

void Kvo(benchmark::State& state) { Run(state, false); }
void Ogr2Ogr(benchmark::State& state) { Run(state, true); }

// Arguments: copies of the roads layer, clip (0 FULL / whole, 1 CLIPBLOCKS
// with a boundary / -clipsrc).
BENCHMARK(Kvo)->ArgsProduct({{1, 100}, {0, 1}})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// The product gives four cases: 1/0, 1/1, 100/0 and 100/1, as copies/clip. Each does one
// iteration, since one iteration is a whole process run.
BENCHMARK(Ogr2Ogr)->ArgsProduct({{1, 100}, {0, 1}})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
