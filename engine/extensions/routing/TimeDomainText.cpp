#include "engine/extensions/routing/TimeDomainText.h"

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

namespace {

std::u16string Decimal(long long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::uint32_t Bits(std::uint32_t packed, int low, int count) { return (packed >> low) & ((1u << count) - 1); }

[[noreturn]] void Missing() { ThrowIMException(-16); }

// A point's year field holds year - 2005 (1 also for the years before);
// its text is the calendar year, which the build reads back to the same
// field. A duration's field is a count of years, written as it stands.
constexpr std::uint32_t kYearBase = 2005;

std::u16string StartYearText(const STimeDomainPoint& p) {
    return p.year == 0 ? std::u16string() : Decimal(static_cast<long long>(p.year) + kYearBase);
}

}  // namespace

STimeDomainPoint STimeDomainPoint::Decode(std::uint32_t packed) {
    STimeDomainPoint p;
    if (packed == 0) return p;
    p.flag = Bits(packed, 31, 1);
    p.year = Bits(packed, 24, 7);
    p.kind = Bits(packed, 21, 3);
    if (p.kind >= 1 && p.kind <= 4) p.month = Bits(packed, 17, 4);
    if (p.kind == 1) p.day = Bits(packed, 11, 5);
    if (p.kind == 2 || p.kind == 3) {
        p.weekOfMonth = Bits(packed, 14, 3);
        p.day = Bits(packed, 11, 3);
    }
    if (p.kind == 4) p.day = Bits(packed, 11, 3);
    if (p.kind == 5) {
        p.weekOfYear = Bits(packed, 15, 6);
        p.day = Bits(packed, 11, 3);
    }
    p.hour = Bits(packed, 6, 5);
    p.minute = Bits(packed, 0, 6);
    return p;
}

std::uint32_t STimeDomainPoint::Encode() const {
    std::uint32_t v = (flag & 1u) << 31 | (year & 0x7Fu) << 24 | (kind & 7u) << 21;
    if (kind >= 1 && kind <= 4) v |= (month & 0xFu) << 17;
    if (kind == 1) v |= (day & 0x1Fu) << 11;
    if (kind == 2 || kind == 3) v |= (weekOfMonth & 7u) << 14 | (day & 7u) << 11;
    if (kind == 4) v |= (day & 7u) << 11;
    if (kind == 5) v |= (weekOfYear & 0x3Fu) << 15 | (day & 7u) << 11;
    return v | (hour & 0x1Fu) << 6 | (minute & 0x3Fu);
}

std::uint32_t STimeDomainPoint::Get(int id) const {
    switch (id) {
    case kFlag: return flag;
    case kYear: return year;
    case kKind: return kind;
    case kMonth: return month;
    case kWeekOfYear: return weekOfYear;
    case kWeekOfMonth: return weekOfMonth;
    case kDay: return day;
    case kHour: return hour;
    case kMinute: return minute;
    default: return 0;
    }
}

void STimeDomainPoint::Set(int id, std::uint32_t value) {
    switch (id) {
    case kFlag: flag = value; break;
    case kYear: year = value; break;
    case kKind: kind = value; break;
    case kMonth: month = value; break;
    case kWeekOfYear: weekOfYear = value; break;
    case kWeekOfMonth: weekOfMonth = value; break;
    case kDay: day = value; break;
    case kHour: hour = value; break;
    case kMinute: minute = value; break;
    default: break;
    }
}

std::u16string STimeDomainPoint::FieldText(int id) const {
    const std::uint32_t v = Get(id);
    if (id == kMinute) return Decimal(v);
    if (id == kHour) return v == 24 ? u"" : Decimal(v);
    return v == 0 ? u"" : Decimal(v);
}

std::u16string STimeDomainPoint::ComponentText(bool durationForm) const {
    std::u16string t;
    auto part = [&](const char16_t* letter, int id) {
        const std::u16string f = FieldText(id);
        if (!f.empty()) t += letter + f;
    };
    if (durationForm)
        part(u"y", kYear);
    else if (year != 0)
        t += u"y" + StartYearText(*this);
    if (kind >= 1 && kind <= 4) part(u"M", kMonth);
    if (kind == 2 || kind == 3) {
        const std::u16string joined = FieldText(kWeekOfMonth) + FieldText(kDay);
        if (!joined.empty()) t += (kind == 2 ? u"f" : u"l") + joined;
    }
    if (kind == 1) part(u"d", kDay);
    if (kind == 4) part(u"t", kDay);
    if (kind == 5) {
        part(durationForm ? u"W" : u"w", kWeekOfYear);
        part(durationForm ? u"d" : u"t", kDay);
    }
    const std::u16string h = FieldText(kHour);
    if (!h.empty()) t += u"h" + h + u"m" + FieldText(kMinute);
    return t;
}

std::uint32_t STimeDomainPoint::DurationTo(const STimeDomainPoint& s) const {
    const STimeDomainPoint& e = *this;
    const auto i = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    const std::int32_t endMinutes = i(e.minute) + (e.hour == 24 ? 0 : 60 * i(e.hour));
    const std::int32_t startMinutes = i(s.minute) + (s.hour == 24 ? 0 : 60 * i(s.hour));
    std::int32_t days = e.kind != 0 && ((endMinutes == 0 && startMinutes == 0) || s.flag) ? 1 : 0;
    std::int32_t d = endMinutes - startMinutes;
    // A time of day that ends at midnight stores no day to borrow from; as
    // two points its end would read as the whole day.
    const bool midnightEnd = e.kind == 0 && e.hour == 0 && e.minute == 0;
    if (d < 0) {
        d += 1440;
        if (!s.flag && !midnightEnd) days -= 1;
    }
    if (d >= 1440) {
        days += d / 1440;
        d %= 1440;
    }
    bool borrow = false;
    if (e.kind == 1) {
        if (e.day != 0) days += i(e.day) - i(s.day);
    } else if (e.kind >= 2 && e.kind <= 5) {
        if (e.day != 0) {
            days = days + i(e.day) - i(s.day);
            if (days < 0) {
                days += 7;
                borrow = !s.flag;
            }
        }
    }
    std::int32_t w = 0;
    if (e.kind != 1) {
        w = -static_cast<std::int32_t>(borrow);
        if (e.kind == 2 && e.weekOfMonth != 0) w += i(e.weekOfMonth) - i(s.weekOfMonth);
        if (e.kind == 3 && e.weekOfMonth != 0) w += i(s.weekOfMonth) - i(e.weekOfMonth);
        if (w > 0) {
            days += 7 * w;
            w = 0;
        }
    }
    std::int32_t weeks = -static_cast<std::int32_t>(borrow);
    if (e.weekOfYear != 0) {
        if ((e.day == 0 && s.day == 0) || s.flag)
            weeks = static_cast<std::int32_t>(!borrow) + i(e.weekOfYear) - i(s.weekOfYear);
        else
            weeks += i(e.weekOfYear) - i(s.weekOfYear);
    }
    std::int32_t months = 0;
    bool borrow2 = false;
    if (e.month != 0) {
        months = i(e.month) - i(s.month);
        if (months < 0) {
            months += 12;
            borrow2 = !s.flag;
        }
        if ((e.day == 0 && s.day == 0 && e.weekOfMonth == 0 && s.weekOfMonth == 0) || s.flag) months += 1;
    }
    std::int32_t years = -static_cast<std::int32_t>(borrow2);
    if (e.year != 0) {
        // Only an end of kind 0 lies a year before start + duration (the
        // build's reading of "(y2006){y1}"); the year of a dated day is the
        // year the period ends in.
        if ((e.month != 0 || s.month != 0 || e.weekOfYear != 0 || s.weekOfYear != 0 || e.kind != 0) && !s.flag)
            years += i(e.year) - i(s.year);
        else
            years = static_cast<std::int32_t>(!borrow2) + i(e.year) - i(s.year);
    }
    STimeDomainPoint r;
    if (years >= 0 && months >= 0 && weeks >= 0 && w >= 0 && days >= 0 && d >= 0) {
        if (e.kind == 5 && weeks > 0) {
            r.kind = 5;
            r.weekOfYear = static_cast<std::uint32_t>(weeks);
        } else if (e.day != 0 || months > 0) {
            r.kind = 1;
            r.month = static_cast<std::uint32_t>(months);
        }
        r.flag = e.flag;
        r.year = static_cast<std::uint32_t>(years);
        r.day = static_cast<std::uint32_t>(days);
        r.hour = static_cast<std::uint32_t>(d / 60);
        r.minute = static_cast<std::uint32_t>(d % 60);
    } else {
        r.hour = 24;
    }
    return r.Encode();
}

std::u16string STimeDomainPoint::DomainText(const STimeDomainPoint& end) const {
    const STimeDomainPoint s = Decode(Encode());
    const STimeDomainPoint dur = Decode(end.DurationTo(s));
    // A duration of nothing at all (equal points) is empty too, so that it
    // gives the interval form rather than "{h0m0}".
    const bool zero = dur.year == 0 && dur.month == 0 && dur.weekOfYear == 0 && dur.weekOfMonth == 0 && dur.day == 0;
    const bool durationEmpty = zero && dur.minute == 0 && (dur.hour == 24 || dur.hour == 0);
    // No duration ends in a week without a weekday (the build carries whole
    // weeks into the weekday), gives a month to one point only (the build
    // adds months to a start without one as to January), gives a time of day
    // to one point only, or ends a day without times on another day without
    // counting days: such a range is written as its two points.
    const bool pointsOnly =
        !s.flag && ((end.kind == 5 && end.day == 0) ||
                    (end.kind >= 1 && end.kind <= 4 && (end.month == 0) != (s.month == 0)) ||
                    (s.hour == 24) != (end.hour == 24) || (s.hour == 24 && dur.day == 0 && end.day != s.day));
    std::u16string text;
    if (!durationEmpty && !pointsOnly) {
        if (s.flag) {
            // One bracket per component that both points give.
            std::vector<std::u16string> parts;
            // The build intersects a year only together with a midnight,
            // which is then the time of day of both points: the year
            // bracket carries it, and its duration may be none at all
            // ("(y2010h0)" ends in 2009).
            const bool yearAtMidnight = s.year != 0 && s.hour == 0 && s.minute == 0 && end.hour == 0 && end.minute == 0;
            if (yearAtMidnight)
                parts.push_back(u"[(y" + StartYearText(s) + u"h0m0)" +
                                (dur.year != 0 ? u"{y" + dur.FieldText(kYear) + u"}" : u"") + u"]");
            else if (!s.FieldText(kYear).empty() && !dur.FieldText(kYear).empty())
                parts.push_back(u"[(y" + StartYearText(s) + u"){y" + dur.FieldText(kYear) + u"}]");
            // Weekdays ending the day before they start span the whole week.
            const bool wholeWeek = s.kind >= 2 && s.day != 0 && end.day != 0 && dur.day == 0;
            const std::u16string dd = wholeWeek ? u"7" : dur.FieldText(kDay);
            const bool days = !s.FieldText(kDay).empty() && !dd.empty();
            if (s.kind >= 1 && s.kind <= 4 && !s.FieldText(kMonth).empty() && !dur.FieldText(kMonth).empty())
                parts.push_back(u"[(M" + s.FieldText(kMonth) + u"){M" + dur.FieldText(kMonth) + u"}]");
            if (s.kind == 1 && days) parts.push_back(u"[(d" + s.FieldText(kDay) + u"){d" + dd + u"}]");
            // The day of a week of the year is a weekday.
            if ((s.kind == 4 || s.kind == 5) && days) parts.push_back(u"[(t" + s.FieldText(kDay) + u"){d" + dd + u"}]");
            if ((s.kind == 2 || s.kind == 3) && !s.FieldText(kWeekOfMonth).empty() && !s.FieldText(kDay).empty() &&
                !dd.empty())
                parts.push_back(u"[(" + std::u16string(s.kind == 2 ? u"f" : u"l") + s.FieldText(kWeekOfMonth) +
                                s.FieldText(kDay) + u"){d" + dd + u"}]");
            if (!yearAtMidnight && !s.FieldText(kHour).empty() && !dur.FieldText(kHour).empty())
                parts.push_back(u"[(h" + s.FieldText(kHour) + u"m" + s.FieldText(kMinute) + u"){h" +
                                dur.FieldText(kHour) + u"m" + dur.FieldText(kMinute) + u"}]");
            // The week comes last: the build intersects the brackets from
            // the right, and takes only the weeks of a right-hand week
            // bracket, whose duration would otherwise run into the weekday.
            if (s.kind == 5 && !s.FieldText(kWeekOfYear).empty() && !dur.FieldText(kWeekOfYear).empty())
                parts.push_back(u"[(w" + s.FieldText(kWeekOfYear) + u"){W" + dur.FieldText(kWeekOfYear) + u"}]");
            // A single bracket reads back as a plain range: intersect the
            // whole day with it, which adds nothing but the flag.
            if (parts.size() == 1) parts.insert(parts.begin(), u"[(h0)]");
            std::u16string joined;
            for (std::size_t k = 0; k < parts.size(); ++k) joined += (k ? u"*" : u"") + parts[k];
            text = u"[" + joined + u"]";
        } else {
            if (s.IsEmpty()) Missing();
            text = u"[" + s.StartText() + dur.DurationText() + u"]";
        }
    } else {
        if (s.flag || s.IsEmpty() || end.IsEmpty()) Missing();
        text = u"[[" + s.StartText() + u"]-[" + end.StartText() + u"]]";
    }
    if (!text.empty()) text = (end.flag ? u"-" : u"+") + text;
    return text;
}

bool JoinTimeDomainTexts(const std::vector<std::u16string>& list, std::u16string& out) {
    std::u16string text;
    for (const std::u16string& t : list) text += t;
    if (text.size() > 1 && text[0] == u'+') text.erase(0, 1);
    out = std::move(text);
    return true;
}

bool AddTimeDomainText(std::vector<std::u16string>& list, std::uint32_t start, std::uint32_t end, bool* tooLong) {
    if (tooLong) *tooLong = false;
    try {
        const STimeDomainPoint s = STimeDomainPoint::Decode(start);
        const STimeDomainPoint e = STimeDomainPoint::Decode(end);
        if (start == 0) Missing();
        const std::u16string text = s.DomainText(e);
        std::u16string current;
        if (!JoinTimeDomainTexts(list, current)) Missing();
        if (current.size() + text.size() > 255) {
            if (tooLong) *tooLong = true;
            Missing();
        }
        if (text.empty()) return true;
        if (text[0] == u'+')
            list.insert(list.begin(), text);
        else
            list.push_back(text);
        return true;
    } catch (CException* x) {
        x->Delete();
        return false;
    }
}

}  // namespace routingext
