// Arbitrary bytes as a level's junction list (".ulj"): read whole.
#include <new>
#include <string>
#include <vector>

#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace {

// A failed write returns no bytes, so the seed is then empty instead of a stale file from an
// earlier call.
std::vector<std::uint8_t> Built(const std::vector<std::uint32_t>& list) {
    const std::string path = fuzz::ScratchFolder() + "/seed.ulj";
    if (!netbuild::CJunctionListFile::Write(win32::FromHostPath(path), list)) return {};
    return fuzz::FileBytes(path);
}

}  // namespace

QUILLON_FUZZ_SEEDS(junction_list) {
    try {
        w.Put("junction_list", Built({5, 0, 17, 4000000}));
        // The empty list is a seed too, for a file that holds no junctions.
        w.Put("junction_list", Built({}));
    } catch (CException* e) {
        e->Delete();
    }
}

QUILLON_FUZZ_TARGET(junction_list) {
    const std::string path = fuzz::PutFile("fuzz.ulj", data, size);
    try {
        netbuild::CJunctionListFile list;
        list.Read(win32::FromHostPath(path));
        // Summing visits every entry that was read. The sum is 64 bits wide because the ids are
        // 32-bit and a few large ones would overflow a narrower type.
        std::uint64_t sum = 0;
        for (std::uint32_t j : list.List()) sum += j;
        if (sum == 1) list.Close();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
