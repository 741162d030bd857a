// The handheld map file: the input as the map file of the output folder,
// loaded as the starting point, given two layers and rewritten; a failure
// must name the file.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "handheld/files/MapFileWriter.h"
#include "platform/com/error.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"

QUILLON_FUZZ_TARGET(handheld_map_file) {
    const std::string path = fuzz::PutFile("Fennic.vzm", data, size);
    const std::u16string folder = win32::FromHostPath(path.substr(0, path.rfind('/')));
    handheld::MapFileMap map{0, 0, 10, 10, true, u"PROJCS[\"fuzz\"]"};
    handheld::MapFileWriter w;
    HRESULT hr = w.BeginMapFile(&map, folder);
    if (SUCCEEDED(hr)) {
        w.AddMapLayer({u"Roads", 5000, 0, true, false, u"db.owner.roads", u""});
        w.AddMapLayer({u"Image", 0, 0, false, true, u"ortho", u""});
        hr = w.Save();
    }
    if (FAILED(hr) && testsupport::TakeErrorText().find(u"Fennic.vzm") == std::u16string::npos) std::abort();
    return 0;
}

QUILLON_FUZZ_SEEDS(handheld_map_file) {
    for (const char* name : {"map_two_layers.vzm", "map_reused.vzm"})
        w.Put("handheld_map_file", fuzz::FileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/handheld/" + name));
}
