// Decoded row records of the string and blob codings.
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

}  // namespace kvodb_utils
