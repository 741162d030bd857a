/*
 * Encodes and decodes the two variable-length unsigned forms in memory the caller provides,
 * keeping no state between calls. The writers check no room; the readers stop at a limit and throw
 * a plain text constant when the number is cut short or runs too long.
 */
#include "engine/core/io/Coding.h"

namespace decore {

// The cast to BYTE keeps the low 8 bits, so value needs no mask first: 300 gives 0xAC, then 0x02.
// Zero still takes one byte.
int PutVluint7(std::uint64_t value, BYTE* out) noexcept {
    int n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<BYTE>(value | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<BYTE>(value);
    return n;
}

int Vluint7Size(std::uint64_t value) noexcept {
    int n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

int PutVluint15(std::uint64_t value, BYTE* out) noexcept {
    int n = 0;
    for (;;) {
        std::uint16_t w = static_cast<std::uint16_t>(value & 0x7FFF);
        value >>= 15;
        if (value) w |= 0x8000;
        StoreUInt16(out + n, w);
        n += 2;
        if (!value) return n;
    }
}

std::uint64_t GetVluint7(const BYTE* p, std::uint32_t limit, std::uint32_t* used) {
    std::uint64_t result = 0;
    std::uint32_t i = 0;
    for (unsigned shift = 0; shift <= 63; shift += 7) {
        if (i >= limit) throw "readVluint7: end of file";
        const BYTE b = p[i++];
        result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) {
            if (used) *used = i;
            return result;
        }
    }
    throw "readVluint7: corrupted value";
}

std::uint64_t GetVluint15(const BYTE* p, std::uint32_t limit, std::uint32_t* used) {
    std::uint64_t result = 0;
    std::uint32_t i = 0;
    for (unsigned shift = 0; shift <= 63; shift += 15) {
        // limit < 2 is tested first because limit - 2 would wrap round for 0 or 1.
        if (limit < 2 || i > limit - 2) throw "readVluint15: end of file";
        const std::uint16_t w = LoadUInt16(p + i);
        i += 2;
        result |= static_cast<std::uint64_t>(w & 0x7FFF) << shift;
        if (w < 0x8000) {
            if (used) *used = i;
            return result;
        }
    }
    throw "readVluint15: corrupted value";
}

}  // namespace decore
