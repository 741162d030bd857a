// Wide C run-time over UTF-16 (`WCHAR` = char16_t), with the semantics of the
// Windows C run time in its "C" locale.
//
// Every function is a global-namespace overload taking `WCHAR*` / `const
// WCHAR*`, so it sits beside the C library's `wchar_t` functions of the same
// name (`wchar_t` is 32-bit here and never used for text).
//
// Common rules:
// - Lengths and positions count UTF-16 code units; a surrogate pair is two.
// - Classification (`isw*`) follows the Unicode general category of the code
//   unit; a lone surrogate code unit is in no class but none of them.
// - Case mapping and case-insensitive comparison are ASCII-only ('A'-'Z' <->
//   'a'-'z'); every other character compares by its code unit. Comparisons
//   fold to lower case first, so '_' sorts before letters.
// - Number parsing is in the C locale (decimal point '.'); leading white space
//   (`iswspace`) is skipped; only ASCII digits count. Overflow clamps to the
//   type's limit and sets errno to ERANGE.
// - Number-to-text functions write into a caller buffer that must hold the
//   longest result (65 units for radix 2 and 64-bit values, with the
//   terminator). Radix 2..36; digits above 9 are lower-case letters; only radix
//   10 prints a minus sign, other radices print the two's-complement value.
// - Null string arguments are programmer errors, except where noted.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "platform/win32/types.h"

// ---- Length, comparison, copy --------------------------------------------

std::size_t wcslen(const WCHAR* s);
// Length, at most `max` (looks at no unit past s[max - 1]).
std::size_t wcsnlen(const WCHAR* s, std::size_t max);

// <0, 0, >0 by unsigned code unit order.
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t n);
// ASCII case-insensitive (both sides folded to lower case).
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t n);

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
// Copies at most n units; pads with zeros up to n when src is shorter; does
// not terminate when src has n or more units (C semantics).
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, std::size_t n);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
// Appends at most n units of src and always terminates.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, std::size_t n);

// Copy made with malloc (release with free()); null for a null argument or
// when memory runs out.
WCHAR* _wcsdup(const WCHAR* s);

// ---- Search ---------------------------------------------------------------

// First / last occurrence of c; searching for 0 finds the terminator.
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
// First occurrence of the unit sequence `sub`; an empty `sub` finds s.
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub);
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub);
// Length of the leading run of units in / not in `set`.
std::size_t wcsspn(const WCHAR* s, const WCHAR* set);
std::size_t wcscspn(const WCHAR* s, const WCHAR* set);
// First unit of s that is in `set`, or null.
const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set);
WCHAR* wcspbrk(WCHAR* s, const WCHAR* set);

// Windows two-argument tokenizer: a non-null s starts a new text, a null s
// continues the last text of the calling thread (the position is per thread,
// so threads do not disturb each other). Runs of delimiters are skipped (no
// empty tokens); the delimiter after a token is overwritten with 0. Returns
// null when no token is left.
WCHAR* wcstok(WCHAR* s, const WCHAR* delim);

// ---- Numbers from text ------------------------------------------------------

// Optional sign, then digits of `base` (2..36; 0 picks 8 for "0", 16 for "0x"
// and 10 otherwise; "0x"/"0X" is skipped for base 16). *end (when end is not
// null) gets the first unit not used, or s itself when no digit was read.
// An invalid base gives 0 with errno EINVAL.
LONG wcstol(const WCHAR* s, WCHAR** end, int base);
// Negative input is negated in the unsigned type (C semantics).
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
std::int64_t _wcstoi64(const WCHAR* s, WCHAR** end, int base);
std::uint64_t _wcstoui64(const WCHAR* s, WCHAR** end, int base);
// C-locale floating text: decimal and hexadecimal forms, "inf", "infinity",
// "nan". Overflow gives +-HUGE_VAL and ERANGE; underflow 0 (or a subnormal)
// and ERANGE.
double wcstod(const WCHAR* s, WCHAR** end);

// Decimal, clamped to the type's range on overflow (errno ERANGE); 0 when no
// number starts the text.
int _wtoi(const WCHAR* s);
LONG _wtol(const WCHAR* s);
std::int64_t _wtoi64(const WCHAR* s);
double _wtof(const WCHAR* s);

// ---- Text from numbers ------------------------------------------------------

// Writes the value in `radix` into buf and returns buf (see the rules above).
WCHAR* _itow(int value, WCHAR* buf, int radix);
WCHAR* _ltow(LONG value, WCHAR* buf, int radix);
WCHAR* _ultow(ULONG value, WCHAR* buf, int radix);
WCHAR* _i64tow(std::int64_t value, WCHAR* buf, int radix);
WCHAR* _ui64tow(std::uint64_t value, WCHAR* buf, int radix);

// ---- Character classes and case -------------------------------------------

int iswspace(WCHAR c);   // Unicode white space (incl. TAB..CR, NBSP, U+2028)
int iswdigit(WCHAR c);   // decimal digit (Nd), not only ASCII
int iswalpha(WCHAR c);   // letter (L*)
int iswalnum(WCHAR c);   // iswalpha || iswdigit
int iswupper(WCHAR c);   // upper-case letter (Lu)
int iswlower(WCHAR c);   // lower-case letter (Ll)
int iswxdigit(WCHAR c);  // 0-9, A-F, a-f
int iswpunct(WCHAR c);   // punctuation or symbol (P*, S*)
int iswcntrl(WCHAR c);   // control (Cc)
WCHAR towupper(WCHAR c); // ASCII only
WCHAR towlower(WCHAR c); // ASCII only

// In-place ASCII case change; return s.
WCHAR* _wcsupr(WCHAR* s);
WCHAR* _wcslwr(WCHAR* s);
// In-place reversal by character: a surrogate pair keeps its order, so the
// result is valid UTF-16 whenever the input is. Returns s.
WCHAR* _wcsrev(WCHAR* s);

// ---- Narrow run-time functions of the Windows library ---------------------

// ASCII case-insensitive, bytes compared as unsigned after folding to lower.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t n);
char* _strupr(char* s);
char* _strlwr(char* s);
// Byte reversal (the run time's narrow form works on single bytes).
char* _strrev(char* s);
char* _itoa(int value, char* buf, int radix);
char* _i64toa(std::int64_t value, char* buf, int radix);
char* _ui64toa(std::uint64_t value, char* buf, int radix);

#pragma GCC visibility pop
