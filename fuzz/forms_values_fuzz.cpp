// Typed value checks and conversions on arbitrary texts: u8 type code
// (mod 12), u8 user locale (mod 5), then the value as UTF-16LE. A value the
// check accepts converts to its stored form and back to itself; a stored
// date or time converts to a shown value the check accepts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forms/modules/Common.h"
#include "forms/modules/TypedValues.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/codepage.h"

namespace {

// US English, German, French, Arabic and Turkish, which differ in decimal and date separators. The
// target picks by remainder 5, so a change in the number of entries must be made there too.
constexpr LCID kLocales[] = {0x0409, 0x0407, 0x040C, 0x0401, 0x041F};

void Require(bool ok) {
    if (!ok) std::abort();
}

// A "${name}$" reference, valid for every type code whatever its text.
bool IsReference(std::u16string_view text) {
    // Blanks around the reference do not count. The shortest text accepted is "${}$", with an
    // empty name and four units.
    const std::u16string_view v = forms::TrimBlanks(text);
    return v.size() >= 4 && v.substr(0, 2) == u"${" && v.substr(v.size() - 2) == u"}$";
}

// Dates may be typed with dashes but are shown with slashes, so 29-02-2004 has to come back as
// 29/02/2004.
std::u16string Slashed(std::u16string t) {
    for (char16_t& c : t)
        if (c == u'-') c = u'/';
    return t;
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_values) {
    using namespace forms;
    fuzz::Input in{data, size};
    const auto type = static_cast<std::int16_t>(in.U8() % 12);
    // The locale belongs to the thread, which goes on to run other inputs, so the old one is put
    // back at the end.
    const LCID old = GetThreadLocale();
    SetThreadLocale(kLocales[in.U8() % 5]);
    const std::u16string value = in.Text();
    const bool valid = CheckTypedValue(value, type);
    // Lists and references can be valid for a date or time type without being a single date or
    // time, so the two round trips below leave them out.
    const bool list = value.find(u';') != std::u16string::npos || IsReference(value);

    // The length of 10 singles out a full date such as 31/12/2004 from other accepted texts, such
    // as N/R, that have no stored date to compare.
    if ((type == kTypeDate || type == kTypeDateNR) && valid && !list && value.size() == 10) {
        std::u16string stored = value;
        Require(DateToStored(stored) && IsStoredDate(stored));
        std::u16string shown = stored;
        Require(DateToDisplay(shown) && shown == Slashed(value));
    }
    // The same for times: 23:59:59 has 8 units, is stored as the six digits 235959 and must come
    // back unchanged.
    if ((type == kTypeTime || type == kTypeTimeNR) && valid && !list && value.size() == 8) {
        std::u16string stored = value;
        Require(TimeToStored(stored) && stored.size() == 6);
        std::u16string shown = stored;
        Require(TimeToDisplay(shown) && shown == value);
    }
    if (type == kTypeFloat && valid) {
        // False converts towards the stored form and true back to the user's. Lists are not left
        // out here, so a text with semicolons has to survive the round trip whole.
        const std::u16string stored = ConvertDecimalOfType(type, value, false);
        Require(ConvertDecimalOfType(type, stored, true) == value);
    }
    // The opposite direction, tried for every type code: the input is taken as a stored date, and
    // if it can be shown, the shown text must be valid and convert back to exactly the input.
    std::u16string date = value;
    if (DateToDisplay(date)) {
        Require(CheckTypedValue(date, kTypeDate));
        Require(DateToStored(date) && date == value);
    }
    std::u16string time = value;
    // Texts that the conversion accepts but leaves unchanged are skipped, since they give no shown
    // form to check.
    if (TimeToDisplay(time) && time != value) {
        Require(CheckTypedValue(time, kTypeTime));
        Require(TimeToStored(time) && time == value);
    }
    SetThreadLocale(old);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_values) {
    // Types stay below 12 and locales below 5, so the remainders in the target leave both bytes as
    // written here.
    const struct {
        std::uint8_t type, locale;
        const char16_t* text;
    } seeds[] = {{2, 1, u"-1,5e+3"}, {2, 0, u"3.25"}, {3, 0, u"2,5"}, {3, 0, u"-2147483648"}, {4, 0, u"31/12/2004"},
                 {4, 1, u"29-02-2004"}, {5, 0, u"N/R"}, {6, 0, u"23:59:59"}, {7, 0, u"n/r"}, {8, 0, u"20041231T235900"},
                 {1, 0, u"yes"}, {0, 0, u"${Price}$"}, {4, 0, u"20041231"}, {6, 0, u"235959"}, {3, 0, u"1;2;x"}};
    for (const auto& s : seeds) {
        std::vector<std::uint8_t> bytes = {s.type, s.locale};
        const std::vector<std::uint8_t> text = fuzz::WideBytes(s.text);
        bytes.insert(bytes.end(), text.begin(), text.end());
        w.Put("forms_values", bytes);
    }
}
