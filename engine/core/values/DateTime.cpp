/*
 * Formats broken-down times as wide text, expanding strftime-like patterns with ICU names, digits
 * and layouts for the thread's locale. FormatDateParts checks the parts and turns them into a
 * normalised time, WideStrFTime fetches the thread state and a scratch buffer, and FormatTimeICU
 * walks the pattern, handing each field letter to FormatTimeField. All field output goes through
 * one Cursor, whose overflow flag ends the walk. The lower helpers report failure by returning
 * false, 0 or -1, while FormatDateParts turns failure into an exception.
 */
#include "engine/core/values/DateTime.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/ThreadState.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/core/text/WideString.h"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Raised when an ICU format cannot be opened; caught by FormatTimeICU.
struct IcuFailure {};

// Appends to a bounded output; once a unit does not fit the output is full.
struct Cursor {
    WCHAR* out;
    int room;
    int pos = 0;
    bool overflow = false;
    void Put(const WCHAR* s) {
        for (; *s; ++s) {
            // Units that fitted before the limit stay written: with room 3, "abcd" leaves "abc"
            // and sets overflow. The cursor adds no terminator; FormatTimeICU does that at the
            // end.
            if (pos >= room) {
                overflow = true;
                return;
            }
            out[pos++] = *s;
        }
    }
    void Put(WCHAR c) {
        const WCHAR s[2] = {c, 0};
        Put(s);
    }
};

void PutInt(Cursor& c, UNumberFormat* intFormat, int value, int minDigits) {
    WCHAR buf[64];
    // A field that cannot be formatted adds nothing, and the rest of the pattern still goes on.
    if (FormatIntField(intFormat, value, minDigits, buf, 64)) c.Put(buf);
}

void PutSymbol(Cursor& c, const UDateFormat* df, UDateFormatSymbolType kind, int index) {
    WCHAR buf[128];
    if (GetDateSymbol(df, kind, index, buf, 128)) c.Put(buf);
}

void PutLayout(Cursor& c, UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale,
               const std::tm* t) {
    WCHAR buf[256];
    if (FormatDateTimeICU(timeStyle, dateStyle, locale, t, buf, 256)) c.Put(buf);
}

// Week number counted from the first week-start day of the year; days before it are week 0. wday
// is the number of days since the week began, so the caller picks the starting day. With yday 10
// and wday 2, 10 / 7 is 1 and the remainder 3 >= 2 adds one, giving week 2.
int WeekOfYear(int yday, int wday) { return yday < wday ? 0 : yday / 7 + (yday % 7 >= wday ? 1 : 0); }

void FormatTimeField(WCHAR letter, const std::tm* t, const UDateFormat* df, UNumberFormat* intFormat,
                     const char* locale, Cursor& c, bool alternate) {
    // The # flag drops leading zeros by lowering the minimum digit count: 5 prints as "5" instead
    // of "05".
    const int two = alternate ? 1 : 2;
    switch (letter) {
    case u'%':
        c.Put(u'%');
        break;
    case u'A':
        // ICU's weekday tables start at 1 for Sunday, while tm_wday starts at 0. Its month tables
        // start at 0, like tm_mon, so months need no shift.
        PutSymbol(c, df, UDAT_WEEKDAYS, t->tm_wday + 1);
        break;
    case u'a':
        PutSymbol(c, df, UDAT_SHORT_WEEKDAYS, t->tm_wday + 1);
        break;
    case u'B':
        PutSymbol(c, df, UDAT_MONTHS, t->tm_mon);
        break;
    case u'b':
        PutSymbol(c, df, UDAT_SHORT_MONTHS, t->tm_mon);
        break;
    case u'c':
        PutLayout(c, UDAT_MEDIUM, alternate ? UDAT_FULL : UDAT_SHORT, locale, t);
        break;
    case u'x':
        // UDAT_NONE leaves out the time half, so only the date is laid out.
        PutLayout(c, UDAT_NONE, alternate ? UDAT_FULL : UDAT_SHORT, locale, t);
        break;
    case u'X':
        PutLayout(c, UDAT_MEDIUM, UDAT_NONE, locale, t);
        break;
    case u'd':
        PutInt(c, intFormat, t->tm_mday, two);
        break;
    case u'H':
        PutInt(c, intFormat, t->tm_hour, two);
        break;
    case u'I':
        // Hours 0 and 12 both print as 12; 13 prints as 1.
        PutInt(c, intFormat, t->tm_hour % 12 == 0 ? 12 : t->tm_hour % 12, two);
        break;
    case u'j':
        PutInt(c, intFormat, t->tm_yday + 1, alternate ? 1 : 3);
        break;
    case u'm':
        PutInt(c, intFormat, t->tm_mon + 1, two);
        break;
    case u'M':
        PutInt(c, intFormat, t->tm_min, two);
        break;
    case u'S':
        PutInt(c, intFormat, t->tm_sec, two);
        break;
    case u'p':
        PutSymbol(c, df, UDAT_AM_PMS, t->tm_hour > 11 ? 1 : 0);
        break;
    case u'U':
        PutInt(c, intFormat, WeekOfYear(t->tm_yday, t->tm_wday), two);
        break;
    case u'W':
        // Rotates the weekday so that Monday is 0 and Sunday 6, which makes the weeks start on
        // Monday.
        PutInt(c, intFormat, WeekOfYear(t->tm_yday, (t->tm_wday + 6) % 7), two);
        break;
    case u'w':
        PutInt(c, intFormat, t->tm_wday, 1);
        break;
    case u'y':
        // tm_year counts from 1900 and is negative before it; adding 100 keeps the remainder in
        // 0-99. For 1895, -5 becomes 95.
        PutInt(c, intFormat, ((t->tm_year % 100) + 100) % 100, two);
        break;
    case u'Y':
        PutInt(c, intFormat, t->tm_year + 1900, alternate ? 1 : 4);
        break;
    case u'Z':
    case u'z': {
        // tzname is filled in by tzset, so this has to come before the read.
        tzset();
        const char* name = tzname[t->tm_isdst > 0 ? 1 : 0];
        WCHAR buf[64] = {};
        if (name) u_uastrncpy(buf, name, 63);
        // u_uastrncpy writes no terminator when the name fills all 63 units.
        buf[63] = 0;
        c.Put(buf);
        break;
    }
    default:
        break;
    }
}

}  // namespace

bool FormatIntField(UNumberFormat* format, int value, int minDigits, WCHAR* out, int size) {
    if (!format || !out || size <= 0) return false;
    // The setting stays on the format object, which all fields of a pattern share, so it is set
    // again for every number.
    unum_setAttribute(format, UNUM_MIN_INTEGER_DIGITS, minDigits);
    UErrorCode status = U_ZERO_ERROR;
    unum_format(format, value, out, size, nullptr, &status);
    // A text that exactly fills the buffer yields only a warning, not a failure, but has no
    // terminator. It is rejected as well, so callers never read past the end.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool GetDateSymbol(const UDateFormat* format, UDateFormatSymbolType kind, int index, WCHAR* out, int size) {
    if (!format || !out || size <= 0) return false;
    UErrorCode status = U_ZERO_ERROR;
    udat_getSymbols(format, kind, index, out, size, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Reads the parts as wall-clock time in ICU's default time zone. millis is written only on
// success.
bool TimePartsToMillis(const char* locale, const std::tm* time, UDate* millis) {
    if (!time || !millis) return false;
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* cal = ucal_open(nullptr, -1, locale, UCAL_GREGORIAN, &status);
    if (U_FAILURE(status)) {
        if (cal) ucal_close(cal);
        return false;
    }
    ucal_clear(cal);  // no milliseconds of the present moment
    // ICU calls do nothing once status holds a failure, so one check after the calendar is closed
    // covers both this call and the next.
    ucal_setDateTime(cal, time->tm_year + 1900, time->tm_mon, time->tm_mday, time->tm_hour, time->tm_min,
                     time->tm_sec, &status);
    const UDate ms = ucal_getMillis(cal, &status);
    ucal_close(cal);
    if (U_FAILURE(status)) return false;
    *millis = ms;
    return true;
}

bool FormatDateTimeICU(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale,
                       const std::tm* time, WCHAR* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    UDate ms = 0;
    if (!TimePartsToMillis(locale, time, &ms)) return false;
    UErrorCode status = U_ZERO_ERROR;
    // A null zone means the default one, the same as in TimePartsToMillis, so the printed clock
    // time matches the parts given.
    UDateFormat* df = udat_open(timeStyle, dateStyle, locale, nullptr, -1, nullptr, -1, &status);
    if (U_FAILURE(status)) {
        if (df) udat_close(df);
        return false;
    }
    udat_format(df, ms, out, size, nullptr, &status);
    udat_close(df);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Returns the number of units written before the terminator, 0 for bad arguments or an ICU
// failure, and -1 when the text and its terminator do not fit. After -1 the output is not
// terminated.
int FormatTimeICU(WCHAR* out, int room, const WCHAR* pattern, const std::tm* time, const CThreadState* state) {
    if (!out || room <= 0 || !pattern || !time || !state) return 0;
    // Both handles start as null so that the shared cleanup below can run after a failure at
    // either open.
    UDateFormat* df = nullptr;
    UNumberFormat* intFormat = nullptr;
    int result = 0;
    try {
        UErrorCode status = U_ZERO_ERROR;
        // Used only to look up day, month and AM/PM names; the styles chosen here do not shape the
        // output.
        df = udat_open(UDAT_MEDIUM, UDAT_MEDIUM, state->localeName, nullptr, -1, nullptr, -1, &status);
        if (U_FAILURE(status)) throw IcuFailure{};
        intFormat = CreateIntegerFormat(state->localeName);
        if (!intFormat) throw IcuFailure{};
        Cursor c{out, room};
        for (const WCHAR* p = pattern; *p && !c.overflow;) {
            // A lone % at the end of the pattern is copied as text, while a trailing "%#" is
            // dropped. An unknown letter is consumed and prints nothing.
            if (*p == u'%' && p[1]) {
                ++p;
                bool alternate = false;
                if (*p == u'#') {
                    alternate = true;
                    ++p;
                    if (!*p) break;
                }
                FormatTimeField(*p++, time, df, intFormat, state->localeName, c, alternate);
            } else {
                c.Put(*p++);
            }
        }
        // The terminator needs a unit of its own: four units in a room of 4 set no overflow, yet
        // still give -1.
        if (!c.overflow && c.pos < room) {
            out[c.pos] = 0;
            result = c.pos;
        } else {
            result = -1;
        }
    } catch (const IcuFailure&) {
        result = 0;
    }
    if (df) udat_close(df);
    if (intFormat) unum_close(intFormat);
    return result;
}

int WideStrFTime(WCHAR* out, size_t size, const WCHAR* pattern, const std::tm* time) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    CThreadState* st = nullptr;
    if (!GetThreadTextState(&st)) return 0;
    const size_t room = std::min<size_t>(2 * size, 0x7FFFFFFF);
    std::u16string scratch(room, u'\0');
    const int n = FormatTimeICU(scratch.data(), static_cast<int>(room), pattern, time, st);
    if (n <= 0) return 0;
    WideStrCopyN(out, scratch.c_str(), size);
    // Measured on the caller's buffer after the copy, since the scratch text may be longer than
    // size allows.
    return static_cast<int>(WideStrLen(out));
}

// Month and day both count from 0. Every normal return is true, as failures throw, and out may be
// null, in which case the formatting still runs.
bool FormatDateParts(size_t size, int year, WCHAR* out, const WCHAR* pattern, int month, int day, int hour,
                     int minute, int second) {
    // A year before 1970 is formatted through the year with the same
    // calendar (same weekdays, same leap day) in 1970-1997: y and 1998 - c
    // differ by a multiple of 28 years.
    // Parts a time value cannot hold are refused rather than normalised.
    if (month < 0 || month > 11 || day < 0 || day > 30 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        ThrowIMException(-16);
    const bool shifted = year < 1970;
    int working = year;
    if (shifted) {
        // For 1965, c is 5 and the working year 1993, 28 years later. For 1942, c is 0 and 1970 is
        // used, which keeps the result within 1970-1997.
        const int c = (1970 - year) % 28;
        working = c == 0 ? 1970 : 1998 - c;
    }
    std::tm t = {};
    t.tm_year = working - 1900;
    t.tm_mon = month;
    t.tm_mday = day + 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    std::tm parts = {};
    // The round trip through time_t fills in the weekday and day of the year, which %A, %j, %U and
    // others read.
    if (when == static_cast<std::time_t>(-1) || !localtime_r(&when, &parts)) ThrowIMException(-16);

    WCHAR text[512];
    // An empty result counts as failure, so a null or empty pattern throws too.
    if (WideStrFTime(text, 512, pattern ? pattern : u"", &parts) == 0) ThrowIMException(-16);

    CWideString result(text);
    if (shifted) {
        // The working year keeps its calendar in the ICU layouts too; its
        // text is replaced by the true year (two-digit years 70-97 cannot be
        // mistaken for a day, month, hour, minute or second).
        WCHAR probe[16], repl[16];
        auto print = [](WCHAR* buf, bool twoDigits, int v) {
            char n[16];
            std::snprintf(n, sizeof n, twoDigits ? "%02d" : "%d", v);
            int i = 0;
            for (; n[i]; ++i) buf[i] = static_cast<WCHAR>(n[i]);
            buf[i] = 0;
        };
        print(probe, false, working);
        if (result.FindFromStart(probe) >= 0) {
            print(repl, false, year);
            result.Replace(probe, repl);
        } else {
            print(probe, true, working % 100);
            if (result.FindFromStart(probe) >= 0) {
                print(repl, false, ((year % 100) + 100) % 100);
                result.Replace(probe, repl);
            }
        }
    }
    if (out && size > 0) WideStrCopyN(out, result.GetString(), size);
    return true;
}
