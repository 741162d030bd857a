// Raster layer export: the snapped and covering grids, the output against
// gdalwarp cell by cell (clips, cell sizes, a colour-mapped band, another
// spatial reference), the outcomes and messages with no temporary raster
// left behind, and the export wired into a get-data run.
#include "handheld/transfer/RasterExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

using namespace handheld;
using hostgp::Envelope;
using hostgp::Ref;
using hostraster::RasterDataset;
namespace fs = std::filesystem;

namespace {

// Exports test rasters through ExportRasterLayer and compares the decoded .sid output byte by byte
// with a raster that GDAL's command-line tools make for the same grid, so the expected pixels do
// not come from the exporter itself. For clips, the tests work out the expected extent on their
// own and hand it to gdalwarp through Te; Pixels then reads both results. The exporting tests
// point TMPDIR at a folder of their own and ask that it be empty afterwards. The last two tests
// cover the returned codes and messages, and a run through TransferContext.
const std::string kTif = std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif";
// The order is xmin, ymin, xmax, ymax. The file's extent is repeated here by hand, so a different
// test raster needs new numbers: 9946.5 / 28.5 = 349 columns.
const Envelope kScene{288776.25, 9110728.75, 298722.75, 9120760.75};  // 349 x 352 cells of 28.5 m

// The command's own output is discarded, so a failure shows only the command line. ASSERT_EQ
// returns from this function alone; the calling test carries on.
void Shell(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

// The layer's name does not decide the output's name: the export calls its file after the source
// file, as in L7_ETMs.tif.sid.
Ref<hostcarto::IRasterLayer> LayerOf(const std::string& file, const std::u16string& name = u"Scene") {
    Ref<hostcarto::IRasterLayer> l = hostcarto::NewRasterLayer(win32::FromHostPath(file));
    l->SetName(name);
    return l;
}

// The temporary folder pointed at a folder of the test while it lives.
class TempFolder {
public:
    explicit TempFolder(const std::string& path) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // had_ keeps an unset TMPDIR apart from one set to an empty string.
        if (const char* t = std::getenv("TMPDIR")) old_ = t, had_ = true;
        fs::create_directories(path);
        setenv("TMPDIR", path.c_str(), 1);
        path_ = path;
    }
    // The tests declare this object after their TempDir, so TMPDIR is restored before the folder
    // it names is removed.
    ~TempFolder() { had_ ? setenv("TMPDIR", old_.c_str(), 1) : unsetenv("TMPDIR"); }
    bool Empty() const { return fs::is_empty(path_); }

private:
    std::string old_, path_;
    bool had_ = false;
};

// A failed open is recorded but does not stop the test, and the result may then be null; hence the
// ASSERT_TRUE on the opened pairs before they are used.
Ref<RasterDataset> Open(const std::string& file) {
    Ref<RasterDataset> ds;
    EXPECT_EQ(hostraster::OpenRasterDataset(win32::FromHostPath(file), ds), S_OK) << file;
    return ds;
}

// Band numbers start at 1, and a sample takes one byte: three bands of the scene give 349 * 352 *
// 3 = 368544 bytes. A failed read gives an empty vector, which could equal another empty one, but
// the EXPECT has failed the test by then.
std::vector<std::uint8_t> Pixels(const RasterDataset& ds, const std::vector<int>& bands) {
    Ref<hostraster::Raster> r;
    EXPECT_EQ(hostraster::ExportRaster(ds, bands, r), S_OK);
    return r ? std::vector<std::uint8_t>(r->Pixels(), r->Pixels() + static_cast<size_t>(r->Width()) * r->Height() * r->Bands())
             : std::vector<std::uint8_t>{};
}

std::string Te(const Envelope& e) {
    char s[200];
    std::snprintf(s, sizeof s, "-te %.6f %.6f %.6f %.6f", e.xmin, e.ymin, e.xmax, e.ymax);
    return s;
}

// Envelopes that do not overlap would come out with a minimum above its maximum, so callers pass a
// clip that meets the source.
Envelope Meet(const Envelope& a, const Envelope& b) {
    return {std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax), std::min(a.ymax, b.ymax)};
}

// The clip widened to whole cells of the grid starting at the source's
// lower-left corner.
Envelope Widened(const Envelope& source, const Envelope& clip, double cell) {
    // The first of kClips starts (290000.1 - 288776.25) / 28.5 = 42.9 cells in, so xmin drops to
    // cell 42, at 289973.25; its xmax at 218.4 rises to cell 219, at 295017.75. The 1e-9 keeps an
    // edge that rounding puts just off a whole cell from gaining an extra one.
    const Envelope m = Meet(source, clip);
    return {source.xmin + std::floor((m.xmin - source.xmin) / cell + 1e-9) * cell,
            source.ymin + std::floor((m.ymin - source.ymin) / cell + 1e-9) * cell,
            source.xmin + std::ceil((m.xmax - source.xmin) / cell - 1e-9) * cell,
            source.ymin + std::ceil((m.ymax - source.ymin) / cell - 1e-9) * cell};
}

struct Exported {
    HRESULT hr = E_FAIL;
    // The outcomes below are -1 for no match or an index into names, so -2 shows that the export
    // did not set it.
    int same = -2;
    bool included = false;
    std::u16string name;
    std::vector<std::u16string> messages;
};

// names holds the output names of earlier layers by position. When this layer's output name is
// among them the export stops, and same gives the position.
Exported Export(const std::string& file, const std::optional<Envelope>& clip, const std::string& folder,
                RasterExportSetup setup = {}, const std::vector<std::u16string>& names = {}) {
    Exported out;
    // setup is this function's own copy, so the hook is replaced without changing the caller's
    // setup, which one test passes twice.
    setup.showMessage = [&](const std::u16string& m) { out.messages.push_back(m); };
    out.hr = ExportRasterLayer(setup, names, win32::FromHostPath(folder), *LayerOf(file), clip, out.same, out.included,
                               out.name);
    return out;
}

// Band 1 of the scene with a colour table of its own, in the folder.
std::string Paletted(const testsupport::TempDir& dir) {
    // A GeoTransform starts at the upper-left corner and has a negative row height, so this file
    // covers exactly kScene and the tests can use that constant for it.
    std::string vrt = "<VRTDataset rasterXSize=\"349\" rasterYSize=\"352\"><SRS>EPSG:31985</SRS>"
                      "<GeoTransform>288776.25, 28.5, 0, 9120760.75, 0, -28.5</GeoTransform>"
                      "<VRTRasterBand dataType=\"Byte\" band=\"1\"><ColorInterp>Palette</ColorInterp><ColorTable>";
    // The three channels differ for nearly every index, so swapped channels or unexpanded indices
    // would show: index 37 becomes 37, 218 and 259 % 256 = 3.
    for (int i = 0; i < 256; ++i)
        vrt += "<Entry c1=\"" + std::to_string(i) + "\" c2=\"" + std::to_string(255 - i) + "\" c3=\"" +
               std::to_string(i * 7 % 256) + "\" c4=\"255\"/>";
    vrt += "</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"0\">" + kTif +
           "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>";
    dir.Write("p.vrt", vrt);
    const std::string paletted = dir.File("paletted.tif");
    Shell("gdal_translate -q '" + dir.File("p.vrt") + "' '" + paletted + "'");
    return paletted;
}

const Envelope kClips[] = {
    {290000.1, 9112000.3, 295000.7, 9118000.9},  // inside the scene
    {285000.0, 9105000.0, 292000.4, 9113000.2},  // over its lower-left corner
    {280000.0, 9100000.0, 310000.0, 9130000.0},  // around all of it
};

}  // namespace

// Calls the two grid functions directly, without a raster. In the first row 12 to 47 in cells of
// 10 is 1.2 to 4.7, widened to 1 and 5, which makes four columns.
TEST(RasterExport, GridsSnapOutwardsOntoWholeCells) {
    struct Case {
        Envelope source, clip;
        double cell;
        Envelope extent;
        int columns, rows;
    } cases[] = {
        // Inside: widened to the source's cell edges.
        {{0, 0, 100, 100}, {12, 13, 47, 48.5}, 10, {10, 10, 50, 50}, 4, 4},
        // On cell edges already: unchanged.
        {{0, 0, 100, 100}, {20, 30, 60, 70}, 10, {20, 30, 60, 70}, 4, 4},
        // The whole source.
        {{0, 0, 100, 50}, {0, 0, 100, 50}, 10, {0, 0, 100, 50}, 10, 5},
        // A span of ten cells that the division makes 9.999...: ten kept.
        {{0, 0, 0.3 * 10, 0.3 * 10}, {0, 0, 3, 3}, 0.3, {0, 0, 3, 3}, 10, 10},
        {kScene, kScene, 28.5, kScene, 349, 352},
        // The meeting of the scene and a clip that only touches its right
        // edge: no cell.
        {kScene, {kScene.xmax, kScene.ymin, kScene.xmax, kScene.ymax}, 28.5,
         {kScene.xmax, kScene.ymin, kScene.xmax, kScene.ymax}, 0, 352},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const hostraster::RasterGrid g = SnappedGrid(c.source, c.clip, c.cell);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        // Corners come out of floating-point arithmetic and get a tolerance; the cell counts above
        // must be exact.
        EXPECT_NEAR(g.extent.xmin, c.extent.xmin, 1e-9);
        EXPECT_NEAR(g.extent.ymin, c.extent.ymin, 1e-9);
        EXPECT_NEAR(g.extent.xmax, c.extent.xmax, 1e-9);
        EXPECT_NEAR(g.extent.ymax, c.extent.ymax, 1e-9);
    }
    // The covering grid keeps the clip's corner and covers every row and
    // column of it: a part of a row is a row.
    struct Cover {
        // A width of 25 is 2.5 cells and needs three columns. The clip starting at 5 stays there
        // instead of moving to a multiple of 10.
        Envelope clip;
        int columns, rows;
    } covers[] = {{{0, 0, 25, 25}, 3, 3}, {{5, 5, 25, 15}, 2, 1}, {{0, 0, 30, 29.9}, 3, 3}, {{1, 2, 1.5, 2.5}, 1, 1}};
    for (const Cover& c : covers) {
        const hostraster::RasterGrid g = CoveringGrid(c.clip, 10, 10);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        // The lower-left corner must pass through unchanged, so it is compared exactly. The top
        // follows from the rows: a height of 29.9 takes three, ending at 30.
        EXPECT_EQ(g.extent.xmin, c.clip.xmin);
        EXPECT_EQ(g.extent.ymin, c.clip.ymin);
        EXPECT_EQ(g.extent.ymax, c.clip.ymin + 10 * c.rows);
    }
}

TEST(RasterExport, ClipsEqualGdalwarpCellByCell) {
    testsupport::TempDir dir("hh-rx");
    TempFolder temp(dir.File("tmp"));
    // The scene at its own cells and at cells twice as large.
    Shell("gdal_translate -q -tr 57 57 -r nearest '" + kTif + "' '" + dir.File("coarse.tif") + "'");
    const struct {
        std::string file;
        double cell;
    } sources[] = {{kTif, 28.5}, {dir.File("coarse.tif"), 57}};
    // The count runs on across both sources, because gdalwarp given an existing output file warps
    // into it rather than creating a new one.
    int n = 0;
    for (const auto& s : sources)
        for (const Envelope& clip : kClips) {
            SCOPED_TRACE(s.cell);
            SCOPED_TRACE(n);
            const std::string out = dir.File("out" + std::to_string(n++));
            const Exported e = Export(s.file, clip, out);
            ASSERT_EQ(e.hr, S_OK);
            EXPECT_TRUE(e.included);
            EXPECT_TRUE(e.messages.empty());
            const std::string base = fs::path(s.file).filename().string();
            EXPECT_EQ(e.name, win32::FromHostPath(base + ".sid"));
            // The extent is read from the file, not taken from kScene: 349 columns of 28.5 do not
            // divide into whole cells of 57.
            const Envelope ds = Open(s.file)->Extent();
            const Envelope te = Widened(ds, clip, s.cell);
            const std::string ref = out + "-ref.tif";
            char tr[64];
            std::snprintf(tr, sizeof tr, " -tr %.6f %.6f", s.cell, s.cell);
            Shell("gdalwarp -q -r near " + Te(te) + tr + " '" + s.file + "' '" + ref + "'");
            Ref<RasterDataset> mine = Open(out + "/" + base + ".sid"), theirs = Open(ref);
            ASSERT_TRUE(mine && theirs);
            // The scene has at least four bands, as the grey test takes its fourth, but the output
            // holds three.
            EXPECT_EQ(mine->BandCount(), 3);
            EXPECT_EQ(mine->Width(), theirs->Width());
            EXPECT_EQ(mine->Height(), theirs->Height());
            EXPECT_NEAR(mine->Extent().xmin, theirs->Extent().xmin, 1e-6);
            EXPECT_NEAR(mine->Extent().ymax, theirs->Extent().ymax, 1e-6);
            EXPECT_EQ(Pixels(*mine, {1, 2, 3}), Pixels(*theirs, {1, 2, 3}));
            // The output never outgrows the clip by a cell or more on a side.
            const Envelope m = Meet(ds, clip);
            // For the first clip at 28.5 the left side grows by 290000.1 - 289973.25 = 26.85, just
            // under a cell.
            EXPECT_LT(m.xmin - mine->Extent().xmin, s.cell);
            EXPECT_LT(mine->Extent().xmax - m.xmax, s.cell);
        }
    EXPECT_TRUE(temp.Empty());
}

TEST(RasterExport, ColourMappedBandEqualsGdalwarpExpanded) {
    testsupport::TempDir dir("hh-rx");
    TempFolder temp(dir.File("tmp"));
    const std::string paletted = Paletted(dir);
    int n = 0;
    for (const Envelope& clip : kClips) {
        SCOPED_TRACE(n);
        const std::string out = dir.File("out" + std::to_string(n++));
        const Exported e = Export(paletted, clip, out);
        ASSERT_EQ(e.hr, S_OK);
        // Whole cells from the clip's corner, the last partial row and column included.
        const Envelope m = Meet(kScene, clip);
        // This path counts cells from the clip's own corner, not from the source's grid: the first
        // clip is 5000.6 wide, 175.5 cells, so 176 columns, where Widened gives 177.
        const int columns = static_cast<int>(std::ceil((m.xmax - m.xmin) / 28.5 - 1e-9));
        const int rows = static_cast<int>(std::ceil((m.ymax - m.ymin) / 28.5 - 1e-9));
        const Envelope te{m.xmin, m.ymin, m.xmin + columns * 28.5, m.ymin + rows * 28.5};
        // Nearest sampling keeps palette indices intact. They are expanded to RGB only after the
        // warp, since the export also writes colours.
        Shell("gdalwarp -q -r near -tr 28.5 28.5 " + Te(te) + " '" + paletted + "' '" + out + "-ref.tif'");
        Shell("gdal_translate -q -expand rgb '" + out + "-ref.tif' '" + out + "-rgb.tif'");
        Ref<RasterDataset> mine = Open(out + "/paletted.tif.sid"), theirs = Open(out + "-rgb.tif");
        ASSERT_TRUE(mine && theirs);
        EXPECT_EQ(mine->BandCount(), 3);
        EXPECT_EQ(mine->Width(), columns);
        EXPECT_EQ(mine->Height(), rows);
        EXPECT_EQ(theirs->Height(), rows);
        EXPECT_EQ(Pixels(*mine, {1, 2, 3}), Pixels(*theirs, {1, 2, 3}));
    }
    EXPECT_TRUE(temp.Empty());
}

TEST(RasterExport, SingleGreyBandIsEncodedAlone) {
    testsupport::TempDir dir("hh-rx");
    TempFolder temp(dir.File("tmp"));
    Shell("gdal_translate -q -b 4 '" + kTif + "' '" + dir.File("grey.tif") + "'");
    const Exported e = Export(dir.File("grey.tif"), kClips[0], dir.File("out"));
    ASSERT_EQ(e.hr, S_OK);
    Ref<RasterDataset> mine = Open(dir.File("out/grey.tif.sid"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->BandCount(), 1);
    // A band without a colour table goes onto the source's grid, so the reference uses Widened
    // again.
    Shell("gdalwarp -q -r near -tr 28.5 28.5 " + Te(Widened(kScene, kClips[0], 28.5)) + " '" + dir.File("grey.tif") +
        "' '" + dir.File("ref.tif") + "'");
    EXPECT_EQ(Pixels(*mine, {1}), Pixels(*Open(dir.File("ref.tif")), {1}));
    EXPECT_TRUE(temp.Empty());
}

TEST(RasterExport, OtherSpatialReferenceIsWarpedIntoTheMaps) {
    testsupport::TempDir dir("hh-rx");
    TempFolder temp(dir.File("tmp"));
    RasterExportSetup setup;
    setup.mapWkt = "EPSG:32725";  // WGS 84 / UTM zone 25S: the same zone on another datum
    Exported e = Export(kTif, std::nullopt, dir.File("out"), setup);
    ASSERT_EQ(e.hr, S_OK);
    Ref<RasterDataset> mine = Open(dir.File("out/L7_ETMs.tif.sid"));
    ASSERT_TRUE(mine);
    EXPECT_TRUE(hostraster::SameSpatialReference(hostraster::SpatialReferenceWkt(*mine), "EPSG:32725"));
    // The output's own extent and size define the reference, so this comparison tests the warped
    // cells and not the choice of grid.
    const Envelope x = mine->Extent();
    char ts[64];
    std::snprintf(ts, sizeof ts, " -ts %d %d", mine->Width(), mine->Height());
    Shell("gdalwarp -q -r near -t_srs EPSG:32725 " + Te(x) + ts + " '" + kTif + "' '" + dir.File("ref.tif") + "'");
    const auto a = Pixels(*mine, {1, 2, 3}), b = Pixels(*Open(dir.File("ref.tif")), {1, 2, 3});
    // The loop below indexes both vectors by the size of a, so unequal sizes must stop the test.
    ASSERT_EQ(a.size(), b.size());
    std::size_t same = 0;
    for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
    // Two nearest-cell warps may pick different neighbours where a point falls close to a cell
    // edge. For 368544 bytes, at least 368175 must agree.
    EXPECT_GE(same, a.size() * 999 / 1000);
    // Same spatial reference under another text: not warped, cells unchanged.
    setup.mapWkt = "EPSG:31985";
    e = Export(kTif, std::nullopt, dir.File("same"), setup);
    ASSERT_EQ(e.hr, S_OK);
    EXPECT_EQ(Pixels(*Open(dir.File("same/L7_ETMs.tif.sid")), {1, 2, 3}), Pixels(*Open(kTif), {1, 2, 3}));
    EXPECT_TRUE(temp.Empty());
}

TEST(RasterExport, OutcomesMessagesAndNoTemporaryLeft) {
    testsupport::TempDir dir("hh-rx");
    TempFolder temp(dir.File("tmp"));
    Shell("gdal_translate -q -ot UInt16 -b 1 '" + kTif + "' '" + dir.File("wide.tif") + "'");
    // A plain file in the place of a parent folder makes creating "blocker/x" fail.
    dir.Write("blocker", "a file where the output folder should be");
    const std::string paletted = Paletted(dir);
    const std::u16string sid = u"L7_ETMs.tif.sid";
    RasterExportSetup noEncoder;
    // A null encoder stands for a device without one.
    noEncoder.encoder = [] { return Ref<hostraster::RasterEncoder>(); };
    struct Case {
        const char* what;
        std::string file;
        std::optional<Envelope> clip;
        std::string folder;
        RasterExportSetup setup;
        std::vector<std::u16string> names;
        // A clip beside the raster is the one S_FALSE row, with included false. S_FALSE passes
        // SUCCEEDED, so the code alone does not prove that a file was written.
        HRESULT hr;
        int same;
        bool included;
        std::u16string message;
        bool written;
    } cases[] = {
        {"same data set as layer 1", kTif, std::nullopt, "a", {}, {u"", sid}, E_FAIL, 1, true, u"", false},
        {"clip beside the scene", kTif, Envelope{0, 0, 10, 10}, "b", {}, {}, S_FALSE, -1, false, u"", false},
        {"no encoder", kTif, std::nullopt, "c", noEncoder, {}, E_FAIL, -1, true, LindrelString(kNoEncoderMessage), false},
        {"16-bit refused", dir.File("wide.tif"), std::nullopt, "d", {}, {}, E_FAIL, -1, true,
         u"The raster wide.tif cannot be encoded: the encoder takes rasters of 8-bit bands only.", false},
        {"output folder cannot be made", kTif, std::nullopt, "blocker/x", {}, {}, E_FAIL, -1, true,
         LindrelString(kEncoderFailedMessage), false},
        {"missing raster", dir.File("none.tif"), std::nullopt, "f", {}, {}, E_FAIL, -1, true, u"", false},
        // A clip that only touches the scene's edge meets it, but leaves no
        // cell to write: the temporary raster fails and is removed.
        {"clip on the edge", kTif, Envelope{kScene.xmax, kScene.ymin, kScene.xmax + 100, kScene.ymax}, "h", {}, {}, E_FAIL,
         -1, true, u"", false},
        {"colour-mapped clip on the edge", paletted,
         Envelope{kScene.xmin - 100, kScene.ymin, kScene.xmin, kScene.ymax}, "i", {}, {}, E_FAIL, -1, true, u"", false},
        {"written", kTif, std::nullopt, "g", {}, {u"other.tif.sid"}, S_OK, -1, true, u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Exported e = Export(c.file, c.clip, dir.File(c.folder), c.setup, c.names);
        EXPECT_EQ(e.hr, c.hr);
        EXPECT_EQ(e.same, c.same);
        EXPECT_EQ(e.included, c.included);
        // An empty message in a row means that none may be shown; several failures are expected to
        // be silent.
        EXPECT_EQ(e.messages, c.message.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.message});
        EXPECT_EQ(fs::exists(dir.File(c.folder + "/" + fs::path(c.file).filename().string() + ".sid")), c.written);
        // Checked inside the loop so that a leftover file is blamed on the row that made it.
        EXPECT_TRUE(temp.Empty());
    }
}

TEST(RasterExport, WiredIntoGetData) {
    testsupport::TempDir dir("hh-rx");
    TempFolder temp(dir.File("tmp"));
    Ref<hostcarto::IMap> map = hostcarto::NewMap();
    map->AddLayer(LayerOf(kTif, u"Scene"));
    map->AddLayer(LayerOf(kTif, u"Scene again"));
    TransferContext context(map, nullptr);
    ASSERT_EQ(context.Layers().size(), 2u);
    UseRasterExport(context, {});
    std::u16string report;
    const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
        // One flag per layer, which is why the layer count is asserted first.
        c.getFlags = {1, 1};
        c.extentType = ExtentType::kFullExtent;
        c.outputPath = dir.Win("out");
        return true;
    };
    // The second layer has the same source file and is turned away as a duplicate, yet the run as
    // a whole still returns S_OK.
    ASSERT_EQ(context.GetDataForFennic(wizard, [&](const std::u16string&, const std::u16string& r) { report = r; }, {}),
              S_OK);
    EXPECT_TRUE(fs::exists(dir.File("out/L7_ETMs.tif.sid")));
    EXPECT_NE(report.find(u"   (references the same data source as layer: Scene)"), std::u16string::npos) << testing::PrintToString(report);
    EXPECT_NE(report.find(u"Total Image Layers: 2  (1 succeeded)"), std::u16string::npos);
    EXPECT_TRUE(temp.Empty());
}
