// Decoder of the point kinds (layout: Compressor/pointCompr.h).
#pragma once

#include <memory>

#include "engine/Decompressor/Decompressor.h"

namespace kvodb_utils {

// wide: the Point64 form (64-bit grid coordinates).
std::unique_ptr<CColumnDecoder> CreatePointDecoder(bool wide);

}  // namespace kvodb_utils
