// Arbitrary bytes as an inter-level map (".ilm", "HMAP"): opened, its
// first blocks converted and keys looked up.
#include <new>
#include <string>
#include <vector>

#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace {

// Keys are the odd numbers in ascending order, so every even key is absent. Entry 7, for example,
// has key 15, then 2, 0.875, 1.0 and flag 1; every fifth entry, from entry 0, has -2.0 instead of
// 1.0.
std::vector<std::uint8_t> Built(std::uint32_t count) {
    std::vector<netbuild::SInterLevelMapEntry> entries;
    for (std::uint32_t e = 0; e < count; ++e)
        entries.push_back({2 * e + 1, e / 3, 0.125f * static_cast<float>(e % 9), e % 5 ? 1.0f : -2.0f,
                           static_cast<std::uint8_t>(e & 1)});
    const std::string path = fuzz::ScratchFolder() + "/seed.ilm";
    netbuild::WriteInterLevelMap(win32::FromHostPath(path), entries);
    return fuzz::FileBytes(path);
}

}  // namespace

QUILLON_FUZZ_SEEDS(inter_level_map) {
    try {
        w.Put("inter_level_map", Built(7));
        w.Put("inter_level_map", Built(2001));
    } catch (CException* e) {
        e->Delete();
    }
}

QUILLON_FUZZ_TARGET(inter_level_map) {
    const std::string path = fuzz::PutFile("fuzz.ilm", data, size);
    try {
        netbuild::CInterLevelMapReader reader;
        reader.Open(win32::FromHostPath(path));
        // The limit of four bounds the work when a file claims a huge number of blocks.
        for (std::uint32_t b = 0; b < reader.GetBlockCount() && b < 4; ++b) {
            const auto& records = reader.GetBlock(b);
            if (!records.empty()) {
                std::uint32_t value = 0, first = 0, second = 0;
                std::uint8_t flags = 0;
                reader.Find(records.back().key, &value, &flags, &first, &second);
                // In a file made by Built this key falls between two odd ones and is a miss. For a
                // first key of 0xFFFFFFFF the unsigned sum wraps to 0.
                reader.Find(records.front().key + 1, &value, &flags, &first, &second);
            }
        }
        // Both ends of the key range are looked up even when the file has no blocks.
        std::uint32_t value = 0, first = 0, second = 0;
        std::uint8_t flags = 0;
        reader.Find(0, &value, &flags, &first, &second);
        reader.Find(0xFFFFFFFF, &value, &flags, &first, &second);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
