// Bit widths, sorted searches, byte-string order and bit sets with which the
// column compressors build and search their dictionaries.
//
// Byte-string order: a shorter string first; strings of equal length byte
// by byte as unsigned values, the first differing byte deciding.
#pragma once

#include <cstdint>

namespace kvo2x0ixx {

struct ByteString {
    std::uint32_t length;
    const std::uint8_t* data;
};

// Bits needed to write v, at least 1.
int BitsNeeded(std::uint32_t v);
// Index of v in an ascending array (the last of equal values), or -1.
int FindSortedIndex(std::uint32_t v, const std::uint32_t* values, int n);
// Index of the entry equal to the bytes in an array in byte-string order, or -1.
int FindSortedBytes(std::uint32_t length, const std::uint8_t* bytes, const ByteString* entries, int n);
bool ByteStringLess(const ByteString& a, const ByteString& b);
bool ByteStringEqual(const ByteString& a, const ByteString& b);
// Sets bit k (bit k mod 32 of word k / 32).
void SetBit(std::uint32_t* words, std::uint32_t k);

}  // namespace kvo2x0ixx
