// Filling a mobile service cache from the loopback map service: features
// and raster tiles per second through the web-service form, the request
// and answer coding, the loopback HTTP round trips and the SQLite writes
// together.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "gptools/ServiceCache/MobileMapCache.h"
#include "platform/host/mapservice/Http.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace gmsc;

struct Always : IMobileTrackCancel {
    bool Continue() override { return true; }
};

// Fills one layer of a new cache per iteration; items are what it holds
// (the 814 water polygons, the 46 tiles of the relief's four levels).
void Fill(benchmark::State& state, int layer, std::int64_t perRun) {
    auto service = mapservice::OpenServiceFolder((fs::path(QUILLON_TEST_DATA_DIR) / "mapservice").string());
    mapservice::LoopbackServer server(service);
    const std::string url = server.Url();
    const str_t address(std::u16string(url.begin(), url.end()).c_str());
    const MobileCoreApi* api = LoadMobileCore(QUILLON_HALVANE);
    if (!api) {
        state.SkipWithError("the mobile-core library does not load");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("service_cache_bench_" + std::to_string(::getpid()));
    std::int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto cache = CreateMobileMapCache(*api);
        if (!cache->CreateCache(str_t(win32::FromHostPath(dir.string()).c_str()), address, nullptr)) {
            state.SkipWithError("the cache cannot be created");
            break;
        }
        state.ResumeTiming();
        Always go;
        cache->ExtractLayer(layer, cache->GetFullExtent(), go, str_t());
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
        items += perRun;
    }
    state.SetItemsProcessed(items);
    fs::remove_all(dir);
}

void BM_FeaturesFromLoopback(benchmark::State& state) { Fill(state, 2, 814); }
void BM_TilesFromLoopback(benchmark::State& state) { Fill(state, 3, 46); }

BENCHMARK(BM_FeaturesFromLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TilesFromLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
