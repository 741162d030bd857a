// The bytes as a layer file analysed by the launcher: bounded nesting, no
// crash, and a file that is not analysed keeps the starting verdicts.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzTarget.h"
#include "launcher/choice/LayerFile.h"

QUILLON_FUZZ_SEEDS(launcher_layer) {
    std::ifstream in(std::filesystem::path(QUILLON_TEST_DATA_DIR) / "mapdocs" / "roads.lyr", std::ios::binary);
    w.PutText("launcher_layer", std::string(std::istreambuf_iterator<char>(in), {}));
    std::string s = "<?xml version=\"1.0\"?><layerfile version=\"1\">";
    for (int i = 0; i < 300; ++i) s += "<group name=\"g\">";
    s += "<rasterlayer name=\"r\" file=\"x.tif\"/>";
    for (int i = 0; i < 300; ++i) s += "</group>";
    w.PutText("launcher_layer", s + "</layerfile>");
}

QUILLON_FUZZ_TARGET(launcher_layer) {
    const std::string path = fuzz::PutFile("layer.lyr", data, size);
    launcher::LayerVerdicts v;
    if (!launcher::AnalyzeLayerFile(path, v) && (v.usesGlobe || !v.mapCompatible)) std::abort();
    return 0;
}
