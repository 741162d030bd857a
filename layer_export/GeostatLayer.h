// A geostatistical layer: an inverse-distance surface over measured points,
// read from its layer document, and its exports to a GeoTIFF raster and to a
// vector dataset (the points with their prediction, or the surface's
// contours).
//
// Layer document:
//   <GeostatLayer name="storms">
//     <Points source="../shapefiles/storms_xyz.shp" take="vertices|centroids"
//             value="FIELD"/>          (no value: the vertices' Z)
//     or <Points><Point x="" y="" z=""/>...</Points>
//     <Interpolation power="2" radius="10" nodata="0"/>  (power 0..12,
//                                    radius 1e-6..1e12, values within ±1e200)
//     <Extent xmin="" ymin="" xmax="" ymax=""/>
//     <Block x="2" y="2" applies="true"/>   (optional: the block form)
//     <Contours interval="100"/>            (optional: the contours item)
//   </GeostatLayer>
// A relative source is read from the document's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace layer_export {

struct GeostatPoint {
    double x = 0, y = 0, z = 0;
};

struct GeostatLayer {
    std::string name;
    std::string source;      // a vector dataset OGR reads; empty: inline points
    bool centroids = false;  // polygons' centroids, else every vertex
    std::string valueField;  // empty: the vertices' Z
    std::vector<GeostatPoint> inlinePoints;
    double power = 2;
    double radius = 0;
    double nodata = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool blockOffered = false;  // the data offers the block form
    bool blockApplies = false;  // block interpolation applies
    int blockX = 1, blockY = 1;
    double contourInterval = 0;  // above 0: the layer offers contours
};

// Parses a layer document; false with `error` naming the cause. A relative
// source is resolved against `folder`.
bool ParseGeostatLayer(std::string_view document, const std::string& folder, GeostatLayer& layer, std::string& error);
// Reads and parses the document at `path`; the error names the file.
bool LoadGeostatLayer(const std::string& path, GeostatLayer& layer, std::string& error);

struct PointSet {
    std::vector<GeostatPoint> points;
    std::string srsWkt;  // empty when the source has none
};

// The layer's measured points: inline ones, or read from its source.
bool LoadPoints(const GeostatLayer& layer, PointSet& points, std::string& error);

// Inverse distance to a power over the points within the search radius of
// (x, y); a point closer than 1e-13 squared units gives its own value.
// False when no point lies within the radius. `skip` (an index) is left out.
bool PredictAt(const std::vector<GeostatPoint>& points, const GeostatLayer& layer, double x, double y,
               double& value, std::size_t skip = static_cast<std::size_t>(-1));

// A north-up grid: the top-left corner, square cells, its size.
struct GridForm {
    double xmin = 0, ymax = 0, cell = 0;
    int columns = 0, rows = 0;
};

// The cells' values, rows top first. With a block of bx × by points per cell
// a cell holds the mean of the predictions at those points' centres that
// have one; a cell with none holds the layer's nodata. `progress` is called
// after each row (rows done, rows); false cancels (the answer is false with
// `cancelled` set).
bool InterpolateGrid(const PointSet& points, const GeostatLayer& layer, const GridForm& grid, int bx, int by,
                     std::vector<double>& cells, const std::function<bool(int, int)>& progress, bool& cancelled);

enum class ExportStatus { Done, Declined, Cancelled, Failed };

struct ExportOutcome {
    ExportStatus status = ExportStatus::Failed;
    std::string message;  // "Export has failed\n" and the cause, or the declined question
};

struct ExportHooks {
    // Asked when the output exists: true replaces it.
    std::function<bool(const std::string& question)> confirmOverwrite;
    // Called with (done, total); false cancels.
    std::function<bool(std::uint64_t, std::uint64_t)> progress;
};

struct RasterExportRequest {
    GeostatLayer layer;
    GridForm grid;
    int blockX = 1, blockY = 1;  // used when the layer offers the block form and it applies
    std::string out;             // the GeoTIFF to write
};

// Writes the surface as a Float64 GeoTIFF under a temporary name beside the
// output and puts it in place only after it was written whole: a failure or
// a cancel leaves an existing output as it was and no temporary file.
ExportOutcome ExportRasterOutput(const RasterExportRequest& request, const ExportHooks& hooks);

enum class VectorItem { PointsWithPrediction, Contours };

// "points with prediction" and "contours"; false for any other name.
bool VectorItemByName(const std::string& name, VectorItem& item);

struct VectorExportRequest {
    GeostatLayer layer;
    VectorItem item = VectorItem::PointsWithPrediction;
    GridForm grid;  // the surface the contours follow
    std::string out;  // PATH.shp, or a feature class inside a ".trs"/".mdb" Terrastore
};

// Points: fields VALUE (measured) and PREDICTED (from the other points, the
// layer's nodata when none is near). Contours: fields ID and ELEV at every
// multiple of the layer's interval. A shapefile is written under temporary
// names and renamed into place after success; a Terrastore feature class is
// written in one transaction. A failure or a cancel leaves the older output.
ExportOutcome ExportVectorOutput(const VectorExportRequest& request, const ExportHooks& hooks);

}  // namespace layer_export
