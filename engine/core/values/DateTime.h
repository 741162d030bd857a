// strftime-style date and time formatting whose every field is rendered by
// ICU for the calling thread's locale: month and weekday names from the date
// symbols, numbers from an integer format, the locale's own layouts from ICU
// date formats. Dates before 1970 are formatted through a year with the same
// calendar and the true year written back.
#pragma once

#include "platform/win32/types.h"

#include <unicode/udat.h>
#include <unicode/unum.h>

#include <ctime>

struct CThreadState;

// Formats into out (size units): at most size - 1 characters and a
// terminator (a longer result is cut). Returns the characters written; 0 on
// failure (no thread text state, an ICU failure, a result of 2 x size units
// or more, or an empty result).
//
// Conversions: %a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y %Y
// %z %Z %%; '#' after '%' selects the alternate form (minimum digits 1, full
// date layouts).
int WideStrFTime(WCHAR* out, size_t size, const WCHAR* pattern, const std::tm* time);

// Writes at most room units (terminator included); the count written, -1
// when the room ran out, 0 when ICU formats cannot be opened.
int FormatTimeICU(WCHAR* out, int room, const WCHAR* pattern, const std::tm* time, const CThreadState* state);

bool FormatIntField(UNumberFormat* format, int value, int minDigits, WCHAR* out, int size);
bool GetDateSymbol(const UDateFormat* format, UDateFormatSymbolType kind, int index, WCHAR* out, int size);
// The parts in the locale's layout of the two styles (UDAT_NONE leaves a
// half out), in the default time zone.
bool FormatDateTimeICU(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale,
                       const std::tm* time, WCHAR* out, int size);
// Milliseconds of the parts in a Gregorian calendar of the default time zone.
bool TimePartsToMillis(const char* locale, const std::tm* time, UDate* millis);

// Formats a field value's date parts (month 0-11, day 0-30) with pattern;
// out receives at most size - 1 characters. Throws CIMExceptionEx with code
// -16 when a part is out of range or the date cannot be formatted.
bool FormatDateParts(size_t size, int year, WCHAR* out, const WCHAR* pattern, int month, int day, int hour,
                     int minute, int second);
