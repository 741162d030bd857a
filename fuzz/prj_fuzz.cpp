// Projection files: one .prj read and parsed into a coordinate system.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "engine/coordsys/systems/PrjFile.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

// Writes the input to a scratch file and has LoadPrjFile parse it into a fresh CCoordSys, with a
// CException or a failed allocation taken as a normal refusal. The seeds are real projection files
// from the test data.
QUILLON_FUZZ_TARGET(prj) {
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("p.prj", data, size));
    try {
        CCoordSys description;
        LoadPrjFile(path.c_str(), description);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(prj) {
    const std::filesystem::path data(QUILLON_TEST_DATA_DIR);
    for (const char* name : {"ontario/roads.prj", "ontario/boundaries_l.prj", "shapefiles/nc.prj",
                             "shapefiles/naturalearth_lowres.prj", "mobiletools/boundary.prj"}) {
        std::ifstream in(data / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // A file that cannot be opened reads as empty text and is left out, so missing test data
        // does not add an empty seed.
        if (!text.empty()) w.PutText("prj", text);
    }
}
