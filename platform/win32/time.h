// System time, local time, FILETIME and variant date conversions.
//
// FILETIME counts 100-nanosecond ticks since 1601-01-01 00:00 UTC as two
// 32-bit halves; SYSTEMTIME holds calendar fields (proleptic Gregorian),
// wDayOfWeek 0 = Sunday. Local time is the host's time zone (TZ).
//
// A DATE counts days from 1899-12-30 00:00; the fraction is the time of day
// and, for negative values, counts forward from the start of the day, so
// -1.25 is 1899-12-29 06:00. Years 100 to 9999.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/win32/error.h"
#include "platform/win32/types.h"

using LPSYSTEMTIME = SYSTEMTIME*;
using DATE = double;

// Current UTC time, millisecond precision.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
// Current local time.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
// Current UTC time with the host clock's precision (down to 100 ns).
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// Calendar fields of a FILETIME (sub-millisecond ticks dropped). FALSE with
// ERROR_INVALID_PARAMETER for a value of 2^63 ticks or more, or a null pointer.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// FILETIME of calendar fields. wDayOfWeek is ignored. FALSE with
// ERROR_INVALID_PARAMETER unless the year is 1601..30827, the month 1..12,
// the day valid for that month, hour < 24, minute < 60, second < 60 and
// milliseconds < 1000.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);

// UTC <-> local by the offset of the host's time zone in force now (daylight
// saving included), not the offset at the given date, as Windows does. FALSE
// with ERROR_INVALID_PARAMETER when the result would fall before 1601 or at
// 2^63 ticks or later, or for a null pointer.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// Calendar fields of a date, seconds rounded to the nearest and
// milliseconds 0 (wDayOfWeek set); FALSE for a date outside years
// 100..9999 or not a number.
INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime);
// The date of calendar fields (milliseconds ignored); FALSE unless the year
// is 100..9999 and every field is in range.
INT SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, DATE* pvtime);

#pragma GCC visibility pop
