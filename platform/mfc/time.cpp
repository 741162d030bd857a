#include "platform/mfc/time.h"

#include <cassert>
#include <ctime>

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr LONGLONG kFileTimeEpochOffset = 116444736000000000LL;
constexpr LONGLONG kFileTimeUnitsPerSecond = 10000000LL;

LONGLONG FromLocalFields(int year, int month, int day, int hour, int minute, int second, int dst) {
    assert(year >= 1900 && year <= 3000);
    assert(month >= 1 && month <= 12);
    assert(day >= 1 && day <= 31);
    assert(hour >= 0 && hour <= 23);
    assert(minute >= 0 && minute <= 59);
    assert(second >= 0 && second <= 59);
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = dst < 0 ? -1 : (dst > 0 ? 1 : 0);
    return static_cast<LONGLONG>(std::mktime(&t));
}

// Broken-down local time; all fields zero when the time is out of range.
std::tm Local(LONGLONG time) noexcept {
    std::tm t{};
    std::time_t tt = static_cast<std::time_t>(time);
    if (localtime_r(&tt, &t) == nullptr) t = std::tm{};
    return t;
}

}  // namespace

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
    : m_time(FromLocalFields(nYear, nMonth, nDay, nHour, nMin, nSec, nDST)) {}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : m_time(FromLocalFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST)) {}

CTime::CTime(const FILETIME& ft) noexcept {
    const ULONGLONG units = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Whole seconds since 1601 first (unsigned, so every FILETIME fits); the
    // epoch offset is whole seconds too, so times before 1970 still round
    // towards the past.
    m_time = static_cast<LONGLONG>(units / static_cast<ULONGLONG>(kFileTimeUnitsPerSecond)) -
             kFileTimeEpochOffset / kFileTimeUnitsPerSecond;
}

CTime CTime::GetCurrentTime() noexcept { return CTime(static_cast<LONGLONG>(std::time(nullptr))); }

int CTime::GetYear() const noexcept { return Local(m_time).tm_year + 1900; }
int CTime::GetMonth() const noexcept { return Local(m_time).tm_mon + 1; }
int CTime::GetDay() const noexcept { return Local(m_time).tm_mday; }
int CTime::GetHour() const noexcept { return Local(m_time).tm_hour; }
int CTime::GetMinute() const noexcept { return Local(m_time).tm_min; }
int CTime::GetSecond() const noexcept { return Local(m_time).tm_sec; }
int CTime::GetDayOfWeek() const noexcept { return Local(m_time).tm_wday + 1; }

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const noexcept {
    std::tm t{};
    std::time_t tt = static_cast<std::time_t>(m_time);
    if (localtime_r(&tt, &t) == nullptr || t.tm_year + 1900 < 1601 || t.tm_year + 1900 > 30827) return FALSE;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = 0;
    return TRUE;
}

BOOL CTime::GetAsFileTime(FILETIME& ft) const noexcept {
    constexpr LONGLONG kMinSeconds = -kFileTimeEpochOffset / kFileTimeUnitsPerSecond;
    constexpr LONGLONG kMaxSeconds = (INT64_MAX - kFileTimeEpochOffset) / kFileTimeUnitsPerSecond;
    if (m_time < kMinSeconds || m_time > kMaxSeconds) return FALSE;
    ULONGLONG units = static_cast<ULONGLONG>(m_time * kFileTimeUnitsPerSecond + kFileTimeEpochOffset);
    ft.dwLowDateTime = static_cast<DWORD>(units);
    ft.dwHighDateTime = static_cast<DWORD>(units >> 32);
    return TRUE;
}
