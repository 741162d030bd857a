// Decoder of the kind Zip (layout: Compressor/zips.h): the run-length NumLen
// decoder reading two numbers a row.
#include "engine/Decompressor/rlenumlen.h"

namespace kvodb_utils {

std::unique_ptr<CColumnDecoder> CreateZipDecoder(CdfKind, bool) {
    return std::make_unique<rle_numlen::CRleNumLenDecoder<std::uint32_t, true>>();
}

}  // namespace kvodb_utils
