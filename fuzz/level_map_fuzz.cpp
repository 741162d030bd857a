// Arbitrary bytes as a level map (".lm", "LMAP"): the header is read from
// where the file starts, then edges are looked up in the ascending list.
#include <string>
#include <vector>

#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/paths.h"

namespace {

// Writes a level map with the build's own writer and returns its bytes as a seed; the target does
// the reverse, loading the input and looking edges up in it. Lookups run only after Load has
// accepted the file, and a CException ends the input quietly.
std::vector<std::uint8_t> Built(const std::vector<std::uint32_t>& edges) {
    const std::string path = fuzz::ScratchFolder() + "/seed.lm";
    netbuild::WriteLevelMap(win32::FromHostPath(path), edges);
    return fuzz::FileBytes(path);
}

}  // namespace

QUILLON_FUZZ_SEEDS(level_map) {
    try {
        w.Put("level_map", Built({0, 3, 4, 9, 200, 201, 70000}));
        w.Put("level_map", Built({}));
        std::vector<std::uint32_t> many;
        for (std::uint32_t e = 0; e < 3000; e += 3) many.push_back(e);
        w.Put("level_map", Built(many));
    } catch (CException* e) {
        e->Delete();
    }
}

QUILLON_FUZZ_TARGET(level_map) {
    const std::string path = fuzz::PutFile("fuzz.lm", data, size);
    try {
        CFile file(win32::FromHostPath(path).c_str(), CFile::modeRead);
        netbuild::CLevelMapReader reader;
        if (!reader.Load(&file)) return 0;
        const std::uint32_t n = reader.GetCount();
        // The fixed probes include the largest 32-bit value and hold for an empty map too.
        for (std::uint32_t probe : {0u, 1u, 9u, 200u, 0xFFFFFFFFu}) reader.Find(probe);
        // Up to eight multiples of three follow, 0 to 21; in the third seed each one is present.
        for (std::uint32_t k = 0; k < n && k < 8; ++k) reader.Find(k * 3);
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
