// The tile tree, the pyramid of the real raster (tile order, JPEG validity
// through djpeg, leaf mosaic against the source bands), the raster task's
// statuses and the builder of raster tasks.
#include <gdal.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extractor/host/HostMap.h"
#include "extractor/raster/DDARaster.h"
#include "extractor/raster/MobileRasterExtractor.h"
#include "extractor/raster/RasterTask.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "extractor/tasks/GroupTask.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;
using testing::FakeTracker;

// One tile's numbers by value, so that a whole tree can be compared with a table by position.
struct Flat {
    int level, width, height, mask;
    double xmin, xmax, ymin, ymax;
};

// Appends the tile before its children and skips empty child slots, so the list is in pre-order: a
// root with four leaves gives the root at 0 and the leaves at 1 to 4.
void Flatten(const MobileRasterTile& t, std::vector<Flat>& out) {
    out.push_back({t.level, t.width, t.height, t.ChildMask(), t.box.xmin, t.box.xmax, t.box.ymin, t.box.ymax});
    for (const auto& c : t.children)
        if (c) Flatten(*c, out);
}

// The arguments are the lower-left and then the upper-right corner, while Flat lists both x values
// before the y values. Mixing up the two orders compiles without a warning.
CDoubleBox8 Box(double xmin, double ymin, double xmax, double ymax) {
    CDoubleBox8 b;
    b.kind = CDoubleBox8::kBox;
    b.xmin = xmin, b.xmax = xmax, b.ymin = ymin, b.ymax = ymax;
    return b;
}

// The row count goes before the column count in the BuildTileTree call. Tiles are laid from the
// top-left corner: the first leaf spans y 344 to 600, and the narrow and low ones end up at the
// right and at the bottom. A parent's pixel size is half the sum of its children's, as 244 = (256
// + 232) / 2, and a mask of 3 marks a parent that has just its two upper children.
TEST(TileTree, ThousandBySixHundredGivesSeventeenTilesRootFirst) {
    // 1000 columns x 600 rows of unit pixels, top-left at (0, 600).
    auto root = BuildTileTree(Box(0, 0, 1000, 600), 600, 1000);
    ASSERT_TRUE(root);
    std::vector<Flat> tiles;
    Flatten(*root, tiles);
    // Derived by hand: leaves 3 rows x 4 columns (the last column 232 wide,
    // the last row 88 high), 2 x 2 parents, one root; pre-order.
    const Flat expected[] = {
        {2, 250, 150, 15, 0, 1000, 0, 600},    // (256 + 244) / 2, (256 + 44) / 2
        {1, 256, 256, 15, 0, 512, 88, 600},
        {0, 256, 256, 0, 0, 256, 344, 600},
        {0, 256, 256, 0, 256, 512, 344, 600},
        {0, 256, 256, 0, 0, 256, 88, 344},
        {0, 256, 256, 0, 256, 512, 88, 344},
        {1, 244, 256, 15, 512, 1000, 88, 600},  // (256 + 232) / 2
        {0, 256, 256, 0, 512, 768, 344, 600},
        {0, 232, 256, 0, 768, 1000, 344, 600},
        {0, 256, 256, 0, 512, 768, 88, 344},
        {0, 232, 256, 0, 768, 1000, 88, 344},
        {1, 256, 44, 3, 0, 512, 0, 88},         // (88 + 0) / 2
        {0, 256, 88, 0, 0, 256, 0, 88},
        {0, 256, 88, 0, 256, 512, 0, 88},
        {1, 244, 44, 3, 512, 1000, 0, 88},
        {0, 256, 88, 0, 512, 768, 0, 88},
        {0, 232, 88, 0, 768, 1000, 0, 88},
    };
    // This must stop the test on a mismatch, because the loop below indexes the expected table by
    // the number of tiles found.
    ASSERT_EQ(tiles.size(), std::size(expected));
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        const Flat& t = tiles[i];
        const Flat& e = expected[i];
        EXPECT_EQ(t.level, e.level);
        EXPECT_EQ(t.width, e.width);
        EXPECT_EQ(t.height, e.height);
        EXPECT_EQ(t.mask, e.mask);
        EXPECT_DOUBLE_EQ(t.xmin, e.xmin);
        EXPECT_DOUBLE_EQ(t.xmax, e.xmax);
        EXPECT_DOUBLE_EQ(t.ymin, e.ymin);
        EXPECT_DOUBLE_EQ(t.ymax, e.ymax);
    }
}

// A raster of exactly 256 x 256 pixels still fits one tile, so its root is a leaf with mask 0.
TEST(TileTree, SmallAndNonSquareRasters) {
    auto one = BuildTileTree(Box(0, 0, 256, 256), 256, 256);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->ChildMask(), 0);
    EXPECT_EQ(one->width, 256);
    // dx = 2, dy = 1: the finer size decides, a leaf covers 256 units.
    auto wide = BuildTileTree(Box(0, 0, 1024, 512), 512, 512);
    ASSERT_TRUE(wide);
    std::vector<Flat> tiles;
    Flatten(*wide, tiles);
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_DOUBLE_EQ(tiles[1].xmax - tiles[1].xmin, 256);
    EXPECT_DOUBLE_EQ(tiles[1].ymax - tiles[1].ymin, 256);
    // Without rows there is nothing to cut: the result is null although the column count is 5.
    EXPECT_FALSE(BuildTileTree(Box(0, 0, 1, 1), 0, 5));
}

// ---- The real raster ----------------------------------------------------------------

const fs::path kData = fs::path(QUILLON_TEST_DATA_DIR) / "raster";

// A file that cannot be opened gives an empty vector, which ReadTiles turns into an empty list, so
// the test fails on its tile count.
std::vector<BYTE> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first: 4, 1, 0, 0 gives 260. The last byte is widened to unsigned
// before the shift, because as a plain int a value from 128 on would be moved into the sign bit.
// The caller makes sure that four bytes are there.
std::uint32_t U32(const std::vector<BYTE>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The mask comes from the tile's index entry and the image from its data block; ReadTiles joins
// the two.
struct Tile {
    int mask;
    std::vector<BYTE> jpeg;
};

// The tiles of a mobile raster layer file in index order.
std::vector<Tile> ReadTiles(const fs::path& p) {
    const std::vector<BYTE> b = ReadFile(p);
    std::vector<Tile> tiles;
    // Nine bytes are the smallest whole file: four for the offset of the index and five for its
    // lead entry.
    if (b.size() < 9) return tiles;
    const size_t index = U32(b, 0);
    // The first four bytes of the file say where the index starts. Its five-byte lead entry
    // belongs to no tile and is stepped over; after it come five bytes per tile, a 32-bit offset
    // and the mask. The loop ends when less than a whole entry is left.
    for (size_t e = index + 5; e + 5 <= b.size(); e += 5) {
        const size_t at = U32(b, e);
        // The offset points at the block's length and not at the image, so the JPEG begins four
        // bytes further on. A block at 4 with length 1000 holds its image in bytes 8 to 1007.
        const size_t length = U32(b, at);
        tiles.push_back({b[e + 4], std::vector<BYTE>(b.begin() + at + 4, b.begin() + at + 4 + length)});
    }
    return tiles;
}

// djpeg's PPM of a JPEG: width, height and RGB pixels; width 0 when djpeg
// refuses the data.
struct Image {
    int width = 0, height = 0;
    std::vector<BYTE> rgb;
};

// The stream that writes the JPEG is a temporary, so the file is flushed and closed before djpeg
// opens it.
Image Djpeg(const std::vector<BYTE>& jpeg, const fs::path& scratch) {
    { std::ofstream(scratch, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()); }
    const fs::path ppm = scratch.string() + ".ppm";
    Image image;
    // Any exit status other than 0 leaves the image at width 0, which the callers take as a
    // refused tile. The quotes keep a path with spaces in one piece.
    if (std::system(("djpeg -pnm -outfile '" + ppm.string() + "' '" + scratch.string() + "' 2>/dev/null").c_str()) != 0)
        return image;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // A single whitespace byte separates the header from the pixels. Left in the stream, it would
    // shift the samples by one byte and turn the colours round.
    in.get();
    // P6 with a maximum of 255 means binary RGB with one byte per sample, which the size computed
    // below relies on.
    if (magic != "P6" || maxValue != 255) return Image{};
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    fs::remove(ppm);
    return image;
}

// The scratch folder is declared before the path taken from it, since members are initialised in
// the order of their declaration.
struct RasterRun : ::testing::Test {
    testsupport::TempDir scratch{"dda_raster"};
    fs::path root{scratch.Path()};
    DDAPtr<IDDAApplication> app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    DDAPtr<FakeTracker> tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    void SetUp() override {
        fs::create_directories(root);
        // The application gets the same tracker that the tests pass to Run, so setting continues
        // steers both.
        dynamic_cast<IDDAApplicationAdmin2*>(app.get())->SetTrackCancel(tracker.get());
    }

    // Bands 3, 2 and 1 become red, green and blue; the pyramid test reads the source in the same
    // order to compare with it.
    static DDAPtr<IDDARaster> Olinda() {
        auto layer = hostcarto::NewRasterLayer(win32::FromHostPath((kData / "L7_ETMs.tif").string()), {3, 2, 1});
        return DDAPtr<IDDARaster>::Attach(CreateLayerRaster(*layer));
    }
    // Builds a task whose output is the same olinda.bin whatever the arguments, so a test must
    // read the tiles of one run before it starts the next. The format is widened character by
    // character and so has to be plain ASCII.
    DDAPtr<DDARasterExtractionTask> Task(IDDARaster* raster, const CDoubleBox8& box, const char* format = "MRL") {
        auto props = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
        props->SetProperty(u"FORMAT", std::u16string(format, format + std::strlen(format)).c_str());
        const decore::str_t out(win32::FromHostPath((root / "olinda.bin").string()).c_str());
        return DDAPtr<DDARasterExtractionTask>::Attach(CreateRasterExtractionTask(raster, props.get(), out, box));
    }
};

TEST_F(RasterRun, OlindaPyramidTilesDecodeAndLeavesMatchTheSource) {
    auto raster = Olinda();
    ASSERT_TRUE(raster);
    ASSERT_EQ(raster->GetWidth(), 349);
    ASSERT_EQ(raster->GetHeight(), 352);
    auto task = Task(raster.get(), CDoubleBox8());  // no boundary: the whole raster
    task->Run(tracker.get());
    ASSERT_EQ(task->GetStatus(), kSuccessful) << decore::str_t(task->GetStatusText()).c_str();
    EXPECT_EQ(std::string(decore::str_t(task->GetStatusText()).c_str()), "Successful");

    // By hand: 349 x 352 pixels give 2 x 2 leaves (256 and 93 wide, 256 and
    // 96 high) under one root of mask 15; the root is cut from the level of
    // ceil(349 / 2) x ceil(352 / 2) pixels.
    const std::vector<Tile> tiles = ReadTiles(root / "olinda.bin");
    ASSERT_EQ(tiles.size(), 5u);
    const struct {
        // A column and row of -1 mark the root, which has no place in the mosaic. The others are
        // pixel offsets of the leaves, whose sizes follow from them: 349 - 256 = 93 and 352 - 256
        // = 96.
        int mask, width, height, column, row;
    } expected[] = {{15, 175, 176, -1, -1}, {0, 256, 256, 0, 0}, {0, 93, 256, 256, 0}, {0, 256, 96, 0, 256},
                    {0, 93, 96, 256, 256}};

    // The source's bands 3, 2, 1, read apart from the extraction.
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen((kData / "L7_ETMs.tif").string().c_str(), GA_ReadOnly);
    ASSERT_TRUE(ds);
    std::vector<BYTE> source(349 * 352 * 3);
    int bands[] = {3, 2, 1};
    // The spacings of 3 bytes per pixel, 349 * 3 per line and 1 per band interleave the samples as
    // RGB, the layout of the mosaic and of djpeg's output.
    ASSERT_EQ(GDALDatasetRasterIO(ds, GF_Read, 0, 0, 349, 352, source.data(), 349, 352, GDT_Byte, 3, bands, 3,
                                  349 * 3, 1),
              CE_None);
    GDALClose(ds);

    // Pixels that no leaf covers stay black and pull the ratio below down, so a gap shows up as
    // well as a wrong tile.
    std::vector<BYTE> mosaic(source.size(), 0);
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiles[i].mask, expected[i].mask);
        const Image image = Djpeg(tiles[i].jpeg, root / "tile.jpg");
        ASSERT_GT(image.width, 0) << "djpeg refused the tile";
        EXPECT_LE(image.width, 256);
        EXPECT_LE(image.height, 256);
        EXPECT_EQ(image.width, expected[i].width);
        EXPECT_EQ(image.height, expected[i].height);
        // The root shows the raster at half its size and cannot be compared pixel by pixel; its
        // mask and dimensions have been checked above.
        if (expected[i].column < 0) continue;
        // Copies the leaf row by row to its place. The first byte of the leaf at column 256, row
        // 256 goes to 256 * 1047 + 768 = 268800, with 1047 bytes to a mosaic row.
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width * 3; ++x)
                mosaic[static_cast<size_t>((expected[i].row + y) * 349 * 3 + expected[i].column * 3 + x)] =
                    image.rgb[static_cast<size_t>(y * image.width * 3 + x)];
    }
    double squared = 0;
    for (size_t i = 0; i < source.size(); ++i) squared += std::pow(double(source[i]) - mosaic[i], 2);
    // JPEG loses detail, so the leaves are held to a signal-to-noise ratio and not to equality.
    // More than 30 dB means a mean squared error below 65025 / 1000, about 65, or roughly 8 grey
    // levels. Leaves put in the wrong order would miss that by far.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / source.size()));
    EXPECT_GT(psnr, 30.0);
    RecordProperty("leaf_psnr_db", std::to_string(psnr));
}

TEST_F(RasterRun, BoundaryBoxCutsTheRasterFirst) {
    auto raster = Olinda();
    CDoubleBox8 extent;
    raster->GetExtent(&extent);
    // The top-left 100 x 50 pixels of 28.5 m.
    auto task = Task(raster.get(), Box(extent.xmin, extent.ymax - 50 * 28.5, extent.xmin + 100 * 28.5, extent.ymax));
    task->Run(tracker.get());
    ASSERT_EQ(task->GetStatus(), kSuccessful);
    const std::vector<Tile> tiles = ReadTiles(root / "olinda.bin");
    ASSERT_EQ(tiles.size(), 1u);
    const Image image = Djpeg(tiles[0].jpeg, root / "tile.jpg");
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    // The wrapper it was cut from is unchanged.
    EXPECT_EQ(raster->GetWidth(), 349);
}

TEST_F(RasterRun, TaskStatusesFollowWhatHappened) {
    // Cancelled before the tiles: completed with errors, not "Successful".
    auto raster = Olinda();
    auto cancelled = Task(raster.get(), CDoubleBox8());
    // continues is the number of checks that the tracker lets pass before it cancels: with 1 the
    // first passes and the second stops the run. With -1 it does not cancel.
    tracker->continues = 1;
    cancelled->Run(tracker.get());
    EXPECT_EQ(cancelled->GetStatus(), kCompletedWithErrors);
    EXPECT_EQ(std::string(decore::str_t(cancelled->GetStatusText()).c_str()), "Execution cancelled by user");
    // The remaining cases share this tracker and would otherwise end as cancelled before they
    // reach their own failure.
    tracker->continues = -1;

    // A raster that did not open fails with its reason.
    auto missing = Task(nullptr, CDoubleBox8());
    missing->Run(tracker.get());
    EXPECT_EQ(missing->GetStatus(), kFailed);
    EXPECT_EQ(std::string(decore::str_t(missing->GetStatusText()).c_str()),
              "Internal error: The raster layer cannot be read");

    // No extractor for the format.
    auto unknown = Task(raster.get(), CDoubleBox8(), "TIFF");
    unknown->Run(tracker.get());
    EXPECT_EQ(unknown->GetStatus(), kFailed);

    // An output that cannot be created.
    auto props = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    // The lower-case name still selects the extractor, as the failure below is about the file and
    // not about the format.
    props->SetProperty(u"FORMAT", u"mrl");
    // The folder "none" does not exist and is not made by the run. The task is built here without
    // the fixture's helper, which has a fixed output path.
    const decore::str_t bad(win32::FromHostPath((root / "none" / "x.bin").string()).c_str());
    auto unwritable = DDAPtr<DDARasterExtractionTask>::Attach(
        CreateRasterExtractionTask(raster.get(), props.get(), bad, CDoubleBox8()));
    unwritable->Run(tracker.get());
    EXPECT_EQ(unwritable->GetStatus(), kFailed);
    EXPECT_EQ(std::string(decore::str_t(unwritable->GetStatusText()).c_str()), "Internal error: Can't create file");
    EXPECT_EQ(std::string(decore::str_t(unwritable->GetTypeName()).c_str()), "Raster Extraction Task");
}

TEST_F(RasterRun, CancelDuringTheWalkKeepsTheTilesWrittenInAConsistentFile) {
    auto raster = Olinda();
    auto task = Task(raster.get(), CDoubleBox8());
    // The run's check, the extraction's, the raster's and the root's pass.
    tracker->continues = 4;
    task->Run(tracker.get());
    // The root was written when the walk stopped, so the status is completed with errors and not
    // failed, and the file can be read in the normal way.
    EXPECT_EQ(task->GetStatus(), kCompletedWithErrors);
    const std::vector<Tile> tiles = ReadTiles(root / "olinda.bin");
    ASSERT_EQ(tiles.size(), 1u);
    // In a whole run this mask is 15. Left at that, it would promise four children that the index
    // does not hold.
    EXPECT_EQ(tiles[0].mask, 0);  // the root names no child: none was written
    EXPECT_EQ(Djpeg(tiles[0].jpeg, root / "tile.jpg").width, 175);
}

TEST_F(RasterRun, BuilderMakesOneTaskPerShownRasterLayer) {
    auto doc = hostcarto::NewMapDocument();
    ASSERT_EQ(doc->Open(win32::FromHostPath((kData / "olinda.dyx").string())), S_OK)
        << decore::str_t(doc->LastError().c_str()).c_str();
    auto map = doc->FocusMap();
    auto props = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    props->SetProperty(u"RASTER_FORMAT", u"MRL");
    // FORMAT is what the vector layers use. The builder has to replace it with RASTER_FORMAT in
    // the task's own properties, which the MRL check below confirms.
    props->SetProperty(u"FORMAT", u"KVO");
    props->SetProperty(u"OUTPUT_PATH", u"C:\\out");
    props->SetProperty(u"PREFIX", u"p_");
    props->SetProperty(u"SUFFIX", u"_s");
    // The map has two raster layers, one of them hidden: the first pass finds one task and the
    // second two. Task 0 is the shown layer both times, so the same checks serve both passes.
    for (const bool invisible : {false, true}) {
        SCOPED_TRACE(invisible);
        props->SetProperty(u"EXTRACT_INVISIBLE_LAYERS", invisible ? u"TRUE" : u"FALSE");
        auto group = DDAPtr<IDDAGroupTask>::Attach(DDAGroupTask::Create());
        const RasterLayerCollector collector(*map, invisible);
        // Four different numbers tell a swapped coordinate apart; xmax must come back as 3.
        CreateRasterExtractionTasks(group.get(), collector.layers, props.get(), Box(1, 2, 3, 4));
        ASSERT_EQ(group->GetTaskCount(), invisible ? 2 : 1);
        auto task = DDAPtr<IDDATask>::Attach(group->GetTask(0));
        auto* raster = dynamic_cast<DDARasterExtractionTask*>(task.get());
        ASSERT_TRUE(raster);
        EXPECT_EQ(std::string(decore::str_t(raster->GetName()).c_str()), "Extracting from raster layer 'Olinda'");
        // The path is the output folder, then prefix, layer name and suffix joined, then the
        // extension .bin.
        EXPECT_EQ(std::string(decore::str_t(raster->GetOutputPath()).c_str()), "C:\\out\\p_Olinda_s.bin");
        EXPECT_EQ(PropertyText(raster->Properties(), u"FORMAT"), u"MRL");
        EXPECT_DOUBLE_EQ(raster->GetExtent()->xmax, 3);
        // The wrapper covers the whole raster: the small box is kept in the task for its run and
        // has not cut anything yet.
        auto wrapped = DDAPtr<IDDARaster>::Attach(raster->GetRaster());
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(wrapped->GetWidth(), 349);
    }
}

}  // namespace
}  // namespace dda
