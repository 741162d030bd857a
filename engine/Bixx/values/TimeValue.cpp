/*
 * Packs date fields into one millisecond count and unpacks them by division. All ways of building
 * from fields end in ComposeTime, which counts months and days from 0, and all field getters
 * except the year start from the non-negative remainder within the year. Conversion to C library
 * time goes back through these getters and lets mktime settle days the real calendar lacks.
 */
#include "engine/Bixx/values/TimeValue.h"

CTimeValue CTimeValue::ComposeTime(int year, int monthIndex, int dayIndex, int hour, int minute, int second,
                                   int millisecond) noexcept {
    // A month is 31 * 1440 = 44640 minutes, so 1 February 1900 becomes 2678400000 ms, exactly
    // kMonth. Fields are not range-checked; excess carries into the larger ones.
    const std::int64_t minutes = static_cast<std::int64_t>(monthIndex) * 44640 + static_cast<std::int64_t>(dayIndex) * 1440 +
                                 static_cast<std::int64_t>(hour) * 60 + minute;
    return CTimeValue((static_cast<std::int64_t>(year) - 1900) * kYear + (minutes * 60 + second) * 1000 + millisecond);
}

CTimeValue CTimeValue::FromParts(int year, int month, int day, int hour, int minute, int second,
                                 int millisecond) noexcept {
    return ComposeTime(year, month - 1, day - 1, hour, minute, second, millisecond);
}

CTimeValue CTimeValue::FromLocalTime(const std::tm& t, int millisecond) noexcept {
    return ComposeTime(t.tm_year + 1900, t.tm_mon, t.tm_mday - 1, t.tm_hour, t.tm_min, t.tm_sec, millisecond);
}

CTimeValue CTimeValue::Now() noexcept {
    // std::time counts whole seconds, hence the 0 milliseconds below.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FromLocalTime(local, 0);
}

std::int64_t CTimeValue::InYear() const noexcept {
    const std::int64_t r = m_value % kYear;
    // C++ remainders take the sign of the dividend: -1 becomes kYear - 1, the last millisecond of
    // 1899.
    return r < 0 ? r + kYear : r;
}

int CTimeValue::Year() const noexcept {
    std::int64_t q = m_value / kYear;
    if (m_value % kYear < 0) --q;  // rounding down for negative values
    return static_cast<int>(q + 1900);
}
int CTimeValue::Month() const noexcept { return static_cast<int>(InYear() / kMonth + 1); }
int CTimeValue::Day() const noexcept { return static_cast<int>(InYear() % kMonth / kDay + 1); }
int CTimeValue::Hour() const noexcept { return static_cast<int>(InYear() % kDay / 3600000); }
int CTimeValue::Minute() const noexcept { return static_cast<int>(InYear() % 3600000 / 60000); }
int CTimeValue::Second() const noexcept { return static_cast<int>(InYear() % 60000 / 1000); }
int CTimeValue::Milliseconds() const noexcept { return static_cast<int>(InYear() % 1000); }

std::tm CTimeValue::ToLocalTm() const noexcept {
    std::tm t{};
    t.tm_year = Year() - 1900;
    t.tm_mon = Month() - 1;
    t.tm_mday = Day();
    t.tm_hour = Hour();
    t.tm_min = Minute();
    t.tm_sec = Second();
    t.tm_isdst = 0;
    // Called for its effect on t, which it rewrites with normalised fields.
    std::mktime(&t);
    return t;
}

std::int64_t CTimeValue::ToTime64() const noexcept {
    std::tm t = ToLocalTm();
    return static_cast<std::int64_t>(std::mktime(&t));
}

std::int32_t CTimeValue::ToTime32() const noexcept { return static_cast<std::int32_t>(ToTime64()); }
