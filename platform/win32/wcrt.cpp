// Wide C run-time over UTF-16, "C" locale.
#include "platform/win32/wcrt.h"

#include <unicode/uchar.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <utility>

#include "platform/win32/detail/text.h"

namespace {

// These four helpers change ASCII letters only, whatever the process locale; other units and bytes
// pass through unchanged.
inline WCHAR lowerAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }
inline WCHAR upperAscii(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The terminator of set is never compared, so a zero unit is in no set. Units are matched singly,
// so a surrogate pair in set counts as two separate members.
inline bool inSet(WCHAR c, const WCHAR* set) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

using win32::detail::DigitValue;
using win32::detail::ParsedInt;

// Leading white space, then the common integer syntax; *end is the first
// unit not used, or s when no digit was read.
ParsedInt parseInt(const WCHAR* s, const WCHAR** end, int base) {
    ParsedInt r;
    *end = s;
    // Base 0 is let through to ScanInteger. An invalid base leaves *end at s, as for text without
    // a number.
    if (base < 0 || base == 1 || base > 36) {
        errno = EINVAL;
        return r;
    }
    const WCHAR* p = s;
    while (iswspace(*p)) ++p;
    // The text has no length limit here, so the terminator must stop the scan. On failure r is
    // reset and *end stays before the skipped blanks.
    if (win32::detail::ScanInteger(p, SIZE_MAX, base, r)) *end = p;
    else r = ParsedInt{};
    return r;
}

// T selects the range to clamp to. errno is set to ERANGE only when clamping took place and is not
// cleared otherwise, so a caller who tests it must set it to 0 first.
template <class T>
T parseInteger(const WCHAR* s, WCHAR** end, int base) {
    const WCHAR* e;
    const ParsedInt r = parseInt(s, &e, base);
    if (end) *end = const_cast<WCHAR*>(e);
    bool clamped = false;
    const T v = win32::detail::ClampInteger<T>(r, clamped);
    if (clamped) errno = ERANGE;
    return v;
}

// Digits of `magnitude` in `radix`, sign when negative, terminated.
template <class Ch>
Ch* writeNumber(std::uint64_t magnitude, bool negative, Ch* buf, int radix) {
    if (!buf) return buf;
    // A bad radix still leaves a valid, empty string in buf.
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        errno = EINVAL;
        return buf;
    }
    // Radix 2 needs the most room, 64 digits for a 64-bit value. The size of buf is unknown here:
    // the caller must provide for the digits, a possible sign and the terminator.
    Ch tmp[65];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: 26 in radix 16 gives 'a', then
    // '1', and ends as "1a". Testing at the end of the loop makes 0 produce one digit.
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(radix));
        tmp[n++] = static_cast<Ch>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    Ch* p = buf;
    if (negative) *p++ = '-';
    while (n) *p++ = tmp[--n];
    *p = 0;
    return buf;
}

// Only radix 10 shows a sign. Other radixes print the bit pattern in the width of S, so int -1 in
// radix 16 is "ffffffff"; going through U first prevents sign extension to 64 bits. Negating as U
// also handles the smallest value, whose magnitude does not fit S.
template <class Ch, class S>
Ch* signedToText(S value, Ch* buf, int radix) {
    using U = std::make_unsigned_t<S>;
    if (radix == 10 && value < 0)
        return writeNumber(static_cast<std::uint64_t>(0 - static_cast<U>(value)), true, buf, radix);
    return writeNumber(static_cast<std::uint64_t>(static_cast<U>(value)), false, buf, radix);
}

}  // namespace

// ---- Length, comparison, copy --------------------------------------------

std::size_t wcslen(const WCHAR* s) {
    const WCHAR* p = s;
    while (*p) ++p;
    return static_cast<std::size_t>(p - s);
}

// The count is tested before the unit, so s[max] is never read and s needs no terminator within
// max units.
std::size_t wcsnlen(const WCHAR* s, std::size_t max) {
    std::size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

// Orders by UTF-16 unit, not by code point: a surrogate pair sorts before U+E000 to U+FFFF.
int wcscmp(const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b) ++a, ++b;
    return (*a > *b) - (*a < *b);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) break;
    }
    return 0;
}

// The largest size_t serves as no limit; the terminator ends the comparison.
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, static_cast<std::size_t>(-1)); }

int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t n) {
    for (; n; --n, ++a, ++b) {
        // Folding to lower case also decides the order: '_' (0x5F) sorts before 'A', compared as
        // 'a' (0x61), while wcscmp puts it after.
        const WCHAR x = lowerAscii(*a), y = lowerAscii(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) break;
    }
    return 0;
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
    WCHAR* d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

// Writes exactly n units. "abc" with n = 5 gets two zeros, but with n = 3 no terminator at all.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

// Unlike wcsncpy this always terminates, so dst needs room for its own text, up to n more units
// and the terminator.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, std::size_t n) {
    WCHAR* d = dst + wcslen(dst);
    for (; n && *src; --n) *d++ = *src++;
    *d = 0;
    return dst;
}

// The copy comes from malloc and belongs to the caller, who releases it with free.
WCHAR* _wcsdup(const WCHAR* s) {
    if (!s) return nullptr;
    const std::size_t n = wcslen(s) + 1;
    auto* p = static_cast<WCHAR*>(std::malloc(n * sizeof(WCHAR)));
    if (p) std::memcpy(p, s, n * sizeof(WCHAR));
    else errno = ENOMEM;
    return p;
}

// ---- Search ---------------------------------------------------------------

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
    for (;; ++s) {
        // Compared before the end test, so searching for 0 finds the terminator.
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
// The cast selects the const overload; without it this function would call itself.
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
    const WCHAR* last = nullptr;
    for (;; ++s) {
        if (*s == c) last = s;
        if (!*s) return last;
    }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub) {
    // Empty text is found at the start of every string, even an empty one.
    if (!*sub) return s;
    for (; *s; ++s) {
        if (*s != *sub) continue;
        std::size_t i = 1;
        while (sub[i] && s[i] == sub[i]) ++i;
        if (!sub[i]) return s;
    }
    return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), sub)); }

std::size_t wcsspn(const WCHAR* s, const WCHAR* set) {
    std::size_t n = 0;
    while (s[n] && inSet(s[n], set)) ++n;
    return n;
}

// Gives the length of s when nothing matches, where wcspbrk gives null.
std::size_t wcscspn(const WCHAR* s, const WCHAR* set) {
    std::size_t n = 0;
    while (s[n] && !inSet(s[n], set)) ++n;
    return n;
}

const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set) {
    for (; *s; ++s)
        if (inSet(*s, set)) return s;
    return nullptr;
}
WCHAR* wcspbrk(WCHAR* s, const WCHAR* set) { return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(s), set)); }

WCHAR* wcstok(WCHAR* s, const WCHAR* delim) {
    // Where the next call with a null s goes on. Each thread has its own position, but starting on
    // a second string drops that of the first.
    thread_local WCHAR* next = nullptr;
    WCHAR* p = s ? s : next;
    if (!p) return nullptr;
    while (*p && inSet(*p, delim)) ++p;
    // Only delimiters were left. Runs of them count as one, so "a,,b" split at "," gives "a", "b"
    // and then null.
    if (!*p) {
        next = nullptr;
        return nullptr;
    }
    WCHAR* token = p;
    while (*p && !inSet(*p, delim)) ++p;
    if (*p) {
        *p = 0;
        // The delimiter was overwritten in the caller's text, so s must be writable and outlive
        // the whole series of calls.
        next = p + 1;
    } else {
        next = nullptr;
    }
    return token;
}

// ---- Numbers from text ------------------------------------------------------

LONG wcstol(const WCHAR* s, WCHAR** end, int base) { return parseInteger<LONG>(s, end, base); }
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) { return parseInteger<ULONG>(s, end, base); }
std::int64_t _wcstoi64(const WCHAR* s, WCHAR** end, int base) { return parseInteger<std::int64_t>(s, end, base); }
std::uint64_t _wcstoui64(const WCHAR* s, WCHAR** end, int base) { return parseInteger<std::uint64_t>(s, end, base); }

double wcstod(const WCHAR* s, WCHAR** end) {
    const WCHAR* p = s;
    while (iswspace(*p)) ++p;
    // The C library parses an ASCII copy of the run of units a floating text
    // can hold (never the rest of the text), so positions map one to one.
    std::size_t n = 0;
    while (win32::detail::IsFloatTextUnit(p[n])) ++n;
    char local[128];
    std::string heap;
    char* text = local;
    // Up to 127 units and the terminator fit the local buffer; only longer runs allocate.
    if (n >= sizeof local) {
        heap.resize(n + 1);
        text = heap.data();
    }
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(p[i]);
    text[n] = 0;
    char* stop = nullptr;
    // The fixed locale keeps '.' as the decimal point whatever setlocale has chosen.
    double v = strtod_l(text, &stop, win32::detail::CLocale());
    // The offset in the copy is applied to p, after the blanks: for "  1.5" stop is 3 units in and
    // *end is s + 5. Without a number *end is s itself.
    if (end) *end = const_cast<WCHAR*>(stop == text ? s : p + (stop - text));
    return v;
}

// The _wto functions do not report where parsing stopped; an integer out of range shows in errno.
int _wtoi(const WCHAR* s) { return parseInteger<int>(s, nullptr, 10); }
LONG _wtol(const WCHAR* s) { return parseInteger<LONG>(s, nullptr, 10); }
std::int64_t _wtoi64(const WCHAR* s) { return parseInteger<std::int64_t>(s, nullptr, 10); }
double _wtof(const WCHAR* s) { return wcstod(s, nullptr); }

// ---- Text from numbers ------------------------------------------------------

WCHAR* _itow(int value, WCHAR* buf, int radix) { return signedToText(value, buf, radix); }
WCHAR* _ltow(LONG value, WCHAR* buf, int radix) { return signedToText(value, buf, radix); }
WCHAR* _ultow(ULONG value, WCHAR* buf, int radix) { return writeNumber<WCHAR>(value, false, buf, radix); }
WCHAR* _i64tow(std::int64_t value, WCHAR* buf, int radix) { return signedToText(value, buf, radix); }
WCHAR* _ui64tow(std::uint64_t value, WCHAR* buf, int radix) { return writeNumber<WCHAR>(value, false, buf, radix); }

// ---- Character classes and case -------------------------------------------

namespace {
inline bool isSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDFFF; }
// Sees one unit at a time. Half of a surrogate pair has the surrogate category, which none of the
// classes below accept, so characters beyond U+FFFF belong to no class.
inline std::int8_t category(WCHAR c) { return u_charType(c); }
}  // namespace

// Covers Unicode white space, including the no-break space U+00A0, so the number parsers skip that
// as well.
int iswspace(WCHAR c) { return (c >= 0x09 && c <= 0x0D) || (!isSurrogate(c) && u_isUWhiteSpace(c)); }
// Accepts decimal digits of every script, such as U+0663, not just '0' to '9'.
int iswdigit(WCHAR c) { return category(c) == U_DECIMAL_DIGIT_NUMBER; }
int iswalpha(WCHAR c) {
    switch (category(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
        return 1;
    default:
        return 0;
    }
}
int iswalnum(WCHAR c) { return iswalpha(c) || iswdigit(c); }
// A titlecase letter such as U+01C5 is neither upper nor lower case, yet iswalpha accepts it.
int iswupper(WCHAR c) { return category(c) == U_UPPERCASE_LETTER; }
int iswlower(WCHAR c) { return category(c) == U_LOWERCASE_LETTER; }
// Relies on DigitValue answering 16 or more for units that are not hexadecimal digits.
int iswxdigit(WCHAR c) { return DigitValue(c) < 16; }
// Symbols count as well as punctuation, so '+', '$' and '^' are accepted, as ispunct does in the
// "C" locale.
int iswpunct(WCHAR c) {
    switch (category(c)) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
        return 1;
    default:
        return 0;
    }
}
int iswcntrl(WCHAR c) { return category(c) == U_CONTROL_CHAR; }
// Case mapping is limited to ASCII although the classes follow Unicode: iswlower accepts U+00E9,
// but this returns it unchanged.
WCHAR towupper(WCHAR c) { return upperAscii(c); }
WCHAR towlower(WCHAR c) { return lowerAscii(c); }

WCHAR* _wcsupr(WCHAR* s) {
    for (WCHAR* p = s; *p; ++p) *p = upperAscii(*p);
    return s;
}

WCHAR* _wcslwr(WCHAR* s) {
    for (WCHAR* p = s; *p; ++p) *p = lowerAscii(*p);
    return s;
}

WCHAR* _wcsrev(WCHAR* s) {
    const std::size_t n = wcslen(s);
    // Swap each pair first so that the plain reversal restores its order.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (win32::detail::IsHighSurrogate(s[i]) && win32::detail::IsLowSurrogate(s[i + 1])) {
            std::swap(s[i], s[i + 1]);
            // Steps over the pair just swapped; otherwise its high half, now second, could be
            // paired with a low surrogate after it.
            ++i;
        }
    }
    // j is one past the unit to swap, so an empty string ends the loop before j - 1 could wrap.
    for (std::size_t i = 0, j = n; i + 1 < j; ++i, --j) std::swap(s[i], s[j - 1]);
    return s;
}

// ---- Narrow ---------------------------------------------------------------------

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, static_cast<std::size_t>(-1)); }

int _strnicmp(const char* a, const char* b, std::size_t n) {
    for (; n; --n, ++a, ++b) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        const auto x = static_cast<unsigned char>(lowerAscii(*a));
        const auto y = static_cast<unsigned char>(lowerAscii(*b));
        if (x != y) return x < y ? -1 : 1;
        if (!x) break;
    }
    return 0;
}

char* _strupr(char* s) {
    for (char* p = s; *p; ++p) *p = upperAscii(*p);
    return s;
}

char* _strlwr(char* s) {
    for (char* p = s; *p; ++p) *p = lowerAscii(*p);
    return s;
}

// Reverses single bytes, without the pair handling of _wcsrev.
char* _strrev(char* s) {
    for (std::size_t i = 0, j = std::strlen(s); i + 1 < j; ++i, --j) std::swap(s[i], s[j - 1]);
    return s;
}

// Shares the templates of the wide versions, so the rules for sign, radix and buffer are the same.
char* _itoa(int value, char* buf, int radix) { return signedToText(value, buf, radix); }
char* _i64toa(std::int64_t value, char* buf, int radix) { return signedToText(value, buf, radix); }
char* _ui64toa(std::uint64_t value, char* buf, int radix) { return writeNumber<char>(value, false, buf, radix); }
