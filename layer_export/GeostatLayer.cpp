/*
 * Reads a layer document, gathers its measured points and exports an inverse-distance surface as a
 * raster, as contours or as points with their predictions. Data runs from ParseGeostatLayer
 * through LoadPoints to Predict, the one formula behind both InterpolateGrid and PredictAt; the
 * two export functions drive the later stages and turn errors into an outcome. Rasters and
 * shapefiles are built under a reserved name beside the target and moved in at the end, while
 * Terrastore output relies on a transaction. GDAL's last-error state is shared by these steps, so
 * it is reset before work whose failure is reported from it.
 */
#include "layer_export/GeostatLayer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include "layer_export/GdalHandles.h"
#include "layer_export/SubsetDivider.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace layer_export {

namespace fs = std::filesystem;

namespace {

// Together these limits keep the sums in Predict finite. The nearest point that is still weighted
// has d^2 = 1e-13, which at power 12 weighs 1e78; times a value of 1e200 that is 1e278, below the
// double limit of about 1.8e308. At the far end, a distance of 1e12 weighs 1e-144, still above 0.
constexpr double kMaxPower = 12, kMinRadius = 1e-6, kMaxRadius = 1e12, kMaxValue = 1e200;

using gdal::Dataset;
using gdal::LastError;

ExportOutcome Failed(const std::string& cause) { return {ExportStatus::Failed, "Export has failed\n" + cause}; }

// A finite number from an attribute; `missing` when the attribute is absent.
bool Number(const CPLXMLNode* node, const char* name, double& value, bool required, std::string& error) {
    // An absent optional attribute counts as success and leaves value alone, so the caller's
    // default stands.
    const char* text = CPLGetXMLValue(node, name, nullptr);
    if (!text) {
        if (required) error = std::string("missing ") + node->pszValue + " " + name;
        return !required;
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The whole text must be the number: "12m" stops early, "1e999" sets ERANGE, and "inf" or
    // "nan" parse but are not finite. value is written only after these checks.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        error = std::string(node->pszValue) + " " + name + " \"" + text + "\" is not a finite number";
        return false;
    }
    value = v;
    return true;
}

bool Count(const CPLXMLNode* node, const char* name, int& value, std::string& error) {
    // Starting from the current value keeps the default when the attribute is absent. Going
    // through double lets "2.5" be refused as not whole rather than cut to 2.
    double v = value;
    if (!Number(node, name, v, false, error)) return false;
    if (v < 1 || v > 32767 || v != std::floor(v)) {
        error = std::string(node->pszValue) + " " + name + " must be a whole number from 1 to 32767";
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// A null text, or a word outside these three, counts as false; case is ignored.
bool Flag(const char* text) { return text && (EQUAL(text, "true") || EQUAL(text, "1") || EQUAL(text, "yes")); }

// A polygon's parts are its rings, the exterior one first.
void AddVertices(OGRGeometryH g, bool centroids, double value, bool useZ, std::vector<GeostatPoint>& out) {
    if (!g || OGR_G_IsEmpty(g)) return;
    // Flattening drops the Z and M marks, so a 3D polygon compares equal to wkbPolygon below.
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
    // A multipolygon gives one centroid for all its parts. When no centroid can be made the
    // geometry adds nothing; it does not fall back to its vertices.
    if (centroids && (type == wkbPolygon || type == wkbMultiPolygon || type == wkbCurvePolygon ||
                      type == wkbMultiSurface)) {
        const gdal::Geometry c(OGR_G_CreateGeometry(wkbPoint));
        if (c && OGR_G_Centroid(g, c.get()) == OGRERR_NONE && !OGR_G_IsEmpty(c.get()))
            out.push_back({OGR_G_GetX(c.get(), 0), OGR_G_GetY(c.get(), 0), value});
        return;
    }
    if (type == wkbPoint) {
        out.push_back({OGR_G_GetX(g, 0), OGR_G_GetY(g, 0), useZ ? OGR_G_GetZ(g, 0) : value});
    } else if (type == wkbLineString || type == wkbLinearRing) {
        const int n = OGR_G_GetPointCount(g);
        for (int i = 0; i < n; ++i) out.push_back({OGR_G_GetX(g, i), OGR_G_GetY(g, i), useZ ? OGR_G_GetZ(g, i) : value});
    } else if (type == wkbPolygon) {
        const int n = OGR_G_GetGeometryCount(g);
        for (int i = 0; i < n; ++i) AddVertices(OGR_G_GetGeometryRef(g, i), false, value, useZ, out);
    } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
        // Multi-part types arrive here as well, since OGR derives them from the collection type.
        // Passing centroids on lets each polygon inside a mixed collection give its own centroid.
        const int n = OGR_G_GetGeometryCount(g);
        for (int i = 0; i < n; ++i) AddVertices(OGR_G_GetGeometryRef(g, i), centroids, value, useZ, out);
    }
}

// Cells of a grid as a one-band Float64 dataset of `driver` at `path`.
Dataset WriteGrid(const char* driverName, const std::string& path, const GridForm& grid,
                  const std::vector<double>& cells, double nodata, const std::string& srsWkt) {
    // cells must hold columns × rows values, row by row from the top. On failure the result is
    // null and the cause is left in GDAL's last error, where the callers look for it.
    GDALDriverH driver = GDALGetDriverByName(driverName);
    if (!driver) return nullptr;
    Dataset ds(GDALCreate(driver, path.c_str(), grid.columns, grid.rows, 1, GDT_Float64, nullptr));
    if (!ds) return nullptr;
    // The origin is the top-left corner and the row step is negative: with ymax 100 and cell 10,
    // row 1 starts at y = 90.
    double transform[6] = {grid.xmin, grid.cell, 0, grid.ymax, 0, -grid.cell};
    GDALSetGeoTransform(ds.get(), transform);
    if (!srsWkt.empty()) GDALSetProjection(ds.get(), srsWkt.c_str());
    GDALRasterBandH band = GDALGetRasterBand(ds.get(), 1);
    GDALSetRasterNoDataValue(band, nodata);
    // GDAL's one call for both directions takes a non-const buffer; with GF_Write it only reads
    // from it, which is why the cast is allowed.
    if (GDALRasterIO(band, GF_Write, 0, 0, grid.columns, grid.rows, const_cast<double*>(cells.data()), grid.columns,
                     grid.rows, GDT_Float64, 0, 0) != CE_None)
        return nullptr;
    return ds;
}

// A free name beside `target`, reserved as an empty file: "<folder>/zvgXXXX.tmp".
bool ReserveTemp(const std::string& target, std::string& temp, std::string& error) {
    // The name is made in the target's own folder so that the later move is a plain rename there.
    // A bare "out.tif" has no parent path, hence the ".".
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    std::u16string name;
    if (win32::TempFileName(win32::FromHostPath(folder.string()), u"zvg", 0, name) == 0) {
        error = folder.string() + ": no temporary name can be made in this folder";
        return false;
    }
    temp = win32::HostPath(name);
    return true;
}

// The files that may belong to one shapefile. The spatial indexes .qix, .sbn and .sbx are included
// because an old index left beside new geometry would describe the wrong shapes.
const char* const kShapeParts[] = {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx"};

bool ConfirmReplace(const ExportHooks& hooks, const std::string& out, const char* what, ExportOutcome& declined) {
    const std::string question = out + "\nThis " + what + " already exists.\nReplace existing " + what + "?";
    // Without a hook nobody can agree, so the answer is no. The question travels back in the
    // declined outcome.
    if (hooks.confirmOverwrite && hooks.confirmOverwrite(question)) return true;
    declined = {ExportStatus::Declined, question};
    return false;
}

// A field of that name and type added to `layer`.
bool CreateField(OGRLayerH layer, const char* name, OGRFieldType type) {
    const gdal::FieldDefn field(OGR_Fld_Create(name, type));
    return field && OGR_L_CreateField(layer, field.get(), TRUE) == OGRERR_NONE;
}

// The features the vector export writes, through a callback per feature.
using FeatureSink = std::function<bool(OGRLayerH layer, std::string& error, bool& cancelled)>;

// The contours of a grid into `layer` (fields ID, ELEV).
bool WriteContours(const GridForm& grid, const std::vector<double>& cells, const GeostatLayer& geo,
                   const std::string& srsWkt, OGRLayerH layer, std::string& error) {
    Dataset mem = WriteGrid("MEM", "", grid, cells, geo.nodata, srsWkt);
    if (!mem) {
        error = "the surface cannot be held in memory: " + LastError();
        return false;
    }
    char interval[64], nodata[64];
    // 17 significant digits carry a double through text unchanged, so NODATA matches the cell
    // values exactly.
    std::snprintf(interval, sizeof interval, "LEVEL_INTERVAL=%.17g", geo.contourInterval);
    std::snprintf(nodata, sizeof nodata, "NODATA=%.17g", geo.nodata);
    // 0 and 1 are field positions: the caller must have created ID first and ELEV second.
    const char* options[] = {interval, nodata, "ID_FIELD=0", "ELEV_FIELD=1", nullptr};
    if (GDALContourGenerateEx(GDALGetRasterBand(mem.get(), 1), layer, options, nullptr, nullptr) != CE_None) {
        error = "contours: " + LastError();
        return false;
    }
    return true;
}

}  // namespace

bool ParseGeostatLayer(std::string_view document, const std::string& folder, GeostatLayer& layer, std::string& error) {
    // Cleared first so that LastError below speaks of this parse. The quiet handler keeps GDAL
    // from printing the complaint but still records it.
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const gdal::XmlTree tree(CPLParseXMLString(std::string(document).c_str()));
    CPLPopErrorHandler();
    if (!tree) {
        error = "not a layer document: " + LastError();
        return false;
    }
    // The first element past the XML declaration is the document's root.
    CPLXMLNode* root = tree.get();
    while (root && (root->eType != CXT_Element || root->pszValue[0] == '?')) root = root->psNext;
    if (!root || !EQUAL(root->pszValue, "GeostatLayer")) {
        error = "not a layer document: the root element is not GeostatLayer";
        return false;
    }
    // Filled on the side and moved into layer at the very end, so a refused document leaves the
    // caller's layer as it was.
    GeostatLayer l;
    l.name = CPLGetXMLValue(root, "name", "");

    CPLXMLNode* points = CPLGetXMLNode(root, "Points");
    if (!points) {
        error = "missing Points";
        return false;
    }
    const char* source = CPLGetXMLValue(points, "source", nullptr);
    if (source) {
        if (!*source) {
            error = "Points source is empty";
            return false;
        }
        fs::path p(source);
        // With folder "/maps", the source "wells.shp" becomes "/maps/wells.shp"; an absolute
        // source, or an empty folder, leaves the path as written.
        l.source = p.is_absolute() || folder.empty() ? p.string() : (fs::path(folder) / p).string();
        const std::string take = CPLGetXMLValue(points, "take", "vertices");
        if (take != "vertices" && take != "centroids") {
            error = "Points take \"" + take + "\" is neither vertices nor centroids";
            return false;
        }
        l.centroids = take == "centroids";
        l.valueField = CPLGetXMLValue(points, "value", "");
    }
    for (const CPLXMLNode* c = points->psChild; c; c = c->psNext) {
        // Attributes are children in this tree too, so the node type has to be checked before the
        // name.
        if (c->eType != CXT_Element || !EQUAL(c->pszValue, "Point")) continue;
        // Points come from a source or from the document, not both. A document with neither still
        // parses; LoadPoints refuses it later for holding no points.
        if (source) {
            error = "Points has both a source and Point elements";
            return false;
        }
        GeostatPoint p;
        if (!Number(c, "x", p.x, true, error) || !Number(c, "y", p.y, true, error) ||
            !Number(c, "z", p.z, true, error))
            return false;
        l.inlinePoints.push_back(p);
    }

    CPLXMLNode* idw = CPLGetXMLNode(root, "Interpolation");
    if (!idw) {
        error = "missing Interpolation";
        return false;
    }
    // Only the radius must be present; power and nodata keep the defaults of GeostatLayer.
    if (!Number(idw, "power", l.power, false, error) || !Number(idw, "radius", l.radius, true, error) ||
        !Number(idw, "nodata", l.nodata, false, error))
        return false;
    // Within these the weights 1 / d^power of the points in the radius
    // (1e-13 <= d^2 <= radius^2) and their sums stay finite and above 0.
    if (!(l.power >= 0 && l.power <= kMaxPower)) {
        error = "Interpolation power must be from 0 to 12";
        return false;
    }
    if (!(l.radius >= kMinRadius && l.radius <= kMaxRadius)) {
        error = "Interpolation radius must be from 1e-6 to 1e12";
        return false;
    }

    CPLXMLNode* extent = CPLGetXMLNode(root, "Extent");
    if (!extent) {
        error = "missing Extent";
        return false;
    }
    if (!Number(extent, "xmin", l.xmin, true, error) || !Number(extent, "ymin", l.ymin, true, error) ||
        !Number(extent, "xmax", l.xmax, true, error) || !Number(extent, "ymax", l.ymax, true, error))
        return false;
    // Two finite corners can still be too far apart: from -1e308 to 1e308 the width overflows to
    // infinity.
    if (!(l.xmax > l.xmin) || !(l.ymax > l.ymin) || !std::isfinite(l.xmax - l.xmin) ||
        !std::isfinite(l.ymax - l.ymin)) {
        error = "Extent is empty, inverted or too large";
        return false;
    }

    // The mere presence of Block offers block averaging, and it applies unless the applies
    // attribute holds something Flag does not accept.
    if (CPLXMLNode* block = CPLGetXMLNode(root, "Block")) {
        l.blockOffered = true;
        l.blockApplies = Flag(CPLGetXMLValue(block, "applies", "true"));
        if (!Count(block, "x", l.blockX, error) || !Count(block, "y", l.blockY, error)) return false;
    }
    if (CPLXMLNode* contours = CPLGetXMLNode(root, "Contours")) {
        if (!Number(contours, "interval", l.contourInterval, true, error)) return false;
        if (!(l.contourInterval > 0)) {
            error = "Contours interval must be above 0";
            return false;
        }
    }
    layer = std::move(l);
    return true;
}

bool LoadGeostatLayer(const std::string& path, GeostatLayer& layer, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The document's own folder is passed along, so relative sources are found beside it and not
    // in the process's current folder.
    if (!ParseGeostatLayer(text.str(), fs::path(path).parent_path().string(), layer, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Fills out from the inline points or from the first layer of the source, then checks every point
// whichever way it came. After a failure out may hold part of the points.
bool LoadPoints(const GeostatLayer& layer, PointSet& out, std::string& error) {
    out = PointSet();
    if (layer.source.empty()) {
        out.points = layer.inlinePoints;
    } else {
        GDALAllRegister();
        CPLErrorReset();
        Dataset ds(GDALOpenEx(layer.source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        if (!ds || GDALDatasetGetLayerCount(ds.get()) < 1) {
            error = layer.source + ": not a readable vector dataset (" + LastError() + ")";
            return false;
        }
        OGRLayerH source = GDALDatasetGetLayer(ds.get(), 0);
        // -1 means no value field was named; the value of a vertex is then its Z coordinate.
        int field = -1;
        if (!layer.valueField.empty()) {
            field = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(source), layer.valueField.c_str());
            if (field < 0) {
                error = layer.source + ": has no field " + layer.valueField;
                return false;
            }
        }
        if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(source)) {
            // OGR allocates the text, so it is copied into srsWkt and given back with CPLFree. A
            // source without a usable reference system is still accepted.
            char* wkt = nullptr;
            if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) out.srsWkt = wkt;
            CPLFree(wkt);
        }
        OGR_L_ResetReading(source);
        // reset destroys the feature just handled as it takes over the next, so one feature is
        // owned at a time.
        for (gdal::Feature feature(OGR_L_GetNextFeature(source)); feature; feature.reset(OGR_L_GetNextFeature(source))) {
            // A feature without a value is left out; counted as 0 it would pull the surface down
            // around it.
            if (field >= 0 && !OGR_F_IsFieldSetAndNotNull(feature.get(), field)) continue;
            const double value = field >= 0 ? OGR_F_GetFieldAsDouble(feature.get(), field) : 0;
            AddVertices(OGR_F_GetGeometryRef(feature.get()), layer.centroids, value, field < 0, out.points);
        }
    }
    for (const GeostatPoint& p : out.points) {
        // The negated comparison also catches a NaN value. The bound on z is what the sums in
        // Predict rely on.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(std::fabs(p.z) <= kMaxValue)) {
            error = (layer.source.empty() ? std::string("the layer") : layer.source) +
                    ": a point is not finite or its value is beyond 1e200";
            return false;
        }
    }
    if (out.points.empty()) {
        error = (layer.source.empty() ? std::string("the layer") : layer.source) + ": holds no points";
        return false;
    }
    return true;
}

namespace {

// The weighted mean over the points at `order` (ascending indices), in that
// order; the first point closer than 1e-13 squared units gives its value.
template <class Indices>
bool Predict(const std::vector<GeostatPoint>& points, const Indices& order, const GeostatLayer& layer, double x,
             double y, double& value, std::size_t skip) {
    const double r2 = layer.radius * layer.radius;
    const double r4 = r2 * r2;
    // Distances stay squared, so half the power is applied to them: (d^2)^(power / 2) = d^power,
    // without a square root.
    const double halfPower = layer.power / 2;
    double numerator = 0, denominator = 0;
    for (const std::size_t i : order) {
        if (i == skip) continue;
        const double dx = points[i].x - x;
        const double dy = points[i].y - y;
        // The test d^2 > radius^2 with both sides multiplied by radius^2; a point exactly on the
        // radius is kept.
        if (r2 * dx * dx + r2 * dy * dy > r4) continue;
        const double d2 = dx * dx + dy * dy;
        // Taking the value directly avoids dividing by almost nothing, and makes the surface pass
        // through its points.
        if (d2 < 1e-13) {
            value = points[i].z;
            return true;
        }
        const double inverse = 1.0 / std::pow(d2, halfPower);
        // With power 2, the value 10 at distance 1 and 20 at distance 2 weigh 1 and 0.25: 15 /
        // 1.25 = 12. With power 0 all weights are 1, a plain mean.
        numerator += inverse * points[i].z;
        denominator += inverse;
    }
    // No point lay within the radius. value is not touched, so the nodata the callers put there
    // beforehand stands.
    if (denominator == 0) return false;
    value = numerator / denominator;
    return true;
}

// Every index 0..n-1 in order, without storing them.
struct AllIndices {
    std::size_t n;
    struct It {
        std::size_t i;
        std::size_t operator*() const { return i; }
        It& operator++() { return ++i, *this; }
        bool operator!=(const It& o) const { return i != o.i; }
    };
    It begin() const { return {0}; }
    It end() const { return {n}; }
};

// The points in square buckets a little wider than the radius over the grid:
// every point within the radius of a place lies in the 3 × 3 buckets around
// the place's bucket. The candidates of a bucket are kept in index order, so
// a prediction sums the same terms in the same order as over all points.
class BucketIndex {
public:
    BucketIndex(const std::vector<GeostatPoint>& points, const GeostatLayer& layer, const GridForm& grid) {
        // The extra thousandth keeps rounding from pushing a point at exactly the radius beyond
        // the neighbouring bucket.
        size_ = layer.radius * 1.001;
        x0_ = grid.xmin;
        // Buckets count upward from the grid's bottom edge, while grid rows count downward from
        // ymax.
        y0_ = grid.ymax - grid.rows * grid.cell;
        const double across = grid.columns * grid.cell / size_, down = grid.rows * grid.cell / size_;
        // Too many buckets for the grid: every point is a candidate.
        if (!(across < 4096 && down < 4096 && across * down < (1 << 22))) return;
        // Radius 10 gives buckets of 10.01; a grid 100 wide spans 9.99 of them, so there are 10
        // columns.
        columns_ = static_cast<long long>(across) + 1;
        rows_ = static_cast<long long>(down) + 1;
        buckets_.resize(static_cast<std::size_t>(columns_ * rows_));
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double bx = std::floor((points[i].x - x0_) / size_), by = std::floor((points[i].y - y0_) / size_);
            // One bucket outside the grid still matters, since a point there can reach the edge
            // cells. The test is made on doubles so that a far-off point never meets the integer
            // casts below.
            if (!(bx >= -1 && bx <= columns_ && by >= -1 && by <= rows_)) continue;  // beyond every neighbourhood
            // Each point is entered in its own bucket and the eight around it, so At needs to read
            // only one list. Adding points by rising index keeps every list sorted.
            for (long long y = static_cast<long long>(by) - 1; y <= static_cast<long long>(by) + 1; ++y) {
                for (long long x = static_cast<long long>(bx) - 1; x <= static_cast<long long>(bx) + 1; ++x) {
                    if (x >= 0 && x < columns_ && y >= 0 && y < rows_)
                        buckets_[static_cast<std::size_t>(y * columns_ + x)].push_back(i);
                }
            }
        }
        used_ = true;
    }
    bool Used() const { return used_; }
    // The candidates of the bucket holding (x, y), a place of the grid.
    const std::vector<std::size_t>& At(double x, double y) const {
        // Call only when Used() is true: otherwise there are no buckets to return. The clamp
        // catches places that rounding puts just over the grid's edge.
        long long bx = static_cast<long long>(std::floor((x - x0_) / size_));
        long long by = static_cast<long long>(std::floor((y - y0_) / size_));
        bx = std::clamp(bx, 0LL, columns_ - 1);
        by = std::clamp(by, 0LL, rows_ - 1);
        return buckets_[static_cast<std::size_t>(by * columns_ + bx)];
    }

private:
    bool used_ = false;
    double size_ = 0, x0_ = 0, y0_ = 0;
    long long columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::size_t>> buckets_;
};

}  // namespace

// Scans every point, so it needs no index; skip leaves out one point by its position.
bool PredictAt(const std::vector<GeostatPoint>& points, const GeostatLayer& layer, double x, double y, double& value,
               std::size_t skip) {
    return Predict(points, AllIndices{points.size()}, layer, x, y, value, skip);
}

bool InterpolateGrid(const PointSet& points, const GeostatLayer& layer, const GridForm& grid, int bx, int by,
                     std::vector<double>& cells, const std::function<bool(int, int)>& progress, bool& cancelled) {
    cancelled = false;
    if (grid.columns < 1 || grid.rows < 1 || bx < 1 || by < 1) return false;
    // Every cell starts as nodata, and a cell without a point in reach simply keeps it.
    cells.assign(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows), layer.nodata);
    const BucketIndex index(points.points, layer, grid);
    // The spacing of the sample places in a cell: cell 10 with bx 2 gives 5, so the samples lie
    // 2.5 and 7.5 from the cell's left edge.
    const double sx = grid.cell / bx, sy = grid.cell / by;
    auto at = [&](double x, double y, double& v) {
        // The largest size_t is no valid position, so no point is skipped.
        return index.Used() ? Predict(points.points, index.At(x, y), layer, x, y, v, static_cast<std::size_t>(-1))
                            : PredictAt(points.points, layer, x, y, v);
    };
    auto fillRow = [&](int r) {
        double* row = cells.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns);
        for (int c = 0; c < grid.columns; ++c) {
            if (bx == 1 && by == 1) {
                at(grid.xmin + (c + 0.5) * grid.cell, grid.ymax - (r + 0.5) * grid.cell, row[c]);
                continue;
            }
            double sum = 0, v = 0;
            long long found = 0;
            for (int j = 0; j < by; ++j) {
                for (int i = 0; i < bx; ++i) {
                    if (at(grid.xmin + c * grid.cell + (i + 0.5) * sx, grid.ymax - r * grid.cell - (j + 0.5) * sy, v)) {
                        sum += v;
                        ++found;
                    }
                }
            }
            // The mean covers only the samples that found points; with 3 of 4 found, the sum is
            // divided by 3.
            if (found > 0) row[c] = sum / static_cast<double>(found);
        }
    };
    // Rows in bands shared by a few threads; progress and cancel between bands.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int band = threads * 4;
    for (int first = 0; first < grid.rows; first += band) {
        const int last = std::min(grid.rows, first + band);
        std::atomic<int> next{first};
        auto work = [&] {
            // Each row number is handed out once, so no two threads write the same cell; points
            // and index are only read. The counter may run past last, which is harmless because
            // each band makes a new one.
            for (int r = next++; r < last; r = next++) fillRow(r);
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread works too: a last band of 3 rows starts at most 2
        // more threads.
        for (int t = 1; t < std::min(threads, last - first); ++t) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        // All workers are joined by now, so the hook runs on the calling thread alone, and a
        // cancel leaves no thread behind.
        if (progress && !progress(last, grid.rows)) {
            cancelled = true;
            return false;
        }
    }
    return true;
}

ExportOutcome ExportRasterOutput(const RasterExportRequest& request, const ExportHooks& hooks) {
    const GridForm& grid = request.grid;
    if (grid.columns < 1 || grid.columns > 32767 || grid.rows < 1 || grid.rows > 32767 || !(grid.cell > 0))
        return Failed("the grid must have 1 to 32767 rows and columns and a cell size above 0");
    PointSet points;
    std::string error;
    // Loaded before the question about replacing, so that a layer without usable points fails
    // without asking.
    if (!LoadPoints(request.layer, points, error)) return Failed(error);

    std::error_code ec;
    if (fs::exists(request.out, ec)) {
        if (fs::is_directory(request.out, ec)) return Failed(request.out + ": is a folder");
        ExportOutcome declined;
        if (!ConfirmReplace(hooks, request.out, "raster", declined)) return declined;
    }

    // A block the layer does not offer, or has switched off, becomes 1 × 1: one prediction at the
    // cell's centre.
    const bool block = request.layer.blockOffered && request.layer.blockApplies;
    std::vector<double> cells;
    bool cancelled = false;
    auto rows = [&](int done, int total) { return !hooks.progress || hooks.progress(done, total); };
    if (!InterpolateGrid(points, request.layer, grid, block ? request.blockX : 1, block ? request.blockY : 1, cells,
                         rows, cancelled)) {
        // InterpolateGrid returns false both for a cancel and for sizes it refuses; the flag tells
        // them apart.
        if (cancelled) return {ExportStatus::Cancelled, ""};
        return Failed("the block must have 1 to 32767 points each way");
    }

    std::string temp;
    if (!ReserveTemp(request.out, temp, error)) return Failed(error);
    GDALAllRegister();
    CPLErrorReset();
    bool written = false;
    {
        Dataset ds = WriteGrid("GTiff", temp, grid, cells, request.layer.nodata, points.srsWkt);
        if (ds) {
            GDALFlushCache(ds.get());
            // Closing can still write and fail, so the last error is judged only afterwards. A
            // warning does not spoil the result.
            ds.reset();
            written = CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
        }
    }
    if (!written) {
        error = request.out + ": " + LastError();
        fs::remove(temp, ec);
        return Failed(error);
    }
    // Until this rename an existing raster has not been touched.
    fs::rename(temp, request.out, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Failed(request.out + ": cannot be replaced (" + ec.message() + ")");
    }
    return {ExportStatus::Done, ""};
}

bool VectorItemByName(const std::string& name, VectorItem& item) {
    if (name == "points with prediction") {
        item = VectorItem::PointsWithPrediction;
        return true;
    }
    if (name == "contours") {
        item = VectorItem::Contours;
        return true;
    }
    return false;
}

ExportOutcome ExportVectorOutput(const VectorExportRequest& request, const ExportHooks& hooks) {
    const GeostatLayer& geo = request.layer;
    // Checked before the points are loaded. The grid is checked further down, for contours alone,
    // since points with prediction do not use it.
    if (request.item == VectorItem::Contours && !(geo.contourInterval > 0))
        return Failed("the layer offers no contours (no Contours interval)");
    PointSet points;
    std::string error;
    if (!LoadPoints(geo, points, error)) return Failed(error);

    std::vector<double> cells;
    if (request.item == VectorItem::Contours) {
        const GridForm& grid = request.grid;
        if (grid.columns < 1 || grid.columns > 32767 || grid.rows < 1 || grid.rows > 32767 || !(grid.cell > 0))
            return Failed("the grid must have 1 to 32767 rows and columns and a cell size above 0");
        bool cancelled = false;
        auto rows = [&](int done, int total) { return !hooks.progress || hooks.progress(done, total); };
        if (!InterpolateGrid(points, geo, grid, 1, 1, cells, rows, cancelled)) {
            if (cancelled) return {ExportStatus::Cancelled, ""};
            return Failed("the surface cannot be made");
        }
    }

    gdal::SpatialReference srs;
    if (!points.srsWkt.empty()) {
        srs.reset(OSRNewSpatialReference(nullptr));
        if (srs) {
            // Keeps x before y whatever axis order the reference system declares, to match how the
            // points are stored.
            OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
            // Only the cursor moves: the text is read, never written.
            char* wkt = const_cast<char*>(points.srsWkt.c_str());
            // A text that cannot be imported costs the output its reference system, not the
            // export.
            if (OSRImportFromWkt(srs.get(), &wkt) != OGRERR_NONE) srs.reset();
        }
    }
    // Set by fill and read by both output branches: fill returns false for a cancel as well as for
    // an error.
    bool cancelled = false;
    // Fills a new layer of `ds`.
    auto fill = [&](GDALDatasetH ds, const std::string& name) -> bool {
        const bool contours = request.item == VectorItem::Contours;
        OGRLayerH layer =
            GDALDatasetCreateLayer(ds, name.c_str(), srs.get(), contours ? wkbLineString : wkbPoint, nullptr);
        if (!layer) {
            error = LastError();
            return false;
        }
        if (contours) {
            // This order gives the positions 0 and 1 that WriteContours names in its options.
            if (!CreateField(layer, "ID", OFTInteger) || !CreateField(layer, "ELEV", OFTReal)) {
                error = LastError();
                return false;
            }
            return WriteContours(request.grid, cells, geo, points.srsWkt, layer, error);
        }
        if (!CreateField(layer, "VALUE", OFTReal) || !CreateField(layer, "PREDICTED", OFTReal)) {
            error = LastError();
            return false;
        }
        const std::uint64_t total = points.points.size();
        for (std::size_t i = 0; i < points.points.size(); ++i) {
            const GeostatPoint& p = points.points[i];
            const gdal::Feature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
            const gdal::Geometry point(OGR_G_CreateGeometry(wkbPoint));
            if (!feature || !point) {
                error = LastError();
                return false;
            }
            double v = geo.nodata;
            // Point i is skipped, so PREDICTED is what the other points say about its place;
            // otherwise its own value would come straight back. Without another point in reach v
            // stays nodata.
            PredictAt(points.points, geo, p.x, p.y, v, i);
            OGR_F_SetFieldDouble(feature.get(), 0, p.z);
            OGR_F_SetFieldDouble(feature.get(), 1, v);
            OGR_G_SetPoint_2D(point.get(), 0, p.x, p.y);
            OGR_F_SetGeometry(feature.get(), point.get());
            if (OGR_L_CreateFeature(layer, feature.get()) != OGRERR_NONE) {
                error = LastError();
                return false;
            }
            if (hooks.progress && !hooks.progress(i + 1, total)) {
                cancelled = true;
                return false;
            }
        }
        return true;
    };

    GDALAllRegister();
    CPLErrorReset();
    std::error_code ec;
    const fs::path out(request.out);
    const std::string parent = out.parent_path().string();
    const std::string lowerParent = [&] {
        std::string s = parent;
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }();
    // The parent's name chooses the format: "/data/City.TRS/roads" is feature class roads in a
    // Terrastore, because the ending is compared in lower case.
    const bool inTerrastore = lowerParent.size() > 4 && (lowerParent.compare(lowerParent.size() - 4, 4, ".trs") == 0 ||
                                                         lowerParent.compare(lowerParent.size() - 4, 4, ".mdb") == 0);

    if (inTerrastore) {
        const std::string name = out.filename().string();
        // A name that cleaning would alter is refused rather than quietly written under another
        // name.
        if (name.empty() || CleanSubsetName(name) != name) return Failed(request.out + ": not a feature class name");
        const std::string file = TerrastoreDataFile(parent);
        // Decides between opening and creating, and on failure whether the file is ours to remove.
        const bool existed = fs::exists(file, ec);
        if (IsFolderTerrastore(parent) && !fs::exists(parent, ec) && !fs::create_directory(parent, ec))
            return Failed(parent + ": " + ec.message());
        Dataset ds;
        // A ".mdb" name draws a warning about the extension: not for the user.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        if (existed) {
            const char* drivers[] = {"GPKG", nullptr};
            ds.reset(GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
        } else if (GDALDriverH gpkg = GDALGetDriverByName("GPKG")) {
            ds.reset(GDALCreate(gpkg, file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        }
        CPLPopErrorHandler();
        // The quiet handler only stopped the printing, so the recorded cause can still be quoted.
        if (!ds) return Failed(parent + ": not a Terrastore (" + LastError() + ")");
        int existing = -1;
        for (int i = 0; i < GDALDatasetGetLayerCount(ds.get()); ++i) {
            // Compared without case, so "Roads" counts as replacing "roads".
            if (EQUAL(OGR_L_GetName(GDALDatasetGetLayer(ds.get(), i)), name.c_str())) existing = i;
        }
        if (existing >= 0) {
            ExportOutcome declined;
            if (!ConfirmReplace(hooks, request.out, "feature class", declined)) return declined;
        }
        // Deleting the old class and writing the new one share a transaction, so a failure or a
        // cancel part-way brings the old class back.
        bool done = GDALDatasetStartTransaction(ds.get(), TRUE) == OGRERR_NONE;
        if (!done) error = LastError();
        if (done && existing >= 0 && GDALDatasetDeleteLayer(ds.get(), existing) != OGRERR_NONE) {
            error = LastError();
            done = false;
        }
        done = done && fill(ds.get(), name);
        done = done && GDALDatasetCommitTransaction(ds.get()) == OGRERR_NONE;
        if (!done) {
            // Taken before the rollback, whose own errors would replace the real cause.
            if (error.empty()) error = LastError();
            // Rolling back drops what the driver set up for the new layer;
            // its complaints about the vanished tables are not for the user.
            CPLPushErrorHandler(CPLQuietErrorHandler);
            GDALDatasetRollbackTransaction(ds.get());
            // Closed while the quiet handler is still in place, and before the file may be
            // removed.
            ds.reset();
            CPLPopErrorHandler();
            if (!existed) fs::remove(file, ec);
            // Asked before error, so a cancel is not reported as a failure.
            if (cancelled) return {ExportStatus::Cancelled, ""};
            return Failed(request.out + ": " + error);
        }
        return {ExportStatus::Done, ""};
    }

    // A shapefile: PATH, ".shp" added when missing.
    fs::path shp = out;
    std::string ext = shp.extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext != ".shp") shp += ".shp";
    if (fs::exists(shp, ec)) {
        ExportOutcome declined;
        if (!ConfirmReplace(hooks, shp.string(), "shapefile", declined)) return declined;
    }
    std::string temp;
    if (!ReserveTemp(shp.string(), temp, error)) return Failed(error);
    // The reserved "zvgXXXX.tmp" holds the name; the parts are then written beside it as
    // zvgXXXX.shp, zvgXXXX.dbf and so on.
    const fs::path stem = fs::path(temp).replace_extension();
    auto removeParts = [&](const fs::path& base) {
        for (const char* part : kShapeParts) fs::remove(fs::path(base).replace_extension(part), ec);
    };
    bool done = false;
    if (GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile")) {
        Dataset ds(GDALCreate(driver, fs::path(stem).replace_extension(".shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (ds) {
            done = fill(ds.get(), stem.filename().string());
            // As with rasters, the files are finished on closing, so success is known only after
            // it.
            ds.reset();
            done = done && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
        } else {
            error = LastError();
        }
    }
    if (done) {
        // The old parts step aside under the reserved name, the new ones
        // move in; when a move fails the old ones come back.
        const fs::path target = fs::path(shp).replace_extension();
        const fs::path aside = fs::path(stem.string() + "_old");
        // What has been done so far, as the undo list: if .dbf cannot be placed after .shp and
        // .shx, those two are removed and every part in moved is renamed back.
        std::vector<const char*> moved, placed;
        for (const char* part : kShapeParts) {
            const fs::path to = fs::path(target).replace_extension(part);
            if (!fs::exists(to, ec)) continue;
            fs::rename(to, fs::path(aside).replace_extension(part), ec);
            if (ec) {
                error = to.string() + ": cannot be replaced (" + ec.message() + ")";
                done = false;
                break;
            }
            moved.push_back(part);
        }
        for (const char* part : kShapeParts) {
            const fs::path from = fs::path(stem).replace_extension(part);
            // When an old part could not step aside, done is already false and nothing new is
            // placed.
            if (!done || !fs::exists(from, ec)) continue;
            const fs::path to = fs::path(target).replace_extension(part);
            fs::rename(from, to, ec);
            if (ec) {
                error = to.string() + ": cannot be replaced (" + ec.message() + ")";
                done = false;
                break;
            }
            placed.push_back(part);
        }
        if (!done) {
            for (const char* part : placed) fs::remove(fs::path(target).replace_extension(part), ec);
            for (const char* part : moved)
                fs::rename(fs::path(aside).replace_extension(part), fs::path(target).replace_extension(part), ec);
        }
        removeParts(aside);
    }
    // After a success the placed parts are gone from here; after a failure this clears what was
    // written. The reserved file goes last.
    removeParts(stem);
    fs::remove(temp, ec);
    if (!done) {
        if (cancelled) return {ExportStatus::Cancelled, ""};
        // error is empty when the driver is missing or the failure showed only on closing; GDAL's
        // last error speaks then.
        return Failed(shp.string() + ": " + (error.empty() ? LastError() : error));
    }
    return {ExportStatus::Done, ""};
}

}  // namespace layer_export
