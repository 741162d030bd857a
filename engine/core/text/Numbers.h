// Numbers in the calling thread's locale: the engine's printf-style
// formatter (WideFormatV), integer and floating-point parsing, and the short
// text forms of doubles with their zero trimming.
//
// Every ICU number format used is the thread's number format (ThreadState.h)
// or a clone of it. Floating items and decimal integers are rendered by ICU,
// so separators and signs are the locale's; there is no grouping.
#pragma once

#include "platform/win32/types.h"

#include <unicode/unum.h>

#include <cstdarg>

// Writes at most count characters and a terminator (the buffer holds
// count + 1 units); returns the characters written. Without a thread text
// state nothing is written and the result is 65535.
//
// Conversions: %c %C %s %S (with h / l for narrow / wide), %d %i %u (I64 or
// ll for 64-bit), %x %X %o, %e %E %f %g %G, %p, %n (consumes its pointer,
// writes nothing), %%. Flags ' ', '+', '-' are accepted without effect, '0'
// pads numbers with zeros; '*' takes width or precision from the arguments.
int WideFormatV(WCHAR* buffer, int count, const WCHAR* format, va_list args);

// One conversion of a printf-style format as WideFormatV reads it; the
// length estimate of CWideString::FormatV reads the same way, so both take
// the same arguments.
struct WideFormatSpec {
    bool zero = false;      // '0' flag
    int hashes = 0;         // '#' flags seen
    bool starWidth = false; // the width came from an argument
    int width = -1;         // digits or the '*' argument as given; -1 none
    int precision = -1;     // -1 none (also for a negative '*' argument)
    bool i64 = false;       // "I64" or "ll"
    bool narrow = false;    // 'h'
    bool wide = false;      // 'l'
    WCHAR conv = 0;         // the conversion letter; 0 when the format ended
};
// Reads the conversion that follows a '%' (which the caller has passed and
// which is not "%%"), taking '*' values from *args; f ends past the letter.
void ScanWideFormatSpec(const WCHAR*& f, va_list* args, WideFormatSpec& spec);

// One floating item of WideFormatV into out (1024 units): 0, or 2 without a
// thread text state.
int FormatDoubleItem(WCHAR* out, double value, int precision, int width, bool zero, WCHAR letter);

// Leading white space, one sign, decimal digits of any script. A value that
// does not fit into 64 bits gives 0 and sets *overflow (when given); no
// digits give 0.
LONGLONG WideStrToInt64(const WCHAR* text, bool* overflow = nullptr);
// Digits of value in radix (2-36, lower-case letters); with negative set a
// '-' and the two's complement. "0" without a thread text state. out holds
// 66 units.
WCHAR* Int64ToText(LONGLONG value, WCHAR* out, int radix, bool negative);
WCHAR* Int64ToTextSigned(LONGLONG value, WCHAR* out, int radix);

// Parses the first length units (-1: all) with the locale's symbols of
// format swapped for the C forms; *end receives the units consumed (white
// space skipped included). 0 with end 0 when the symbols cannot be had.
double ParseLocaleDouble(const WCHAR* text, int32_t length, int32_t* end, const UNumberFormat* format);
double WideStrToDoubleLocale(const WCHAR* text, int32_t* end);
double WideStrToDoubleEnd(const WCHAR* text, const WCHAR** end);
// The whole text or 0; a '.' is read as the locale's decimal separator.
double WideStrToDouble(const WCHAR* text);
// The whole text or 0; '.' or ',' is read as the decimal separator.
double WideStrToDoubleDot(const WCHAR* text);
// As WideStrToDoubleDot for texts of at most 2047 units; true only when the
// whole text was a number.
bool WideStrToDoubleBuf(const WCHAR* text, double* value);

struct LocaleNumberSymbols {
    WCHAR decimalSeparator[3];
    WCHAR groupingSeparator[3];
    BYTE currencyFractionDigits;
};
bool GetLocaleNumberSymbols(LocaleNumberSymbols* symbols);
// The decimal separator of the thread's locale; '.' when there is none.
WCHAR GetThreadDecimalSeparator();
// The Windows locale identifier of the thread's locale.
bool GetDefaultLocaleId(LCID* id);
// Decimal format without grouping that parses integers only; the caller
// closes it. Null when ICU fails.
UNumberFormat* CreateIntegerFormat(const char* locale);

double RoundHalfAway(double x);
// Short forms; out receives at most size - 1 characters and a terminator.
void FormatDoubleExp(WCHAR* out, size_t size, double x, int precision);
void FormatDoubleFixed(WCHAR* out, size_t size, double x, int precision);
void FormatDoubleAuto(WCHAR* out, size_t size, double x, int precision);
// Removes leading zeros of an exponent; an all-zero exponent goes entirely.
void TrimExponentZeros(WCHAR* text);
// Removes trailing fraction zeros (and a bare separator) of the mantissa.
void TrimTrailingZeros(WCHAR* text);
