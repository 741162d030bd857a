#include "forms/modules/TypedValues.h"

#include <array>
#include <limits>

#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Locale.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "platform/forms/control.h"

namespace forms {
namespace {

constexpr std::int16_t kLocaleDecimal = 14;  // LOCALE_SDECIMAL

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c, char16_t upper) { return c == upper || c == upper + 32; }

bool AllDigits(std::u16string_view s) {
    if (s.empty()) return false;
    for (char16_t c : s)
        if (!IsDigit(c)) return false;
    return true;
}

// Two digits with a value of at most `max`.
bool TwoDigitsUpTo(std::u16string_view s, int max) {
    return s.size() == 2 && AllDigits(s) && (s[0] - u'0') * 10 + (s[1] - u'0') <= max;
}

// Whether IsValidDateText takes dates in the user's locale at all: its
// short-date picture must name a year, a month and a day. Once per locale
// (a locale's texts do not change).
bool LocaleReadsDates() {
    thread_local LCID known = 0;
    thread_local bool asked = false, reads = false;
    const LCID locale = UserLocale();
    if (!asked || known != locale) {
        std::u16string format;
        reads = IsValidDateText(u"2000/01/01", format);
        known = locale;
        asked = true;
    }
    return reads;
}

int DigitsValue(std::u16string_view s) {
    int v = 0;
    for (char16_t c : s) v = v * 10 + (c - u'0');
    return v;
}

// Year, month and day (already cut out as 4, 2 and 2 digits) make a date:
// what IsValidDateText says of "year/month/day", without building the text.
bool IsCalendarDate(std::u16string_view year, std::u16string_view month, std::u16string_view day) {
    if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return false;
    return year.size() == 4 && month.size() == 2 && day.size() == 2 && LocaleReadsDates() &&
           IsCalendarDay(DigitsValue(year), DigitsValue(month), DigitsValue(day));
}

// dd/mm/yyyy or dd-mm-yyyy naming a calendar date.
bool IsShownDate(std::u16string_view t) {
    auto separator = [](char16_t c) { return c == u'/' || c == u'-'; };
    return t.size() == 10 && separator(t[2]) && separator(t[5]) &&
           IsCalendarDate(t.substr(6, 4), t.substr(3, 2), t.substr(0, 2));
}

// hh:mm:ss with hours 00..23 and minutes and seconds 00..59.
bool IsShownTime(std::u16string_view t) {
    return t.size() == 8 && t[2] == u':' && t[5] == u':' && TwoDigitsUpTo(t.substr(0, 2), 23) &&
           TwoDigitsUpTo(t.substr(3, 2), 59) && TwoDigitsUpTo(t.substr(6, 2), 59);
}

// An optional sign and digits whose value fits 32 bits.
bool IsInt32Text(std::u16string_view t) {
    std::size_t i = 0;
    bool negative = false;
    if (!t.empty() && (t[0] == u'+' || t[0] == u'-')) {
        negative = t[0] == u'-';
        i = 1;
    }
    if (!AllDigits(t.substr(i))) return false;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        v = v * 10 + (t[i] - u'0');
        if (v > limit) return false;
    }
    return true;
}

// Digits, an optional sign first or right after the exponent, the decimal
// separator once and one exponent letter, neither first nor last, with at
// least one digit before the exponent.
bool IsFloatText(std::u16string_view t, char16_t separator) {
    bool seenSeparator = false, seenExponent = false, mantissaDigit = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        const bool last = i + 1 == t.size();
        if (IsDigit(c)) {
            if (!seenExponent) mantissaDigit = true;
        } else if (c == u'+' || c == u'-') {
            if (!(i == 0 || (seenExponent && IsLetter(t[i - 1], u'E') && !last))) return false;
        } else if (separator != 0 && c == separator && !seenExponent) {
            if (seenSeparator) return false;
            seenSeparator = true;
        } else if (IsLetter(c, u'E')) {
            if (seenExponent || i == 0 || last || !mantissaDigit) return false;
            seenExponent = true;
        } else {
            return false;
        }
    }
    return t.empty() || mantissaDigit;
}

bool CheckOne(std::u16string_view value, std::int16_t type, char16_t separator) {
    const std::u16string_view t = TrimBlanks(value);
    if (t.size() >= 4 && t.substr(0, 2) == u"${" && t.substr(t.size() - 2) == u"}$") return true;
    switch (type) {
        case kTypeBool:
            return IsBooleanWord(value);
        case kTypeFloat:
            return IsFloatText(t, separator);
        case kTypeInt:
            return t.empty() || IsInt32Text(t);
        case kTypeDateNR:
            if (EqualsAsciiCaseless(t, u"N/R")) return true;
            [[fallthrough]];
        case kTypeDate:
            return IsShownDate(t);
        case kTypeTimeNR:
            if (EqualsAsciiCaseless(t, u"N/R")) return true;
            [[fallthrough]];
        case kTypeTime:
            return IsShownTime(t);
        case kTypeDateTime:
            return t.size() == 15 && IsLetter(t[8], u'T') && IsCalendarDate(t.substr(0, 4), t.substr(4, 2), t.substr(6, 2)) &&
                   TwoDigitsUpTo(t.substr(9, 2), 23) && TwoDigitsUpTo(t.substr(11, 2), 59) &&
                   TwoDigitsUpTo(t.substr(13, 2), 59);
        default:
            return false;
    }
}

}  // namespace

bool UserDecimalSeparator(char16_t& separator) {
    std::u16string text;
    if (!GetLocaleText(kLocaleDecimal, text) || text.empty()) return false;
    separator = text.front();
    return true;
}

bool IsBooleanWord(std::u16string_view text) {
    static constexpr std::array<std::u16string_view, 8> kWords = {u"true", u"false", u"yes", u"no",
                                                                   u"on",   u"off",   u"1",   u"0"};
    for (std::u16string_view w : kWords)
        if (EqualsAsciiCaseless(text, w)) return true;
    return false;
}

bool CheckTypedValue(std::u16string_view value, std::int16_t type) {
    char16_t separator = 0;
    UserDecimalSeparator(separator);
    if (value.find(u';') != std::u16string_view::npos) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = value.find(u';', start);
            if (!CheckOne(value.substr(start, end == std::u16string_view::npos ? end : end - start), type, separator))
                return false;
            if (end == std::u16string_view::npos) return true;
            start = end + 1;
        }
    }
    return CheckOne(value, type, separator);
}

bool IsStoredDate(std::u16string_view text) {
    return text.size() == 8 && IsCalendarDate(text.substr(0, 4), text.substr(4, 2), text.substr(6, 2));
}

bool DateToDisplay(std::u16string& text) {
    if (!IsStoredDate(text)) return false;
    const std::u16string_view t(text);
    std::u16string shown;
    shown.reserve(10);
    shown.append(t.substr(6, 2)).append(1, u'/').append(t.substr(4, 2)).append(1, u'/').append(t.substr(0, 4));
    text = std::move(shown);
    return true;
}

bool DateToStored(std::u16string& text) {
    if (!IsShownDate(text)) return false;
    text = text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2);
    return true;
}

bool TimeToDisplay(std::u16string& text) {
    if (text.size() < 6) return false;
    const std::u16string_view t(text);
    std::u16string shown;
    shown.reserve(text.size() + 2);
    shown.append(t.substr(0, 2)).append(1, u':').append(t.substr(2, 2)).append(1, u':').append(t.substr(4));
    if (IsShownTime(shown)) text = std::move(shown);
    return true;
}

bool TimeToStored(std::u16string& text) {
    if (text.size() < 8) return false;
    if (IsShownTime(text)) text = text.substr(0, 2) + text.substr(3, 2) + text.substr(6, 2);
    return true;
}

std::u16string ConvertDecimalOfType(std::int16_t type, std::u16string_view value, bool towardsUser) {
    std::u16string out(value);
    char16_t separator = 0;
    if (type != kTypeFloat || !UserDecimalSeparator(separator)) return out;
    const char16_t from = towardsUser ? u'.' : separator, to = towardsUser ? separator : u'.';
    for (char16_t& c : out)
        if (c == from) c = to;
    return out;
}

std::u16string ConvertDecimal(const Control* control, std::u16string_view value, bool towardsUser) {
    if (control == nullptr) return {};
    return ConvertDecimalOfType(TagTypeCode(control->Tag()), value, towardsUser);
}

}  // namespace forms
