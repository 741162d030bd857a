// Raster layers of a map document: the shown bands, their round trip and
// refusal of bad lists, and the layer's raster file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/host/carto/detail/Map.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using namespace hostcarto;
namespace fs = std::filesystem;

namespace {

const fs::path kRaster = fs::path(QUILLON_TEST_DATA_DIR) / "raster";

// The path is made absolute and its dot parts are resolved first, so the converted name does not
// depend on the working directory.
Text Win(const fs::path& p) { return win32::FromHostPath(fs::absolute(p).lexically_normal().string()); }

// Searches depth first in list order: a group's children come before its next sibling, and a group
// without a raster does not end the search. Gives null when there is none, so callers must check.
Ref<RasterLayer> FirstRaster(const std::vector<Ref<Layer>>& list) {
    for (const auto& l : list) {
        if (auto r = l.As<RasterLayer>()) return r;
        if (auto g = l.As<GroupLayer>())
            if (auto r = FirstRaster(g->children)) return r;
    }
    return nullptr;
}

TEST(RasterLayer, BandsReadSavedAndTheRasterOpens) {
    MapDocument doc;
    ASSERT_EQ(doc.Open(Win(kRaster / "olinda.dyx")), S_OK) << hostgp::ToUtf8(doc.LastError());
    Ref<RasterLayer> layer = FirstRaster(MapOf(*doc.FocusMap()).layers);
    ASSERT_TRUE(layer);
    // The order of the list matters as well as its members, since the comparison is by position.
    EXPECT_EQ(layer->bands, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(layer->Valid());
    Ref<hostraster::RasterDataset> dataset;
    ASSERT_EQ(layer->OpenRaster(dataset), S_OK);
    EXPECT_EQ(dataset->Width(), 349);
    EXPECT_EQ(dataset->BandCount(), 6);

    const testsupport::TempDir scratch("host_carto_raster");
    const fs::path dir = scratch.Path();
    ASSERT_EQ(doc.Save(Win(dir / "copy.dyx")), S_OK);
    MapDocument again;
    ASSERT_EQ(again.Open(Win(dir / "copy.dyx")), S_OK);
    EXPECT_TRUE(SameMap(*doc.FocusMap(), *again.FocusMap()));
    // Comparing two loaded maps cannot show how the bands are written, so the file's own text is
    // searched for the attribute.
    std::ifstream in(dir / "copy.dyx");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("bands=\"3,2,1\""), std::string::npos);

    // Lists of two bands, band 0, or no digits are refused with the document.
    for (const char* bad : {"3,2", "0", "1,,2", "x"}) {
        // The unnamed stream closes at the end of this statement, so the whole document is on disk
        // before Open reads it. Each pass overwrites the last one.
        std::ofstream(dir / "bad.dyx")
            << "<mapdocument version=\"1\"><dataframe name=\"L\"><layers><rasterlayer name=\"R\" file=\"r.tif\" bands=\""
            << bad << "\"/></layers></dataframe></mapdocument>";
        MapDocument refused;
        EXPECT_EQ(refused.Open(Win(dir / "bad.dyx")), E_FAIL) << bad;
    }
    fs::remove_all(dir);

    // A layer whose file does not exist can still be built. The lack shows as Valid being false
    // and as E_FAIL from OpenRaster, with no document involved.
    RasterLayer missing;
    missing.file = Win(kRaster / "none.tif");
    EXPECT_FALSE(missing.Valid());
    Ref<hostraster::RasterDataset> none;
    EXPECT_EQ(missing.OpenRaster(none), E_FAIL);
}

}  // namespace
