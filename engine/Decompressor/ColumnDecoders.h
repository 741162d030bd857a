// Factories of the column decoders, one per coding family; the kind table
// (engine/Compressor/CompressionKinds.cpp) names the factory of each kind.
// Each takes the kind of its row and whether the kind is a 64-bit form.
#pragma once

#include <memory>

#include "engine/Decompressor/Decompressor.h"

namespace kvodb_utils {

// NL32, NL64.
std::unique_ptr<CColumnDecoder> CreateNumLenDecoder(CdfKind kind, bool wide);
// RleNL32, RleNL64.
std::unique_ptr<CColumnDecoder> CreateRleNumLenDecoder(CdfKind kind, bool wide);
std::unique_ptr<CColumnDecoder> CreateZipDecoder(CdfKind kind, bool wide);
std::unique_ptr<CColumnDecoder> CreateRangeDecoder(CdfKind kind, bool wide);
std::unique_ptr<CColumnDecoder> CreateTimeDecoder(CdfKind kind, bool wide);
std::unique_ptr<CColumnDecoder> CreateFixDecoder(CdfKind kind, bool wide);
// The decimals a Fix block is coded with (its first field); false for a
// block too short to hold them.
bool ReadFixDecimals(const BYTE* data, std::size_t size, bool v9, std::int32_t& decimals);
std::unique_ptr<CColumnDecoder> CreateBlobDecoder(CdfKind kind, bool wide);
// Word, RleWord.
std::unique_ptr<CColumnDecoder> CreateWordDecoder(CdfKind kind, bool wide);
// Symbol, RleSymbol, SepSymbol.
std::unique_ptr<CColumnDecoder> CreateSymbolDecoder(CdfKind kind, bool wide);
// FreqWord, RleFreqWord.
std::unique_ptr<CColumnDecoder> CreateFreqWordDecoder(CdfKind kind, bool wide);
std::unique_ptr<CColumnDecoder> CreateDoubleDecoder(CdfKind kind, bool wide);
// Point, Point64.
std::unique_ptr<CColumnDecoder> CreatePointDecoder(CdfKind kind, bool wide);
// Line, Line64, SepLine, SepLine64, BBox, BBox64.
std::unique_ptr<CColumnDecoder> CreateLineDecoder(CdfKind kind, bool wide);

}  // namespace kvodb_utils
