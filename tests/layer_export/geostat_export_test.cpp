// The raster and vector exports end to end: the GeoTIFF of each layer
// document against gdal_grid on the same points (the block form against a
// finer gdal_grid averaged per cell), the contours against gdal_contour on
// the exported raster, the points read back by OGR; a cancel or a declined
// overwrite leaves the older output; the front end's exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "layer_export/ExportRules.h"
#include "layer_export/GeostatLayer.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using layer_export::ExportStatus;
using testsupport::CommandOutput;
using testsupport::RunTool;
using testsupport::TempDir;

// The build supplies both paths as macros: the folder of test layers and the front end's
// executable.
const std::string kData = QUILLON_TEST_DATA_DIR;
const std::string kTool = QUILLON_LAYEREXPORT;

// Single quotes keep the shell from splitting a path at blanks or expanding characters in it.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// A raster as read back. The transform is in GDAL's order: 0 is the left edge, 1 the cell width, 3
// the top edge and 5 the cell height, negative for north up. Cells run row by row from the top; an
// empty list means that the file could not be read.
struct Grid {
    int columns = 0, rows = 0;
    double transform[6] = {};
    double nodata = 0;
    std::vector<double> cells;
};

Grid ReadGrid(const std::string& path) {
    // Drivers have to be registered before Open can recognise a file; calling this again for later
    // grids does no harm.
    GDALAllRegister();
    Grid g;
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return g;
    g.columns = ds->GetRasterXSize();
    g.rows = ds->GetRasterYSize();
    ds->GetGeoTransform(g.transform);
    g.nodata = ds->GetRasterBand(1)->GetNoDataValue();
    // The cast comes before the multiplication so that the product is formed in size_t and not in
    // int.
    g.cells.resize(static_cast<std::size_t>(g.columns) * g.rows);
    // A failed read empties the list, so the caller's size check stops the test instead of zeros
    // being compared as if they were data.
    if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, g.columns, g.rows, g.cells.data(), g.columns, g.rows,
                                       GDT_Float64, 0, 0, nullptr) != CE_None)
        g.cells.clear();
    return g;
}

// The tolerance is relative: at 1000 a difference of 5e-7 passes and 2e-6 does not. The equality
// test comes first and settles identical values, two zeros among them; a zero against any other
// number is a difference.
bool Close(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

// The file is read in binary so that no byte is translated. One that cannot be opened gives an
// empty string, which differs from the older contents the tests expect.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> TempFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        // rfind with position 0 can match at the start alone, so this is a prefix test. The search
        // covers the folder itself and does not go down into subfolders.
        if (e.path().extension() == ".tmp" || e.path().filename().string().rfind("zvg", 0) == 0)
            names.push_back(e.path().filename().string());
    }
    return names;
}

// One layer document with the options for its grid and what gdal_grid needs to work on the same
// values.
struct LayerCase {
    const char* document;
    const char* rowsOption;       // the grid as the front end is given it
    const char* referencePoints;  // ogr2ogr arguments making gdal_grid's input, or "" for the source itself
    const char* zfield;
};

// One layer fixes the rows and the other the columns, so both ways of deriving the cell are run.
// The second source holds shapes, which gdal_grid cannot take as points, hence the centroids; an
// empty field name makes gdal_grid use the geometry's own z. The block test refers to the second
// entry by its index.
const LayerCase kLayers[] = {
    {"storms.xml", "--rows 60", "", ""},
    {"columbus.xml", "--columns 70", "-dialect sqlite -sql 'SELECT ST_Centroid(geometry) AS geometry, HOVAL FROM columbus'",
     "HOVAL"},
};

// gdal_grid's input for a case: the layer's own source, or its centroids.
std::string ReferencePoints(const LayerCase& c, const layer_export::GeostatLayer& layer, const TempDir& dir) {
    if (!*c.referencePoints) return layer.source;
    const std::string out = dir.File("reference.gpkg");
    CommandOutput("ogr2ogr -overwrite -f GPKG " + Q(out) + " " + Q(layer.source) + " " + c.referencePoints +
                  " -nln points 2>&1");
    return out;
}

// Makes the reference raster over the exact extent of an exported grid. The size is passed apart
// from the grid so that the block test can ask for smaller cells over the same area.
std::string GdalGrid(const layer_export::GeostatLayer& layer, const Grid& g, const std::string& points,
                     const char* zfield, int columns, int rows, const std::string& out) {
    char algorithm[256];
    // Two equal radii make the search ellipse a circle. Seventeen significant digits carry a
    // double through text unchanged, so both sides compute with the same power, radius and nodata
    // value.
    std::snprintf(algorithm, sizeof algorithm, "invdist:power=%.17g:radius1=%.17g:radius2=%.17g:nodata=%.17g",
                  layer.power, layer.radius, layer.radius, layer.nodata);
    char extent[256];
    // The y range is given from the top down; element 5 of the transform is negative, so adding it
    // once per row leads to the bottom edge. The reference then has its rows in the same order as
    // the export.
    std::snprintf(extent, sizeof extent, "-txe %.17g %.17g -tye %.17g %.17g", g.transform[0],
                  g.transform[0] + g.transform[1] * g.columns, g.transform[3], g.transform[3] + g.transform[5] * g.rows);
    // Float64 output avoids rounding to single precision, which the 1e-9 comparison would report
    // as differences.
    return CommandOutput("gdal_grid -q -ot Float64 -a " + std::string(algorithm) + " " + extent + " -outsize " +
                         std::to_string(columns) + " " + std::to_string(rows) +
                         (*zfield ? std::string(" -zfield ") + zfield : "") + " " + Q(points) + " " + Q(out) + " 2>&1");
}

TEST(LayerExportRaster, EqualsGdalGridOnTheSamePoints) {
    for (const LayerCase& c : kLayers) {
        SCOPED_TRACE(c.document);
        TempDir dir("layer-export");
        layer_export::GeostatLayer layer;
        std::string error;
        ASSERT_TRUE(layer_export::LoadGeostatLayer(kData + "/geostat/" + c.document, layer, error)) << error;
        const std::string out = dir.File("surface.tif");
        const auto run = RunTool(kTool + " raster --layer " + Q(kData + "/geostat/" + c.document) + " --out " + Q(out) +
                                     " " + c.rowsOption,
                                 dir);
        ASSERT_EQ(run.status, 0) << run.err;
        // The reference is built from this file's size and transform, so the export has to be read
        // first.
        const Grid ours = ReadGrid(out);
        ASSERT_GT(ours.cells.size(), 0u);

        // Cells square, north up, from the extent's top-left corner.
        EXPECT_DOUBLE_EQ(ours.transform[0], layer.xmin);
        EXPECT_DOUBLE_EQ(ours.transform[3], layer.ymax);
        // Nothing is expected of the right and bottom edges here, because whole square cells may
        // reach past the extent there.
        EXPECT_DOUBLE_EQ(ours.transform[1], -ours.transform[5]);
        EXPECT_EQ(ours.nodata, layer.nodata);

        const std::string reference = dir.File("reference.tif");
        GdalGrid(layer, ours, ReferencePoints(c, layer, dir), c.zfield, ours.columns, ours.rows, reference);
        const Grid theirs = ReadGrid(reference);
        // Both sizes are asserted before the loop, which uses one index for the two lists.
        ASSERT_EQ(theirs.columns, ours.columns);
        ASSERT_EQ(theirs.rows, ours.rows);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(ours.transform[i], theirs.transform[i], 1e-9) << i;
        int different = 0, empty = 0;
        for (std::size_t i = 0; i < ours.cells.size(); ++i) {
            // The counter rises for each differing cell, because the right-hand side runs whenever
            // Close fails, but just the first five are printed. A wholly wrong raster thus gives a
            // short log and a full count.
            if (!Close(ours.cells[i], theirs.cells[i]) && different++ < 5)
                ADD_FAILURE() << "cell " << i << ": " << ours.cells[i] << " vs " << theirs.cells[i];
            empty += ours.cells[i] == layer.nodata;
        }
        EXPECT_EQ(different, 0);
        // Both kinds of cell occur: the radius leaves some without points.
        EXPECT_GT(empty, 0);
        EXPECT_LT(empty, static_cast<int>(ours.cells.size()));
    }
}

TEST(LayerExportRaster, BlockFormIsTheMeanOfAFinerGridPerCell) {
    TempDir dir("layer-export");
    const std::string document = kData + "/geostat/columbus_block.xml";
    layer_export::GeostatLayer layer;
    std::string error;
    ASSERT_TRUE(layer_export::LoadGeostatLayer(document, layer, error)) << error;
    // The document has to offer the block form and have it in force; otherwise the run below would
    // not test averaging.
    ASSERT_TRUE(layer.blockOffered && layer.blockApplies);
    const std::string out = dir.File("block.tif");
    // The block is 3 points across and 2 down in each cell, which is why the reference below has
    // three times the columns and twice the rows.
    const auto run = RunTool(kTool + " raster --layer " + Q(document) + " --out " + Q(out) + " --columns 30 --block 3 2",
                             dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Grid ours = ReadGrid(out);
    ASSERT_GT(ours.cells.size(), 0u);

    const std::string reference = dir.File("fine.tif");
    GdalGrid(layer, ours, ReferencePoints(kLayers[1], layer, dir), "HOVAL", ours.columns * 3, ours.rows * 2, reference);
    const Grid fine = ReadGrid(reference);
    ASSERT_EQ(fine.columns, ours.columns * 3);
    int different = 0;
    for (int r = 0; r < ours.rows; ++r) {
        for (int c = 0; c < ours.columns; ++c) {
            double sum = 0;
            int found = 0;
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 3; ++i) {
                    // With 30 columns the fine grid has 90. For r = 1, c = 2, j = 1, i = 0 the
                    // index is (1 × 2 + 1) × 90 + 2 × 3 + 0 = 276.
                    const double v = fine.cells[static_cast<std::size_t>(r * 2 + j) * fine.columns + c * 3 + i];
                    // Fine cells without a value are left out of both the sum and the count: if
                    // four of the six have one, the mean is over four. Counting the nodata number
                    // as a value would pull the mean towards it.
                    if (v != layer.nodata) sum += v, ++found;
                }
            }
            // A cell becomes nodata when none of its six points has a value; the test on the count
            // also prevents a division by zero.
            const double expected = found ? sum / found : layer.nodata;
            if (!Close(ours.cells[static_cast<std::size_t>(r) * ours.columns + c], expected)) ++different;
        }
    }
    EXPECT_EQ(different, 0);
}

// Each line's length, sorted, of a line layer.
std::vector<double> LineLengths(const std::string& path) {
    std::vector<double> lengths;
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds) return lengths;
    for (auto& f : *ds->GetLayer(0)) {
        const OGRGeometry* g = f->GetGeometryRef();
        // Flattening the type drops the Z and M variants, so a line with heights counts as a line
        // too. Features without geometry are passed over.
        if (g && wkbFlatten(g->getGeometryType()) == wkbLineString) lengths.push_back(g->toLineString()->get_Length());
    }
    // The two programs need not write their lines in the same order, so the lengths are sorted and
    // then compared pair by pair.
    std::sort(lengths.begin(), lengths.end());
    return lengths;
}

TEST(LayerExportVector, ContoursEqualGdalContourOnTheRaster) {
    for (const LayerCase& c : kLayers) {
        SCOPED_TRACE(c.document);
        TempDir dir("layer-export");
        const std::string document = kData + "/geostat/" + c.document;
        layer_export::GeostatLayer layer;
        std::string error;
        ASSERT_TRUE(layer_export::LoadGeostatLayer(document, layer, error)) << error;
        const std::string raster = dir.File("surface.tif"), contours = dir.File("contours.shp");
        // The raster gets the same grid option as the contour export below; contours from another
        // cell size would have other lengths.
        ASSERT_EQ(RunTool(kTool + " raster --layer " + Q(document) + " --out " + Q(raster) + " " + c.rowsOption, dir).status, 0);
        // The output is named without an extension and read back as contours.shp, so the export
        // itself has to add the ending.
        const auto run = RunTool(kTool + " vector --item contours --layer " + Q(document) + " --out " +
                                     Q(dir.File("contours")) + " " + c.rowsOption,
                                 dir);
        ASSERT_EQ(run.status, 0) << run.err;
        char interval[64];
        std::snprintf(interval, sizeof interval, "%.17g", layer.contourInterval);
        const std::string said = CommandOutput("gdal_contour -q -i " + std::string(interval) + " " + Q(raster) + " " +
                                               Q(dir.File("reference.shp")) + " 2>&1");
        const auto ours = LineLengths(contours), theirs = LineLengths(dir.File("reference.shp"));
        // Two empty lists would compare as equal, so the reference must hold several lines before
        // the comparison means anything. The tool's output is shown if it does not.
        ASSERT_GT(theirs.size(), 3u) << said;
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_TRUE(Close(ours[i], theirs[i])) << ours[i] << " vs " << theirs[i];
        EXPECT_TRUE(TempFiles(dir.Path()).empty());
    }
}

TEST(LayerExportVector, PointsWithPredictionReadBack) {
    // Three points 1 apart on a line, radius 1.5, power 2: the middle one is
    // predicted from both ends (mean), each end from the middle alone.
    const std::string document =
        "<GeostatLayer name='line'><Points><Point x='0' y='0' z='10'/><Point x='1' y='0' z='20'/>"
        "<Point x='2' y='0' z='40'/></Points><Interpolation power='2' radius='1.5' nodata='-1'/>"
        "<Extent xmin='0' ymin='-1' xmax='2' ymax='1'/></GeostatLayer>";
    struct Output {
        const char* out;
        const char* read;
        const char* layerName;
    };
    // The form of the path selects the container: a plain shapefile, a feature class in data.gpkg
    // inside a .trs folder, or one inside a single .mdb file. In the last two the final path part
    // names the layer.
    for (const Output& o : {Output{"points.shp", "points.shp", "points"},
                            Output{"sets.trs/predicted", "sets.trs/data.gpkg", "predicted"},
                            Output{"sets.mdb/predicted", "sets.mdb", "predicted"}}) {
        SCOPED_TRACE(o.out);
        TempDir dir("layer-export");
        layer_export::VectorExportRequest request;
        std::string error;
        ASSERT_TRUE(layer_export::ParseGeostatLayer(document, "", request.layer, error)) << error;
        request.out = dir.File(o.out);
        // Empty hooks are enough, because each output goes into a fresh folder and there is
        // nothing to confirm or cancel.
        ASSERT_EQ(layer_export::ExportVectorOutput(request, {}).status, ExportStatus::Done);
        std::unique_ptr<GDALDataset> ds(GDALDataset::Open(dir.File(o.read).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        ASSERT_TRUE(ds);
        OGRLayer* layer = ds->GetLayerByName(o.layerName);
        ASSERT_TRUE(layer);
        std::vector<std::vector<double>> rows;
        for (auto& f : *layer)
            rows.push_back({f->GetGeometryRef()->toPoint()->getX(), f->GetFieldAsDouble("VALUE"), f->GetFieldAsDouble("PREDICTED")});
        // Each row is x, value and prediction. A point is left out of its own prediction, or it
        // would simply return its own value. The middle gets (10 + 40) ÷ 2 = 25, and the ends, 2
        // apart and so beyond 1.5 of each other, both get 20.
        EXPECT_EQ(rows, (std::vector<std::vector<double>>{{0, 10, 20}, {1, 20, 25}, {2, 40, 20}}));
    }
}

// A request whose result can be worked out by hand. The radius of 20 exceeds the extent's diagonal
// of about 14.1, so both points reach every cell and none is empty.
layer_export::RasterExportRequest SmallRequest(const std::string& out) {
    layer_export::RasterExportRequest request;
    std::string error;
    // This is an EXPECT because googletest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(layer_export::ParseGeostatLayer(
        "<GeostatLayer><Points><Point x='1' y='1' z='5'/><Point x='9' y='9' z='7'/></Points>"
        "<Interpolation radius='20'/><Extent xmin='0' ymin='0' xmax='10' ymax='10'/></GeostatLayer>",
        "", request.layer, error))
        << error;
    // The grid starts at the top-left corner (0, 10) with cells of 1, and 10 rows by 10 columns
    // fill the extent exactly.
    request.grid = {0, 10, 1, 10, 10};
    request.out = out;
    return request;
}

// A cancel while the new raster is made, and a declined replacement, leave
// the older raster byte for byte and no temporary file; a confirmed one
// replaces it.
TEST(LayerExportRaster, OlderOutputKeptUntilTheNewOneIsWhole) {
    TempDir dir("layer-export");
    const std::string out = dir.File("kept.tif");
    {
        // The inner scope closes the stream, so the whole text is on disk before the export looks
        // at the file.
        std::ofstream older(out, std::ios::binary);
        older << "the older raster";
    }
    layer_export::ExportHooks yes;
    yes.confirmOverwrite = [](const std::string&) { return true; };
    layer_export::ExportHooks cancelAtRow5 = yes;
    // Returning false from progress stops the export: reports of 0 to 4 let it run on, and the
    // first one of 5 or more cancels it, with the new raster partly made.
    cancelAtRow5.progress = [](std::uint64_t done, std::uint64_t) { return done < 5; };
    layer_export::ExportHooks no;
    no.confirmOverwrite = [](const std::string&) { return false; };

    EXPECT_EQ(layer_export::ExportRasterOutput(SmallRequest(out), cancelAtRow5).status, ExportStatus::Cancelled);
    EXPECT_EQ(Bytes(out), "the older raster");
    const auto declined = layer_export::ExportRasterOutput(SmallRequest(out), no);
    EXPECT_EQ(declined.status, ExportStatus::Declined);
    // A declined export carries the question in its message, starting with the path.
    EXPECT_EQ(declined.message, out + "\nThis raster already exists.\nReplace existing raster?");
    EXPECT_EQ(Bytes(out), "the older raster");
    auto broken = SmallRequest(out);
    // With no inline points the layer depends on its source, which does not exist. The replacement
    // is confirmed here, so this shows that even an agreed overwrite leaves the older file alone
    // until there is a new one to take its place.
    broken.layer.inlinePoints.clear();
    broken.layer.source = dir.File("missing.shp");
    const auto failed = layer_export::ExportRasterOutput(broken, yes);
    EXPECT_EQ(failed.status, ExportStatus::Failed);
    // A match at position 0 checks the start of the message; the reason after the file name is
    // left open.
    EXPECT_EQ(failed.message.rfind("Export has failed\n" + dir.File("missing.shp") + ": ", 0), 0u) << failed.message;
    EXPECT_EQ(Bytes(out), "the older raster");
    EXPECT_TRUE(TempFiles(dir.Path()).empty());

    ASSERT_EQ(layer_export::ExportRasterOutput(SmallRequest(out), yes).status, ExportStatus::Done);
    const Grid g = ReadGrid(out);
    ASSERT_EQ(g.cells.size(), 100u);
    // The bottom-left cell, centred at (0.5, 0.5): 0.5 and 144.5 squared units
    // from the two points.
    EXPECT_DOUBLE_EQ(g.cells[90], (5 / 0.5 + 7 / 144.5) / (1 / 0.5 + 1 / 144.5));
    EXPECT_TRUE(TempFiles(dir.Path()).empty());
}

TEST(LayerExportVector, CancelledShapefileKeepsTheOlderOne) {
    TempDir dir("layer-export");
    auto request = layer_export::VectorExportRequest();
    std::string error;
    ASSERT_TRUE(layer_export::ParseGeostatLayer(
        "<GeostatLayer><Points><Point x='1' y='1' z='5'/><Point x='2' y='2' z='6'/><Point x='3' y='3' z='7'/></Points>"
        "<Interpolation radius='5'/><Extent xmin='0' ymin='0' xmax='4' ymax='4'/></GeostatLayer>",
        "", request.layer, error));
    request.out = dir.File("pts.shp");
    layer_export::ExportHooks yes;
    yes.confirmOverwrite = [](const std::string&) { return true; };
    // The first export writes the three-point set that the cancelled one must leave alone.
    ASSERT_EQ(layer_export::ExportVectorOutput(request, yes).status, ExportStatus::Done);
    const std::string older = Bytes(dir.File("pts.dbf"));
    // The fourth point makes old and new sets differ, so a replacement that went through in spite
    // of the cancel would change the attribute file.
    request.layer.inlinePoints.push_back({4, 4, 8});
    auto cancel = yes;
    // The run is stopped at the second step, when part of the new set may already be written.
    cancel.progress = [](std::uint64_t done, std::uint64_t) { return done < 2; };
    EXPECT_EQ(layer_export::ExportVectorOutput(request, cancel).status, ExportStatus::Cancelled);
    EXPECT_EQ(Bytes(dir.File("pts.dbf")), older);
    EXPECT_TRUE(TempFiles(dir.Path()).empty());
    // A confirmed replacement takes every part; an old part the new set
    // lacks (an index) goes with the old set.
    { std::ofstream(dir.File("pts.qix")) << "old index"; }
    ASSERT_EQ(layer_export::ExportVectorOutput(request, yes).status, ExportStatus::Done);
    EXPECT_FALSE(fs::exists(dir.File("pts.qix")));
    EXPECT_NE(CommandOutput("ogrinfo -ro -so " + Q(dir.File("pts.shp")) + " pts").find("Feature Count: 4"),
              std::string::npos);
    EXPECT_TRUE(TempFiles(dir.Path()).empty());
    // And the same in a Terrastore: the older feature class stays.
    request.out = dir.File("s.trs/pts");
    // The feature class does not exist yet, so this run creates it with four points, the count
    // that the cancelled run must leave.
    ASSERT_EQ(layer_export::ExportVectorOutput(request, yes).status, ExportStatus::Done);
    request.layer.inlinePoints.push_back({5, 5, 9});
    EXPECT_EQ(layer_export::ExportVectorOutput(request, cancel).status, ExportStatus::Cancelled);
    EXPECT_NE(CommandOutput("ogrinfo -ro -so " + Q(dir.File("s.trs/data.gpkg")) + " pts").find("Feature Count: 4"),
              std::string::npos);
    // A confirmed replacement in the Terrastore takes the new points.
    ASSERT_EQ(layer_export::ExportVectorOutput(request, yes).status, ExportStatus::Done);
    // The count of five shows that the older class was replaced and not added to, which would have
    // given nine.
    EXPECT_NE(CommandOutput("ogrinfo -ro -so " + Q(dir.File("s.trs/data.gpkg")) + " pts").find("Feature Count: 5"),
              std::string::npos);
}

TEST(LayerExportCli, ExitCodes) {
    TempDir dir("layer-export");
    const std::string storms = Q(kData + "/geostat/storms.xml");
    {
        std::ofstream bad(dir.File("bad.xml"));
        // The points are empty and Interpolation is missing; the expected message names the
        // missing element.
        bad << "<GeostatLayer><Points/></GeostatLayer>";
    }
    {
        std::ofstream older(dir.File("old.tif"));
        // One byte that is no raster is enough, since the refusal depends on the file being there
        // and not on what it holds.
        older << "x";
    }
    struct Case {
        std::string arguments;
        int status;
        const char* says;  // in stderr
    };
    // Status 2 is for arguments that cannot be used, 1 for a failed export, 4 for an existing
    // output without --overwrite and 0 for success. The order matters for old.tif: the refusal
    // comes first, then the run that replaces it. Five rows go with 10 columns in this layer, so
    // 10 rows need more than the 10 columns given, hence "does not fit".
    const Case cases[] = {
        {"raster --out " + Q(dir.File("a.tif")), 2, "needs --layer and --out"},
        {"raster --layer " + storms + " --out " + Q(dir.File("a.tif")) + " --rows 0", 2, "not 1 to 32767"},
        {"raster --layer " + storms + " --out " + Q(dir.File("a.tif")) + " --columns 40000", 2, "not 1 to 32767"},
        {"raster --layer " + storms + " --out " + Q(dir.File("a.tif")) + " --cell 0", 2, "above 0"},
        {"raster --layer " + storms + " --out " + Q(dir.File("a.tif")) + " --cell -2", 2, "above 0"},
        {"raster --layer " + storms + " --out " + Q(dir.File("a.tif")) + " --cell 1e-6", 2, "more than 32767"},
        {"raster --layer " + storms + " --out " + Q(dir.File("a.tif")) + " --rows 10 --columns 10", 2, "does not fit"},
        {"raster --layer " + storms + " --out " + Q(dir.File("a.tif")) + " --block 2 2", 2, "no block"},
        {"raster --layer " + Q(dir.File("bad.xml")) + " --out " + Q(dir.File("a.tif")), 1, "bad.xml: missing Interpolation"},
        {"raster --layer " + storms + " --out " + Q(dir.File("old.tif")) + " --rows 5", 4, "exists (use --overwrite)"},
        {"vector --item lines --layer " + storms + " --out " + Q(dir.File("v")), 2, "neither"},
        {"raster --layer " + storms + " --out " + Q(dir.File("old.tif")) + " --rows 5 --overwrite", 0, "5 rows x 10 columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = RunTool(kTool + " " + c.arguments, dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        // The text is looked for in stderr for the successful run as well, so its size report has
        // to go there too.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // The older file held a single byte, so five rows here prove that the overwriting run put a
    // real raster in its place.
    EXPECT_EQ(ReadGrid(dir.File("old.tif")).rows, 5);
}

}  // namespace
