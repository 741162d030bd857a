// The compression kinds of Kvo tables. FILE FORMAT: the GUIDs are stored
// with every physical field of a table and must never change.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

class genMemManager;

namespace kvodb_utils {

class ICdfCompressor;
class CColumnDecoder;

// Kind numbers: the rows of the kind table (sorted by GUID text). Not stored
// in files, but kept fixed so that tables indexed by them stay valid.
enum class CdfKind : std::uint32_t {
    Fix = 0,
    RleNL32 = 1,
    Line = 2,
    Point64 = 3,
    SepLine64 = 4,
    Zip = 5,
    Range = 6,
    Line64 = 7,
    Symbol = 8,
    NL64 = 9,
    Dbl = 10,
    RleWord = 11,
    SepLine = 12,
    Point = 13,
    RleSymbol = 14,
    SepSymbol = 15,
    NL32 = 16,
    RleNL64 = 17,
    FreqWord = 18,
    Word = 19,
    Blob = 20,
    RleFreqWord = 21,
    BBox = 22,
    Time = 23,
    BBox64 = 24,
};
constexpr int kCompressionKindCount = 25;

// One coding: its stored GUID, its name and the two halves that write and
// read it.
struct CompressionKindInfo {
    GUID guid;
    const char* name;
    CdfKind kind;
    // Message of Compress in a V2 table; null when V2 tables may hold the kind.
    const char* v2Message;
    // Second kind of a decoder pair (Line64, SepLine64, BBox64, Point64).
    bool wide;
    // Creates the compressor; null while the kind has none in this build.
    ICdfCompressor* (*create)(genMemManager* pool);
    // Creates the decoder (given this row's kind and wide); null while the
    // kind has none in this build.
    std::unique_ptr<CColumnDecoder> (*decoder)(CdfKind kind, bool wide);
    // What the decoder puts out: the value kind (field type codes; 12 rows
    // of two int32, 13 rows of four) and the bytes of one row (0: rows are
    // shapes in a store of their own).
    std::int32_t valueKind;
    std::int32_t valueStride;
};

// The row of a GUID, or null when the GUID is no compression kind.
const CompressionKindInfo* FindCompressionKind(const GUID& kind);
// The row of a kind.
const CompressionKindInfo& CompressionKindOf(CdfKind kind);
// All rows, sorted by GUID text.
const CompressionKindInfo* CompressionKindTable();

}  // namespace kvodb_utils
