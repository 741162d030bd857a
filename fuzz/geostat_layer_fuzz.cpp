// The bytes as a geostatistical layer document, exported to a raster of at
// most 64 × 64 cells: no crash, every cell is the nodata value or lies within
// the range of the measured values (a weighted mean of them), and the grid's
// cells equal predictions made over every point.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "layer_export/ExportRules.h"
#include "layer_export/GeostatLayer.h"

QUILLON_FUZZ_SEEDS(geostat_layer) {
    for (const char* name : {"storms.xml", "columbus.xml", "columbus_block.xml"}) {
        std::ifstream in(std::filesystem::path(QUILLON_TEST_DATA_DIR) / "geostat" / name, std::ios::binary);
        w.PutText("geostat_layer", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    w.PutText("geostat_layer",
              "<GeostatLayer name='p'><Points><Point x='1' y='1' z='5'/><Point x='9' y='2' z='-7'/>"
              "<Point x='4' y='8' z='3e5'/></Points><Interpolation power='12' radius='6' nodata='-1'/>"
              "<Extent xmin='0' ymin='0' xmax='10' ymax='10'/><Block x='3' y='2'/></GeostatLayer>");
}

QUILLON_FUZZ_TARGET(geostat_layer) {
    layer_export::GeostatLayer layer;
    std::string error;
    if (!layer_export::ParseGeostatLayer(std::string(reinterpret_cast<const char*>(data), size), "", layer, error))
        return 0;
    // Only the document's own points: a named source is a file of the machine.
    if (!layer.source.empty()) return 0;
    layer_export::RasterGridRules rules(layer.xmin, layer.ymin, layer.xmax, layer.ymax, 64, 64);
    const double width = layer.xmax - layer.xmin, height = layer.ymax - layer.ymin;
    if (!rules.SetCellSize(layer_export::InitialCellSize(width, height, 64, 64), error)) return 0;
    if (rules.Rows() > 64 || rules.Columns() > 64) {
        // A long, thin extent: its longer side sets the cell.
        if (!(width > height ? rules.SetColumns(64, error) : rules.SetRows(64, error))) return 0;
    }
    if (rules.Rows() > 64 || rules.Columns() > 64 || rules.Rows() < 1 || rules.Columns() < 1) std::abort();
    layer_export::RasterExportRequest request;
    request.layer = layer;
    request.grid = rules.Grid();
    request.blockX = std::min(layer.blockX, 4);
    request.blockY = std::min(layer.blockY, 4);
    request.layer.inlinePoints.resize(std::min<std::size_t>(layer.inlinePoints.size(), 256));
    request.out = fuzz::ScratchFolder() + "/layer.tif";
    layer_export::ExportHooks hooks;
    hooks.confirmOverwrite = [](const std::string&) { return true; };
    const layer_export::ExportOutcome outcome = layer_export::ExportRasterOutput(request, hooks);
    if (outcome.status != layer_export::ExportStatus::Done) return 0;

    layer_export::PointSet points;
    if (!layer_export::LoadPoints(request.layer, points, error)) std::abort();
    double low = points.points[0].z, high = low;
    for (const auto& p : points.points) low = std::min(low, p.z), high = std::max(high, p.z);
    std::vector<double> cells;
    bool cancelled = false;
    const bool block = layer.blockOffered && layer.blockApplies;
    if (!layer_export::InterpolateGrid(points, request.layer, request.grid, block ? request.blockX : 1,
                                       block ? request.blockY : 1, cells, nullptr, cancelled))
        std::abort();
    const double slack = 1e-9 * std::max(std::abs(low), std::abs(high));
    const layer_export::GridForm& g = request.grid;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double v = cells[i];
        // The bucketed grid sums what a look at every point sums, in order.
        double all = layer.nodata;
        if (!block) {
            const int r = static_cast<int>(i / static_cast<std::size_t>(g.columns)), c = static_cast<int>(i % g.columns);
            layer_export::PredictAt(points.points, request.layer, g.xmin + (c + 0.5) * g.cell,
                                    g.ymax - (r + 0.5) * g.cell, all);
            if (!(all == v || (std::isnan(all) && std::isnan(v)))) std::abort();
        }
        if (v == layer.nodata) continue;
        if (!(v >= low - slack && v <= high + slack)) std::abort();
    }
    return 0;
}
