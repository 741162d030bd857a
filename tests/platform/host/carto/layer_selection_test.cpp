// The selection a layer file carries: read, written back, and the selected
// features read from the layer's data.
#include "platform/host/carto/detail/Map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using namespace hostcarto;
namespace fs = std::filesystem;

namespace {

const fs::path kData = QUILLON_TEST_DATA_DIR;

// The path is made absolute and its dots are folded before the conversion, so the result does not
// depend on the folder the test runs in.
Text Win(const fs::path& p) { return win32::FromHostPath(fs::absolute(p).lexically_normal().string()); }

// Tests write a small layer file whose only varying part is the selection element, load it and
// look at the layer that comes out.
class HostLayerSelection : public ::testing::Test {
protected:
    // A layer file over the North Carolina counties with the given
    // <selection> element (none when empty).
    fs::path Write(const std::string& selection) {
        // Every call overwrites the same file, so a test loads one before it writes the next. The
        // bad-list test also looks for this name in the error.
        const fs::path file = dir_ / "counties.lyr";
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layerfile version=\"1\">\n"
                               "  <featurelayer name=\"Counties\" visible=\"true\" minScale=\"0\" maxScale=\"0\">\n"
                               "    <source kind=\"shapefile\" workspace=\""
                            << (kData / "shapefiles").string() << "\" dataset=\"nc\"/>\n    " << selection
                            << "\n  </featurelayer>\n</layerfile>\n";
        return file;
    }

    testsupport::TempDir scratch_{"layer_selection"};
    const fs::path dir_{scratch_.Path()};
};

TEST_F(HostLayerSelection, ALayerFileCarriesObjectIdsAndWritesThemBack) {
    Ref<ILayer> layer;
    Text error;
    // The list mixes a comma, spaces and a tab as separators and repeats both ids out of order.
    // From "36, 29 29\t36" the layer must keep just 29 and 36.
    ASSERT_EQ(LoadLayerFile(Win(Write("<selection oids=\"36, 29 29\t36\"/>")), layer, &error), S_OK)
        << hostgp::ToUtf8(error);
    auto f = layer.As<IFeatureLayer>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetSelection(), IFeatureLayer::Selection::kIds);
    EXPECT_EQ(f->SelectedIds(), (std::vector<std::int32_t>{29, 36})) << "ascending, without repeats";

    ASSERT_EQ(SaveLayerFile(Win(dir_ / "copy.lyr"), layer), S_OK);
    Ref<ILayer> back;
    ASSERT_EQ(LoadLayerFile(Win(dir_ / "copy.lyr"), back), S_OK);
    EXPECT_EQ(back.As<IFeatureLayer>()->SelectedIds(), (std::vector<std::int32_t>{29, 36}));

    // Selecting nothing is a selection too; no element is none.
    ASSERT_EQ(LoadLayerFile(Win(Write("<selection oids=\"\"/>")), layer), S_OK);
    EXPECT_EQ(layer.As<IFeatureLayer>()->GetSelection(), IFeatureLayer::Selection::kIds);
    // The same variable still holds the layer with the empty id list, so kNone here also shows
    // that loading replaces the layer.
    ASSERT_EQ(LoadLayerFile(Win(Write("")), layer), S_OK);
    EXPECT_EQ(layer.As<IFeatureLayer>()->GetSelection(), IFeatureLayer::Selection::kNone);
}

TEST_F(HostLayerSelection, ABadObjectIdListIsRefusedNamingTheFile) {
    // Ids are 32-bit signed and written as plain digits. 2147483648 is one more than the largest
    // of them, the twenty-digit number does not fit 64 bits either, a sign is refused even on +4,
    // and a semicolon is no separator.
    for (const char* bad : {"-1", "12x", "2147483648", "1;2", "99999999999999999999", "+4"}) {
        SCOPED_TRACE(bad);
        Ref<ILayer> layer;
        Text error;
        EXPECT_EQ(LoadLayerFile(Win(Write(std::string("<selection oids=\"") + bad + "\"/>")), layer, &error), E_FAIL);
        // A failed load hands out no layer, not even one without its selection.
        EXPECT_FALSE(layer);
        EXPECT_NE(hostgp::ToUtf8(error).find("counties.lyr"), std::string::npos) << hostgp::ToUtf8(error);
        EXPECT_NE(hostgp::ToUtf8(error).find("bad object id list"), std::string::npos) << hostgp::ToUtf8(error);
    }
}

TEST_F(HostLayerSelection, TheSelectedFeaturesAreReadFromTheData) {
    Ref<ILayer> layer;
    ASSERT_EQ(LoadLayerFile(Win(Write("<selection oids=\"29 36 5000\"/>")), layer), S_OK);
    auto f = layer.As<IFeatureLayer>();
    // Starts at a value that no count can have, so a read that left it alone would fail the check
    // below.
    int found = -1;
    std::vector<GraphicElement> polygons;
    ASSERT_EQ(ReadSelection(*f, nullptr, found, polygons), S_OK);
    EXPECT_EQ(found, 2) << "an id of no feature is passed over";
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].kind, u"polygon");
    EXPECT_FALSE(polygons[0].rings.empty());

    // Selecting everything replaces the id list: the count goes from 2 to the 100 features of the
    // data, which also shows why id 5000 matched none.
    f->SelectAll();
    polygons.clear();
    ASSERT_EQ(ReadSelection(*f, nullptr, found, polygons), S_OK);
    EXPECT_EQ(found, 100);

    // The map clears the selections of its layers, inside groups too.
    Ref<IMap> map = NewMap();
    map->AddLayer(layer);
    map->ClearSelection();
    // f and the layer given to the map are one object, so clearing through the map shows here.
    // Reading without a selection then succeeds with a count of 0 and is not an error.
    EXPECT_EQ(f->GetSelection(), IFeatureLayer::Selection::kNone);
    ASSERT_EQ(ReadSelection(*f, nullptr, found, polygons), S_OK);
    EXPECT_EQ(found, 0);

    // A source that does not open names the layer.
    f->SelectIds({1});
    // The source is changed in a local copy and set back whole. Only the dataset name differs, so
    // the folder is still there and the open fails on the dataset alone.
    DataSource gone = f->GetSource();
    gone.dataset = u"missing";
    f->SetSource(gone);
    Text error;
    EXPECT_TRUE(FAILED(ReadSelection(*f, nullptr, found, polygons, &error)));
    EXPECT_NE(error.find(u"\"Counties\""), Text::npos) << hostgp::ToUtf8(error);
}

}  // namespace
