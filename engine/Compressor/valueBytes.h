// The bytes of the values of a text or byte-block column, as the string and
// blob codings read them: from a CTypeAccessor<decore::str_t> array (UTF-16
// characters, 2 bytes each), a CTypeAccessor<decore::blob_t> array (its
// bytes), or walked value records (kind 5 wide string, kind 7 byte block,
// kind 8 GUID as its 32 lower-case hexadecimal digits; any other kind is null).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"

namespace kvodb_utils {

struct CValueBytes {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;  // bytes
    bool null = false;
};

class CValueCollector {
public:
    // Collects the values of the accessor. guidWide: the digits of a GUID as
    // 2-byte characters (text columns), else one byte each. Returns false for
    // a typed accessor without an array (a column without values).
    bool Collect(ICdfDataAccessor* values, bool guidWide);
    const std::vector<CValueBytes>& Values() const { return m_values; }

private:
    std::vector<CValueBytes> m_values;
    std::vector<std::uint8_t> m_store;       // copied bytes of walked records
    std::vector<std::uint64_t> m_offsets;    // per walked value: offset in m_store
};

}  // namespace kvodb_utils
