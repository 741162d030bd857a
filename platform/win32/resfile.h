// The resource container: a module's compiled resources as one byte table,
// laid out as a 32-bit resource file. tools/rc writes it; RegisterResources
// reads it. Every field little-endian; each entry starts on a 4-byte
// boundary from the start of the table:
//
//   DataSize        uint32   bytes of Data
//   HeaderSize      uint32   bytes from DataSize to Data
//   Type            id       0xFFFF then a uint16 ordinal, or UTF-16 units
//   Name            id         ended by a zero unit
//                   pad to 4
//   DataVersion     uint32   0
//   MemoryFlags     uint16   MOVEABLE 0x10, PURE 0x20, PRELOAD 0x40,
//                            DISCARDABLE 0x1000
//   LanguageId      uint16   MAKELANGID(primary, sub)
//   Version         uint32   0
//   Characteristics uint32   0
//   Data            DataSize bytes, then pad to 4
//
// The first entry of a file is empty (all zero, type and name ordinal 0);
// the writer emits it and the reader skips it.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/bytes.h"

namespace win32 {

// A resource type or name: an ordinal, or a text (compared ignoring ASCII
// case, as the loader looks names up).
struct ResourceId {
    bool isOrdinal = true;
    std::uint16_t ordinal = 0;
    std::u16string text;

    static ResourceId Ordinal(std::uint16_t n) { return {true, n, {}}; }
    static ResourceId Text(std::u16string s) { return {false, 0, std::move(s)}; }
    bool operator==(const ResourceId& o) const;
    // "#5" for an ordinal, the text otherwise (for messages).
    std::u16string Display() const;
};

// An id as stored: 0xFFFF and the ordinal, or the text's units and a zero
// unit (a lone zero unit: the empty text). The reader leaves `r` failed on
// a cut id.
void PutResourceId(ByteWriter& w, const ResourceId& id);
ResourceId GetResourceId(ByteReader& r);

struct ResourceEntry {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::uint16_t memoryFlags = 0x1030;
    std::vector<std::uint8_t> data;
};

// The table of the entries, the empty first entry included.
std::vector<std::uint8_t> WriteResourceFile(const std::vector<ResourceEntry>& entries);

// The entries of a table, or false with `why` saying at which offset and
// what is wrong; nothing is read beyond `size`.
bool ReadResourceFile(const std::uint8_t* data, std::size_t size, std::vector<ResourceEntry>& entries,
                      std::string& why);

}  // namespace win32

#pragma GCC visibility pop
