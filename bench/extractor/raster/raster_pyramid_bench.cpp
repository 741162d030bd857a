// Tiles per second of the mobile raster pyramid (read, export, cut, encode,
// write) beside gdal_retile.py -ps 256 256 -of JPEG with as many levels, on
// the Olinda scene (bands 3, 2, 1) enlarged 8 times to 2792 x 2816 pixels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extractor/raster/DDARaster.h"
#include "extractor/raster/MobileRasterExtractor.h"
#include "extractor/raster/RasterTask.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("raster_pyramid_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The enlarged scene (made once with gdal_translate).
const fs::path& Large() {
    // Made on the first call, before the timed loop of the benchmark that asks for it, and then
    // shared by both.
    static const fs::path file = [] {
        const fs::path out = Dir() / "olinda8.tif";
        const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif";
        // The bands are written in the order 3, 2, 1. At 800%, a scene of 349 x 352 pixels becomes
        // 2792 x 2816. The single quotes keep paths with spaces whole in the shell.
        const std::string cmd = "gdal_translate -q -b 3 -b 2 -b 1 -outsize 800% 800% -r bilinear '" + source + "' '" +
                                out.string() + "'";
        // Neither benchmark can do anything without this image, so a failure ends the whole
        // program.
        if (std::system(cmd.c_str()) != 0) std::abort();
        return out;
    }();
    return file;
}

// Derives the count from the file's layout instead of asking the extractor. The first four bytes
// give a position, lowest byte first; the bytes from there to the end, less five, are divided by
// five. A size of 10000 and a position of 9000 give (1000 - 5) / 5 = 199 tiles.
size_t TileCount(const fs::path& bin) {
    const auto size = fs::file_size(bin);
    FILE* f = std::fopen(bin.c_str(), "rb");
    unsigned char w[4] = {};
    if (!f || std::fread(w, 1, 4, f) != 4) std::abort();
    std::fclose(f);
    // The top byte is widened before its shift, as a value of 128 or more would not fit a signed
    // int after moving up 24 bits.
    const size_t index = w[0] | w[1] << 8 | w[2] << 16 | static_cast<size_t>(w[3]) << 24;
    return (size - index - 5) / 5;
}

void BM_MobileRasterPyramid(benchmark::State& state) {
    const fs::path input = Large();
    auto app = dda::DDAPtr<dda::IDDAApplication>::Attach(dda::CreateApplicationQO());
    // The registration is done once, ahead of the loop that creates and runs the tasks.
    dda::RegisterMobileRasterLayerExtractor();
    auto layer = hostcarto::NewRasterLayer(win32::FromHostPath(input.string()));
    const fs::path out = Dir() / "olinda8.bin";
    size_t tiles = 0;
    for (auto _ : state) {
        // The raster is created anew in each iteration from the one layer, so this step is part of
        // the measured time.
        auto raster = dda::DDAPtr<dda::IDDARaster>::Attach(dda::CreateLayerRaster(*layer));
        auto props = dda::DDAPtr<dda::DDAPropertySet>::Attach(dda::DDAPropertySet::Create());
        props->SetProperty(u"FORMAT", u"MRL");
        auto task = dda::DDAPtr<dda::DDARasterExtractionTask>::Attach(dda::CreateRasterExtractionTask(
            raster.get(), props.get(), decore::str_t(win32::FromHostPath(out.string()).c_str()), CDoubleBox8()));
        task->Run(nullptr);
        // The outcome is read from the task's status after Run, and the output is counted only if
        // it was successful.
        if (task->GetStatus() != dda::kSuccessful) {
            state.SkipWithError("extraction failed");
            break;
        }
        tiles = TileCount(out);
    }
    state.counters["tiles"] = static_cast<double>(tiles);
    // The tile count is that of one iteration; this flag multiplies it by the iterations before
    // dividing by the time. 700 tiles, 10 iterations and 35 seconds give 200 tiles/s.
    state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MobileRasterPyramid)->Unit(benchmark::kMillisecond)->UseRealTime();

// gdal_retile.py writes the leaves (argument 0) and with -levels 4 also
// reduced levels, as many as the pyramid has above its leaves; every .jpg
// it writes counts as a tile.
void BM_GdalRetile(benchmark::State& state) {
    // Argument 0 leaves the option out altogether, while 4 adds " -levels 4".
    const std::string levels = state.range(0) ? " -levels " + std::to_string(state.range(0)) : "";
    const fs::path input = Large();
    const fs::path target = Dir() / "retile";
    size_t tiles = 0;
    for (auto _ : state) {
        // Tiles from the previous iteration would otherwise be counted again below.
        fs::remove_all(target);
        fs::create_directories(target);
        const std::string cmd = "gdal_retile.py -q -ps 256 256 -of JPEG" + levels + " -targetDir '" + target.string() +
                                "' '" + input.string() + "' > /dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("gdal_retile.py failed");
            break;
        }
        // Reset on each pass, so the result is the count of one run and suits the per-iteration
        // rate below.
        tiles = 0;
        // The search is recursive because gdal_retile.py puts the reduced levels in subfolders of
        // the target.
        for (const auto& e : fs::recursive_directory_iterator(target))
            if (e.path().extension() == ".jpg") ++tiles;
    }
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsIterationInvariantRate);
}
// The work is done in a process started through the shell, so this process's own processor time
// would miss it; wall time covers it.
BENCHMARK(BM_GdalRetile)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
