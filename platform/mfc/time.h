// CTime: an absolute time as 64-bit seconds since 1970-01-01 00:00:00 UTC;
// CTimeSpan: a signed difference of two times in seconds.
//
// The broken-down accessors (GetYear .. GetSecond, GetDayOfWeek) and the
// constructors from calendar fields and SYSTEMTIME work in the process's local
// time zone; FILETIME (100 ns units since 1601, UTC) converts exactly.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <compare>

#include "platform/win32/types.h"

class CTimeSpan {
public:
    constexpr CTimeSpan() noexcept = default;
    constexpr explicit CTimeSpan(LONGLONG seconds) noexcept : m_timeSpan(seconds) {}
    constexpr CTimeSpan(LONG days, int hours, int minutes, int seconds) noexcept
        : m_timeSpan(((static_cast<LONGLONG>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    constexpr LONGLONG GetTimeSpan() const noexcept { return m_timeSpan; }
    constexpr LONGLONG GetDays() const noexcept { return m_timeSpan / (24 * 3600); }
    constexpr LONGLONG GetTotalHours() const noexcept { return m_timeSpan / 3600; }
    constexpr LONG GetHours() const noexcept { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    constexpr LONGLONG GetTotalMinutes() const noexcept { return m_timeSpan / 60; }
    constexpr LONG GetMinutes() const noexcept { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    constexpr LONGLONG GetTotalSeconds() const noexcept { return m_timeSpan; }
    constexpr LONG GetSeconds() const noexcept { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }

    constexpr CTimeSpan operator+(CTimeSpan other) const noexcept { return CTimeSpan(m_timeSpan + other.m_timeSpan); }
    constexpr CTimeSpan operator-(CTimeSpan other) const noexcept { return CTimeSpan(m_timeSpan - other.m_timeSpan); }
    constexpr CTimeSpan& operator+=(CTimeSpan other) noexcept { m_timeSpan += other.m_timeSpan; return *this; }
    constexpr CTimeSpan& operator-=(CTimeSpan other) noexcept { m_timeSpan -= other.m_timeSpan; return *this; }
    constexpr auto operator<=>(const CTimeSpan&) const noexcept = default;

private:
    LONGLONG m_timeSpan = 0;
};

class CTime {
public:
    constexpr CTime() noexcept = default;
    constexpr explicit CTime(LONGLONG time) noexcept : m_time(time) {}
    // Local calendar time. nDST: 1 daylight saving time, 0 standard time,
    // -1 let the time zone decide. Fields outside their ranges (year 1900 ..
    // 3000, month 1 .. 12, day 1 .. 31, hour 0 .. 23, minute and second
    // 0 .. 59) are a programmer error.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    // Local calendar time of the SYSTEMTIME (milliseconds dropped).
    explicit CTime(const SYSTEMTIME& st, int nDST = -1);
    explicit CTime(const FILETIME& ft) noexcept;

    static CTime GetCurrentTime() noexcept;

    constexpr LONGLONG GetTime() const noexcept { return m_time; }

    int GetYear() const noexcept;
    int GetMonth() const noexcept;      // 1 .. 12
    int GetDay() const noexcept;        // 1 .. 31
    int GetHour() const noexcept;
    int GetMinute() const noexcept;
    int GetSecond() const noexcept;
    int GetDayOfWeek() const noexcept;  // 1 = Sunday .. 7 = Saturday

    // Local calendar fields (wMilliseconds 0); FALSE when the time cannot be
    // broken down.
    BOOL GetAsSystemTime(SYSTEMTIME& st) const noexcept;
    // The time as a FILETIME (UTC); FALSE before 1601.
    BOOL GetAsFileTime(FILETIME& ft) const noexcept;

    constexpr CTimeSpan operator-(CTime other) const noexcept { return CTimeSpan(m_time - other.m_time); }
    constexpr CTime operator+(CTimeSpan span) const noexcept { return CTime(m_time + span.GetTimeSpan()); }
    constexpr CTime operator-(CTimeSpan span) const noexcept { return CTime(m_time - span.GetTimeSpan()); }
    constexpr CTime& operator+=(CTimeSpan span) noexcept { m_time += span.GetTimeSpan(); return *this; }
    constexpr CTime& operator-=(CTimeSpan span) noexcept { m_time -= span.GetTimeSpan(); return *this; }
    constexpr auto operator<=>(const CTime&) const noexcept = default;

private:
    LONGLONG m_time = 0;
};

#pragma GCC visibility pop
