// The measured side of bench/layer_export/layer-export-benchmark (ogr2ogr
// and gdal_grid do the same work there):
//
//   subset_divider_bench points OUT.shp N SEED   N points: the vertices of
//                        storms_xyz tiled side by side and jittered (seeded),
//                        fields ID and Z
//   subset_divider_bench divide IN.shp OUT.trs   40 % of IN into "training"
//                        and "test"; prints "features N training K test M ms T"
//   subset_divider_bench raster L.xml OUT.tif C  the layer's surface with C
//                        columns; prints "cells N ms T"
//   subset_divider_bench compare A.tif B.tif     the largest relative cell
//                        difference; exit 1 above 1e-9 or for other sizes
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "layer_export/ExportRules.h"
#include "layer_export/GeostatLayer.h"
#include "layer_export/SubsetDivider.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Point i reuses vertex i % v in tile i / v, so n may be far larger than the source file. Tiles
// lie 32 to a row, 110 apart in x, with rows 60 apart in y. With v = 10, i = 325 is vertex 5 of
// tile 32, which is column 0 of the second row: shifted by 0 in x and 60 in y.
int Points(const char* out, std::uint64_t n, std::uint64_t seed) {
    layer_export::GeostatLayer storms;
    storms.source = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/storms_xyz.shp";
    layer_export::PointSet vertices;
    std::string error;
    if (!layer_export::LoadPoints(storms, vertices, error)) {
        std::fprintf(stderr, "subset_divider_bench: %s\n", error.c_str());
        return 1;
    }
    // The lookup by name finds registered drivers only, so registration has to come first.
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    // A missing driver gives a null ds, and a null ds gives a null layer, so the single test of
    // layer below covers all three failures.
    std::unique_ptr<GDALDataset> ds(driver ? driver->Create(out, 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
    OGRLayer* layer = ds ? ds->CreateLayer("points", nullptr, wkbPoint, nullptr) : nullptr;
    OGRFieldDefn id("ID", OFTInteger64), z("Z", OFTReal);
    // The order of creation fixes the field indexes: ID becomes 0 and Z becomes 1, which the
    // SetField calls in the loop rely on.
    if (!layer || layer->CreateField(&id) != OGRERR_NONE || layer->CreateField(&z) != OGRERR_NONE) {
        std::fprintf(stderr, "subset_divider_bench: %s cannot be written\n", out);
        return 1;
    }
    // One generator runs through the whole loop with three draws a point, so adding or dropping a
    // draw changes the jitter of the points after it.
    layer_export::SubsetRandom random(seed);
    const std::size_t v = vertices.points.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto& p = vertices.points[i % v];
        const std::uint64_t tile = i / v;
        OGRFeature f(layer->GetLayerDefn());
        f.SetField(0, static_cast<GIntBig>(i));
        // Subtracting 0.5 centres the jitter: a draw of 0.75 raises z by 0.25, and the same draw
        // moves x or y by 0.025.
        f.SetField(1, p.z + (random.Uniform01() - 0.5));
        OGRPoint at(p.x + 110.0 * static_cast<double>(tile % 32) + (random.Uniform01() - 0.5) * 0.1,
                    p.y + 60.0 * static_cast<double>(tile / 32) + (random.Uniform01() - 0.5) * 0.1);
        f.SetGeometry(&at);
        if (layer->CreateFeature(&f) != OGRERR_NONE) return 1;
    }
    // The layer belongs to ds, whose destructor closes the dataset on return and so finishes the
    // files on disk.
    return 0;
}

int Divide(const char* in, const char* out) {
    std::string error;
    const std::int64_t total = layer_export::CountFeatures(in, error);
    // Stopping at zero as well as below it keeps the cast to unsigned lossless, so a negative
    // count cannot turn into a huge one.
    if (total <= 0) {
        std::fprintf(stderr, "subset_divider_bench: %s\n", error.c_str());
        return 1;
    }
    // The counts are worked out before the clock starts, and the same two values go into the
    // request and into the printed line.
    const auto counts = layer_export::CountsFor(static_cast<std::uint64_t>(total), 40);
    layer_export::DivideRequest request;
    request.input = in;
    request.terrastore = layer_export::CleanTerrastorePath(out);
    request.trainingName = "training";
    request.testName = "test";
    request.trainingCount = counts.training;
    request.testCount = counts.test;
    // A constant seed keeps the request the same from run to run, so that timings of one input can
    // be compared.
    request.seed = 1;
    layer_export::DivideHooks hooks;
    // Answering yes to each overwrite question lets the benchmark run unattended onto an output
    // that is already there.
    hooks.confirmOverwrite = [](const std::string&) { return true; };
    const auto t0 = Clock::now();
    const auto outcome = layer_export::DivideIntoSubsets(request, hooks);
    const double ms = Since(t0);
    if (outcome.status != layer_export::DivideStatus::Done) {
        std::fprintf(stderr, "subset_divider_bench: %s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("features %lld training %llu test %llu ms %.1f\n", static_cast<long long>(total),
                static_cast<unsigned long long>(counts.training), static_cast<unsigned long long>(counts.test), ms);
    return 0;
}

int Raster(const char* document, const char* out, long long columns) {
    layer_export::RasterExportRequest request;
    std::string error;
    if (!layer_export::LoadGeostatLayer(document, request.layer, error)) {
        std::fprintf(stderr, "subset_divider_bench: %s\n", error.c_str());
        return 1;
    }
    // This is a reference into the request, so the extent used for the grid is the one
    // LoadGeostatLayer has just filled in.
    const auto& l = request.layer;
    layer_export::RasterGridRules rules(l.xmin, l.ymin, l.xmax, l.ymax, 300, 300);
    // The column count comes straight from atoll, which turns text that is no number into 0, so
    // this answer decides whether the run goes on. Grid() is taken afterwards because it has to
    // reflect the new count.
    if (!rules.SetColumns(columns, error)) {
        std::fprintf(stderr, "subset_divider_bench: %s\n", error.c_str());
        return 1;
    }
    request.grid = rules.Grid();
    request.out = out;
    layer_export::ExportHooks hooks;
    hooks.confirmOverwrite = [](const std::string&) { return true; };
    const auto t0 = Clock::now();
    const auto outcome = layer_export::ExportRasterOutput(request, hooks);
    const double ms = Since(t0);
    if (outcome.status != layer_export::ExportStatus::Done) {
        std::fprintf(stderr, "subset_divider_bench: %s\n", outcome.message.c_str());
        return 1;
    }
    // The cast stands before the multiplication so that the product is formed in 64 bits: 50,000
    // rows of 50,000 columns are 2,500,000,000 cells, more than a 32-bit int holds.
    std::printf("cells %lld ms %.1f\n", static_cast<long long>(request.grid.rows) * request.grid.columns, ms);
    return 0;
}

// Reads band 1 whole. GDAL converts the cells to double whatever type the file stores, so rasters
// of different cell types can be compared. On failure the output arguments may already have been
// changed, so callers have to test the result first.
bool Read(const char* path, int& w, int& h, std::vector<double>& cells) {
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return false;
    w = ds->GetRasterXSize();
    h = ds->GetRasterYSize();
    cells.resize(static_cast<std::size_t>(w) * h);
    return ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, cells.data(), w, h, GDT_Float64, 0, 0, nullptr) ==
           CE_None;
}

int Compare(const char* a, const char* b) {
    GDALAllRegister();
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<double> ca, cb;
    // The order matters: sizes are compared after both reads have succeeded, and equal sizes
    // guarantee that ca and cb have the same length for the loop below.
    if (!Read(a, wa, ha, ca) || !Read(b, wb, hb, cb) || wa != wb || ha != hb) {
        std::printf("rasters differ in size or cannot be read\n");
        return 1;
    }
    double worst = 0;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        const double scale = std::max(std::fabs(ca[i]), std::fabs(cb[i]));
        // Equal cells are skipped, which also avoids 0 / 0 where both are zero. Cells of 200 and
        // 200.0001 give about 5e-7, which is above the limit; 0 against 5 gives 1.
        if (ca[i] != cb[i]) worst = std::max(worst, std::fabs(ca[i] - cb[i]) / scale);
    }
    std::printf("cells %zu largest-relative-difference %.3g\n", ca.size(), worst);
    return worst <= 1e-9 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "points" && argc == 5) return Points(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    if (cmd == "divide" && argc == 4) return Divide(argv[2], argv[3]);
    if (cmd == "raster" && argc == 5) return Raster(argv[2], argv[3], std::atoll(argv[4]));
    if (cmd == "compare" && argc == 4) return Compare(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: subset_divider_bench points OUT.shp N SEED | divide IN.shp OUT.trs | raster L.xml OUT.tif C |"
                 " compare A.tif B.tif\n");
    // Exit code 2 marks a wrong command line, apart from the 1 that the commands return when they
    // fail or the rasters differ.
    return 2;
}
