// The attribute index file (.ixx). All numbers little-endian.
//
//   Prefix (offset 0, 38 bytes):
//     +0  "2XDI"  +4 uint32 version 512  +8 GUID of the index
//     +24 uint32 code-page identifier (0: 0x04E40409)
//     +28 10-byte slot: vluint15 position of the file directory, zero-filled
//   Header ("A"): GUID of the source table, 16 reserved bytes, the encoder
//     block, the cracker block (Encoders.h), vluint7 flags, vluint7 N
//   Data ("B"): N high-key blocks; block at P:
//     vluint7 K | 10-byte slot: vluint15 (block directory - P) |
//     "F" value lists | "G" keys array (K) | "H" counts array (K) |
//     "I" offsets array (K, flag 0x200 only: list position - P) |
//     block directory: vluint7 3 or 4, then per entry vluint7 id (70 F,
//     71 G, 72 H, 73 I) and vluint15 offset from P
//   Pointers: "D" high keys (N, key array), "E" block positions (N, word array)
//   File directory: vluint7 4, then {16-byte id 0x41/0x42/0x44/0x45 + 15
//     zero bytes, vluint15 position} for "A", "B", "D", "E"
//
//   Key array: each key in the key width (2, 4 or 8 bytes); word array:
//   uint32 each; with flag 0x100 either is the compressed image of the
//   values (NL64 coding with flag 0x20, else NL32), its length implied by the
//   next position. Value list: without 0x400 a word array; with 0x400 a
//   vluint7 kind first: 1 word array, 2 bitmap: vluint7 first value F, then
//   ceil((L - F) / 8) bytes where bit j of byte k marks F + 8k + j + 1.
//
// Keys are unsigned and cut to the bits the file keeps (StoredKeyMask) on
// both sides: the reader masks the key it looks up as the writer stores it.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace kvo2x0ixx {

constexpr std::uint32_t kIxxMagic = 0x49445832;  // "2XDI"
constexpr std::uint32_t kIxxVersion = 512;
constexpr std::uint32_t kPrefixSlot = 28;
constexpr std::uint32_t kSlotBytes = 10;
constexpr std::uint32_t kHeaderStart = 38;

// Index flags. FILE FORMAT.
enum IxxFlags : std::uint32_t {
    kIdTypeFlag = 0x01,
    kNumericFlag = 0x02,
    kWidthMask = 0x0C,
    kWidth16 = 0x00,
    kWidth32 = 0x04,
    kWidth64 = 0x08,
    kSubstrings = 0x10,
    kValues64 = 0x20,
    kCompressed = 0x100,
    kPerKeyLists = 0x200,
    kKindMarkers = 0x400,
};

// Block directory identifiers. FILE FORMAT.
constexpr std::uint8_t kEntryValues = 70, kEntryKeys = 71, kEntryCounts = 72, kEntryOffsets = 73;
// File directory identifiers (first byte of 16). FILE FORMAT.
constexpr std::uint8_t kDirHeader = 0x41, kDirData = 0x42, kDirHighKeys = 0x44, kDirPositions = 0x45;
// Value list kinds. FILE FORMAT.
constexpr std::uint8_t kListWords = 1, kListBitmap = 2;

// Compression kinds of the arrays. FILE FORMAT.
inline const GUID kNL64Kind = {0x9710052E, 0x4565, 0x493D, {0xBD, 0xCB, 0x52, 0x73, 0xC1, 0x5C, 0x0C, 0x4C}};
inline const GUID kNL32Kind = {0xC682F4E4, 0x5B79, 0x421F, {0xA3, 0xCC, 0x1C, 0xA9, 0x63, 0x2D, 0x50, 0x44}};

// Bits of a key as the file keeps them: the key width, and at most 32 bits
// when compressed arrays hold 32-bit values (flag 0x100 without 0x20).
inline std::uint64_t StoredKeyMask(std::uint32_t flags) {
    const std::uint64_t width = (flags & kWidthMask) == kWidth16 ? 0xFFFFull
                                : (flags & kWidthMask) == kWidth32 ? 0xFFFFFFFFull : ~0ull;
    return (flags & kCompressed) != 0 && (flags & kValues64) == 0 ? (width & 0xFFFFFFFFull) : width;
}

inline GUID DirectoryId(std::uint8_t letter) {
    GUID g{};
    g.Data1 = letter;
    return g;
}

}  // namespace kvo2x0ixx
