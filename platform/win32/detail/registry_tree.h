// In-memory tree of the registry and the codec of its file (registry_file.cpp).
// Private to the registry implementation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace win32::detail {

// Name as compared: every UTF-16 unit upper-cased by its simple mapping.
std::u16string FoldRegistryName(std::u16string_view name);

struct RegValue {
    std::u16string name;    // as first set
    std::u16string folded;  // FoldRegistryName(name)
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegKey {
    std::u16string name;
    std::u16string folded;
    std::u16string cls;
    bool isVolatile = false;
    std::uint64_t lastWrite = 0;  // FILETIME ticks
    std::vector<RegValue> values;                   // enumeration order
    std::vector<std::unique_ptr<RegKey>> subkeys;   // ascending by folded

    // Index of the first subkey whose folded name is not below `folded`.
    std::size_t LowerBound(std::u16string_view folded) const;
    RegKey* FindSubkey(std::u16string_view folded) const;
    // Inserts a subkey that is not there yet, keeping the order.
    RegKey* InsertSubkey(std::unique_ptr<RegKey> key);
    RegValue* FindValue(std::u16string_view folded);
};

// The predefined roots, in file order. Codes are the low 32 bits of the
// predefined HKEY values (frozen: stored in the file).
inline constexpr std::size_t kRegRootCount = 5;
inline constexpr std::array<std::uint32_t, kRegRootCount> kRegRootCodes = {
    0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000005u};

struct RegTree {
    std::uint64_t generation = 0;  // writes so far; informational
    std::array<std::unique_ptr<RegKey>, kRegRootCount> roots;

    RegTree();  // every root present and empty
};

// Deepest level below a root, and the longest names (units).
inline constexpr std::size_t kRegMaxDepth = 512;
inline constexpr std::size_t kRegMaxKeyName = 255;
inline constexpr std::size_t kRegMaxValueName = 16383;

// The file image of the tree's non-volatile keys.
std::vector<std::uint8_t> EncodeRegistry(const RegTree& tree);

enum class RegDecodeError {
    None,
    BadMagic,
    BadVersion,
    Truncated,
    BadChecksum,
    BadRoot,
    BadName,
    BadOrder,
    TooDeep,
    TrailingBytes,
};

// Reads a file image into `out` (which is replaced only on success).
RegDecodeError DecodeRegistry(const std::uint8_t* data, std::size_t size, RegTree& out);

}  // namespace win32::detail
