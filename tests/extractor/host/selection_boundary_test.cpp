// The SELECTION boundary: the selected features of every feature layer of
// the map, in the map's spatial reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "extractor/dda/Geometry.h"
#include "extractor/host/HostMap.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

const fs::path kData = QUILLON_TEST_DATA_DIR;

class GarvathSelectionBoundary : public ::testing::Test {
protected:
    // A map of two layers over the counties, in their reference.
    hostcarto::Ref<hostcarto::IMap> Map() {
        const fs::path doc = fs::path(scratch_.Path()) / "map.dyx";
        // Opens without append, so it starts the file afresh. The stream closes with the
        // statement, and the pieces below are appended in order.
        std::ofstream(doc) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mapdocument version=\"1\" activeFrame=\"F\">"
                              "<dataframe name=\"F\">"
                           << "<spatialreference prj=\"" << (kData / "shapefiles" / "nc.prj").string() << "\"/><layers>";
        for (const char* name : {"A", "B"})
            std::ofstream(doc, std::ios::app) << "<featurelayer name=\"" << name
                                              << "\"><source kind=\"shapefile\" workspace=\""
                                              << (kData / "shapefiles").string() << "\" dataset=\"nc\"/></featurelayer>";
        std::ofstream(doc, std::ios::app) << "</layers></dataframe></mapdocument>\n";
        auto document = hostcarto::NewMapDocument();
        // The method returns a value, so only the non-fatal form can be used here.
        EXPECT_EQ(document->Open(win32::FromHostPath(doc.string())), S_OK) << hostgp::ToUtf8(document->LastError());
        return document->FocusMap();
    }

    static hostcarto::Ref<hostcarto::IFeatureLayer> Layer(const hostcarto::IMap& map, int i) {
        return map.LayerAt(i).As<hostcarto::IFeatureLayer>();
    }

    // Counts rings rather than features, because one county with islands has several polygon
    // rings. Reads the layer's current selection, so it must be called before the selection
    // changes.
    static int Rings(const hostcarto::IFeatureLayer& layer) {
        int found = 0;
        std::vector<hostcarto::GraphicElement> polygons;
        EXPECT_EQ(hostcarto::ReadSelection(layer, nullptr, found, polygons), S_OK);
        int rings = 0;
        for (const auto& p : polygons) rings += static_cast<int>(p.rings.size());
        return rings;
    }

    testsupport::TempDir scratch_{"selection_boundary"};
};

TEST_F(GarvathSelectionBoundary, ThreePolygonsInTwoLayersAreOneBoundary) {
    auto map = Map();
    // Two features in one layer and one in the other, so a boundary taken from a single layer
    // would come out with too few parts.
    Layer(*map, 0)->SelectIds({29, 36});
    Layer(*map, 1)->SelectIds({47});
    auto props = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    props->SetProperty(u"BOUNDTYPE", u"SELECTION");
    auto boundary = DDAPtr<IDDAGeometry>::Attach(GetExtractionBoundary(props.get(), *map));
    ASSERT_TRUE(boundary);
    // Each selected ring is expected to be one part of the joined geometry.
    EXPECT_EQ(boundary->GetPartCount(), Rings(*Layer(*map, 0)) + Rings(*Layer(*map, 1)));

    // Without a selection there is no boundary; the value is exact.
    map->ClearSelection();
    // The result is null, so there is no reference to take over.
    EXPECT_EQ(GetExtractionBoundary(props.get(), *map), nullptr);
    // Something is selected again, so the null below can only come from the lower-case value.
    Layer(*map, 0)->SelectAll();
    props->SetProperty(u"BOUNDTYPE", u"selection");
    EXPECT_EQ(GetExtractionBoundary(props.get(), *map), nullptr);
}

}  // namespace
}  // namespace dda
