// Factories of the column decoders (one per coding file).
#pragma once

#include <memory>

#include "engine/Decompressor/Decompressor.h"

namespace kvodb_utils {

std::unique_ptr<CColumnDecoder> CreateNumLenDecoder(bool is64);
std::unique_ptr<CColumnDecoder> CreateRleNumLenDecoder(bool is64);
std::unique_ptr<CColumnDecoder> CreateRangeDecoder();
std::unique_ptr<CColumnDecoder> CreateZipDecoder();

}  // namespace kvodb_utils
