// Little-endian 32-bit words of small test files.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace buildtest {

// Shifting fixes the byte order whatever the host: 0x0203 becomes 03 02 00 00.
inline std::string Words(std::initializer_list<std::uint32_t> words) {
    std::string out;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) out += static_cast<char>((w >> (8 * i)) & 0xFF);
    return out;
}

// One to three bytes left over at the end are ignored, and a start past the end gives an empty
// list. memcpy reads in host order, so this reverses Words on little-endian hosts.
inline std::vector<std::uint32_t> ReadWords(const std::string& bytes, std::size_t from = 0) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = from; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t w = 0;
        std::memcpy(&w, bytes.data() + i, 4);
        out.push_back(w);
    }
    return out;
}

}  // namespace buildtest
