/*
 * Converts GUIDs to and from text and a 16-byte little-endian form, and orders them in two ways.
 * The orders differ because the file form stores Data1 to Data3 low byte first: as a number
 * 0x00000100 comes after 0x00000001, but its bytes 00 01 00 00 come before 01 00 00 00. A table
 * therefore has to be searched with the order it was sorted by.
 */
#include "engine/core/values/Guid.h"

#include <cstdio>
#include <cstring>

#include "engine/core/io/Coding.h"
#include "platform/win32/guid.h"

namespace {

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
    // The length is capped at 32, so the text needs no terminator after its 32nd character.
    return text && win32::ReadGuidDigits(text, strnlen(text, 32), false, &g) != 0;
}

int CompareGuidText(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1 ? -1 : 1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3 ? -1 : 1;
    // Data4 is a byte array, so comparing bytes equals comparing its digits; Sign cuts memcmp's
    // free magnitude to -1, 0 or 1.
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
    g.Data1 = decore::LoadUInt32(b);
    g.Data2 = decore::LoadUInt16(b + 4);
    g.Data3 = decore::LoadUInt16(b + 6);
    std::memcpy(g.Data4, b + 8, 8);
    return g;
}

void WriteGuidLE(const GUID& g, std::uint8_t* b) {
    decore::StoreUInt32(b, g.Data1);
    decore::StoreUInt16(b + 4, g.Data2);
    decore::StoreUInt16(b + 6, g.Data3);
    std::memcpy(b + 8, g.Data4, 8);
}
