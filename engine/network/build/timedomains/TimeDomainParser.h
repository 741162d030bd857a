// Validity texts of restrictions ("[(h7){h2}]": from 7 o'clock for two
// hours; "[[(M6){M3}]*[(t2){d5}]]") turned into encoded validity ranges,
// pairs of 32-bit words the routing files store.
//
// A text is a bracketed expression of operands "(" units ")" with an
// optional duration "{" units "}", joined by "+" (union), "*"
// (intersection, distributed over unions) and "-" (exclusion). Units: m
// minutes, h hours, d day of month, M month, f / l weekday of the n-th week
// from the start / end of the month (n x 10 + weekday), t day of week, w / W
// week of year, y / Y year.
//
// Word layout (bit 0 least significant): 0-5 minutes mod 60; 6-10 hours
// (24: no time); 11-15 day of month (kind 1) or weekday (kinds 2-5); 14-16
// the week of the month (kinds 2, 3); 15-20 week of year (kind 5); 17-20
// month; 21-23 kind; 24-30 year - 2005 (1 for years up to 2005, 0: none;
// settled: C4, see design/routing.md); 31: in a start word the range is an
// intersection, in an end word it is excluded.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace netbuild {

struct STimeRangeWords {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    bool operator==(const STimeRangeWords&) const = default;
};

// One point in time or one duration of a validity text.
struct STimeSpec {
    std::int32_t kind = 0;  // 0 time of day / year only, 1 day or month, 2 / 3 n-th weekday from start / end, 4 weekday, 5 week of year
    bool noTime = true;     // no minute or hour given yet
    std::uint16_t minutes = 1440;
    std::uint8_t day = 0;
    std::uint8_t weekday = 0;
    std::uint8_t nthFromStart = 0;
    std::uint8_t nthFromEnd = 0;
    std::uint8_t week = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;
    bool untouched = true;  // no unit was ever set
};

// The encoded word of one point.
std::uint32_t EncodeTimeSpec(const STimeSpec& spec, bool flag);

// Appends the ranges of `text`, the excluded ones (end word bit 31) first,
// then the included ones; true when the whole text was understood. An empty
// text is understood and adds nothing. On failure nothing is appended.
//
// Every operator of the text is applied: a text whose operators cannot all
// be placed (an unbalanced bracket) is refused.
bool ParseTimeDomain(std::u16string_view text, std::vector<STimeRangeWords>& out);

}  // namespace netbuild
