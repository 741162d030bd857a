// One printf engine for wide and narrow formats, and the wide scanf, with the
// semantics of the Windows C run time in the C locale.
#include "platform/win32/format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/detail/text.h"
#include "platform/win32/error.h"
#include "platform/win32/wcrt.h"

namespace {

// va_list wrapped so that helpers can consume arguments by reference.
struct Args {
    // formatAll and scanAll fill this with va_copy, so the list passed in by the caller is not
    // advanced. A helper that takes Args by reference moves the same list as its caller; where
    // va_list is an array type, a plain parameter would decay to a pointer instead.
    va_list ap;
};

using win32::detail::IsHighSurrogate;
using win32::detail::IsLowSurrogate;

// ---- Output ------------------------------------------------------------------------

// Writes what fits into the caller's buffer and counts everything, so one
// pass both formats and measures.
template <class Ch>
class Sink {
public:
    // A null buffer forces the capacity to 0, whatever cap says, so put, fill and write then only
    // count; measure depends on this. No method here writes a terminator, so the callers add it.
    Sink(Ch* buf, std::size_t cap) : buf_(buf), cap_(buf ? cap : 0) {}
    void put(Ch c) {
        if (pos_ < cap_) buf_[pos_] = c;
        ++pos_;
    }
    void fill(Ch c, std::size_t n) {
        // pos_ may already lie past cap_, so it is compared before the subtraction, which would
        // otherwise wrap. With cap_ 8 and pos_ 6, filling 5 units stores 2 and moves pos_ to 11;
        // the next call stores none.
        const std::size_t room = pos_ < cap_ ? std::min(n, cap_ - pos_) : 0;
        for (std::size_t i = 0; i < room; ++i) buf_[pos_ + i] = c;
        pos_ += n;
    }
    template <class S>
    void write(const S* s, std::size_t n) {
        const std::size_t room = pos_ < cap_ ? std::min(n, cap_ - pos_) : 0;
        // The cast converts no code page. Narrow text written to a wide sink this way has to be
        // ASCII, as digits, signs and exponent letters are; string arguments go through
        // narrowToWide or wideToNarrow first.
        for (std::size_t i = 0; i < room; ++i) buf_[pos_ + i] = static_cast<Ch>(s[i]);
        pos_ += n;
    }
    // The length of the whole text, which can exceed the capacity. Callers compare it with their
    // buffer size to detect a cut.
    std::size_t length() const { return pos_; }

private:
    Ch* buf_;
    std::size_t cap_;
    std::size_t pos_ = 0;
};

// A buffer on the stack that moves to the heap only for long texts.
template <class T, std::size_t N = 256>
struct SmallBuf {
    T stack[N];
    std::vector<T> heap;
    // Points into the object itself until the heap is used, so a copied SmallBuf would still refer
    // to the stack array of its source. Pass it by reference.
    T* ptr = stack;
    std::size_t cap = N;
    std::size_t len = 0;
    T* reserve(std::size_t n) {
        // Growing from the stack does not carry the old contents over and leaves len alone.
        // Callers therefore reserve before they write, or write the text again afterwards as
        // toChars does; push is the one that keeps the contents.
        if (n > cap) {
            heap.resize(n);
            ptr = heap.data();
            cap = n;
        }
        return ptr;
    }
    void push(T c) {
        if (len == cap) {
            // The old units are copied out before the swap, because ptr may point into the very
            // heap vector that is being replaced.
            std::vector<T> bigger(ptr, ptr + len);
            bigger.resize(cap * 2);
            heap.swap(bigger);
            ptr = heap.data();
            cap *= 2;
        }
        ptr[len++] = c;
    }
};

// ---- ANSI code page conversions (GetLastError left as it was) -------------------

template <std::size_t N>
void narrowToWide(const char* s, std::size_t n, SmallBuf<WCHAR, N>& out) {
    out.len = 0;
    if (n == 0) return;
    // In UTF-7 some ASCII bytes start an encoded run, so equal values cannot be assumed and the
    // shortcut is skipped. With other code pages a pure ASCII text is widened unit by unit without
    // a conversion call.
    if (GetACP() != CP_UTF7) {
        std::size_t i = 0;
        while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
        if (i == n) {
            WCHAR* p = out.reserve(n);
            for (i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(s[i]);
            out.len = n;
            return;
        }
    }
    const int len = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
    // A first attempt into a buffer that is too small can change the last error, which a caller of
    // a printf function does not expect, so it is put back at the end.
    const DWORD saved = GetLastError();
    int r = MultiByteToWideChar(CP_ACP, 0, s, len, out.ptr, static_cast<int>(out.cap));
    // Zero means either too little room or a failed conversion. The measuring call tells them
    // apart: a positive need grows the buffer and converts again, otherwise the result is an empty
    // text.
    if (r == 0) {
        const int need = MultiByteToWideChar(CP_ACP, 0, s, len, nullptr, 0);
        if (need > 0) r = MultiByteToWideChar(CP_ACP, 0, s, len, out.reserve(static_cast<std::size_t>(need)), need);
    }
    out.len = r > 0 ? static_cast<std::size_t>(r) : 0;
    SetLastError(saved);
}

// The mirror of narrowToWide, with the same ASCII shortcut, the same second attempt after
// measuring and the same restored last error. The output can be longer than the input, since one
// unit may become several bytes.
template <std::size_t N>
void wideToNarrow(const WCHAR* s, std::size_t n, SmallBuf<char, N>& out) {
    out.len = 0;
    if (n == 0) return;
    if (GetACP() != CP_UTF7) {
        std::size_t i = 0;
        while (i < n && s[i] < 0x80) ++i;
        if (i == n) {
            char* p = out.reserve(n);
            for (i = 0; i < n; ++i) p[i] = static_cast<char>(s[i]);
            out.len = n;
            return;
        }
    }
    const int len = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
    const DWORD saved = GetLastError();
    int r = WideCharToMultiByte(CP_ACP, 0, s, len, out.ptr, static_cast<int>(out.cap), nullptr, nullptr);
    if (r == 0) {
        const int need = WideCharToMultiByte(CP_ACP, 0, s, len, nullptr, 0, nullptr, nullptr);
        if (need > 0)
            r = WideCharToMultiByte(CP_ACP, 0, s, len, out.reserve(static_cast<std::size_t>(need)), need, nullptr,
                                    nullptr);
    }
    out.len = r > 0 ? static_cast<std::size_t>(r) : 0;
    SetLastError(saved);
}

// ---- Conversion directive ---------------------------------------------------------

enum class IntSize { Int, Char, Short, Bits32, Bits64, Pointer, IntMax };
// Default leaves the choice to the conversion letter: in printing, 's' and 'c' take the width of
// the format and 'S' and 'C' the other one; in scanning, the lower-case letters and '[' mean wide.
enum class CharWidth { Default, Narrow, Wide };

struct Spec {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    std::size_t width = 0;
    // -1 means that no precision was given, which differs from 0: "%d" of 0 prints "0" while
    // "%.0d" of 0 prints nothing, and only a missing precision lets the '0' flag pad an integer.
    int precision = -1;
    IntSize intSize = IntSize::Int;
    CharWidth charWidth = CharWidth::Default;
    bool longDouble = false;
};

// Size prefix at f; advances f. Shared by print and scan.
template <class Ch>
void parseSize(const Ch*& f, Spec& sp) {
    // The conversion letter is not known yet, so 'h' and 'l' set both the integer size and the
    // character width, and the conversion later uses the one that applies. Looking ahead to f[1]
    // and f[2] stops at the terminator, because f[2] is read only after f[1] has matched.
    switch (*f) {
    case 'h':
        sp.intSize = f[1] == 'h' ? IntSize::Char : IntSize::Short;
        sp.charWidth = CharWidth::Narrow;
        f += f[1] == 'h' ? 2 : 1;
        return;
    case 'l':
        // A long has 32 bits on Windows, so "%ld" reads 32 bits even on a host whose own long has
        // 64. Only "ll" reads 64.
        sp.intSize = f[1] == 'l' ? IntSize::Bits64 : IntSize::Bits32;
        sp.charWidth = CharWidth::Wide;
        f += f[1] == 'l' ? 2 : 1;
        return;
    case 'w':
        sp.charWidth = CharWidth::Wide;
        ++f;
        return;
    case 'L':
        sp.intSize = IntSize::Bits64;
        sp.longDouble = true;
        ++f;
        return;
    case 'I':
        if (f[1] == '6' && f[2] == '4') {
            sp.intSize = IntSize::Bits64;
            f += 3;
        } else if (f[1] == '3' && f[2] == '2') {
            sp.intSize = IntSize::Bits32;
            f += 3;
        } else {
            // A bare 'I' is pointer-sized. Any digits after it other than 64 or 32 are left in the
            // format, where the first of them is taken as the conversion letter and refused.
            sp.intSize = IntSize::Pointer;
            ++f;
        }
        return;
    case 'z':
    case 't':
        sp.intSize = IntSize::Pointer;
        ++f;
        return;
    case 'j':
        sp.intSize = IntSize::IntMax;
        ++f;
        return;
    default:
        return;
    }
}

std::int64_t readSigned(Args& a, IntSize s) {
    switch (s) {
    // Arguments narrower than int arrive promoted to int, so an int is read and then cut to the
    // requested size: "%hhd" of 300 prints 44.
    case IntSize::Char: return static_cast<signed char>(va_arg(a.ap, int));
    case IntSize::Short: return static_cast<short>(va_arg(a.ap, int));
    case IntSize::Bits32: return va_arg(a.ap, std::int32_t);
    case IntSize::Bits64: return va_arg(a.ap, std::int64_t);
    case IntSize::Pointer: return va_arg(a.ap, std::intptr_t);
    case IntSize::IntMax: return va_arg(a.ap, std::intmax_t);
    case IntSize::Int: break;
    }
    return va_arg(a.ap, int);
}

std::uint64_t readUnsigned(Args& a, IntSize s) {
    switch (s) {
    // Read as unsigned and cut the same way, so "%hhu" of -1 prints 255.
    case IntSize::Char: return static_cast<unsigned char>(va_arg(a.ap, unsigned));
    case IntSize::Short: return static_cast<unsigned short>(va_arg(a.ap, unsigned));
    case IntSize::Bits32: return va_arg(a.ap, std::uint32_t);
    case IntSize::Bits64: return va_arg(a.ap, std::uint64_t);
    case IntSize::Pointer: return va_arg(a.ap, std::uintptr_t);
    case IntSize::IntMax: return va_arg(a.ap, std::uintmax_t);
    case IntSize::Int: break;
    }
    return va_arg(a.ap, unsigned);
}

// ---- Items --------------------------------------------------------------------------

// Pads a finished item of n units to the width: spaces on the left, or zeros
// with the '0' flag, or spaces on the right with '-'.
template <class Ch, class S>
void emitPadded(Sink<Ch>& out, const S* s, std::size_t n, const Spec& sp) {
    // The comparison keeps the unsigned subtraction from wrapping when the item is wider than the
    // field. With "ab", "%05s" gives "000ab", while "%-05s" gives "ab" and three spaces, as '-'
    // wins over '0'.
    const std::size_t pad = sp.width > n ? sp.width - n : 0;
    if (!sp.left) out.fill(static_cast<Ch>(sp.zero ? '0' : ' '), pad);
    out.write(s, n);
    if (sp.left) out.fill(static_cast<Ch>(' '), pad);
}

template <class Ch>
void emitInteger(Sink<Ch>& out, std::uint64_t mag, bool negative, bool isSigned, unsigned base, bool upper,
                 const Spec& sp) {
    // The longest case is a 64-bit value in octal, which takes 22 digits.
    char digits[24];
    std::size_t nd = 0;
    const bool isZero = mag == 0;
    // A zero value with precision 0 has no digits at all. Otherwise the do loop produces at least
    // one, so 0 prints as "0"; the digits come out lowest first and are reversed afterwards.
    if (!(sp.precision == 0 && isZero)) {
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            digits[nd++] = set[mag % base];
            mag /= base;
        } while (mag);
        std::reverse(digits, digits + nd);
    }
    // Two characters are enough: the callers pass signed values only with base 10 and base 16 only
    // for unsigned ones, so a sign and "0x" do not meet.
    char prefix[2];
    std::size_t np = 0;
    if (isSigned) {
        if (negative) prefix[np++] = '-';
        else if (sp.plus) prefix[np++] = '+';
        else if (sp.space) prefix[np++] = ' ';
    }
    if (sp.alt && base == 16 && !isZero) {
        prefix[np++] = '0';
        prefix[np++] = upper ? 'X' : 'x';
    }
    // The precision is a minimum number of digits: "%.5d" of 42 has 2 digits and gets 3 zeros,
    // giving "00042".
    std::size_t zeros = sp.precision > 0 && static_cast<std::size_t>(sp.precision) > nd
                            ? static_cast<std::size_t>(sp.precision) - nd
                            : 0;
    // '#' in octal asks for a leading 0 and adds one only if none is there yet: 8 gives "010", 0
    // stays "0", and 0 with precision 0, which has no digits, gives "0".
    if (sp.alt && base == 8 && zeros == 0 && (nd == 0 || digits[0] != '0')) zeros = 1;
    std::size_t total = np + zeros + nd;
    // The '0' flag fills the width between the sign and the digits, and only without a precision.
    // "%06d" of -42 has a total of 3 and gets 3 zeros, giving "-00042"; "%06.3d" of 42 is padded
    // with spaces to "   042".
    if (!sp.left && sp.zero && sp.precision < 0 && sp.width > total) {
        zeros += sp.width - total;
        total = sp.width;
    }
    const std::size_t pad = sp.width > total ? sp.width - total : 0;
    if (!sp.left) out.fill(static_cast<Ch>(' '), pad);
    out.write(prefix, np);
    out.fill(static_cast<Ch>('0'), zeros);
    out.write(digits, nd);
    if (sp.left) out.fill(static_cast<Ch>(' '), pad);
}

// Exponent of a "d.ddde+XX" text widened to at least three digits. `cap` is
// the room of buf; returns the new length.
std::size_t widenExponent(char* buf, std::size_t len, std::size_t cap) {
    char* e = static_cast<char*>(std::memchr(buf, 'e', len));
    if (!e) return len;
    // Skips the 'e' and the sign, which std::to_chars writes even for positive exponents.
    // "1.5e+07" has two exponent digits and becomes "1.5e+007"; an exponent that already has three
    // digits is left as it is.
    char* digits = e + 2;
    const std::size_t nd = static_cast<std::size_t>(buf + len - digits);
    if (nd >= 3 || len + (3 - nd) > cap) return len;
    const std::size_t add = 3 - nd;
    std::memmove(digits + add, digits, nd);
    std::memset(digits, '0', add);
    return len + add;
}

// Inserts c at position pos of a text of len characters (room is there).
std::size_t insertAt(char* buf, std::size_t len, std::size_t pos, char c) {
    std::memmove(buf + pos + 1, buf + pos, len - pos);
    buf[pos] = c;
    return len + 1;
}

// Precision beyond the exact digits of the type only adds zeros; capping it
// keeps the scratch small.
template <class F>
constexpr int exactDigitLimit() {
    // The smallest double, 2 to the power -1074, ends after 1074 decimals, so nothing but zeros
    // can follow the 1100th. A wider long double reaches far smaller values and needs the larger
    // limit.
    return sizeof(F) > sizeof(double) ? 16500 : 1100;
}

// A formatted magnitude; extraZeros '0's belong at zerosAt (precision beyond
// the exact digits).
struct FloatText {
    SmallBuf<char, 512> buf;
    // emitFloat splits the text at this index and puts the extra zeros there: at the end for fixed
    // notation, before the exponent for the others. A precision of 1200 on a double formats 1100
    // decimals and leaves 100 to extraZeros.
    std::size_t zerosAt = 0;
    std::size_t extraZeros = 0;
};

// Writes v into t.buf, growing it once for long texts: the capped precisions
// keep every text below precision + 5000 characters.
template <class F>
void toChars(FloatText& t, F v, std::chars_format fmt, int precision, bool shortest = false) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        char* first = t.buf.ptr;
        // widenExponent and insertAt lengthen the text in place later on, and rely on these 8
        // characters being kept free here.
        char* last = first + t.buf.cap - 8;  // room for exponent digits and '.'
        auto r = shortest ? std::to_chars(first, last, v, fmt) : std::to_chars(first, last, v, fmt, precision);
        if (r.ec == std::errc()) {
            t.buf.len = static_cast<std::size_t>(r.ptr - first);
            return;
        }
        // The second attempt writes the whole text again, so it does not matter that reserve drops
        // the old contents. Ordinary doubles fit the first time: the largest one has 309 digits
        // before the point.
        t.buf.reserve(static_cast<std::size_t>(precision) + 5000 + 64);
    }
    t.buf.len = 0;
}

template <class F>
void formatFinite(FloatText& t, F a, char lc, const Spec& sp) {
    const bool alt = sp.alt;
    int prec = sp.precision < 0 ? 6 : sp.precision;
    // Splits a requested precision into the part std::to_chars has to produce and the number of
    // zeros added on output. It overwrites extra on each call, so the value from the last call
    // counts.
    auto capped = [&](int p, std::size_t& extra) {
        if (p > exactDigitLimit<F>()) {
            extra = static_cast<std::size_t>(p - exactDigitLimit<F>());
            return exactDigitLimit<F>();
        }
        extra = 0;
        return p;
    };
    std::size_t extra = 0;
    switch (lc) {
    case 'f': {
        toChars(t, a, std::chars_format::fixed, capped(prec, extra));
        // std::to_chars writes no point when the precision is 0, but '#' demands one: "%#.0f" of 3
        // gives "3.".
        if (alt && prec == 0) t.buf.ptr[t.buf.len++] = '.';
        t.zerosAt = t.buf.len;
        t.extraZeros = extra;
        break;
    }
    case 'e': {
        toChars(t, a, std::chars_format::scientific, capped(prec, extra));
        t.buf.len = widenExponent(t.buf.ptr, t.buf.len, t.buf.cap);
        // Widening changes only what follows the 'e', so its index can be taken afterwards. With
        // '#' and precision 0 the inserted point shifts it by one: 3 becomes "3.e+000", and extra
        // zeros would belong at index 2.
        const std::size_t epos = static_cast<std::size_t>(
            static_cast<char*>(std::memchr(t.buf.ptr, 'e', t.buf.len)) - t.buf.ptr);
        if (alt && prec == 0) t.buf.len = insertAt(t.buf.ptr, t.buf.len, epos, '.');
        t.zerosAt = alt && prec == 0 ? epos + 1 : epos;
        t.extraZeros = extra;
        break;
    }
    case 'g': {
        const int p = prec == 0 ? 1 : prec;
        // The choice of notation depends on the exponent after rounding, so the value is first
        // formatted in scientific form with p significant digits. "%g" of 999999.9 rounds to
        // 1.00000e+06; the exponent 6 is not below p = 6, so the result is "1e+006" and not
        // "1000000".
        toChars(t, a, std::chars_format::scientific, capped(p - 1, extra));
        // Exponent after rounding to p digits (the text is not terminated).
        const char* e = static_cast<char*>(std::memchr(t.buf.ptr, 'e', t.buf.len));
        int x = 0;
        for (const char* q = e + 2; q < t.buf.ptr + t.buf.len; ++q) x = x * 10 + (*q - '0');
        if (e[1] == '-') x = -x;
        bool scientific = true;
        if (x < p && x >= -4) {
            scientific = false;
            // p - 1 - x decimals keep p significant digits, and x < p keeps that count from going
            // negative. For 0.0001234 with p = 6, x is -4 and 9 decimals give "0.000123400", which
            // is trimmed below to "0.0001234".
            toChars(t, a, std::chars_format::fixed, capped(p - 1 - x, extra));
        }
        std::size_t mantissaEnd = t.buf.len;
        if (scientific) {
            t.buf.len = widenExponent(t.buf.ptr, t.buf.len, t.buf.cap);
            mantissaEnd = static_cast<std::size_t>(
                static_cast<char*>(std::memchr(t.buf.ptr, 'e', t.buf.len)) - t.buf.ptr);
        }
        const bool hasPoint = std::memchr(t.buf.ptr, '.', mantissaEnd) != nullptr;
        if (!alt) {
            extra = 0;
            std::size_t cut = mantissaEnd;
            // Zeros are stripped only behind a point; without this test "100000" would lose digits
            // of its integer part. The point itself ends the loop and is then dropped too.
            if (hasPoint) {
                while (t.buf.ptr[cut - 1] == '0') --cut;
                if (t.buf.ptr[cut - 1] == '.') --cut;
            }
            // Closes the gap by moving the exponent up to the trimmed mantissa: "1.50000e+010"
            // becomes "1.5e+010". In fixed notation there is nothing behind the mantissa and the
            // move covers 0 bytes.
            std::memmove(t.buf.ptr + cut, t.buf.ptr + mantissaEnd, t.buf.len - mantissaEnd);
            t.buf.len -= mantissaEnd - cut;
            mantissaEnd = cut;
        } else if (!hasPoint) {
            t.buf.len = insertAt(t.buf.ptr, t.buf.len, mantissaEnd, '.');
            ++mantissaEnd;
        }
        t.zerosAt = mantissaEnd;
        t.extraZeros = extra;
        break;
    }
    default: {  // 'a'
        // Without a precision, hexadecimal form takes the shortest digits that represent the value
        // exactly, not the default of 6. std::to_chars writes no "0x"; emitFloat adds it.
        if (sp.precision < 0) toChars(t, a, std::chars_format::hex, 0, true);
        else toChars(t, a, std::chars_format::hex, capped(prec, extra));
        char* pp = static_cast<char*>(std::memchr(t.buf.ptr, 'p', t.buf.len));
        std::size_t ppos = static_cast<std::size_t>(pp - t.buf.ptr);
        if (alt && !std::memchr(t.buf.ptr, '.', ppos)) t.buf.len = insertAt(t.buf.ptr, t.buf.len, ppos++, '.');
        t.zerosAt = ppos;
        t.extraZeros = extra;
        break;
    }
    }
}

template <class Ch, class F>
void emitFloat(Sink<Ch>& out, F v, char conv, const Spec& sp) {
    const bool upper = conv >= 'A' && conv <= 'Z';
    const char lc = static_cast<char>(upper ? conv + 32 : conv);
    // The sign bit is tested instead of v < 0 so that negative zero prints as "-0.000000".
    // Everything after this works on the magnitude, and the sign is put back on output.
    const bool negative = std::signbit(v);
    char sign = negative ? '-' : sp.plus ? '+' : sp.space ? ' ' : 0;
    FloatText t;
    const bool finite = std::isfinite(v);
    if (!finite) {
        std::memcpy(t.buf.ptr, std::isnan(v) ? "nan" : "inf", 3);
        t.buf.len = 3;
        // extraZeros stays 0 here, so the split write below puts out the three letters and then
        // nothing.
        t.zerosAt = 3;
    } else {
        formatFinite(t, std::fabs(v), lc, sp);
    }
    if (upper)
        for (std::size_t i = 0; i < t.buf.len; ++i)
            if (t.buf.ptr[i] >= 'a' && t.buf.ptr[i] <= 'z') t.buf.ptr[i] = static_cast<char>(t.buf.ptr[i] - 32);
    const char* hexPrefix = finite && lc == 'a' ? (upper ? "0X" : "0x") : "";
    const std::size_t nPrefix = (sign ? 1 : 0) + std::strlen(hexPrefix);
    std::size_t total = nPrefix + t.buf.len + t.extraZeros;
    std::size_t leadZeros = 0;
    // Zeros from the '0' flag go behind the sign and the "0x", which is why they are counted apart
    // from pad. "%08.2f" of -3.14159 has a total of 5 and gets 3 zeros, giving "-0003.14".
    // Infinity and NaN are padded with spaces instead.
    if (finite && sp.zero && !sp.left && sp.width > total) {
        leadZeros = sp.width - total;
        total = sp.width;
    }
    const std::size_t pad = sp.width > total ? sp.width - total : 0;
    if (!sp.left) out.fill(static_cast<Ch>(' '), pad);
    if (sign) out.put(static_cast<Ch>(sign));
    out.write(hexPrefix, std::strlen(hexPrefix));
    out.fill(static_cast<Ch>('0'), leadZeros);
    out.write(t.buf.ptr, t.zerosAt);
    out.fill(static_cast<Ch>('0'), t.extraZeros);
    out.write(t.buf.ptr + t.zerosAt, t.buf.len - t.zerosAt);
    if (sp.left) out.fill(static_cast<Ch>(' '), pad);
}

// Units of a same-width text within the precision, never ending between the
// two halves of a surrogate pair.
template <class S>
std::size_t cutLength(const S* s, int precision) {
    if (precision < 0) return std::char_traits<S>::length(s);
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(precision) && s[n]) ++n;
    if constexpr (sizeof(S) == 2) {
        // If the cut falls inside a pair, the high half is dropped as well: a precision of 1 on a
        // text that starts with a surrogate pair gives 0 units, not half a character.
        if (n > 0 && s[n] && IsHighSurrogate(s[n - 1]) && IsLowSurrogate(s[n])) --n;
    }
    return n;
}

template <class Ch>
void emitWideArg(Sink<Ch>& out, const WCHAR* s, const Spec& sp) {
    // The replacement text obeys width and precision like any other, so "%.3s" of a null pointer
    // prints "(nu".
    if (!s) s = u"(null)";
    if constexpr (sizeof(Ch) == 2) {
        emitPadded(out, s, cutLength(s, sp.precision), sp);
    } else {
        SmallBuf<char> text;
        if (sp.precision < 0) {
            wideToNarrow(s, std::char_traits<WCHAR>::length(s), text);
        } else {
            // Character by character, so that no converted character is split.
            const std::size_t limit = static_cast<std::size_t>(sp.precision);
            // The precision counts bytes of the result here, and a character takes at most two
            // units of the source, so a long text need not be measured to its end.
            const std::size_t m = wcsnlen(s, 2 * limit + 2);
            SmallBuf<char, 16> one;
            for (std::size_t i = 0; i < m;) {
                const std::size_t units = (i + 1 < m && IsHighSurrogate(s[i]) && IsLowSurrogate(s[i + 1])) ? 2 : 1;
                wideToNarrow(s + i, units, one);
                // The first character that does not fit ends the text. With UTF-8 as the code page
                // and precision 3, two characters of 2 bytes each give only the first, since 4
                // bytes would exceed 3.
                if (text.len + one.len > limit) break;
                for (std::size_t k = 0; k < one.len; ++k) text.push(one.ptr[k]);
                i += units;
            }
        }
        emitPadded(out, text.ptr, text.len, sp);
    }
}

template <class Ch>
void emitNarrowArg(Sink<Ch>& out, const char* s, const Spec& sp) {
    if (!s) s = "(null)";
    if constexpr (sizeof(Ch) == 1) {
        emitPadded(out, s, cutLength(s, sp.precision), sp);
    } else {
        SmallBuf<WCHAR> text;
        std::size_t n;
        // In UTF-7 the number of bytes per character has no such small bound, so the whole text is
        // converted and cut afterwards.
        if (sp.precision < 0 || GetACP() == CP_UTF7) {
            n = std::strlen(s);
        } else {
            // Enough bytes for precision + 1 characters of at most 4 bytes.
            n = strnlen(s, 4 * static_cast<std::size_t>(sp.precision) + 8);
        }
        narrowToWide(s, n, text);
        std::size_t len = text.len;
        // The precision counts wide units here, so the cut is made after the conversion. Because
        // text.len is larger than the precision, the unit at index len exists and can be tested
        // for the second half of a pair.
        if (sp.precision >= 0 && len > static_cast<std::size_t>(sp.precision)) {
            len = static_cast<std::size_t>(sp.precision);
            if (len > 0 && IsHighSurrogate(text.ptr[len - 1]) && IsLowSurrogate(text.ptr[len])) --len;
        }
        emitPadded(out, text.ptr, len, sp);
    }
}

template <class Ch>
bool readNumber(const Ch*& f, std::size_t& value) {
    // No digits at all is a success with value 0, so a missing width reads as 0 and "%.f" means
    // precision 0. A number above INT_MAX is refused and leaves value untouched.
    std::size_t v = 0;
    while (*f >= '0' && *f <= '9') {
        v = v * 10 + static_cast<std::size_t>(*f++ - '0');
        if (v > INT_MAX) return false;
    }
    value = v;
    return true;
}

// Formats into out; false for a refused format (errno EINVAL).
template <class Ch>
bool formatAll(Sink<Ch>& out, const Ch* f, va_list ap) {
    Args a;
    va_copy(a.ap, ap);
    bool ok = true;
    while (*f) {
        if (*f != '%') {
            const Ch* run = f;
            while (*f && *f != '%') ++f;
            out.write(run, static_cast<std::size_t>(f - run));
            continue;
        }
        ++f;
        Spec sp;
        // Flags may come in any order and repeat. Leading zeros are consumed here as flags, so in
        // "%08d" the width is read as 8.
        for (;; ++f) {
            if (*f == '-') sp.left = true;
            else if (*f == '+') sp.plus = true;
            else if (*f == ' ') sp.space = true;
            else if (*f == '0') sp.zero = true;
            else if (*f == '#') sp.alt = true;
            else break;
        }
        if (*f == '*') {
            ++f;
            const int w = va_arg(a.ap, int);
            // A negative width from the arguments means left alignment in a field of its
            // magnitude: -10 acts like "%-10". INT_MIN has no positive counterpart in an int, so
            // it is replaced by INT_MAX before any negation.
            if (w < 0) {
                sp.left = true;
                sp.width = w == INT_MIN ? static_cast<std::size_t>(INT_MAX) : static_cast<std::size_t>(-w);
            } else {
                sp.width = static_cast<std::size_t>(w);
            }
        } else if (!readNumber(f, sp.width)) {
            ok = false;
            break;
        }
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                ++f;
                const int p = va_arg(a.ap, int);
                // A negative precision from the arguments counts as none given, so the default of
                // the conversion applies.
                sp.precision = p < 0 ? -1 : p;
            } else {
                std::size_t p = 0;
                if (!readNumber(f, p)) {
                    ok = false;
                    break;
                }
                sp.precision = static_cast<int>(p);
            }
        }
        parseSize(f, sp);
        const Ch conv = *f;
        // The format ended inside a directive, as in "abc%5". It is refused here, before f could
        // step past the terminator.
        if (!conv) {
            ok = false;
            break;
        }
        ++f;
        switch (conv) {
        case '%':
            out.put('%');
            break;
        case 'd':
        case 'i': {
            const std::int64_t v = readSigned(a, sp.intSize);
            // The subtraction is done unsigned because the smallest 64-bit value cannot be negated
            // as a signed one; it yields the magnitude 2 to the power 63.
            const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            emitInteger(out, mag, v < 0, true, 10, false, sp);
            break;
        }
        case 'u':
            emitInteger(out, readUnsigned(a, sp.intSize), false, false, 10, false, sp);
            break;
        case 'o':
            emitInteger(out, readUnsigned(a, sp.intSize), false, false, 8, false, sp);
            break;
        case 'x':
        case 'X':
            emitInteger(out, readUnsigned(a, sp.intSize), false, false, 16, conv == 'X', sp);
            break;
        case 'p': {
            const auto v = reinterpret_cast<std::uintptr_t>(va_arg(a.ap, void*));
            char digits[2 * sizeof(void*)];
            // Takes the highest four bits first and prints every digit of the pointer, 16 on a
            // 64-bit host, in upper case and without "0x". The '0' flag is cleared below, so a
            // wider field is padded with spaces.
            for (std::size_t i = 0; i < sizeof digits; ++i)
                digits[i] = "0123456789ABCDEF"[(v >> (4 * (sizeof digits - 1 - i))) & 0xF];
            Spec ps = sp;
            ps.zero = false;
            emitPadded(out, digits, sizeof digits, ps);
            break;
        }
        case 'c':
        case 'C': {
            const bool lower = conv == 'c';
            // A size prefix decides first. Without one, the comparison makes 'c' follow the width
            // of the format and 'C' the opposite: "%C" takes a narrow character in a wide format
            // and a wide one in a narrow format.
            const bool wideArg = sp.charWidth == CharWidth::Wide     ? true
                                 : sp.charWidth == CharWidth::Narrow ? false
                                                                     : lower == (sizeof(Ch) == 2);
            const int v = va_arg(a.ap, int);
            if (wideArg) {
                const WCHAR w = static_cast<WCHAR>(v);
                if constexpr (sizeof(Ch) == 2) {
                    // The length is given as 1 and not measured, so a character of value 0 is
                    // written and counted like any other.
                    emitPadded(out, &w, 1, sp);
                } else {
                    SmallBuf<char, 16> text;
                    wideToNarrow(&w, 1, text);
                    emitPadded(out, text.ptr, text.len, sp);
                }
            } else {
                const char b = static_cast<char>(v);
                if constexpr (sizeof(Ch) == 1) {
                    emitPadded(out, &b, 1, sp);
                } else {
                    SmallBuf<WCHAR, 16> text;
                    narrowToWide(&b, 1, text);
                    emitPadded(out, text.ptr, text.len, sp);
                }
            }
            break;
        }
        case 's':
        case 'S': {
            const bool lower = conv == 's';
            const bool wideArg = sp.charWidth == CharWidth::Wide     ? true
                                 : sp.charWidth == CharWidth::Narrow ? false
                                                                     : lower == (sizeof(Ch) == 2);
            if (wideArg) emitWideArg(out, va_arg(a.ap, const WCHAR*), sp);
            else emitNarrowArg(out, va_arg(a.ap, const char*), sp);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float argument arrives promoted to double, so only the 'L' prefix changes what is
            // read. The caller has to pass the host's long double with it, or the arguments that
            // follow are read wrongly.
            if (sp.longDouble) emitFloat(out, va_arg(a.ap, long double), static_cast<char>(conv), sp);
            else emitFloat(out, va_arg(a.ap, double), static_cast<char>(conv), sp);
            break;
        default:  // %n (never supported) and unknown conversions
            ok = false;
            break;
        }
        // The break in the default case leaves only the switch; this one leaves the loop. Leaving
        // by break throughout lets va_end and the errno setting below run for every outcome.
        if (!ok) break;
    }
    va_end(a.ap);
    if (!ok) errno = EINVAL;
    return ok;
}

template <class Ch>
int measure(const Ch* format, va_list args) {
    if (!format) {
        errno = EINVAL;
        return -1;
    }
    Sink<Ch> out(nullptr, 0);
    if (!formatAll(out, format, args)) return -1;
    // The sink counts in size_t, but the result is an int, so a longer text is reported as an
    // error rather than as a wrapped number.
    if (out.length() > INT_MAX) {
        errno = ERANGE;
        return -1;
    }
    return static_cast<int>(out.length());
}

template <class Ch>
int formatCounted(Ch* buf, std::size_t count, const Ch* format, va_list args) {
    if (!format || (!buf && count)) {
        errno = EINVAL;
        return -1;
    }
    if (!buf) return measure(format, args);  // a null buffer with count 0 asks for the length
    Sink<Ch> out(buf, count);
    if (!formatAll(out, format, args)) {
        // A refused format may already have written its first part; the buffer is emptied so that
        // no partial text remains.
        if (count) buf[0] = 0;
        return -1;
    }
    const std::size_t len = out.length();
    // The terminator is written only if there is room. With count 4, "abc" returns 3 and is
    // terminated, "abcd" returns 4 without a terminator, and "abcde" returns -1 and leaves "abcd"
    // unterminated.
    if (len < count) buf[len] = 0;
    if (len > count || len > INT_MAX) return -1;
    return static_cast<int>(len);
}

template <class Ch>
int formatSecure(Ch* buf, std::size_t size, const Ch* format, va_list args) {
    // Checked before the format, because the failure paths below empty the text through buf[0] and
    // need at least one unit.
    if (!buf || size == 0) {
        errno = EINVAL;
        return -1;
    }
    if (!format) {
        buf[0] = 0;
        errno = EINVAL;
        return -1;
    }
    Sink<Ch> out(buf, size);
    if (!formatAll(out, format, args)) {
        buf[0] = 0;
        return -1;
    }
    const std::size_t len = out.length();
    // The terminator has to fit as well, hence >= : with size 4, "abc" succeeds and "abcd" fails.
    // Unlike formatCounted, a text that is too long leaves an empty string and sets ERANGE.
    if (len >= size || len > INT_MAX) {
        buf[0] = 0;
        errno = ERANGE;
        return -1;
    }
    buf[len] = 0;
    return static_cast<int>(len);
}

// ---- Scan ---------------------------------------------------------------------------

using win32::detail::ParsedInt;

template <class T>
void storeInt(Args& a, const ParsedInt& r) {
    // The flag is required by ClampInteger but not passed on, so the result of a scan does not
    // show whether a number fitted its target.
    bool clamped = false;
    *va_arg(a.ap, T*) = win32::detail::ClampInteger<T>(r, clamped);
}

void storeInteger(Args& a, const ParsedInt& r, IntSize size, bool isSigned) {
    // Size and signedness select the pointer type taken from the arguments, and so the number of
    // bytes stored: "%hhd" writes one byte, "%lld" eight. The prefix has to match the caller's
    // variable.
    switch (size) {
    case IntSize::Char: isSigned ? storeInt<signed char>(a, r) : storeInt<unsigned char>(a, r); break;
    case IntSize::Short: isSigned ? storeInt<short>(a, r) : storeInt<unsigned short>(a, r); break;
    case IntSize::Int: isSigned ? storeInt<int>(a, r) : storeInt<unsigned>(a, r); break;
    case IntSize::Bits32:
        isSigned ? storeInt<std::int32_t>(a, r) : storeInt<std::uint32_t>(a, r);
        break;
    case IntSize::Bits64:
        isSigned ? storeInt<std::int64_t>(a, r) : storeInt<std::uint64_t>(a, r);
        break;
    case IntSize::Pointer:
        isSigned ? storeInt<std::intptr_t>(a, r) : storeInt<std::uintptr_t>(a, r);
        break;
    case IntSize::IntMax:
        isSigned ? storeInt<std::intmax_t>(a, r) : storeInt<std::uintmax_t>(a, r);
        break;
    }
}

// Writes a matched run into a wide or narrow (CP_ACP) target.
void storeText(Args& a, const WCHAR* s, std::size_t n, bool wideTarget, bool terminate) {
    if (wideTarget) {
        // Nothing here knows the size of the target. The caller provides n units, plus one when a
        // terminator is written, normally by giving a width in the format.
        WCHAR* dst = va_arg(a.ap, WCHAR*);
        std::memcpy(dst, s, n * sizeof(WCHAR));
        if (terminate) dst[n] = 0;
    } else {
        char* dst = va_arg(a.ap, char*);
        SmallBuf<char> text;
        // The width has limited the units of the input, not the bytes of the result; a character
        // that converts to several bytes needs more room in the target than n.
        wideToNarrow(s, n, text);
        std::memcpy(dst, text.ptr, text.len);
        if (terminate) dst[text.len] = 0;
    }
}

int scanAll(const WCHAR* input, const WCHAR* f, va_list ap) {
    Args a;
    va_copy(a.ap, ap);
    const WCHAR* in = input;
    int assigned = 0;
    // Kept apart from assigned because suppressed conversions count as converted but store
    // nothing. "%*d %d" on the input "5" runs out after one conversion and returns 0; on an empty
    // input it returns -1.
    bool converted = false;
    auto inputFailure = [&] { return converted ? assigned : -1; };
    // Inside the switch a break leaves only the switch, so cases end the scan by setting result,
    // which the loop condition tests.
    int result = -2;  // -2: still running
    while (*f && result == -2) {
        // White space in the format matches any run of white space in the input, including none.
        if (iswspace(*f)) {
            while (iswspace(*f)) ++f;
            while (iswspace(*in)) ++in;
            continue;
        }
        if (*f != u'%' || f[1] == u'%') {
            WCHAR want = *f;
            // "%%" skips white space in the input before it compares, while an ordinary character
            // has to match at once.
            if (*f == u'%') {
                f += 2;
                while (iswspace(*in)) ++in;
            } else {
                ++f;
            }
            if (!*in) result = inputFailure();
            else if (*in != want) result = assigned;
            else ++in;
            continue;
        }
        ++f;
        const bool suppress = *f == u'*';
        if (suppress) ++f;
        std::size_t width = 0;
        if (!readNumber(f, width)) {
            errno = EINVAL;
            result = assigned;
            break;
        }
        Spec sp;
        parseSize(f, sp);
        const WCHAR conv = *f;
        if (!conv) {
            errno = EINVAL;
            result = assigned;
            break;
        }
        ++f;
        // A missing width reads as 0 and means no limit, and so does a written 0.
        const std::size_t limit = width ? width : SIZE_MAX;
        // These conversions take white space as it stands. For "%n" this also means that it still
        // stores its count when the input is used up, where the others fail.
        const bool skipsSpace = conv != u'c' && conv != u'C' && conv != u'[' && conv != u'n';
        if (skipsSpace) {
            while (iswspace(*in)) ++in;
            if (!*in) {
                result = inputFailure();
                break;
            }
        }
        switch (conv) {
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X':
        case u'p': {
            // Base 0 for "%i" leaves the choice of the base to ScanInteger. Nothing in this case
            // moves in afterwards, so ScanInteger has to do that itself.
            const int base = conv == u'd' || conv == u'u' ? 10 : conv == u'i' ? 0 : conv == u'o' ? 8 : 16;
            ParsedInt r;
            if (!win32::detail::ScanInteger(in, limit, base, r)) {
                result = assigned;
                break;
            }
            converted = true;
            if (suppress) break;
            if (conv == u'p') {
                *va_arg(a.ap, void**) = reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.negative ? 0 - r.magnitude : r.magnitude));
            } else {
                storeInteger(a, r, sp.intSize, conv == u'd' || conv == u'i');
            }
            ++assigned;
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            char text[512];
            std::size_t k = 0;
            // Collects at most 511 units that could belong to a number; strto*_l then decides how
            // much of them is one. Each unit becomes one char, so the distance end - text is also
            // the distance to advance in the input.
            while (k < limit && k + 1 < sizeof text && in[k] && win32::detail::IsFloatTextUnit(in[k])) {
                text[k] = static_cast<char>(in[k]);
                ++k;
            }
            text[k] = 0;
            char* end = text;
            long double v = 0;
            // The target type picks the parser, so a float is rounded once from the text and not a
            // second time from a double. The C locale keeps '.' as the decimal point whatever
            // locale the process has set.
            if (sp.longDouble) v = strtold_l(text, &end, win32::detail::CLocale());
            else if (sp.intSize == IntSize::Bits32 || sp.intSize == IntSize::Bits64) v = strtod_l(text, &end, win32::detail::CLocale());
            else v = strtof_l(text, &end, win32::detail::CLocale());
            if (end == text) {
                result = assigned;
                break;
            }
            in += end - text;
            converted = true;
            if (suppress) break;
            if (sp.longDouble) *va_arg(a.ap, long double*) = v;
            else if (sp.intSize == IntSize::Bits32 || sp.intSize == IntSize::Bits64) *va_arg(a.ap, double*) = static_cast<double>(v);
            else *va_arg(a.ap, float*) = static_cast<float>(v);
            ++assigned;
            break;
        }
        case u's':
        case u'S':
        case u'c':
        case u'C':
        case u'[': {
            const bool lower = conv != u'S' && conv != u'C';
            const bool wideTarget = sp.charWidth == CharWidth::Wide     ? true
                                    : sp.charWidth == CharWidth::Narrow ? false
                                                                        : lower;
            std::size_t n = 0;
            if (conv == u's' || conv == u'S') {
                while (n < limit && in[n] && !iswspace(in[n])) ++n;
            } else if (conv == u'c' || conv == u'C') {
                // "%c" needs exactly the requested number of units and stores nothing if the input
                // is shorter: "%3c" on "ab" ends the scan. It is also the conversion that gets no
                // terminator.
                const std::size_t want = width ? width : 1;
                while (n < want && in[n]) ++n;
                if (n < want) {
                    result = n == 0 ? inputFailure() : assigned;
                    break;
                }
            } else {
                // Set: [^...] negates; ']' right after the opening is literal.
                const bool negate = *f == u'^';
                if (negate) ++f;
                const WCHAR* setStart = f;
                // Stepping over a ']' in first place makes it a member of the set, so "[]a]"
                // matches both ']' and 'a'. A set that is not closed before the format ends is
                // refused.
                if (*f == u']') ++f;
                while (*f && *f != u']') ++f;
                if (!*f) {
                    errno = EINVAL;
                    result = assigned;
                    break;
                }
                const WCHAR* setEnd = f++;
                auto member = [&](WCHAR c) {
                    for (const WCHAR* q = setStart; q < setEnd; ++q) {
                        // A '-' forms a range only if another member follows it, so in "[a-]" it
                        // is literal. After a range, the 2 added here and the loop's own step move
                        // to the unit behind it. A range written backwards, such as "z-a", matches
                        // nothing.
                        if (q[1] == u'-' && q + 2 < setEnd) {
                            if (c >= q[0] && c <= q[2]) return true;
                            q += 2;
                        } else if (*q == c) {
                            return true;
                        }
                    }
                    return false;
                };
                while (n < limit && in[n] && member(in[n]) != negate) ++n;
                if (n == 0) {
                    // A set has to match at least one unit. Input that is present but does not
                    // match returns the count so far; exhausted input can return -1.
                    result = in[0] ? assigned : inputFailure();
                    break;
                }
            }
            converted = true;
            if (!suppress) {
                storeText(a, in, n, wideTarget, conv != u'c' && conv != u'C');
                ++assigned;
            }
            in += n;
            break;
        }
        case u'n':
            if (!suppress) {
                ParsedInt r;
                // The count is the number of input units consumed so far, skipped white space
                // included. It is not added to the return value and does not count as a
                // conversion.
                r.magnitude = static_cast<std::uint64_t>(in - input);
                storeInteger(a, r, sp.intSize, true);
            }
            break;
        default:
            errno = EINVAL;
            // A refused directive ends the scan with errno set, but still returns the number of
            // values already stored.
            result = assigned;
            break;
        }
    }
    va_end(a.ap);
    return result == -2 ? assigned : result;
}

}  // namespace

// ---- Wide -------------------------------------------------------------------------------

int _vscwprintf(const WCHAR* format, va_list args) { return measure(format, args); }

int _scwprintf(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    // formatAll walks its own copy of the list, so args has not been advanced after the call and
    // only needs its va_end.
    const int n = measure(format, args);
    va_end(args);
    return n;
}

int _vsnwprintf(WCHAR* buf, std::size_t count, const WCHAR* format, va_list args) {
    return formatCounted(buf, count, format, args);
}

int _snwprintf(WCHAR* buf, std::size_t count, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = formatCounted(buf, count, format, args);
    va_end(args);
    return n;
}

int vswprintf_s(WCHAR* buf, std::size_t size, const WCHAR* format, va_list args) {
    return formatSecure(buf, size, format, args);
}

int swprintf_s(WCHAR* buf, std::size_t size, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = formatSecure(buf, size, format, args);
    va_end(args);
    return n;
}

// ---- Narrow -------------------------------------------------------------------------------

int _vscprintf(const char* format, va_list args) { return measure(format, args); }

int _scprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = measure(format, args);
    va_end(args);
    return n;
}

int _vsnprintf(char* buf, std::size_t count, const char* format, va_list args) {
    return formatCounted(buf, count, format, args);
}

int _snprintf(char* buf, std::size_t count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = formatCounted(buf, count, format, args);
    va_end(args);
    return n;
}

int vsprintf_s(char* buf, std::size_t size, const char* format, va_list args) {
    return formatSecure(buf, size, format, args);
}

int sprintf_s(char* buf, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = formatSecure(buf, size, format, args);
    va_end(args);
    return n;
}

// ---- Scan -----------------------------------------------------------------------------------

int vswscanf(const WCHAR* input, const WCHAR* format, va_list args) {
    // scanAll reads both texts at once, so null is refused here; swscanf comes through this
    // function and gets the same check.
    if (!input || !format) {
        errno = EINVAL;
        return -1;
    }
    return scanAll(input, format, args);
}

int swscanf(const WCHAR* input, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vswscanf(input, format, args);
    va_end(args);
    return n;
}
