// The raster wrapper: whole JPEG images, independent clips, resampling in
// place and the COM errors of a wrapper without a raster.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/geometry/shp.h"
#include "extractor/raster/DDARaster.h"
#include "platform/com/error.h"

namespace dda {
namespace {

// The bytes run 0 to 250 and start again, so a row of 20 pixels (60 bytes) begins at another value
// than the row above it, and a shifted or repeated row changes the image.
DDAPtr<IDDARaster> Gradient(int width, int height) {
    auto host = hostgp::Make<hostraster::Raster>(width, height, 3, hostgp::Envelope{0, 0, double(width), double(height)});
    for (int i = 0; i < width * height * 3; ++i) host->Pixels()[i] = static_cast<std::uint8_t>(i % 251);
    return DDAPtr<IDDARaster>::Attach(NewDDA<DDARaster>(host));
}

TEST(DDARaster, ImagesAreWholeJpegsWhateverTheFormatArgument) {
    auto raster = Gradient(20, 10);
    std::int32_t n0 = 0, n5 = 0;
    const BYTE* p0 = raster->GetImage(0, &n0);
    ASSERT_TRUE(p0);
    // The copy keeps the first image comparable even if the second call reuses the buffer behind
    // p0.
    const std::vector<BYTE> first(p0, p0 + n0);
    const BYTE* p5 = raster->GetImage(5, &n5);
    ASSERT_EQ(n5, n0);
    EXPECT_EQ(std::vector<BYTE>(p5, p5 + n5), first);
    // The count covers the end-of-image marker: nothing of the image is cut.
    EXPECT_EQ(first[static_cast<size_t>(n0) - 2], 0xFF);
    EXPECT_EQ(first[static_cast<size_t>(n0) - 1], 0xD9);
}

TEST(DDARaster, ClipLeavesTheSourceAndSetSizeResamples) {
    auto raster = Gradient(20, 10);
    CDoubleBox8 box;
    box.kind = CDoubleBox8::kBox;
    // The raster has one unit per pixel, so 5 to 15 by 0 to 4 must give a clip of 10 columns and 4
    // rows.
    box.xmin = 5, box.xmax = 15, box.ymin = 0, box.ymax = 4;
    auto clip = DDAPtr<IDDARaster>::Attach(raster->Clip(&box));
    EXPECT_EQ(clip->GetWidth(), 10);
    EXPECT_EQ(clip->GetHeight(), 4);
    EXPECT_EQ(raster->GetWidth(), 20);
    CDoubleBox8 extent;
    raster->GetExtent(&extent);
    EXPECT_EQ(extent.kind, CDoubleBox8::kBox);
    EXPECT_DOUBLE_EQ(extent.xmax, 20);
    clip->SetSize(5, 2);
    EXPECT_EQ(clip->GetWidth(), 5);
    EXPECT_EQ(clip->GetHeight(), 2);
    clip->GetExtent(&extent);
    EXPECT_DOUBLE_EQ(extent.xmin, 5);  // resampling keeps the extent
    EXPECT_DOUBLE_EQ(extent.ymax, 4);
    try {
        // A zero width is refused with an error and not clamped to one pixel.
        clip->SetSize(0, 2);
        ADD_FAILURE() << "no throw";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
}

TEST(DDARaster, WithoutARasterSizesAreZeroAndUsesRaise) {
    auto empty = DDAPtr<IDDARaster>::Attach(NewDDA<DDARaster>(hostgp::Ref<hostraster::Raster>()));
    EXPECT_EQ(empty->GetWidth(), 0);
    // The count starts at 7, so the 0 below shows that GetImage writes it even when it returns
    // null.
    std::int32_t n = 7;
    EXPECT_EQ(empty->GetImage(0, &n), nullptr);
    EXPECT_EQ(n, 0);
    CDoubleBox8 extent;
    try {
        empty->GetExtent(&extent);
        ADD_FAILURE() << "no throw";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    // The check stands after the catch: it fixes what a caller finds in the out-parameter once the
    // call has raised.
    EXPECT_EQ(extent.kind, CDoubleBox8::kBox);
    EXPECT_EQ(CreateRaster(nullptr, {}), nullptr);
}

}  // namespace
}  // namespace dda
