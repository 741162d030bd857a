// CFixedNumber: an exact decimal, a signed 64-bit integer with a power-of-ten
// scale of 0 to 18 digits (value / 10^scale). Rounding, rescaling limits and
// the text forms are part of the stored data's meaning.
#pragma once

#include "platform/win32/types.h"

class CFixedNumber {
public:
    // Flags of Parse and ParsePlain.
    enum : int {
        kKeepShortFraction = 1, // do not pad a shorter fraction to the scale
        kLenient = 2,           // stop at the first foreign character
        kKeepLongFraction = 4,  // do not cut a longer fraction to the scale
    };
    static constexpr unsigned kMaxScale = 18;

    CFixedNumber() = default;

    // False when scale > 18.
    bool Set(LONGLONG value, unsigned scale);
    long double ToDouble() const;
    // Rounds half away from zero when the scale shrinks; with checking, a
    // growth that would overflow fails and leaves the number unchanged.
    bool Rescale(unsigned newScale, bool checked);
    bool RescaleChecked(unsigned newScale) { return Rescale(newScale, true); }

    // The value with the locale's decimal separator; at most size - 1
    // characters. False for size 0.
    bool ToText(WCHAR* out, size_t size) const;
    // ToText, then trailing fraction zeros removed.
    bool ToTextTrimmed(WCHAR* out, size_t size) const;

    // Plain decimal text ('.', ',' or the locale's separator). A number of
    // more than 18 digits or 18 fraction digits fails.
    bool ParsePlain(unsigned scale, const WCHAR* text, int flags);
    // Also accepts an exponent (E or e, -307 to 308).
    bool Parse(unsigned scale, const WCHAR* text, int flags);

    LONGLONG Value() const { return value_; }
    LONGLONG Divisor() const { return divisor_; }
    unsigned Scale() const { return scale_; }

private:
    LONGLONG value_ = 0;
    LONGLONG divisor_ = 1;
    unsigned scale_ = 0;
};

// 10^n, exact for n <= 18.
LONGLONG PowerOfTen64(unsigned n);
// a / b rounded half away from zero (b != 0).
LONGLONG RoundDivInt64(LONGLONG a, LONGLONG b);
