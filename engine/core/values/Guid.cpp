#include "engine/core/values/Guid.h"

#include <cstdio>
#include <cstring>

namespace {

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at text[pos]; false at a non-digit.
bool ReadHex(const char* text, int& pos, int digits, std::uint32_t& value) noexcept {
    value = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        const int v = HexValue(text[pos]);
        if (v < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

int Sign(int c) noexcept { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

int GuidToText(const GUID& g, char* buffer, std::size_t size) {
    constexpr int kLength = 36;
    if (!buffer || size == 0) return 0;
    if (size < kLength + 1) {
        buffer[0] = '\0';
        return 0;
    }
    return std::snprintf(buffer, size, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                         static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                         static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                         g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

bool ParseGuidHex(const char* text, GUID& g) {
    if (!text) return false;
    int pos = 0;
    std::uint32_t v;
    if (!ReadHex(text, pos, 8, v)) return false;
    g.Data1 = v;
    if (!ReadHex(text, pos, 4, v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, pos, 4, v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    for (std::uint8_t& byte : g.Data4) {
        if (!ReadHex(text, pos, 2, v)) return false;
        byte = static_cast<std::uint8_t>(v);
    }
    return true;
}

int CompareGuidText(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1 ? -1 : 1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3 ? -1 : 1;
    return Sign(std::memcmp(a.Data4, b.Data4, 8));
}

int CompareGuidFile(const GUID& a, const GUID& b) noexcept {
    std::uint8_t x[16], y[16];
    WriteGuidLE(a, x);
    WriteGuidLE(b, y);
    return Sign(std::memcmp(x, y, 16));
}

int CompareGuidKeys(const void* a, const void* b) {
    return CompareGuidFile(**static_cast<const GUID* const*>(a), **static_cast<const GUID* const*>(b));
}

GUID ReadGuidLE(const std::uint8_t* b) {
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
              static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    g.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    g.Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    std::memcpy(g.Data4, b + 8, 8);
    return g;
}

void WriteGuidLE(const GUID& g, std::uint8_t* b) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
    b[4] = static_cast<std::uint8_t>(g.Data2);
    b[5] = static_cast<std::uint8_t>(g.Data2 >> 8);
    b[6] = static_cast<std::uint8_t>(g.Data3);
    b[7] = static_cast<std::uint8_t>(g.Data3 >> 8);
    std::memcpy(b + 8, g.Data4, 8);
}
