// Damages one block of a storage of a lookup-index file in place: the lowest
// bit of the block's first word (the low bit of its element count) flips,
// so the block decodes to another number of elements than its storage
// gives it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/storages/StorageCodings.h"

namespace geocode::testing {

// Flips the count bit of the last block of the key storage; answers the
// block's byte position.
inline std::uint32_t DamageLastKeyBlock(std::vector<std::uint8_t>& bytes) {
    std::uint32_t at = 0;
    {
        CLookupFileReader r(bytes.data(), bytes.size(), "damage");
        SLookupFile f;
        ReadLookupFile(r, f);
        const std::uint32_t keys = f.indexHeader.keys;
        const SStorageHeader h = ReadStorageHeader(r, keys, "key storage");
        r.Seek(static_cast<std::uint64_t>(keys) + h.tableOffset, 1, "key storage");
        at = keys + FileStorageCodecs().readPositions(r, "key storage").back();
    }
    bytes.at(at) ^= 1;
    return at;
}

}  // namespace geocode::testing
