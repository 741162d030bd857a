// Texts held compactly in a byte buffer and read back unit by unit. Each
// text, with its terminating 0 unit, takes one of three forms:
//   narrow: every unit below 256, one byte a unit;
//   paged:  every unit below 128 or in one 128-unit page, that page in two
//           bytes (little-endian), then one byte a unit: b below 128 is
//           the unit b, else page * 128 + (b & 127);
//   wide:   two bytes a unit, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/core/io/Coding.h"

namespace geocode {

enum class ECompactForm : std::uint8_t { kWide, kNarrow, kPaged };

struct SCompactShape {
    ECompactForm form = ECompactForm::kNarrow;
    std::uint32_t page = 0;  // paged: the page of the units from 128 up
    std::size_t units = 0;   // without the terminator

    // The stored bytes, the terminator included.
    std::size_t Bytes() const {
        return form == ECompactForm::kWide ? 2 * (units + 1) : form == ECompactForm::kPaged ? units + 3 : units + 1;
    }
};

// The form a text (holding no 0 unit) takes.
inline SCompactShape CompactShapeOf(std::u16string_view text) {
    SCompactShape s;
    bool narrow = true, paged = true;
    std::uint32_t page = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        narrow = narrow && u < 0x100;
        if (u >= 0x80) {
            if (page == 0) page = u >> 7;
            paged = paged && (u >> 7) == page;
        }
    }
    s.units = n;
    s.form = narrow ? ECompactForm::kNarrow : paged ? ECompactForm::kPaged : ECompactForm::kWide;
    s.page = page;
    return s;
}

// Stores text (of that shape) and its terminator at out, s.Bytes() bytes.
inline void StoreCompact(std::uint8_t* out, std::u16string_view text, const SCompactShape& s) {
    switch (s.form) {
    case ECompactForm::kNarrow:
        for (std::size_t i = 0; i < s.units; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
        out[s.units] = 0;
        break;
    case ECompactForm::kPaged:
        decore::StoreUInt16(out, static_cast<std::uint16_t>(s.page));
        for (std::size_t i = 0; i < s.units; ++i)
            out[2 + i] = static_cast<std::uint8_t>(text[i] < 0x80 ? text[i] : 0x80 | (text[i] & 0x7F));
        out[2 + s.units] = 0;
        break;
    case ECompactForm::kWide:
        for (std::size_t i = 0; i < s.units; ++i) decore::StoreUInt16(out + 2 * i, text[i]);
        decore::StoreUInt16(out + 2 * s.units, 0);
        break;
    }
}

// The bytes of the text stored at p in that form, its terminator included.
inline std::size_t CompactBytesAt(const std::uint8_t* p, ECompactForm form) {
    switch (form) {
    case ECompactForm::kNarrow:
        return std::strlen(reinterpret_cast<const char*>(p)) + 1;
    case ECompactForm::kPaged:
        return 2 + std::strlen(reinterpret_cast<const char*>(p + 2)) + 1;
    case ECompactForm::kWide:
        break;
    }
    std::size_t n = 0;
    while (p[2 * n] | p[2 * n + 1]) ++n;
    return 2 * (n + 1);
}

// Unit i of the text stored at p in that form (0 at its terminator).
inline char16_t CompactUnitAt(const std::uint8_t* p, ECompactForm form, std::size_t i) {
    switch (form) {
    case ECompactForm::kNarrow:
        return p[i];
    case ECompactForm::kPaged: {
        const std::uint8_t b = p[2 + i];
        return b < 0x80 ? b : static_cast<char16_t>(decore::LoadUInt16(p) << 7 | (b & 0x7F));
    }
    case ECompactForm::kWide:
        break;
    }
    return static_cast<char16_t>(decore::LoadUInt16(p + 2 * i));
}

}  // namespace geocode
