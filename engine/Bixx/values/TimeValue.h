// CTimeValue: milliseconds on a calendar of 12 months of 31 days (372-day
// years); 0 is 1900-01-01 00:00:00.000. The value grows with the date, so it
// sorts as a plain integer; a date comes back by division only.
#pragma once

#include <cstdint>
#include <ctime>

class CTimeValue {
public:
    static constexpr std::int64_t kDay = 86400000;
    static constexpr std::int64_t kMonth = 31 * kDay;
    static constexpr std::int64_t kYear = 12 * kMonth;

    CTimeValue() noexcept = default;
    explicit CTimeValue(std::int64_t ms) noexcept : m_value(ms) {}

    // month index 0-11, day index 0-30.
    static CTimeValue ComposeTime(int year, int monthIndex, int dayIndex, int hour, int minute, int second,
                                  int millisecond) noexcept;
    // month 1-12, day 1-31.
    static CTimeValue FromParts(int year, int month, int day, int hour, int minute, int second,
                                int millisecond) noexcept;
    static CTimeValue FromLocalTime(const std::tm& t, int millisecond) noexcept;
    static CTimeValue Now() noexcept;
    static CTimeValue FromSeconds(std::int64_t seconds, std::int64_t milliseconds) noexcept {
        return CTimeValue(seconds * 1000 + milliseconds);
    }

    std::int64_t Value() const noexcept { return m_value; }
    int Year() const noexcept;
    int Month() const noexcept;  // 1-12
    int Day() const noexcept;    // 1-31
    int Hour() const noexcept;
    int Minute() const noexcept;
    int Second() const noexcept;
    int Milliseconds() const noexcept;

    // The date as the C library's broken-down local time, normalised by it
    // (31 February becomes 2 or 3 March).
    std::tm ToLocalTm() const noexcept;
    std::int64_t ToTime64() const noexcept;
    std::int32_t ToTime32() const noexcept;

private:
    std::int64_t InYear() const noexcept;  // 0 .. kYear - 1
    std::int64_t m_value = 0;
};
