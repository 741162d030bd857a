// VariantChangeType(Ex): every number passes through a long double, which
// holds each 64-bit integer and each double exactly, so one rounding step
// (to nearest, halves to even) serves all integer kinds.
#include "platform/com/variant.h"

#include "platform/com/idispatch.h"
#include "platform/win32/codepage.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// What text conversions need of a locale.
struct LocaleFacts {
    // FactsOf overwrites each of these defaults before it hands a record out. There decimal is
    // non-empty, while thousand and dateSep may be empty, which StartsWith treats as no match.
    std::u16string decimal = u".";
    std::u16string thousand = u",";
    std::u16string datePicture = u"M/d/yyyy";
    std::u16string dateSep = u"/";
    std::u16string timeSep = u":";
    bool hour12 = true;
};

// Reads one locale value. ok is only ever set to false here, so a caller can run several reads on
// one flag and test it once at the end.
std::u16string Info(LCID lcid, LCTYPE type, bool& ok) {
    WCHAR buf[96];
    const int n = GetLocaleInfoW(lcid, type, buf, 96);
    if (n <= 0) {
        ok = false;
        return {};
    }
    // The count that GetLocaleInfoW returns includes the terminating null, which must not become
    // part of the string.
    return std::u16string(buf, static_cast<std::size_t>(n - 1));
}

// Whether the locale writes the time of day with AM and PM.
bool UsesHour12(const std::u16string& tag) {
    // Language tags are plain ASCII, so narrowing unit by unit loses nothing.
    std::string narrow(tag.begin(), tag.end());
    char loc[ULOC_FULLNAME_CAPACITY];
    UErrorCode err = U_ZERO_ERROR;
    uloc_forLanguageTag(narrow.c_str(), loc, sizeof loc, nullptr, &err);
    if (U_FAILURE(err)) return false;
    err = U_ZERO_ERROR;
    // The first style is the time and the second the date, so the pattern holds the time of day
    // alone.
    UDateFormat* f = udat_open(UDAT_MEDIUM, UDAT_NONE, loc, nullptr, 0, nullptr, 0, &err);
    if (U_FAILURE(err)) return false;
    UChar pat[64];
    err = U_ZERO_ERROR;
    // A pattern too long for pat sets a failing err, and the answer is then false, the 24-hour
    // form. The formatter is closed before err is tested, so neither path leaks it.
    const int32_t n = udat_toPattern(f, false, pat, 64, &err);
    udat_close(f);
    if (U_FAILURE(err)) return false;
    // Bounded by the returned length because a pattern that fills pat exactly has no terminator.
    // The pattern letter a stands for the AM/PM marker.
    for (int32_t i = 0; i < n && i < 64; ++i)
        if (pat[i] == u'a') return true;
    return false;
}

// The facts of lcid, or null for an lcid without data. Kept per process:
// the locale data does not change while it runs.
const LocaleFacts* FactsOf(LCID lcid) {
    static std::mutex lock;
    static std::map<LCID, LocaleFacts> known;
    // Held for the whole lookup and fill, so two threads cannot build the same entry at once.
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(lcid);
    if (it != known.end()) return &it->second;
    bool ok = true;
    LocaleFacts f;
    f.decimal = Info(lcid, LOCALE_SDECIMAL, ok);
    f.thousand = Info(lcid, LOCALE_STHOUSAND, ok);
    f.datePicture = Info(lcid, LOCALE_SSHORTDATE, ok);
    f.dateSep = Info(lcid, LOCALE_SDATE, ok);
    f.timeSep = Info(lcid, LOCALE_STIME, ok);
    const std::u16string tag = Info(lcid, LOCALE_SNAME, ok);
    // An lcid that fails is not stored, so each later call asks for it again. A number could not
    // be split or written without a decimal separator, hence the refusal of an empty one.
    if (!ok || f.decimal.empty()) return nullptr;
    if (f.timeSep.empty()) f.timeSep = u":";
    f.hour12 = UsesHour12(tag);
    // Callers use the pointer after the lock is gone. That holds because map nodes do not move on
    // later inserts and entries are neither erased nor changed; another container would have to
    // keep both properties.
    return &known.emplace(lcid, std::move(f)).first->second;
}

// 0xA0 is the no-break space.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0 || c == u'\r' || c == u'\n'; }

// A text of blanks alone gives the empty string: a runs up to b and the second loop does not
// start.
std::u16string Trimmed(const char16_t* s, std::size_t n) {
    std::size_t a = 0, b = n;
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return std::u16string(s + a, b - a);
}

// An empty p must not match: ParseNumber would otherwise advance by zero and loop forever on a
// locale without a thousands separator. at may equal s.size() but not exceed it, or compare
// throws.
bool StartsWith(const std::u16string& s, std::size_t at, const std::u16string& p) {
    return !p.empty() && s.compare(at, p.size(), p) == 0;
}

// Folds ASCII letters only, which is enough for the keywords and exponent marks compared here.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// b is null-terminated. Both strings must end together, so a mere prefix such as "tru" does not
// equal "true".
bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return i == a.size() && !b[i];
}

// A number text: &H / &O, or sign, grouped digits, decimals, exponent.
bool ParseNumber(const std::u16string& raw, const LocaleFacts& loc, long double& out) {
    const std::u16string t = Trimmed(raw.data(), raw.size());
    // A bare "&H" is too short for this branch and fails below for want of digits.
    if (t.size() >= 3 && t[0] == u'&' && (Lower(t[1]) == u'h' || Lower(t[1]) == u'o')) {
        const unsigned base = Lower(t[1]) == u'h' ? 16 : 8;
        unsigned long long v = 0;
        for (std::size_t i = 2; i < t.size(); ++i) {
            const char16_t c = Lower(t[i]);
            unsigned d;
            if (c >= u'0' && c <= u'9') d = c - u'0';
            else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
            else return false;
            // Tests for overflow before multiplying: v * base + d fits 64 bits exactly when v <=
            // (max - d) / base. The d >= base half rejects 8, 9 and letters in an &O number.
            if (d >= base || v > (~0ull - d) / base) return false;
            v = v * base + d;
        }
        // The size of the value, not the number of digits written, picks the signed width: &HFFFF
        // is -1, &H10000 is 65536, &HFFFFFFFF is -1 and &H100000000 is 4294967296.
        if (v <= 0xFFFF) out = static_cast<SHORT>(static_cast<USHORT>(v));
        else if (v <= 0xFFFFFFFFull) out = static_cast<LONG>(static_cast<ULONG>(v));
        else out = static_cast<long double>(v);
        return true;
    }
    // c gathers the number without grouping and with '.' as the decimal mark, ready for strtold; i
    // walks the original text.
    std::string c;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) c.push_back(static_cast<char>(t[i++]));
    bool digits = false;
    // If both separators were the same text, the grouping branch would swallow the decimal
    // separator, so grouping is then off.
    const bool grouping = loc.thousand != loc.decimal;
    while (i < t.size()) {
        if (t[i] >= u'0' && t[i] <= u'9') {
            c.push_back(static_cast<char>(t[i++]));
            digits = true;
        } else if (grouping && digits && StartsWith(t, i, loc.thousand)) {
            // Group sizes are not checked, only that a digit came first: with ',' as separator
            // "12,34" reads as 1234, while ",12" is refused.
            i += loc.thousand.size();
        } else {
            break;
        }
    }
    // Digits may be missing on one side of the separator but not on both: ".5" and "5." are
    // numbers, "." is not.
    if (StartsWith(t, i, loc.decimal)) {
        i += loc.decimal.size();
        c.push_back('.');
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
            c.push_back(static_cast<char>(t[i++]));
            digits = true;
        }
    }
    if (!digits) return false;
    // The exponent may be marked with d as well as e; c gets an e in either case, as strtold knows
    // no d.
    if (i < t.size() && (Lower(t[i]) == u'e' || Lower(t[i]) == u'd')) {
        std::size_t j = i + 1;
        std::string e = "e";
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) e.push_back(static_cast<char>(t[j++]));
        // At most six exponent digits are taken. A seventh stays unread and makes the end-of-text
        // test below fail.
        const std::size_t first = j;
        while (j < t.size() && t[j] >= u'0' && t[j] <= u'9' && j - first < 6) e.push_back(static_cast<char>(t[j++]));
        if (j == first) return false;
        c += e;
        i = j;
    }
    // The whole text has to be used up, so "12abc" is no number. out is written only after this
    // test.
    if (i != t.size()) return false;
    out = std::strtold(c.c_str(), nullptr);
    return true;
}

// Whether a date or time part of a date text could be read; fields by order.
bool ParseDate(const std::u16string& raw, const LocaleFacts& loc, DATE& out) {
    // The text is read as blank-separated words: at most one date, one time and one AM/PM mark, in
    // any order.
    const std::u16string t = Trimmed(raw.data(), raw.size());
    if (t.empty()) return false;
    int dateFields[3] = {0, 0, 0}, dateDigits0 = 0, nDate = 0;
    int timeFields[3] = {0, 0, 0}, nTime = 0;
    int meridiem = 0;  // 1 AM, 2 PM
    std::size_t i = 0;
    while (i < t.size()) {
        if (IsBlank(t[i])) {
            ++i;
            continue;
        }
        if (Lower(t[i]) == u'a' || Lower(t[i]) == u'p') {
            if (i + 1 >= t.size() || Lower(t[i + 1]) != u'm' || meridiem) return false;
            meridiem = Lower(t[i]) == u'a' ? 1 : 2;
            i += 2;
            continue;
        }
        // One word of digit groups and separators.
        int fields[3];
        // A word holds up to three digit groups. Its first separator settles whether it is a date
        // or a time, and a later separator of the other sort rejects the text.
        int n = 0, firstDigits = 0;
        bool time = false, date = false;
        while (i < t.size() && !IsBlank(t[i])) {
            if (t[i] < u'0' || t[i] > u'9' || n == 3) return false;
            long v = 0;
            int d = 0;
            while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
                // Four digits per group at most, which also keeps v far from overflow.
                if (++d > 4) return false;
                v = v * 10 + (t[i++] - u'0');
            }
            if (n == 0) firstDigits = d;
            fields[n++] = static_cast<int>(v);
            if (i >= t.size() || IsBlank(t[i])) break;
            // ':' works in every locale beside the locale's own separator. Time is tested before
            // date, so where the time separator is '.', dotted groups count as a time.
            if (StartsWith(t, i, loc.timeSep) || t[i] == u':') {
                if (date) return false;
                time = true;
                i += t[i] == u':' ? 1 : loc.timeSep.size();
            } else if (StartsWith(t, i, loc.dateSep) || t[i] == u'/' || t[i] == u'-' || t[i] == u'.') {
                if (time) return false;
                date = true;
                i += (t[i] == u'/' || t[i] == u'-' || t[i] == u'.') ? 1 : loc.dateSep.size();
            } else {
                return false;
            }
            // A separator must be followed by another group, so "1/2/" is refused.
            if (i >= t.size() || IsBlank(t[i])) return false;
        }
        // A time needs two or three groups and a date exactly three. A lone number is neither, so
        // "5 PM" is refused. Missing seconds stay 0 from the initialiser.
        if (time && !nTime && n >= 2) {
            std::memcpy(timeFields, fields, sizeof(int) * static_cast<std::size_t>(n));
            nTime = n;
        } else if (date && !nDate && n == 3) {
            std::memcpy(dateFields, fields, sizeof dateFields);
            dateDigits0 = firstDigits;
            nDate = n;
        } else {
            return false;
        }
    }
    if (!nDate && !nTime) return false;
    if (meridiem && !nTime) return false;
    double day = 0;
    if (nDate) {
        // Field order from the picture: the first of d, M and y to appear.
        int y = 0, m = 0, d = 0;
        // Three or more digits in the first group mean year, month, day whatever the locale's
        // order, so "2024-01-31" reads alike everywhere.
        if (dateDigits0 >= 3) {
            y = dateFields[0], m = dateFields[1], d = dateFields[2];
        } else {
            char order[3];
            int k = 0;
            for (char16_t c : loc.datePicture) {
                const char o = c == u'd' ? 'd' : c == u'M' ? 'M' : c == u'y' ? 'y' : 0;
                // Repeated letters count once: "dd.MM.yyyy" gives d, M, y. The memchr length k
                // limits the search to the slots already filled.
                if (o && k < 3 && std::memchr(order, o, static_cast<std::size_t>(k)) == nullptr) order[k++] = o;
            }
            if (k != 3) order[0] = 'M', order[1] = 'd', order[2] = 'y';
            for (int j = 0; j < 3; ++j) (order[j] == 'd' ? d : order[j] == 'M' ? m : y) = dateFields[j];
            // Two-digit years span 1930 to 2029: 29 becomes 2029 and 30 becomes 1930.
            if (y < 100) y += y < 30 ? 2000 : 1900;
        }
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(y);
        st.wMonth = static_cast<WORD>(m);
        st.wDay = static_cast<WORD>(d);
        // Whether the day exists in its month is left to SystemTimeToVariantTime.
        if (y > 9999 || !SystemTimeToVariantTime(&st, &day)) return false;
    }
    double fraction = 0;
    if (nTime) {
        int h = timeFields[0];
        const int mi = timeFields[1], s = nTime == 3 ? timeFields[2] : 0;
        if (meridiem) {
            if (h < 1 || h > 12) return false;
            // The remainder turns 12 into 0 first, so 12 AM is hour 0, 12 PM is 12 and 5 PM is 17.
            h = h % 12 + (meridiem == 2 ? 12 : 0);
        }
        if (h > 23 || mi > 59 || s > 59) return false;
        fraction = (h * 3600 + mi * 60 + s) / 86400.0;
    }
    // In a variant date the fraction counts forward in time even when the day is negative, so it
    // is subtracted there: day -2 at 06:00 is -2.25, not -1.75. Without a date part day is 0 and
    // the result is the fraction alone.
    out = day < 0 ? day - fraction : day + fraction;
    return true;
}

void Append2(std::u16string& out, int v, bool pad) {
    if (pad || v >= 10) out.push_back(static_cast<char16_t>(u'0' + v / 10 % 10));
    out.push_back(static_cast<char16_t>(u'0' + v % 10));
}

void AppendAscii(std::u16string& out, const char* s) {
    for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
}

bool FormatDate(DATE d, const LocaleFacts& loc, std::u16string& out) {
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(d, &st)) return false;
    // Day zero counts as "no date", so 0.5 is written as a time only.
    const bool hasDate = std::trunc(d) != 0;
    const bool hasTime = st.wHour || st.wMinute || st.wSecond;
    if (hasDate) {
        const std::u16string& p = loc.datePicture;
        for (std::size_t i = 0; i < p.size();) {
            const char16_t c = p[i];
            // Handles the picture one run of equal letters at a time; the length of the run
            // chooses padding or the year form.
            std::size_t run = 1;
            while (i + run < p.size() && p[i + run] == c) ++run;
            if (c == u'd' && run <= 2) {
                Append2(out, st.wDay, run == 2);
            } else if (c == u'M' && run <= 2) {
                Append2(out, st.wMonth, run == 2);
            } else if (c == u'y') {
                char buf[8];
                if (run <= 2) std::snprintf(buf, sizeof buf, "%02d", st.wYear % 100);
                else std::snprintf(buf, sizeof buf, "%04d", st.wYear);
                AppendAscii(out, buf);
            } else if (c == u'\'') {
                const std::size_t end = p.find(u'\'', i + 1);
                // Quoted text is copied without its quotes; if the closing quote is missing, it
                // runs to the end of the picture. i is set past the quote here, so the common step
                // below is skipped.
                out.append(p, i + 1, (end == std::u16string::npos ? p.size() : end) - i - 1);
                i = end == std::u16string::npos ? p.size() : end + 1;
                continue;
            } else {
                out.append(run, c);
            }
            i += run;
        }
    }
    // Midnight is left out after a date but written when there is no date, so the value 0 still
    // gives a text.
    if (hasTime || !hasDate) {
        if (hasDate) out.push_back(u' ');
        int h = st.wHour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1. Only the 24-hour form pads: "9:05:00
        // AM" against "09:05:00".
        if (loc.hour12) h = h % 12 == 0 ? 12 : h % 12;
        Append2(out, h, !loc.hour12);
        out += loc.timeSep;
        Append2(out, st.wMinute, true);
        out += loc.timeSep;
        Append2(out, st.wSecond, true);
        if (loc.hour12) AppendAscii(out, st.wHour < 12 ? " AM" : " PM");
    }
    return true;
}

// A number as text: up to digits significant digits, exponent form as %G
// chooses it, the locale's decimal separator.
std::u16string FormatNumber(long double v, int digits, const LocaleFacts& loc) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", digits, static_cast<double>(v));
    std::u16string out;
    for (const char* p = buf; *p; ++p) {
        // Replaces the '.' that snprintf wrote: with a comma locale 0.5 becomes "0,5". No grouping
        // is added.
        if (*p == '.') out += loc.decimal;
        else out.push_back(static_cast<char16_t>(*p));
    }
    return out;
}

// The variant a by-reference source points at, as a by-value view that owns
// nothing (never cleared).
HRESULT Deref(const VARIANT& src, VARIANT& view) {
    VariantInit(&view);
    const VARTYPE base = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
    if (!src.byref) return E_INVALIDARG;
    if (base == VT_VARIANT) {
        const VARIANT& inner = *src.pvarVal;
        // Only one level of reference is followed.
        if (inner.vt & VT_BYREF) return DISP_E_BADVARTYPE;
        // A bitwise copy that shares the inner variant's string, object or array, which is why the
        // view must not be cleared.
        view = inner;
        return S_OK;
    }
    std::size_t size;
    switch (base) {
        case VT_I1: case VT_UI1: size = 1; break;
        case VT_I2: case VT_UI2: case VT_BOOL: size = 2; break;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: size = 4; break;
        case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: size = 8; break;
        case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: size = sizeof(void*); break;
        default:
            if (base & VT_ARRAY) {
                // A by-reference array points at the SAFEARRAY pointer, not at the array itself.
                size = sizeof(SAFEARRAY*);
                break;
            }
            return DISP_E_BADVARTYPE;
    }
    view.vt = base;
    // The union members all start at the same address, so copying size bytes to llVal fills
    // whichever member belongs to base.
    std::memcpy(&view.llVal, src.byref, size);
    return S_OK;
}

// The numeric value of a source, or an error.
HRESULT ToNumber(const VARIANT& s, const LocaleFacts* loc, long double& v) {
    // v is written only on success. Kinds not listed, such as VT_NULL, objects and arrays, have no
    // numeric value.
    switch (s.vt) {
        case VT_EMPTY: v = 0; return S_OK;
        case VT_I1: v = s.cVal; return S_OK;
        case VT_UI1: v = s.bVal; return S_OK;
        case VT_I2: v = s.iVal; return S_OK;
        case VT_UI2: v = s.uiVal; return S_OK;
        case VT_I4: v = s.lVal; return S_OK;
        case VT_UI4: v = s.ulVal; return S_OK;
        case VT_INT: v = s.intVal; return S_OK;
        case VT_UINT: v = s.uintVal; return S_OK;
        case VT_I8: v = s.llVal; return S_OK;
        case VT_UI8: v = s.ullVal; return S_OK;
        case VT_R4: v = s.fltVal; return S_OK;
        case VT_R8: v = s.dblVal; return S_OK;
        case VT_DATE: v = s.date; return S_OK;
        case VT_CY: v = static_cast<long double>(s.cyVal.int64) / 10000.0L; return S_OK;
        case VT_BOOL: v = s.boolVal ? -1 : 0; return S_OK;
        case VT_BSTR:
            // Only texts need loc; Convert passes null when neither side is a text.
            if (!loc) return E_INVALIDARG;
            return ParseNumber(std::u16string(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal)), *loc, v)
                       ? S_OK
                       : DISP_E_TYPEMISMATCH;
        default: return DISP_E_TYPEMISMATCH;
    }
}

template <class T>
HRESULT Whole(long double v, long double lo, long double hi, T& out) {
    // Must come first: NaN compares false with both bounds, so it would pass the range test and
    // reach an undefined cast.
    if (std::isnan(v)) return DISP_E_OVERFLOW;
    // Rounds before the range test: 127.5 becomes 128 and overflows VT_I1, while -0.5 becomes zero
    // and fits an unsigned kind. 2.5 gives 2 and 3.5 gives 4.
    const long double r = std::nearbyintl(v);
    if (r < lo || r > hi) return DISP_E_OVERFLOW;
    out = static_cast<T>(r);
    return S_OK;
}

HRESULT FromNumber(long double v, VARTYPE vt, VARIANT& out) {
    // Set before the value is known to fit, so after a failure out is half written and Convert
    // resets it.
    out.vt = vt;
    switch (vt) {
        case VT_I1: return Whole(v, -128.0L, 127.0L, out.cVal);
        case VT_UI1: return Whole(v, 0.0L, 255.0L, out.bVal);
        case VT_I2: return Whole(v, -32768.0L, 32767.0L, out.iVal);
        case VT_UI2: return Whole(v, 0.0L, 65535.0L, out.uiVal);
        case VT_I4: return Whole(v, -2147483648.0L, 2147483647.0L, out.lVal);
        case VT_INT: return Whole(v, -2147483648.0L, 2147483647.0L, out.intVal);
        case VT_UI4: return Whole(v, 0.0L, 4294967295.0L, out.ulVal);
        case VT_UINT: return Whole(v, 0.0L, 4294967295.0L, out.uintVal);
        case VT_I8: return Whole(v, -9223372036854775808.0L, 9223372036854775807.0L, out.llVal);
        case VT_UI8: return Whole(v, 0.0L, 18446744073709551615.0L, out.ullVal);
        // Scaling before rounding keeps four decimals: 1.5 is stored as 15000. The range applies
        // to the scaled value.
        case VT_CY: return Whole(v * 10000.0L, -9223372036854775808.0L, 9223372036854775807.0L, out.cyVal.int64);
        case VT_R4:
            // Only finite values can overflow here; infinities and NaN are carried over as they
            // are.
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(v);
            return S_OK;
        case VT_R8:
            if (std::isfinite(v) && std::fabs(v) > DBL_MAX) return DISP_E_OVERFLOW;
            out.dblVal = static_cast<double>(v);
            return S_OK;
        case VT_DATE:
            // Written as a negated range so that NaN fails too. The upper bound is exclusive,
            // which leaves room for a time on the last day: 2958465.75 passes, 2958466 does not.
            if (!(v >= -657434.0L && v < 2958466.0L)) return DISP_E_OVERFLOW;
            out.date = static_cast<double>(v);
            return S_OK;
        case VT_BOOL:
            // No rounding here: 0.25 is True.
            out.boolVal = v != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        default: return DISP_E_BADVARTYPE;
    }
}

HRESULT ToText(const VARIANT& s, const LocaleFacts& loc, USHORT flags, std::u16string& out) {
    switch (s.vt) {
        case VT_EMPTY: out.clear(); return S_OK;
        // Copied by length, so embedded nulls survive; a null BSTR gives the empty text.
        case VT_BSTR: out.assign(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal)); return S_OK;
        case VT_BOOL:
            // Both flags give the same English words; the locale is not consulted.
            if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) out = s.boolVal ? u"True" : u"False";
            else out = s.boolVal ? u"-1" : u"0";
            return S_OK;
        case VT_R4: out = FormatNumber(s.fltVal, 7, loc); return S_OK;
        case VT_R8: out = FormatNumber(s.dblVal, 15, loc); return S_OK;
        case VT_CY: {
            const long long c = s.cyVal.int64;
            // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
            // magnitude has no signed form.
            const unsigned long long a = c < 0 ? 0ull - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
            char buf[32];
            // The sign is printed apart from the digits because the whole part may be 0: -5000 has
            // to become "-0.5".
            std::snprintf(buf, sizeof buf, "%s%llu", c < 0 ? "-" : "", a / 10000);
            AppendAscii(out = {}, buf);
            if (a % 10000) {
                // Padding to four digits keeps the leading zeros, and the loop then strips
                // trailing ones: 10500 gives "0500", then "05", so the text is "1.05".
                std::snprintf(buf, sizeof buf, "%04llu", a % 10000);
                std::size_t n = std::strlen(buf);
                while (n && buf[n - 1] == '0') buf[--n] = 0;
                out += loc.decimal;
                AppendAscii(out, buf);
            }
            return S_OK;
        }
        case VT_DATE: out.clear(); return FormatDate(s.date, loc, out) ? S_OK : DISP_E_OVERFLOW;
        default: {
            long double v;
            const HRESULT hr = ToNumber(s, &loc, v);
            if (FAILED(hr)) return hr;
            char buf[32];
            // Taken from the source itself, since values above the signed 64-bit range would not
            // survive the cast in the other branch.
            if (s.vt == VT_UI8) std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(s.ullVal));
            else std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
            AppendAscii(out = {}, buf);
            return S_OK;
        }
    }
}

// Conversions without a text on either side skip the locale lookup, so they work under an unknown
// lcid too.
bool NeedsLocale(VARTYPE from, VARTYPE to) { return from == VT_BSTR || to == VT_BSTR; }

// The conversion of a by-value source into a fresh variant.
HRESULT Convert(const VARIANT& s, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out) {
    VariantInit(&out);
    // The same kind is a plain deep copy. This is also the only way through for arrays, VT_NULL
    // and VT_ERROR, which are refused below when the kinds differ.
    if (s.vt == vt) return VariantCopy(&out, &s);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (s.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    // The target decides the error: a kind up to VT_UINT is a mismatch, a higher one such as
    // VT_PTR is a bad type.
    if ((s.vt & VT_ARRAY) || (vt & VT_ARRAY) || s.vt == VT_NULL || s.vt == VT_ERROR || vt == VT_ERROR)
        return (vt & ~VT_ARRAY) > VT_UINT ? DISP_E_BADVARTYPE : DISP_E_TYPEMISMATCH;
    if (s.vt == VT_UNKNOWN || s.vt == VT_DISPATCH) {
        if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (!s.punkVal) return DISP_E_TYPEMISMATCH;
            void* p = nullptr;
            const HRESULT hr = s.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
            if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
            out.vt = vt;
            // QueryInterface has already added the reference, so out takes it over without another
            // AddRef.
            out.byref = p;
            return S_OK;
        }
        // Only VT_DISPATCH can be asked for a value property; a VT_UNKNOWN source converts to
        // object kinds alone.
        if (s.vt != VT_DISPATCH || !s.pdispVal || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = s.pdispVal->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        // A value that is itself an object or a reference is refused, so the inner Convert cannot
        // reach Invoke again and the recursion ends after one level.
        hr = value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN || (value.vt & VT_BYREF)
                 ? DISP_E_TYPEMISMATCH
                 : Convert(value, lcid, flags | VARIANT_NOVALUEPROP, vt, out);
        // out holds its own copy by now, so the fetched value is released whether or not the
        // conversion succeeded.
        VariantClear(&value);
        return hr;
    }
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    const LocaleFacts* loc = nullptr;
    // From here on loc is non-null whenever either side is a text, which the dereferences below
    // rely on.
    if (NeedsLocale(s.vt, vt) && !(loc = FactsOf(lcid))) return E_INVALIDARG;
    if (vt == VT_BSTR) {
        std::u16string text;
        const HRESULT hr = ToText(s, *loc, flags, text);
        if (FAILED(hr)) return hr;
        out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!out.bstrVal) return E_OUTOFMEMORY;
        // Set only once the string exists, so a failed allocation leaves out empty.
        out.vt = VT_BSTR;
        return S_OK;
    }
    if (s.vt == VT_BSTR) {
        const std::u16string text(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal));
        // Other texts fall through to the number path: "5" becomes True, "0" False and "maybe" a
        // type mismatch.
        if (vt == VT_BOOL) {
            const std::u16string t = Trimmed(text.data(), text.size());
            if (EqualsNoCase(t, u"true") || EqualsNoCase(t, u"false")) {
                out.vt = VT_BOOL;
                out.boolVal = EqualsNoCase(t, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
        }
        // Texts become dates through ParseDate alone; there is no fallback to reading them as a
        // day number.
        if (vt == VT_DATE) {
            DATE d;
            if (!ParseDate(text, *loc, d)) return DISP_E_TYPEMISMATCH;
            out.vt = VT_DATE;
            out.date = d;
            return S_OK;
        }
    }
    long double v;
    const HRESULT hr = ToNumber(s, loc, v);
    if (FAILED(hr)) return hr;
    const HRESULT put = FromNumber(v, vt, out);
    // Drops the kind and any partial value FromNumber left; numeric kinds own nothing, so there is
    // nothing to free.
    if (FAILED(put)) VariantInit(&out);
    return put;
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
    // Filled only for a by-reference source, and not cleared on any path because it borrows its
    // contents.
    VARIANT view;
    const VARIANT* src = pvarSrc;
    if (pvarSrc->vt & VT_BYREF) {
        const HRESULT hr = Deref(*pvarSrc, view);
        if (FAILED(hr)) return hr;
        src = &view;
    }
    VARIANT out;
    // The result is built in a separate variant, so a failure up to here leaves the destination as
    // it was.
    const HRESULT hr = Convert(*src, lcid, wFlags, vt, out);
    if (FAILED(hr)) return hr;
    // The source may be the destination: clear it only after the conversion.
    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared)) {
        // The destination refused to be cleared and stays unchanged, so the finished result must
        // be released here or it would leak.
        VariantClear(&out);
        return cleared;
    }
    *pvargDest = out;
    // The plain assignment moved ownership of any string, object or array to the destination, so
    // out must not be cleared after it.
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
