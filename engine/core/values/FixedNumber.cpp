#include "engine/core/values/FixedNumber.h"

#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "platform/win32/wcrt.h"

#include <unicode/uchar.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr LONGLONG kInt64Max = std::numeric_limits<LONGLONG>::max();
constexpr LONGLONG kInt64Min = std::numeric_limits<LONGLONG>::min();

unsigned long long Magnitude(LONGLONG v) {
    return v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

}  // namespace

LONGLONG PowerOfTen64(unsigned n) {
    LONGLONG r = 1;
    while (n > 0) {
        const unsigned step = n > 9 ? 9 : n;
        LONGLONG f = 1;
        for (unsigned i = 0; i < step; ++i) f *= 10;
        r *= f;
        n -= step;
    }
    return r;
}

LONGLONG RoundDivInt64(LONGLONG a, LONGLONG b) {
    const unsigned long long ua = Magnitude(a), ub = Magnitude(b);
    unsigned long long q = ua / ub;
    const unsigned long long r = ua % ub;
    const unsigned long long half = ub / 2;
    if (r > half || (r == half && ub % 2 == 0 && r != 0)) ++q;
    const bool negative = (a < 0) != (b < 0);
    return negative ? static_cast<LONGLONG>(0 - q) : static_cast<LONGLONG>(q);
}

bool CFixedNumber::Set(LONGLONG value, unsigned scale) {
    if (scale > kMaxScale) return false;
    value_ = value;
    scale_ = scale;
    divisor_ = PowerOfTen64(scale);
    return true;
}

long double CFixedNumber::ToDouble() const {
    return static_cast<long double>(value_) / static_cast<long double>(divisor_);
}

bool CFixedNumber::Rescale(unsigned newScale, bool checked) {
    if (newScale > kMaxScale) return false;
    LONGLONG v = value_;
    if (newScale < scale_) {
        v = RoundDivInt64(v, PowerOfTen64(scale_ - newScale));
    } else if (newScale > scale_) {
        const LONGLONG factor = PowerOfTen64(newScale - scale_);
        const bool fits = v != kInt64Min && Magnitude(v) <= static_cast<unsigned long long>(kInt64Max / factor);
        if (checked && !fits) return false;
        // Unchecked growth wraps as the stored integer arithmetic does.
        v = static_cast<LONGLONG>(static_cast<unsigned long long>(v) * static_cast<unsigned long long>(factor));
    }
    value_ = v;
    scale_ = newScale;
    divisor_ = PowerOfTen64(newScale);
    return true;
}

bool CFixedNumber::ToText(WCHAR* out, size_t size) const {
    if (!out || size == 0) return false;
    try {
        const std::string digits = std::to_string(Magnitude(value_));
        std::u16string text;
        if (value_ < 0) text += u'-';
        const size_t k = digits.size();
        const WCHAR sep = GetThreadDecimalSeparator();
        if (scale_ == 0) {
            text.append(digits.begin(), digits.end());
        } else if (scale_ < k) {
            text.append(digits.begin(), digits.end() - scale_);
            text += sep;
            text.append(digits.end() - scale_, digits.end());
        } else {
            text += u'0';
            text += sep;
            text.append(scale_ - k, u'0');
            text.append(digits.begin(), digits.end());
        }
        WideStrCopyN(out, text.c_str(), size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CFixedNumber::ToTextTrimmed(WCHAR* out, size_t size) const {
    if (!ToText(out, size)) return false;
    TrimTrailingZeros(out);
    return true;
}

bool CFixedNumber::ParsePlain(unsigned scale, const WCHAR* text, int flags) {
    if (!text) return false;
    const WCHAR localeSep = GetThreadDecimalSeparator();
    std::u16string digits;
    bool sign = false, separator = false, anyDigit = false;
    size_t fraction = 0;
    for (size_t i = 0; text[i]; ++i) {
        const WCHAR c = text[i];
        if (u_isdigit(c)) {
            digits += c;
            anyDigit = true;
            if (separator) ++fraction;
        } else if ((c == u'+' || c == u'-') && i == 0 && !sign) {
            sign = true;
            if (c == u'-') digits += c;
        } else if ((c == u'.' || c == u',' || c == localeSep) && !separator) {
            separator = true;
        } else if (flags & kLenient) {
            break;
        } else {
            return false;  // a foreign character, a misplaced sign or a second separator
        }
    }
    if (!anyDigit) return false;
    if (fraction > scale && !(flags & kKeepLongFraction)) {
        digits.erase(digits.size() - (fraction - scale));
        fraction = scale;
    } else if (fraction < scale && !(flags & kKeepShortFraction)) {
        digits.append(scale - fraction, u'0');
        fraction = scale;
    }
    if (fraction > kMaxScale) return false;
    bool overflow = false;
    const LONGLONG v = WideStrToInt64(digits.c_str(), &overflow);
    if (overflow) return false;
    return Set(v, static_cast<unsigned>(fraction));
}

bool CFixedNumber::Parse(unsigned scale, const WCHAR* text, int flags) {
    if (!text) return false;
    const std::u16string all(text);
    const size_t e = all.find_first_of(u"Ee");
    if (e == std::u16string::npos) return ParsePlain(scale, text, flags);

    CFixedNumber mantissa;
    const std::u16string head = all.substr(0, e);
    if (!mantissa.ParsePlain(0, head.c_str(), kKeepShortFraction | kKeepLongFraction))
        return (flags & kLenient) ? ParsePlain(scale, text, flags) : false;

    const WCHAR* expText = text + e + 1;
    WCHAR* end = nullptr;
    errno = 0;
    const LONG x = wcstol(expText, &end, 10);
    if (end == expText || errno == ERANGE) return false;
    if (!(flags & kLenient) && *end != 0) return false;
    if (x < -307 || x > 308) return false;

    const LONGLONG m = mantissa.Value();
    const unsigned d = mantissa.Scale();
    LONGLONG value;
    unsigned newScale;
    if (x < 0) {
        const unsigned ax = static_cast<unsigned>(-x);
        if (ax > 18) {
            value = 0;
            newScale = d;
        } else if (d < 18 && ax < 18 - d) {
            value = m;
            newScale = d + ax;
        } else if (d < 18) {
            value = RoundDivInt64(m, PowerOfTen64(d + ax - 18));
            newScale = 18;
        } else {
            value = RoundDivInt64(m, PowerOfTen64(ax));
            newScale = d;
        }
    } else {
        const unsigned ux = static_cast<unsigned>(x);
        if (ux < d) {
            value = m;
            newScale = d - ux;
        } else {
            const unsigned shift = ux - d;
            if (shift > 18) return false;
            const LONGLONG factor = PowerOfTen64(shift);
            // Both signs are bounded, so a negative mantissa cannot wrap.
            if (m == kInt64Min || Magnitude(m) > static_cast<unsigned long long>(kInt64Max / factor)) return false;
            value = m * factor;
            newScale = 0;
        }
    }
    CFixedNumber r;
    if (!r.Set(value, newScale)) return false;
    if ((newScale < scale && !(flags & kKeepShortFraction)) || (newScale > scale && !(flags & kKeepLongFraction))) {
        if (!r.RescaleChecked(scale)) return false;
    }
    *this = r;
    return true;
}
