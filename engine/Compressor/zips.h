// Zip coding: every value is a byte block holding two 32-bit little-endian
// integers (bytes 0-3 and 4-7); the column is the RLE NumLen coding (see
// rlenumlen.h) of the 2n numbers first(0), second(0), first(1), ... in the
// delta form only, the V2 value tree stored with a dictionary (directFlag 0).
// A number is null when its value is null, is no byte block, is shorter than
// 8 bytes, or (only when the high word of nullValue is negative) equals the
// low word of nullValue.
#pragma once

#include "engine/Compressor/rlenumlen.h"

namespace kvodb_utils {

class CdfZipCompressor : public CdfRleNL32compressor {
public:
    CdfZipCompressor() {
        m_allowBase = false;
        m_dictionaryTree = true;
        m_sourceFile = "Compressor\\zips";
    }
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

private:
    std::vector<std::int32_t> m_numbers;
    std::vector<std::uint8_t> m_numberNulls;
};

}  // namespace kvodb_utils
