/*
 * Reads the host clock and converts between tick counts, calendar fields and variant dates. Ticks
 * since 1601 are the common form: SplitTicks turns them into fields through CivilFromDays, and
 * SystemTimeToFileTime goes back through DaysFromCivil. The variant date functions are built on
 * those same conversions, with the date moved forward before and back after. Local time is UTC
 * plus the zone offset read at each call. On failure the converters return FALSE and leave the
 * output untouched; the clock readers do nothing for a null pointer.
 */
#include "platform/win32/time.h"

#include <cmath>
#include <ctime>

#include "platform/win32/detail/host.h"

using win32::detail::FileTimeOf;
using win32::detail::kTicksPerSecond;
using win32::detail::TicksOf;

namespace {

constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Values up to here stay non-negative as std::int64_t, which the signed arithmetic in SplitTicks
// and Shift relies on.
constexpr ULONGLONG kMaxTicks = 0x7FFFFFFFFFFFFFFFull;  // FileTimeToSystemTime's limit
// Days from 0000-03-01 (the civil algorithm's origin) to 1601-01-01.
constexpr std::int64_t kDaysTo1601 = 584694;

// Days since 0000-03-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil, shifted).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last in its year.
    y -= m <= 2;
    const std::int64_t era = y / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here. For 1601-01-01, y is 1600 and the month 10, so doy is (1530 + 2) / 5
    // = 306; with era 4 the result is 4 * 146097 + 306 = 584694, which is kDaysTo1601.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe);
}

// Inverse of DaysFromCivil. z must not be negative, because the division truncates toward zero.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    const std::int64_t era = z / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days passed so far, so that dividing by 365 gives the year
    // of the era; the last term keeps the final day of a 400-year era in year 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; SystemTimeToFileTime tests the month first.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// ticks must not exceed kMaxTicks. Each remainder is passed on to the next smaller unit, and what
// is left below a millisecond is dropped.
void SplitTicks(ULONGLONG ticks, SYSTEMTIME& st) {
    const std::int64_t t = static_cast<std::int64_t>(ticks);
    const std::int64_t days = t / kTicksPerDay;
    std::int64_t rest = t % kTicksPerDay;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days + kDaysTo1601, y, m, d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    st.wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
    rest %= 3600 * kTicksPerSecond;
    st.wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond));
    rest %= 60 * kTicksPerSecond;
    st.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
    rest %= kTicksPerSecond;
    st.wMilliseconds = static_cast<WORD>(rest / kTicksPerMillisecond);
}

ULONGLONG NowTicks() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return win32::detail::TicksFromUnix(ts.tv_sec, ts.tv_nsec);
}

// Seconds east of UTC of the host's time zone now.
std::int64_t LocalOffsetSeconds() {
    tzset();  // follow changes of TZ, as Windows follows the current zone
    const time_t now = std::time(nullptr);
    struct tm local;
    // A zone that cannot be determined counts as UTC.
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

// Shared by both local time conversions, which differ only in the sign of offsetTicks. The input
// is read before the output is written, so both pointers may name the same FILETIME.
BOOL Shift(const FILETIME* in, FILETIME* out, std::int64_t offsetTicks) {
    if (in == nullptr || out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG ticks = TicksOf(*in);
    if (ticks > kMaxTicks) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t shifted = static_cast<std::int64_t>(ticks) + offsetTicks;
    // A western offset can take a time early on 1601-01-01 below zero: 0 ticks moved by minus one
    // hour is refused.
    if (shifted < 0 || static_cast<ULONGLONG>(shifted) > kMaxTicks) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = FileTimeOf(static_cast<ULONGLONG>(shifted));
    return TRUE;
}

// Calendar work goes through the FILETIME conversions. Their range starts
// in 1601, so dates are moved 2000 years on first: the Gregorian calendar
// repeats every 400 years (146097 days, a whole number of weeks), so fields
// and weekday are the same apart from the year.
constexpr long long kShiftYears = 2000;
// 730485 days. The earliest date, -657434, becomes day 182256 after 1601-01-01, so the tick count
// is never negative.
constexpr long long kShiftDays = 5 * 146097;
constexpr long long kEpochDays = 109205;  // 1601-01-01 to 1899-12-30

constexpr double kMinDate = -657434.0;                      // 0100-01-01 00:00
constexpr double kMaxDate = 2958465.0 + 86399.0 / 86400.0;  // 9999-12-31 23:59:59

}  // namespace

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime) SplitTicks(NowTicks(), *lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    // A negative offset wraps in the unsigned addition and still gives the right sum.
    if (lpSystemTime) SplitTicks(NowTicks() + LocalOffsetSeconds() * kTicksPerSecond, *lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = FileTimeOf(NowTicks());
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr || TicksOf(*lpFileTime) > kMaxTicks) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SplitTicks(TicksOf(*lpFileTime), *lpSystemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *lpSystemTime;
    // The order matters: the month is known to be valid before DaysInMonth uses it. 2^63 ticks are
    // reached during 30828, so 30827 is the last whole year that fits.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kDaysTo1601;
    const std::int64_t ticks = days * kTicksPerDay +
                               ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * kTicksPerSecond +
                               st.wMilliseconds * kTicksPerMillisecond;
    *lpFileTime = FileTimeOf(static_cast<ULONGLONG>(ticks));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    return Shift(lpFileTime, lpLocalFileTime, LocalOffsetSeconds() * kTicksPerSecond);
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    // Undoes FileTimeToLocalFileTime exactly as long as the zone's offset does not change between
    // the two calls.
    return Shift(lpLocalFileTime, lpFileTime, -LocalOffsetSeconds() * kTicksPerSecond);
}

INT VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!lpSystemTime || !(vtime >= kMinDate && vtime <= kMaxDate + 0.5 / 86400.0)) return FALSE;
    // The whole part counts days; the fraction, taken as positive, is the
    // time of that day.
    double whole = std::trunc(vtime);
    // For -1.25 the whole part is -1 and the fraction 0.25, giving 21600 seconds: 06:00 on
    // 1899-12-29.
    long long seconds = std::llround(std::fabs(vtime - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += vtime < 0 ? -1 : 1;
    }
    const auto days = static_cast<long long>(whole);
    const auto ticks = static_cast<ULONGLONG>((days + kEpochDays + kShiftDays) * kTicksPerDay);
    const FILETIME ft = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME st;
    // The year is tested again after rounding: a value in the last half second of 9999 passes the
    // first test but can round up into year 10000.
    if (!FileTimeToSystemTime(&ft, &st) || st.wYear < 100 + kShiftYears || st.wYear > 9999 + kShiftYears) return FALSE;
    *lpSystemTime = st;
    // Only whole days went through the conversion, so the time of day is filled in from seconds
    // here.
    lpSystemTime->wYear = static_cast<WORD>(st.wYear - kShiftYears);
    lpSystemTime->wHour = static_cast<WORD>(seconds / 3600);
    lpSystemTime->wMinute = static_cast<WORD>(seconds / 60 % 60);
    lpSystemTime->wSecond = static_cast<WORD>(seconds % 60);
    lpSystemTime->wMilliseconds = 0;
    return TRUE;
}

INT SystemTimeToVariantTime(SYSTEMTIME* st, DATE* pvtime) {
    if (!st || !pvtime) return FALSE;
    // Tested before the shift, so the moved year is at most 11999 and fits a WORD.
    if (st->wYear < 100 || st->wYear > 9999) return FALSE;
    SYSTEMTIME shifted = *st;
    shifted.wYear = static_cast<WORD>(st->wYear + kShiftYears);
    // Cleared before the field check, so milliseconds out of range do not make the call fail.
    shifted.wMilliseconds = 0;
    FILETIME ft;
    if (!SystemTimeToFileTime(&shifted, &ft)) return FALSE;
    const long long ticks = static_cast<long long>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    const long long days = ticks / kTicksPerDay - kEpochDays - kShiftDays;
    // Below day 0 this fraction is subtracted, because its size alone is the time of day: day -1
    // at 06:00 becomes -1 - 0.25 = -1.25.
    const double fraction = static_cast<double>(ticks % kTicksPerDay) / static_cast<double>(kTicksPerDay);
    *pvtime = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return TRUE;
}
