// Text helpers shared by the wide run time (wcrt.cpp) and the formatter
// (format.cpp): surrogates, digits, the C locale, and integer and floating
// text scanning with the run time's rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <locale.h>
#include <type_traits>

#include "platform/win32/types.h"

namespace win32::detail {

inline bool IsHighSurrogate(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

// 0-9, then a/A = 10 .. z/Z = 35; 99 for anything else.
inline int DigitValue(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

// The "C" locale for the *_l functions; made once, never freed.
inline locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// An integer text: the magnitude saturates (overflow set).
struct ParsedInt {
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
};

// Optional sign, then digits of `base` (0 picks 16 for "0x" + hex digit, 8
// for a leading "0", else 10; "0x" is also skipped for base 16), reading at
// most `limit` units. Advances p past what was used and returns true; false
// (p unchanged) when no digit was read.
inline bool ScanInteger(const WCHAR*& p, std::size_t limit, int base, ParsedInt& r) {
    const WCHAR* q = p;
    if (limit && (*q == u'+' || *q == u'-')) {
        r.negative = *q++ == u'-';
        --limit;
    }
    if ((base == 0 || base == 16) && limit >= 3 && q[0] == u'0' && (q[1] == u'x' || q[1] == u'X') &&
        DigitValue(q[2]) < 16) {
        q += 2;
        limit -= 2;
        base = 16;
    } else if (base == 0) {
        base = (limit && q[0] == u'0') ? 8 : 10;
    }
    bool any = false;
    const auto b = static_cast<std::uint64_t>(base);
    for (int d; limit && (d = DigitValue(*q)) < base; ++q, --limit) {
        any = true;
        const auto digit = static_cast<std::uint64_t>(d);
        if (r.magnitude > (UINT64_MAX - digit) / b) r.overflow = true;
        else r.magnitude = r.magnitude * b + digit;
    }
    if (!any) return false;
    p = q;
    return true;
}

// The value in T: out of range clamps to T's limit (clamped set); a negative
// text for an unsigned T is negated in T (C semantics).
template <class T>
T ClampInteger(const ParsedInt& r, bool& clamped) {
    clamped = false;
    using U = std::make_unsigned_t<T>;
    if constexpr (std::is_signed_v<T>) {
        const auto maxPos = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if (!r.negative) {
            if (r.overflow || r.magnitude > maxPos) {
                clamped = true;
                return std::numeric_limits<T>::max();
            }
            return static_cast<T>(r.magnitude);
        }
        if (r.overflow || r.magnitude > maxPos + 1) {
            clamped = true;
            return std::numeric_limits<T>::min();
        }
        return static_cast<T>(static_cast<U>(0 - static_cast<U>(r.magnitude)));
    } else {
        if (r.overflow || r.magnitude > std::numeric_limits<T>::max()) {
            clamped = true;
            return std::numeric_limits<T>::max();
        }
        const T v = static_cast<T>(r.magnitude);
        return r.negative ? static_cast<T>(0 - v) : v;
    }
}

// A unit that may belong to a C floating text (digits, letters of the
// exponent, hex digits, "inf", "nan(...)", the point and signs): the C
// library is handed only the run of these.
inline bool IsFloatTextUnit(WCHAR c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' ||
           c == u'+' || c == u'-' || c == u'(' || c == u')' || c == u'_';
}

}  // namespace win32::detail
