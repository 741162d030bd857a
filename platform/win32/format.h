// Formatted print and scan with the semantics of the Windows C run time, in
// the C locale, for wide (UTF-16) and narrow formats. One engine serves all
// entry points.
//
// Conversions: d i u o x X c C s S p e E f F g G a A and %%.
// - Strings and characters: in a wide format `%s`/`%c` take a wide argument
//   (`const WCHAR*` / a WCHAR passed as int) and `%S`/`%C` a narrow one; in a
//   narrow format the other way round. `%hs`/`%hc` are always narrow,
//   `%ls`/`%lc`/`%ws`/`%wc` always wide. A narrow argument in a wide format,
//   or a wide argument in a narrow format, is converted through the ANSI code
//   page (CP_ACP, see codepage.h); characters it cannot hold become '?'.
//   A null string pointer prints "(null)". The precision cuts the text to that
//   many output units; a surrogate pair or a converted multi-byte character is
//   never split (the cut falls before it).
// - Integer sizes: none = int; `hh` = char; `h` = short; `l` and `I32` =
//   32-bit (the Windows long); `ll`, `L` and `I64` = 64-bit; `I`, `z`, `t` =
//   pointer-sized; `j` = intmax_t.
// - Floating: `L` means long double, otherwise double. Decimal point is always
//   '.'; the exponent has at least three digits ("1.500000e+007"); infinity
//   and NaN print as "inf", "-inf", "nan" ("INF", "NAN" for E F G A).
//   `%a` prints the exact hexadecimal form ("0x1.8p+1") unless a precision
//   is given.
// - `%p` prints the pointer as upper-case hex, zero-padded to pointer width
//   (16 digits here), without prefix.
// - Flags '-', '+', ' ', '0', '#'; width and precision as digits or '*'
//   (a negative '*' width means '-' and its absolute value; a negative '*'
//   precision means none).
// - `%n` is refused: the call fails (returns -1). An unknown conversion or a
//   format that ends inside a conversion fails the same way (errno EINVAL).
//
// Return values (lengths never count the terminator):
// - `_vscwprintf` / `_vscprintf`: the exact output length, -1 on a refused
//   format.
// - `_vsnwprintf` / `_vsnprintf` (buffer of `count` units): when the output
//   is shorter than count it is written with a terminator and its length is
//   returned; when it is exactly count long it is written without terminator
//   and its length returned; when longer, the first count units are written
//   (no terminator) and -1 is returned. A null buffer with count 0 returns the
//   length needed.
// - `vswprintf_s` / `vsprintf_s` (buffer of `size` units): never write past
//   size; on success the text and terminator are written and the length
//   returned; when the text does not fit, or the format is refused, buf[0] = 0
//   and -1 is returned (errno ERANGE / EINVAL). A null buffer or size 0 gives
//   -1 (EINVAL).
//
// Outputs of up to a few hundred units need no heap memory.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstdarg>
#include <cstddef>
#include <cwchar>

#include "platform/win32/types.h"

// ---- Wide -------------------------------------------------------------------

int _vscwprintf(const WCHAR* format, va_list args);
int _scwprintf(const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buf, std::size_t count, const WCHAR* format, va_list args);
int _snwprintf(WCHAR* buf, std::size_t count, const WCHAR* format, ...);
int vswprintf_s(WCHAR* buf, std::size_t size, const WCHAR* format, va_list args);
int swprintf_s(WCHAR* buf, std::size_t size, const WCHAR* format, ...);

// Array forms: the size is the array's.
template <std::size_t N>
int vswprintf_s(WCHAR (&buf)[N], const WCHAR* format, va_list args) {
    return vswprintf_s(buf, N, format, args);
}
template <std::size_t N>
int swprintf_s(WCHAR (&buf)[N], const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vswprintf_s(buf, N, format, args);
    va_end(args);
    return n;
}

// ---- Narrow -----------------------------------------------------------------

int _vscprintf(const char* format, va_list args);
int _scprintf(const char* format, ...);
int _vsnprintf(char* buf, std::size_t count, const char* format, va_list args);
int _snprintf(char* buf, std::size_t count, const char* format, ...);
int vsprintf_s(char* buf, std::size_t size, const char* format, va_list args);
int sprintf_s(char* buf, std::size_t size, const char* format, ...);

template <std::size_t N>
int vsprintf_s(char (&buf)[N], const char* format, va_list args) {
    return vsprintf_s(buf, N, format, args);
}
template <std::size_t N>
int sprintf_s(char (&buf)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsprintf_s(buf, N, format, args);
    va_end(args);
    return n;
}

// ---- Scan ---------------------------------------------------------------------
//
// Reads `input` under a wide format, C locale. Directives: white space in the
// format skips any white space (`iswspace`) in the input; other characters
// must match; `%%` matches '%'. Conversions, each with optional '*'
// (assignment suppressed), width and size prefix:
// - d i u o x X: integers (i detects 0x / 0 prefixes; u o x accept a sign and
//   negate in the unsigned type). Sizes as for printing: none = int*,
//   hh = char*, h = short*, l / I32 = 32-bit*, ll / L / I64 = 64-bit*,
//   I / z / t = pointer-sized*, j = intmax_t*. Out-of-range values clamp.
// - e f g E G a: floating, into float* (none), double* (l), long double* (L).
// - s: a run of non-white-space; c: exactly width (default 1) characters, no
//   terminator; [set] / [^set]: a run of characters in / not in the set
//   (ranges a-z; ']' first is literal). Wide targets for s c [ by default and
//   with l / w, narrow targets (converted through CP_ACP) with h or for S C.
//   Without a width these write as much as the input holds: the caller's
//   buffer must be large enough.
// - p: hexadecimal pointer into void**; n: units consumed so far into int*
//   (counts as no assignment).
// Returns the number of assigned fields, or -1 (EOF) when the input ends
// before the first conversion. A malformed format ends the scan and returns
// what was assigned (errno EINVAL).
int swscanf(const WCHAR* input, const WCHAR* format, ...);
int vswscanf(const WCHAR* input, const WCHAR* format, va_list args);

#pragma GCC visibility pop
