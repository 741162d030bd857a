/*
 * Computes two checksums a byte at a time from tables built at compile time. Each depends on its
 * input bytes alone; an empty input gives 0, the inverse of the all-ones start.
 */
#include "engine/core/io/Crc.h"

#include <array>

namespace decore {
namespace {

constexpr std::array<std::uint32_t, 256> kCrc32Msb = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}();

constexpr std::array<std::uint64_t, 256> kCrc64Reflected = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::uint64_t i = 0; i < 256; ++i) {
        std::uint64_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0xC96C5795D7870F42ull : c >> 1;
        t[i] = c;
    }
    return t;
}();

}  // namespace

std::uint32_t Crc32Msb(const std::uint8_t* bytes, std::size_t n) noexcept {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCrc32Msb[((crc >> 24) ^ bytes[i]) & 0xFF];
    return ~crc;
}

// The index comes from the register's top byte although the table is built by right shifts.
// Changing either half of this pairing changes the results.
std::uint64_t Crc64Mixed(const std::uint8_t* bytes, std::size_t n) noexcept {
    std::uint64_t crc = ~0ull;
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCrc64Reflected[((crc >> 56) ^ bytes[i]) & 0xFF];
    return ~crc;
}

}  // namespace decore
