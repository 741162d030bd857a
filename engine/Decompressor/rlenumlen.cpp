// Decoders of the kinds RleNL32 and RleNL64 (layout: Compressor/rlenumlen.h).
#include "engine/Decompressor/rlenumlen.h"

namespace kvodb_utils {

std::unique_ptr<CColumnDecoder> CreateRleNumLenDecoder(CdfKind kind, bool) {
    if (kind == CdfKind::RleNL64) return std::make_unique<rle_numlen::CRleNumLenDecoder<std::uint64_t, false>>();
    return std::make_unique<rle_numlen::CRleNumLenDecoder<std::uint32_t, false>>();
}

}  // namespace kvodb_utils
