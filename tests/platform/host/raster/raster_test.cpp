// In-memory rasters: export of chosen bands, area-weighted resampling,
// clipping to pixel borders, JPEG encoding and refused inputs.
#include "platform/host/raster/Raster.h"

#include <gdal.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <filesystem>

#include "platform/win32/paths.h"

using namespace hostraster;
namespace fs = std::filesystem;

namespace {

const fs::path kTif = fs::path(QUILLON_TEST_DATA_DIR) / "raster" / "L7_ETMs.tif";

Ref<Raster> Gray(std::vector<std::uint8_t> values, int width, const Envelope& extent) {
    const int height = static_cast<int>(values.size()) / width;
    Ref<Raster> r = hostgp::Make<Raster>(width, height, 1, extent);
    std::copy(values.begin(), values.end(), r->Pixels());
    return r;
}

std::vector<std::uint8_t> PixelsOf(const Raster& r) {
    return {r.Pixels(), r.Pixels() + static_cast<size_t>(r.Width()) * r.Height() * r.Bands()};
}

TEST(Raster, ExportsTheChosenBandsInterleaved) {
    Ref<RasterDataset> ds;
    ASSERT_EQ(OpenRasterDataset(win32::FromHostPath(kTif.string()), ds), S_OK);
    // The file's origin, to the millimetre, and 349 x 352 pixels of 28.5 m.
    EXPECT_NEAR(ds->Extent().xmin, 288776.25, 1e-3);
    EXPECT_NEAR(ds->Extent().ymax, 9120760.75, 1e-3);
    EXPECT_NEAR(ds->Extent().xmax - ds->Extent().xmin, 349 * 28.5, 1e-3);
    EXPECT_NEAR(ds->Extent().ymax - ds->Extent().ymin, 352 * 28.5, 1e-3);
    Ref<Raster> rgb;
    ASSERT_EQ(ExportRaster(*ds, {3, 2, 1}, rgb), S_OK);
    ASSERT_EQ(rgb->Bands(), 3);
    // Pixel (10, 20) of band 3 is the red sample of that pixel.
    GDALRasterBandH band = GDALGetRasterBand(static_cast<GDALDatasetH>(ds->Handle()), 3);
    std::uint8_t v = 0;
    ASSERT_EQ(GDALRasterIO(band, GF_Read, 10, 20, 1, 1, &v, 1, 1, GDT_Byte, 0, 0), CE_None);
    EXPECT_EQ(rgb->Pixels()[(20 * 349 + 10) * 3], v);

    Ref<Raster> none;
    EXPECT_EQ(ExportRaster(*ds, {7}, none), E_INVALIDARG);
    EXPECT_EQ(ExportRaster(*ds, {1, 2}, none), E_INVALIDARG);
    EXPECT_FALSE(none);
    Ref<RasterDataset> missing;
    EXPECT_EQ(OpenRasterDataset(u"/no/such.tif", missing), E_FAIL);
}

TEST(Raster, ResamplesByCoveredArea) {
    // 4 x 1 to 2 x 1: pairs averaged; 3 x 1 to 2 x 1: 1.5 pixels each.
    Ref<Raster> a = Gray({0, 100, 200, 255}, 4, {0, 0, 4, 1});
    ASSERT_EQ(a->SetWidth(2), S_OK);
    EXPECT_EQ(PixelsOf(*a), (std::vector<std::uint8_t>{50, 228}));
    Ref<Raster> b = Gray({0, 90, 180}, 3, {0, 0, 3, 1});
    ASSERT_EQ(b->SetWidth(2), S_OK);
    EXPECT_EQ(PixelsOf(*b), (std::vector<std::uint8_t>{30, 150}));  // (0 + 45) / 1.5, (45 + 180) / 1.5
    // A column of 4 to 2, and up again to 4 (each keeps its source value).
    Ref<Raster> c = Gray({10, 20, 30, 40}, 1, {0, 0, 1, 4});
    ASSERT_EQ(c->SetHeight(2), S_OK);
    EXPECT_EQ(PixelsOf(*c), (std::vector<std::uint8_t>{15, 35}));
    ASSERT_EQ(c->SetHeight(4), S_OK);
    EXPECT_EQ(PixelsOf(*c), (std::vector<std::uint8_t>{15, 15, 35, 35}));
    EXPECT_EQ(c->Extent(), (Envelope{0, 0, 1, 4}));
    EXPECT_EQ(c->SetWidth(0), E_INVALIDARG);
}

TEST(Raster, ClipsToThePixelsTheEnvelopeTouches) {
    // 4 x 2 pixels of 10 units, top-left at (0, 20).
    Ref<Raster> base = Gray({1, 2, 3, 4, 5, 6, 7, 8}, 4, {0, 0, 40, 20});
    struct Case {
        Envelope e;
        Envelope extent;
        std::vector<std::uint8_t> pixels;
    };
    const Case cases[] = {
        {{10, 0, 30, 20}, {10, 0, 30, 20}, {2, 3, 6, 7}},          // on the borders
        {{15, 12, 25, 18}, {10, 10, 30, 20}, {2, 3}},              // inside: the touched pixels
        {{9.999999, 0, 20.000001, 10}, {10, 0, 20, 10}, {6}},      // a rounding hair off a border
        {{-50, -50, 100, 100}, {0, 0, 40, 20}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{50, 0, 60, 10}, {50, 0, 50, 0}, {}},                     // beside: nothing
    };
    for (const Case& c : cases) {
        Ref<Raster> r = base->Clone();
        r->Clip(c.e);
        EXPECT_EQ(r->Extent(), c.extent) << c.e.xmin;
        EXPECT_EQ(PixelsOf(*r), c.pixels) << c.e.xmin;
    }
    EXPECT_EQ(base->Width(), 4);  // the clones were clipped, not the base
}

TEST(Raster, EncodesJpegThatDecodesToItsSize) {
    Ref<Raster> r = hostgp::Make<Raster>(40, 24, 3, Envelope{0, 0, 40, 24});
    for (int i = 0; i < 40 * 24 * 3; ++i) r->Pixels()[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> jpeg;
    ASSERT_EQ(r->EncodeJpeg(jpeg), S_OK);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);                 // SOI
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);   // EOI: the whole image, last byte included
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(info.image_width, 40u);
    EXPECT_EQ(info.image_height, 24u);
    EXPECT_EQ(info.num_components, 3);
    jpeg_destroy_decompress(&info);

    Ref<Raster> empty = hostgp::Make<Raster>();
    EXPECT_EQ(empty->EncodeJpeg(jpeg), E_FAIL);
    EXPECT_TRUE(jpeg.empty());
}

}  // namespace
