// The key functions' checksums, not the zlib CRC-32 (that one is zlib's
// crc32()).
//
//   Crc32Msb: CRC-32 polynomial 0x04C11DB7, most significant bit first,
//             register started at all ones and inverted at the end.
//   Crc64Mixed: the table of the reflected ECMA-182 CRC-64 used with a
//             left-shifting update, register started at all ones and
//             inverted at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decore {

std::uint32_t Crc32Msb(const std::uint8_t* bytes, std::size_t n) noexcept;
std::uint64_t Crc64Mixed(const std::uint8_t* bytes, std::size_t n) noexcept;

}  // namespace decore
