// Validity periods of one-way rules and turn restrictions: packed 32-bit
// time points decoded, the duration from start to end derived, and the
// period written in the time-domain notation ("[(M5d1){M1}]": a start in
// round brackets, a duration in curly ones), texts of one feature joined
// into one text of at most 255 characters.
//
// Packed form: bit 31 flag, bits 24-30 year (settled: C4, see
// design/routing.md: seven bits), 21-23 kind, 17-20 month (kinds 1-4),
// 15-20 week of year (kind 5), 14-16 week of month (kinds 2, 3), 11-15 day
// of month (kind 1) or 11-13 weekday (kinds 2-5), 6-10 hour (24: no time),
// 0-5 minute.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace routingext {

struct STimeDomainPoint {
    // Field ids: the lowest bit of the field in the packed form.
    enum EField : int {
        kFlag = 31, kYear = 24, kKind = 21, kMonth = 17, kWeekOfYear = 15, kWeekOfMonth = 14, kDay = 11,
        kHour = 6, kMinute = 0,
    };
    std::uint32_t flag = 0, year = 0, kind = 0, month = 0, weekOfYear = 0, weekOfMonth = 0, day = 0, hour = 0,
                  minute = 0;

    static STimeDomainPoint Decode(std::uint32_t packed);
    std::uint32_t Encode() const;
    std::uint32_t Get(int id) const;
    void Set(int id, std::uint32_t value);
    // The field in decimal, or empty (0 is empty, but a minute is always
    // written and an hour unless it is 24).
    std::u16string FieldText(int id) const;
    // The start form writes the calendar year ("y2010" for field 5), the
    // duration form the count of years.
    std::u16string ComponentText(bool durationForm) const;
    std::u16string StartText() const { return u"(" + ComponentText(false) + u")"; }
    std::u16string DurationText() const { return u"{" + ComponentText(true) + u"}"; }
    // Called on the end point: the packed duration from `start`.
    std::uint32_t DurationTo(const STimeDomainPoint& start) const;
    // Called on the start point: the period's text; CIMExceptionEx -16 for
    // the forms that have no text.
    std::u16string DomainText(const STimeDomainPoint& end) const;
    bool IsEmpty() const {
        return year == 0 && month == 0 && weekOfYear == 0 && weekOfMonth == 0 && day == 0 && hour == 24 && minute == 0;
    }
};

// Adds the text of one period to the list (inclusions first, exclusions
// after); false (list unchanged) on any failure, with *tooLong set when the
// joined text would pass 255 characters.
bool AddTimeDomainText(std::vector<std::u16string>& list, std::uint32_t start, std::uint32_t end, bool* tooLong);
// The texts joined, without the leading "+".
bool JoinTimeDomainTexts(const std::vector<std::u16string>& list, std::u16string& out);

}  // namespace routingext
