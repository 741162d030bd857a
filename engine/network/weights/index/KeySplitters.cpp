/*
 * Maps a stored divisor, or the type code that stands for one, to the splitter that cuts index
 * keys.
 */
#include "engine/network/weights/index/KeySplitters.h"

#include <bit>

#include "engine/core/runtime/Exceptions.h"

std::unique_ptr<CKeySplitter> CreateKeySplitter(std::uint32_t divisor) {
    if (divisor == 0) ThrowIMException(-9, u"", u"");
    if (divisor == 1) return std::make_unique<CSameKeySplitter>();
    if (divisor == 100) return std::make_unique<CDivKeySplitter>(100);
    // These divisors join remainders unmasked; other powers of two mask them, so 32 gives shift 5
    // with masking.
    const bool fixed = divisor == 16 || divisor == 64 || divisor == 256 || divisor == 4096 || divisor == 65536;
    if (std::has_single_bit(divisor))
        return std::make_unique<CShiftKeySplitter>(static_cast<std::uint32_t>(std::countr_zero(divisor)), !fixed);
    return std::make_unique<CDivKeySplitter>(divisor);
}

std::uint32_t GetKeySplitterDivisor(std::uint32_t typeCode) {
    switch (typeCode) {
        case 0: return 65536;
        case 1: return 256;
        case 2: return 4096;
        case 3: return 64;
        case 4: return 16;
        case 10: return 100;
        case 100: return 1;
        // Passing this 0 on to CreateKeySplitter raises -9.
        default: return 0;
    }
}
