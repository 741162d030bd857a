// Factories of the decoders of the string, blob, time and fixed-point codings.
#pragma once

#include <memory>

#include "engine/Decompressor/Decompressor.h"

namespace kvodb_utils {

// Row record of the text (kind 7) and byte-block (kind 11) blocks: the length
// in bytes and the row's first byte inside the same value block. Text rows:
// length 0 = null; byte-block rows: length -1 = null.
struct CDecodedBytesRecord {
    std::int32_t length;
    std::int32_t reserved;
    const BYTE* data;
};

std::unique_ptr<CColumnDecoder> CreateTimeDecoder();
std::unique_ptr<CColumnDecoder> CreateFixDecoder();
std::unique_ptr<CColumnDecoder> CreateBlobDecoder();
// Word, RleWord.
std::unique_ptr<CColumnDecoder> CreateWordDecoder(CdfKind kind);
// Symbol, RleSymbol, SepSymbol.
std::unique_ptr<CColumnDecoder> CreateSymbolDecoder(CdfKind kind);
// FreqWord, RleFreqWord.
std::unique_ptr<CColumnDecoder> CreateFreqWordDecoder(CdfKind kind);

}  // namespace kvodb_utils
