// Block extraction of a Kvo source table: the Ontario roads repeated
// kCopies times as one table of 1000-record blocks, extracted with BLOCKS
// (every block copied as stored) and with CLIPBLOCKS under a boundary over
// the middle of the roads (cut blocks decoded, clipped and coded again),
// beside copying the table's files. Rates are megabytes of the source
// table per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "extractor/dda/Geometry.h"
#include "extractor/host/HostBridge.h"
#include "extractor/kvo/KvoExtractors.h"
#include "bench/support/RepeatedRows.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 100;

shptable::Source Replicated(const shptable::Source& s) { return quillon_bench::RepeatedRows(s, kCopies); }

// The extent is that of the roads before they are repeated, and the clip polygon is derived from
// it.
struct Prepared {
    fs::path folder;
    fs::path table;
    double bytes = 0;  // .kvo and .kvi
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

const Prepared& Prepare() {
    // Built once and shared by both benchmarks, on whichever call comes first, outside their timed
    // loops.
    static const Prepared p = [] {
        Prepared r;
        r.folder = fs::temp_directory_path() / ("kvo_block_bench_" + std::to_string(::getpid()));
        fs::create_directories(r.folder);
        const shptable::Source roads = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads", 0x900);
        shptable::Write(Replicated(roads), (r.folder / "roads").string(), 0x900, 1000);
        r.table = r.folder / "roads.kvo";
        // Both benchmarks base their rate on this sum, so extraction and plain copying can be
        // compared directly.
        r.bytes = static_cast<double>(fs::file_size(r.table) + fs::file_size(r.folder / "roads.kvi"));
        r.xmin = roads.minX, r.ymin = roads.minY, r.xmax = roads.maxX, r.ymax = roads.maxY;
        // Installed as part of the preparation, so it is in place before the extraction benchmark
        // creates its application object.
        dda::InstallHostBridge();
        return r;
    }();
    return p;
}

// Removes the folder at program exit. Each benchmark declares its static instance after calling
// Prepare, so the prepared data was constructed first and is destroyed last, and its path is still
// valid in this destructor. The second instance finds the folder already gone, which remove_all
// accepts.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        if (!Prepare().folder.empty()) fs::remove_all(Prepare().folder, ec);
    }
};

// Arg 0: BLOCKS without a boundary; 1: CLIPBLOCKS under the middle half.
void BM_KvoBlockExtraction(benchmark::State& state) {
    const Prepared& p = Prepare();
    static Cleanup cleanup;
    auto app = dda::DDAPtr<dda::IDDAApplication>::Attach(dda::CreateApplicationQO());
    const bool clip = state.range(0) != 0;
    int features = 0;
    for (auto _ : state) {
        // Each iteration builds its task, map and properties anew, so no state carries over; this
        // setup is part of the measured time.
        auto task = dda::DDAPtr<dda::IDDAExtractionTaskEdit>::Attach(dda::CreateEditableExtractionTask());
        task->SetSourcePath(win32::FromHostPath(p.table.string()).c_str());
        task->SetOutputPath(win32::FromHostPath((p.folder / "out").string()).c_str());
        auto map = dda::DDAPtr<dda::IDDAOIDMapEdit>::Attach(dda::CreateRangeOIDMap());
        dynamic_cast<dda::IDDAExtractionTaskOIDMapEdit*>(task.get())->SetOIDMap(map.get());
        auto props = dda::DDAPtr<dda::IDDAPropertySet>::Attach(task->GetProperties());
        auto* edit = dynamic_cast<dda::IDDAPropertySetEdit*>(props.get());
        edit->SetProperty(u"KVOTYPE", clip ? u"CLIPBLOCKS" : u"BLOCKS");
        edit->SetProperty(u"FILE_EXT", u".kvo");
        if (clip) {
            // A quarter comes off each side: with x from 0 to 400, dx is 100 and the box runs from
            // 100 to 300.
            const double dx = 0.25 * (p.xmax - p.xmin), dy = 0.25 * (p.ymax - p.ymin);
            const double x0 = p.xmin + dx, x1 = p.xmax - dx, y0 = p.ymin + dy, y1 = p.ymax - dy;
            auto g = dda::DDAPtr<dda::IDDAGeometry>::Attach(dda::CreateGeometry(dda::kGeometryPolygon, 5, 1));
            // The corners run clockwise from the lower left, and the fifth point repeats the first
            // to close the ring.
            const double xs[] = {x0, x0, x1, x1, x0}, ys[] = {y0, y1, y1, y0, y0};
            for (int i = 0; i < 5; ++i) g->SetPoint(i, xs[i], ys[i]);
            task->SetClipGeometry(g.get());
        }
        // This choice has to agree with the KVOTYPE set above; both follow from `clip`.
        auto extractor = dda::DDAPtr<dda::IDDAExtractor>::Attach(clip ? dda::CreateKvoBlockClipExtractor()
                                                                       : dda::CreateKvoBlockExtractor());
        features = extractor->Extract(task.get(), nullptr);
        // A run without features would give a meaningless rate, so it ends the benchmark with an
        // error.
        if (features <= 0) {
            state.SkipWithError("nothing extracted");
            break;
        }
    }
    state.counters["features"] = features;
    // The rate counts the source table's bytes in both modes, even where clipping writes out less.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
}
// Wall time is the basis, because processor time would leave out waiting for the disk.
BENCHMARK(BM_KvoBlockExtraction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copying the table's files: the floor of a block copy.
void BM_CopyTableFiles(benchmark::State& state) {
    const Prepared& p = Prepare();
    // Declared after the call to Prepare, for the order of destruction that Cleanup relies on.
    static Cleanup cleanup;
    for (auto _ : state)
        for (const char* ext : {".kvo", ".kvi"})
            fs::copy_file(p.folder / (std::string("roads") + ext), p.folder / (std::string("copy") + ext),
                          fs::copy_options::overwrite_existing);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_CopyTableFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
