/*
 * Maps the stored GUID of a column coding to the pair of factories that write and read it. A
 * single constant table holds the rows, and two ways lead into it: a search by GUID, used when
 * creating a compressor, and a direct index by kind number. The index works only because row i
 * carries kind i, so the GUID order and the numbering of CdfKind have to agree. The functions
 * share no mutable state, and the row pointers they hand out stay valid for the life of the
 * program.
 */
#include "engine/Compressor/CompressionKinds.h"

#include <new>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/blobCompr.h"
#include "engine/Compressor/dblCompr.h"
#include "engine/Compressor/fixCompr.h"
#include "engine/Compressor/freqWordCompr.h"
#include "engine/Compressor/lineCompr.h"
#include "engine/Compressor/numlen.h"
#include "engine/Compressor/pointCompr.h"
#include "engine/Compressor/rangeCompressor.h"
#include "engine/Compressor/rlenumlen.h"
#include "engine/Compressor/symbolCompr.h"
#include "engine/Compressor/timeCompr.h"
#include "engine/Compressor/wordCompr.h"
#include "engine/Compressor/zips.h"
#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/core/values/Guid.h"

namespace kvodb_utils {

namespace {

// Adapter for compressors that are built without arguments. The unnamed pool parameter is there so
// that this template and MakeWithPool yield the same function pointer type and fit the same create
// column of the table.
template <class C>
ICdfCompressor* Make(genMemManager*) {
    // The nothrow form turns a failed allocation into a null result, which CreateCdfCompressor
    // passes on unchanged. An exception thrown by the constructor of C would still get through.
    return new (std::nothrow) C();
}

// The string kinds take their dictionary pages from pool when it is given.
template <class C>
ICdfCompressor* MakeWithPool(genMemManager* pool) {
    // The pool pointer goes to the constructor as it came, so a null pool reaches C too.
    return new (std::nothrow) C(pool);
}

// Writes a GUID in the order of its text form, which makes the sorting of the rows checkable by
// eye. The first row reads 0E64875A-36DB-41C6-A3C3-903230C0B589: three numbers, then eight single
// bytes. The first number differs in every row, so it alone decides the order.
constexpr GUID G(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                 std::uint8_t d, std::uint8_t e, std::uint8_t f, std::uint8_t g, std::uint8_t h) {
    // The first three fields are numbers and not bytes. On a little-endian machine 0x0F5BEE0B lies
    // in memory as 0B EE 5B 0F and 0x0E64875A as 5A 87 64 0E, so a plain byte comparison of the
    // structures would order these two rows the other way round.
    return GUID{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}

// Shared by the rows Line64, SepLine64 and BBox64; Point64 is wide as well but has a text of its
// own.
constexpr const char* kLine64V2 = "Line64Compressor in V2 does not supported";

// FILE FORMAT: sorted by GUID text; rows are never changed or reordered.
const CompressionKindInfo kKinds[kCompressionKindCount] = {
    {G(0x0E64875A, 0x36DB, 0x41C6, 0xA3, 0xC3, 0x90, 0x32, 0x30, 0xC0, 0xB5, 0x89), "Fix", CdfKind::Fix, nullptr, false, &Make<CdfFixCompressor>, &CreateFixDecoder, 6, 8},
    {G(0x0EA100F5, 0x6463, 0x4C5C, 0xA2, 0xA7, 0x00, 0x6C, 0x6C, 0xF1, 0x87, 0xEA), "RleNL32", CdfKind::RleNL32, nullptr, false, &Make<CdfRleNL32compressor>, &CreateRleNumLenDecoder, 2, 4},
    {G(0x0F5BEE0B, 0x7929, 0x4836, 0xAE, 0x31, 0x68, 0x8F, 0xE1, 0x85, 0x84, 0x2C), "Line", CdfKind::Line, nullptr, false, &Make<CdfLineCompressor>, &CreateLineDecoder, 8, 0},
    {G(0x13E66F4A, 0x9927, 0x43C1, 0xAC, 0xCE, 0xC7, 0x29, 0x23, 0x1A, 0x46, 0x98), "Point64", CdfKind::Point64, "Point64Compressor in V2 does not supported", true, &Make<CdfPointCompressor<int64Type>>, &CreatePointDecoder, 8, 0},
    {G(0x1C6E5DB8, 0x9382, 0x4E74, 0x8E, 0xFD, 0xD9, 0x30, 0x2C, 0x22, 0x76, 0x8D), "SepLine64", CdfKind::SepLine64, kLine64V2, true, &Make<CdfSepLine64Compressor>, &CreateLineDecoder, 8, 0},
    {G(0x32342E11, 0x866E, 0x4AF2, 0x83, 0xA9, 0xBF, 0xCF, 0x77, 0x2D, 0xCA, 0x71), "Zip", CdfKind::Zip, nullptr, false, &Make<CdfZipCompressor>, &CreateZipDecoder, 12, 8},
    {G(0x6983D415, 0x46F5, 0x4D4C, 0x81, 0x1A, 0x9F, 0x5F, 0xD6, 0x55, 0x8C, 0x14), "Range", CdfKind::Range, nullptr, false, &Make<CdfRangeCompressor>, &CreateRangeDecoder, 13, 16},
    {G(0x7E606015, 0xEC12, 0x4097, 0xBD, 0xD6, 0xAA, 0xCA, 0x7A, 0xB6, 0x55, 0x61), "Line64", CdfKind::Line64, kLine64V2, true, &Make<CdfLine64Compressor>, &CreateLineDecoder, 8, 0},
    {G(0x8DF92473, 0x4CD6, 0x4BB5, 0xBE, 0x23, 0x9B, 0x2B, 0x08, 0xED, 0x8D, 0xBF), "Symbol", CdfKind::Symbol, nullptr, false, &MakeWithPool<CdfGenSymbolCompressor>, &CreateSymbolDecoder, 7, 16},
    {G(0x9710052E, 0x4565, 0x493D, 0xBD, 0xCB, 0x52, 0x73, 0xC1, 0x5C, 0x0C, 0x4C), "NL64", CdfKind::NL64, nullptr, false, &Make<CdfNL64compressor>, &CreateNumLenDecoder, 3, 8},
    {G(0xA5B23CCE, 0x37FD, 0x4338, 0xA8, 0xEB, 0x81, 0x9B, 0x30, 0x1E, 0xE4, 0xF1), "Dbl", CdfKind::Dbl, "Double compessor not supported (V2 version)", false, &Make<CdfDblCompressor>, &CreateDoubleDecoder, 6, 8},
    {G(0xAC7853B4, 0xC7DF, 0x471D, 0x92, 0x5A, 0x21, 0xC9, 0xD3, 0x5F, 0x96, 0xE5), "RleWord", CdfKind::RleWord, nullptr, false, &MakeWithPool<CdfGenRleWordCompressor>, &CreateWordDecoder, 7, 16},
    {G(0xAF2D5381, 0xEEF3, 0x4632, 0xBD, 0x25, 0xF8, 0xBD, 0x21, 0xF9, 0x75, 0x5E), "SepLine", CdfKind::SepLine, nullptr, false, &Make<CdfSepLineCompressor>, &CreateLineDecoder, 8, 0},
    {G(0xB987C269, 0xFDEF, 0x4B90, 0x85, 0xC8, 0x8E, 0xDC, 0x59, 0xF7, 0x11, 0xB9), "Point", CdfKind::Point, nullptr, false, &Make<CdfPointCompressor<intType>>, &CreatePointDecoder, 8, 0},
    {G(0xC05B437A, 0xF77B, 0x4CF9, 0x84, 0x1D, 0xB5, 0xA0, 0xFF, 0x26, 0x48, 0xD8), "RleSymbol", CdfKind::RleSymbol, nullptr, false, &MakeWithPool<CdfGenRleSymbolCompressor>, &CreateSymbolDecoder, 7, 16},
    {G(0xC502389F, 0xF7EA, 0x4F9A, 0xBB, 0xED, 0x0D, 0xF8, 0x13, 0xB4, 0xA5, 0x16), "SepSymbol", CdfKind::SepSymbol, nullptr, false, &MakeWithPool<CdfGenSepSymbolCompressor>, &CreateSymbolDecoder, 7, 16},
    {G(0xC682F4E4, 0x5B79, 0x421F, 0xA3, 0xCC, 0x1C, 0xA9, 0x63, 0x2D, 0x50, 0x44), "NL32", CdfKind::NL32, nullptr, false, &Make<CdfNL32compressor>, &CreateNumLenDecoder, 2, 4},
    {G(0xCF0843E2, 0x572B, 0x4934, 0x98, 0xEF, 0x36, 0x51, 0x50, 0x27, 0x28, 0x82), "RleNL64", CdfKind::RleNL64, nullptr, false, &Make<CdfRleNL64compressor>, &CreateRleNumLenDecoder, 3, 8},
    {G(0xD3B0716B, 0xA9EB, 0x4AC1, 0x84, 0xED, 0x2F, 0x13, 0xF4, 0x59, 0xCC, 0xE0), "FreqWord", CdfKind::FreqWord, nullptr, false, &MakeWithPool<CdfGenFreqWordCompressor>, &CreateFreqWordDecoder, 7, 16},
    {G(0xDA04F9E9, 0x58D7, 0x451C, 0x82, 0x27, 0x42, 0x78, 0x19, 0xEC, 0xE1, 0xDA), "Word", CdfKind::Word, nullptr, false, &MakeWithPool<CdfGenWordCompressor>, &CreateWordDecoder, 7, 16},
    {G(0xEE15BFD1, 0xB078, 0x48C0, 0xB9, 0x90, 0x24, 0x0F, 0x3B, 0x80, 0xD6, 0x03), "Blob", CdfKind::Blob, "Blob in V2-version does not supported", false, &Make<CdfBlobCompressor>, &CreateBlobDecoder, 11, 16},
    {G(0xF247BC09, 0x278F, 0x4D3B, 0xA4, 0x6E, 0x87, 0x78, 0x12, 0x19, 0x94, 0x8E), "RleFreqWord", CdfKind::RleFreqWord, nullptr, false, &MakeWithPool<CdfGenRleFreqWordCompressor>, &CreateFreqWordDecoder, 7, 16},
    {G(0xF782AFFD, 0x58A7, 0x4F88, 0xB9, 0x20, 0x8C, 0x51, 0x29, 0x6B, 0x99, 0x16), "BBox", CdfKind::BBox, nullptr, false, &Make<CdfBBoxCompressor>, &CreateLineDecoder, 8, 0},
    {G(0xF9D26385, 0x96E4, 0x46EA, 0x88, 0x47, 0xD2, 0x03, 0x2C, 0x7F, 0x93, 0x54), "Time", CdfKind::Time, "TimeDate compressor not supported (V2 version)", false, &Make<CdfTimeCompressor>, &CreateTimeDecoder, 9, 16},
    {G(0xFB77A6C5, 0x84EE, 0x4BF7, 0xBE, 0x41, 0x3F, 0x63, 0x4D, 0x20, 0xD3, 0x52), "BBox64", CdfKind::BBox64, kLine64V2, true, &Make<CdfBBox64Compressor>, &CreateLineDecoder, 8, 0},
};

}  // namespace

// The result points into the constant table, so callers neither free it nor need to copy it.
const CompressionKindInfo* FindCompressionKind(const GUID& kind) {
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // GUID for each row it is asked about.
    const int i = FindGuid(kind, kKinds, kCompressionKindCount, [](const CompressionKindInfo& r) -> const GUID& { return r.guid; });
    // A negative index means no match. A GUID starting with 0x0F5BEE0B gives index 2, the row
    // "Line", whose kind is also 2.
    return i < 0 ? nullptr : &kKinds[i];
}

// Indexes without a range check, so the argument must be one of the enumerators, 0 to 24. A number
// read from elsewhere has to be tested against kCompressionKindCount first. A new kind inserted in
// the middle of the table would shift the rows behind it and break this lookup unless the enum
// moves with it.
const CompressionKindInfo& CompressionKindOf(CdfKind kind) { return kKinds[static_cast<std::uint32_t>(kind)]; }

// The pointer carries no length; loops over it are bounded by kCompressionKindCount.
const CompressionKindInfo* CompressionKindTable() { return kKinds; }

// The new object belongs to the caller, as nothing here keeps a pointer to it.
ICdfCompressor* CreateCdfCompressor(GUID kind, genMemManager* pool) {
    const CompressionKindInfo* info = FindCompressionKind(kind);
    // Null covers three cases that the caller can't tell apart: an unknown GUID, a kind without a
    // compressor, and an allocation that failed inside the factory.
    if (!info || !info->create) return nullptr;
    return info->create(pool);
}

}  // namespace kvodb_utils
