// The selection a boundary layer file carries: the bytes as a layer file
// through the reader, its selected features read from the layer's data,
// and the SELECTION boundary of a map holding the layer.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "extractor/host/HostMap.h"
#include "extractor/tasks/PropertySet.h"
#include "fuzz/FuzzTarget.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;
using hostcarto::Text;

// Loads the input as a layer file, reads its selected features and checks their number against the
// polygons and the listed ids. The layer then joins a freshly made map, whose SELECTION boundary
// is requested. Input that does not load, is no feature layer or has an unreadable selection ends
// early, before the map is built. The polygons read first decide whether a boundary may exist at
// all.
const fs::path kData = QUILLON_TEST_DATA_DIR;

Text Win(const std::string& host) { return win32::FromHostPath(host); }

// A map document of one empty frame in the counties' reference.
hostcarto::Ref<hostcarto::IMap> CountiesMap() {
    const std::string path = fuzz::ScratchFolder() + "/frame.dyx";
    // The stream is a temporary, closed at the end of this statement, so the document is complete
    // on disk when Open reads it.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mapdocument version=\"1\" activeFrame=\"F\">"
                           "<dataframe name=\"F\"><spatialreference prj=\""
                        << (kData / "shapefiles" / "nc.prj").string() << "\"/><layers/></dataframe></mapdocument>\n";
    auto doc = hostcarto::NewMapDocument();
    if (doc->Open(Win(path)) != S_OK) std::abort();
    return doc->FocusMap();
}

// The selection goes in unescaped as a child element of the feature layer, so callers pass
// finished markup.
std::string LayerFile(const std::string& selection) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layerfile version=\"1\">\n"
           "  <featurelayer name=\"Counties\" visible=\"true\" minScale=\"0\" maxScale=\"0\">\n"
           "    <source kind=\"shapefile\" workspace=\"" +
           (kData / "shapefiles").string() + "\" dataset=\"nc\"/>\n    " + selection +
           "\n  </featurelayer>\n</layerfile>\n";
}

}  // namespace

QUILLON_FUZZ_TARGET(layerselection) {
    const std::string path = fuzz::PutFile("input.lyr", data, size);
    hostcarto::Ref<hostcarto::ILayer> layer;
    if (hostcarto::LoadLayerFile(Win(path), layer) != S_OK) return 0;
    auto feature = layer.As<hostcarto::IFeatureLayer>();
    if (!feature) return 0;
    int found = 0;
    std::vector<hostcarto::GraphicElement> polygons;
    if (FAILED(hostcarto::ReadSelection(*feature, nullptr, found, polygons))) return 0;
    // Found features may outnumber the polygons, but not the reverse: two found with one polygon
    // passes, one found with two aborts.
    if (static_cast<std::size_t>(found) < polygons.size()) std::abort();
    // With a selection by ids, the ids bound the count: three selected ids allow at most three
    // found features.
    if (feature->GetSelection() == hostcarto::IFeatureLayer::Selection::kIds &&
        static_cast<std::size_t>(found) > feature->SelectedIds().size())
        std::abort();
    auto map = CountiesMap();
    map->AddLayer(layer);
    auto props = dda::DDAPtr<dda::DDAPropertySet>::Attach(dda::DDAPropertySet::Create());
    props->SetProperty(u"BOUNDTYPE", u"SELECTION");
    try {
        // A null boundary is accepted in every case; a boundary made while no polygon was read is
        // a fault.
        auto boundary = dda::DDAPtr<dda::IDDAGeometry>::Attach(dda::GetExtractionBoundary(props.get(), *map));
        if (boundary && polygons.empty()) std::abort();
    } catch (int) {
        // 12101: no spatial reference; the frame has one.
        std::abort();
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(layerselection) {
    for (const char* selection : {"", "<selection oids=\"29 36\"/>", "<selection oids=\"\"/>",
                                  "<selection oids=\"0, 99,5000\"/>"})
        w.PutText("layerselection", LayerFile(selection));
}
