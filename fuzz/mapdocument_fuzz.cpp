// Map documents and layer files: u8 bit 0 picks a layer file, the rest is the
// file. What opens is saved and opened again: the copy must open and hold
// the same maps (the same layer).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/FuzzTarget.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;
using hostcarto::Text;

const fs::path kData = QUILLON_TEST_DATA_DIR;

Text Win(const std::string& host) { return win32::FromHostPath(host); }

void Document(const std::string& path) {
    auto doc = hostcarto::NewMapDocument();
    bool is = false;
    doc->IsMapDocument(Win(path), is);
    if (doc->Open(Win(path)) != S_OK) return;
    for (int i = 0; i < doc->MapCount(); ++i) doc->MapAt(i)->Scale();
    doc->FocusMap();
    const std::string copy = fuzz::ScratchFolder() + "/copy.dyx";
    if (doc->Save(Win(copy)) != S_OK) return;
    auto again = hostcarto::NewMapDocument();
    if (again->Open(Win(copy)) != S_OK || again->MapCount() != doc->MapCount()) std::abort();
    for (int i = 0; i < doc->MapCount(); ++i)
        if (!hostcarto::SameMap(*doc->MapAt(i), *again->MapAt(i))) std::abort();
}

void LayerFile(const std::string& path) {
    hostcarto::Ref<hostcarto::ILayer> layer;
    if (hostcarto::LoadLayerFile(Win(path), layer) != S_OK) return;
    const std::string copy = fuzz::ScratchFolder() + "/copy.lyr";
    if (hostcarto::SaveLayerFile(Win(copy), layer) != S_OK) return;
    hostcarto::Ref<hostcarto::ILayer> again;
    if (hostcarto::LoadLayerFile(Win(copy), again) != S_OK) std::abort();
    // Compared as the only layer of a map each.
    auto a = hostcarto::NewMap(), b = hostcarto::NewMap();
    a->AddLayer(layer);
    b->AddLayer(again);
    if (!hostcarto::SameMap(*a, *b)) std::abort();
}

std::vector<std::uint8_t> Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

QUILLON_FUZZ_TARGET(mapdocument) {
    if (!size) return 0;
    const bool layerFile = data[0] & 1;
    const std::string path = fuzz::PutFile(layerFile ? "input.lyr" : "input.dyx", data + 1, size - 1);
    if (layerFile) LayerFile(path);
    else Document(path);
    return 0;
}

QUILLON_FUZZ_SEEDS(mapdocument) {
    auto put = [&](std::uint8_t kind, std::vector<std::uint8_t> bytes) {
        bytes.insert(bytes.begin(), kind);
        w.Put("mapdocument", bytes);
    };
    for (const auto& e : fs::directory_iterator(kData / "mapdocs"))
        if (e.path().extension() == ".dyx" || e.path().extension() == ".lyr")
            put(e.path().extension() == ".lyr", Read(e.path()));
    // As the writers lay them out: a new document, the Ontario document
    // saved again, and its first layer as a layer file.
    const std::string fresh = fuzz::ScratchFolder() + "/seed-new.dyx";
    auto blank = hostcarto::NewMapDocument();
    if (blank->New(Win(fresh)) == S_OK && blank->Save() == S_OK) put(0, Read(fresh));
    auto doc = hostcarto::NewMapDocument();
    const std::string saved = fuzz::ScratchFolder() + "/seed-ontario.dyx";
    if (doc->Open(Win((kData / "mapdocs" / "ontario.dyx").string())) == S_OK && doc->Save(Win(saved)) == S_OK) {
        put(0, Read(saved));
        const std::string layer = fuzz::ScratchFolder() + "/seed-layer.lyr";
        if (doc->FocusMap()->LayerCount() && hostcarto::SaveLayerFile(Win(layer), doc->FocusMap()->LayerAt(0)) == S_OK)
            put(1, Read(layer));
    }
}
