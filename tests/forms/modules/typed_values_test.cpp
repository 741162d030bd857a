/*
 * Checks how typed control values are validated and converted between the form shown to the user
 * and the form stored in the document. Tables pair a text and a type code with the expected
 * answer, and run under English and German because the decimal sign differs there. The conversions
 * for dates, times and decimals work in both directions, so a shown text is usually turned back
 * and compared with where it started. The last test also reads the type from a control's tag,
 * which needs a form with live controls.
 */
#include "forms/modules/TypedValues.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "platform/forms/form.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

using formstest::ScopedLocale;
using formstest::U8;

namespace forms {
namespace {

constexpr LCID kEnglish = 0x0409, kGerman = 0x0407;

// One row gives a text, its type code and the answer under each locale. The two answers differ
// just for FLOAT texts with a decimal sign: "1,5" fails in English and passes in German, while
// "1e-5" has no such sign and passes in both.
struct CheckRow {
    const char16_t* value;
    std::int16_t type;
    bool english;  // under en-US (decimal point ".")
    bool german;   // under de-DE (decimal comma)
};

// Every type code under both locales; the text is the shown form.
const CheckRow kChecks[] = {
    // placeholders pass every type
    {u"${Price}$", 0, true, true}, {u"${Price}$", 1, true, true}, {u"${Price}$", 2, true, true},
    {u"${Price}$", 3, true, true}, {u"${Price}$", 4, true, true}, {u"${Price}$", 5, true, true},
    {u"${Price}$", 6, true, true}, {u"${Price}$", 7, true, true}, {u"${Price}$", 8, true, true},
    {u"${Price}$", 10, true, true}, {u"  ${x}$ ", 3, true, true},
    // text and memo have no typed form
    {u"abc", 0, false, false}, {u"abc", 10, false, false}, {u"", 0, false, false},
    // BOOL
    {u"YES", 1, true, true}, {u"off", 1, true, true}, {u"0", 1, true, true}, {u"y", 1, false, false},
    {u"truth", 1, false, false},
    // FLOAT in the user's notation
    {u"1.5", 2, true, false}, {u"1,5", 2, false, true}, {u"-1,5e+3", 2, false, true}, {u"-1.5e+3", 2, true, false},
    {u"1,5,0", 2, false, false}, {u"e5", 2, false, false}, {u"1e+", 2, false, false}, {u"", 2, true, true},
    {u"3.25", 2, true, false}, {u"3,25", 2, false, true}, {u"-", 2, false, false}, {u"+e5", 2, false, false},
    {u"1e5e5", 2, false, false}, {u"1e-5", 2, true, true}, {u"1-5", 2, false, false},
    // INT
    {u"+7", 3, true, true}, {u"", 3, true, true}, {u"1;2;3", 3, true, true}, {u"1;2;x", 3, false, false},
    // DATE and DATE_NR, dd/mm/yyyy
    {u"31/12/2004", 4, true, true}, {u"31-12-2004", 4, true, true}, {u"1/1/2004", 4, false, false},
    {u"", 4, false, false}, {u"31/02/2004", 4, false, false},
    {u"29/02/2004", 4, true, true}, {u"3112/20/04", 4, false, false},
    {u"N/R", 4, false, false}, {u"n/r", 5, true, true}, {u"16/12/2026", 5, true, true},
    // TIME and TIME_NR, hh:mm:ss
    {u"23:59:00", 6, true, true}, {u"24:00:00", 6, false, false}, {u"23:59:59", 6, true, true}, {u"1:30:00", 6, false, false},
    {u"12:60:00", 6, false, false}, {u"12:30:0", 6, false, false}, {u"N/R", 7, true, true},
    {u"N/R", 6, false, false}, {u"00:00:00", 7, true, true},
    // DATETIME, yyyymmddThhmmss
    {u"20041231T235900", 8, true, true}, {u"20041231 235900", 8, false, false}, {u"20041231t000000", 8, true, true},
    {u"20041231T240000", 8, false, false}, {u"20041331T000000", 8, false, false},
};

// Empty text passes for FLOAT and INT but not for DATE. "N/R" passes for types 5 and 7 and fails
// for 4 and 6, in either letter case where both are tried. An INT may be a list with semicolons,
// where one bad piece such as the x in "1;2;x" fails the whole text. "3112/20/04" has the ten
// characters of a date but its separators stand in the wrong places.
TEST(FormsTypedValues, CheckTypedValueOfEveryTypeUnderEnglishAndGerman) {
    for (LCID lcid : {kEnglish, kGerman}) {
        ScopedLocale scope(lcid);
        ASSERT_TRUE(scope.ok());
        for (const CheckRow& r : kChecks)
            EXPECT_EQ(CheckTypedValue(r.value, r.type), lcid == kEnglish ? r.english : r.german)
                << std::hex << lcid << std::dec << " '" << U8(r.value) << "' type " << r.type;
    }
}

// Rows of the same text and type that hold under both locales.
void ExpectUnderBoth(const std::vector<std::pair<std::u16string, std::int16_t>>& rows, bool valid) {
    // Both locales are run because a check that let the decimal sign through would show up under
    // one of them alone; "2,5" and "2.5" must both fail as INT everywhere.
    for (LCID lcid : {kEnglish, kGerman}) {
        ScopedLocale scope(lcid);
        for (const auto& [value, type] : rows)
            EXPECT_EQ(CheckTypedValue(value, type), valid) << std::hex << lcid << " '" << U8(value) << "' type " << type;
    }
}

TEST(FormsTypedValues, IntIsAnOptionalSignAndDigitsWithin32Bits) {
    // The limits are tried from both sides: 2147483648 and -2147483649 lie one outside the 32-bit
    // range and fail, while 2147483647 and -2147483648 below are its ends and pass. A sign needs
    // digits after it, but leading zeros as in "007" do no harm.
    ExpectUnderBoth({{u"2,5", 3}, {u"2.5", 3}, {u"1e5", 3}, {u"--1", 3}, {u"2147483648", 3}, {u"-2147483649", 3},
                     {u"1-", 3}, {u"+", 3}},
                    false);
    // The bounds of a negative range such as -10..-1 are values of their own.
    ExpectUnderBoth({{u"-10", 3}, {u"-1", 3}, {u"2147483647", 3}, {u"-2147483648", 3}, {u"007", 3}}, true);
}

TEST(FormsTypedValues, SecondsAreRangeChecked) {
    // Second 60 is already refused, so there is no room for a leap second, and the rule is the
    // same for a time alone and for the time inside a DATETIME.
    ExpectUnderBoth({{u"23:59:60", 6}, {u"12:30:99", 6}, {u"12:30:99", 7}, {u"20041231T235960", 8}}, false);
    ExpectUnderBoth({{u"23:59:59", 6}, {u"20041231T235959", 8}}, true);
}

// The check reads nothing of a shown dialog: a date or time made of allowed
// characters is still checked whole.
TEST(FormsTypedValues, DateAndTimeChecksAreWholeAlways) {
    // "20261340" has digits but no separators, "99/99/9999" has the right shape but no such day,
    // and "::" shows that type 7 forgives "N/R" but not a half-typed time.
    ExpectUnderBoth({{u"20261340", 4}, {u"1/1/", 4}, {u"99/99/9999", 5}, {u"99:99:99", 6}, {u"::", 7},
                     {u"2026T", 8}},
                    false);
}

TEST(FormsTypedValues, DateAndTimeConversionsBothWays) {
    struct Row {
        const char16_t* stored;
        const char16_t* shown;  // null: the stored text does not convert
    };
    const Row dates[] = {{u"20041231", u"31/12/2004"}, {u"20261216", u"16/12/2026"}, {u"20040229", u"29/02/2004"},
                         {u"20041340", nullptr},       {u"abcdefgh", nullptr},        {u"2004123", nullptr}};
    for (const Row& r : dates) {
        std::u16string t = r.stored;
        // The conversion works in place: 20041231 becomes 31/12/2004. On failure the text must be
        // exactly what went in, as with month 13 in 20041340 or the seven characters of 2004123.
        EXPECT_EQ(DateToDisplay(t), r.shown != nullptr) << U8(r.stored);
        EXPECT_EQ(t, r.shown ? r.shown : r.stored) << U8(r.stored);
        if (!r.shown) continue;
        // Turning the shown date back must give the stored text again, so loading and saving an
        // unchanged date does not alter the document.
        EXPECT_TRUE(DateToStored(t)) << U8(r.stored);
        EXPECT_EQ(t, r.stored);
    }
    // Only a shown date converts; other 10-character texts stay as they are.
    for (const char16_t* bad : {u"abcdefghij", u"31/13/2004", u"2004/12/31", u"31.12.2004", u"1/1/2004"}) {
        std::u16string t = bad;
        EXPECT_FALSE(DateToStored(t)) << U8(bad);
        EXPECT_EQ(t, bad);
    }
    // Dashes are accepted like slashes, while the dots and the year-first order in the loop above
    // are refused.
    std::u16string dashed = u"31-12-2004";
    EXPECT_TRUE(DateToStored(dashed));
    EXPECT_EQ(dashed, u"20041231");
    EXPECT_TRUE(IsStoredDate(u"20041231"));
    EXPECT_FALSE(IsStoredDate(u"20041232"));

    std::u16string time = u"235959";
    EXPECT_TRUE(TimeToDisplay(time));
    EXPECT_EQ(time, u"23:59:59");
    EXPECT_TRUE(TimeToStored(time));
    EXPECT_EQ(time, u"235959");
    // For times the result does not say that a conversion took place: 235960 and, below, 24:00:00
    // return true and stay as they are. The false results come from texts of the wrong length,
    // 2359 and 23:59. A caller has to look at the text to know which form it holds.
    std::u16string late = u"235960";  // no such time: true, unchanged
    EXPECT_TRUE(TimeToDisplay(late));
    EXPECT_EQ(late, u"235960");
    std::u16string shortTime = u"2359";
    EXPECT_FALSE(TimeToDisplay(shortTime));
    std::u16string shown = u"24:00:00";
    EXPECT_TRUE(TimeToStored(shown));
    EXPECT_EQ(shown, u"24:00:00");
    std::u16string shortShown = u"23:59";
    EXPECT_FALSE(TimeToStored(shortShown));
}

// The stored-date check answers what the date text check of the user's
// locale says of the same year, month and day, under every locale and
// after switching between them.
TEST(FormsTypedValues, StoredDatesAsTheLocaleDateCheckHasThem) {
    // The February rows cover the leap year rule: 2004 and 2000 have a 29th, 2003 does not, and
    // 2100 does not because it divides by 100 but not by 400. The rest try year 0, the last day of
    // 9999, months 0 and 13, days 0, 31 and 32, wrong lengths and characters that are no digits.
    const char16_t* const texts[] = {u"20041231", u"20040229", u"20030229", u"21000229", u"20000229", u"00010101",
                                     u"00000101", u"99991231", u"20041301", u"20040001", u"20040100", u"20040132",
                                     u"20040431", u"2004123", u"200412311", u"2004-231", u"2004 231", u"abcdefgh"};
    for (int round = 0; round < 2; ++round)
        for (const auto& locale : formstest::AllLocales()) {
            ScopedLocale scope(locale.lcid);
            ASSERT_TRUE(scope.ok());
            for (std::u16string_view t : texts) {
                std::u16string format;
                // The expected answer is computed, not listed: 20041231 is checked as 2004/12/31.
                // The length is tested first, so the pieces are cut from eight characters. The
                // digit test at the end refuses texts such as "2004-231" whatever the locale check
                // makes of 2004/-2/31.
                const bool expected = t.size() == 8 && IsValidDateText(std::u16string(t.substr(0, 4)) + u"/" +
                                                                           std::u16string(t.substr(4, 2)) + u"/" +
                                                                           std::u16string(t.substr(6, 2)),
                                                                       format) &&
                                      t.find_first_not_of(u"0123456789") == std::u16string_view::npos;
                EXPECT_EQ(IsStoredDate(t), expected) << locale.name << " '" << U8(std::u16string(t)) << "'";
            }
        }
}

TEST(FormsTypedValues, ConvertDecimalOnlyForFloatControls) {
    struct Row {
        std::int16_t type;
        LCID lcid;
        const char16_t* stored;
        const char16_t* shown;
    };
    // Only the FLOAT rows under German change. The exponent in -1.5e+3 stays as it is, and the INT
    // and text rows keep their point although the locale has a comma.
    const Row rows[] = {{kTypeFloat, kGerman, u"3.25", u"3,25"}, {kTypeInt, kGerman, u"3.25", u"3.25"},
                        {kTypeFloat, kEnglish, u"3.25", u"3.25"}, {kTypeText, kGerman, u"1.5", u"1.5"},
                        {kTypeFloat, kGerman, u"-1.5e+3", u"-1,5e+3"}};
    for (const Row& r : rows) {
        ScopedLocale scope(r.lcid);
        // The last argument gives the direction: true goes from stored to shown, false goes back.
        // For "3.25" as FLOAT under German that is "3,25" and then "3.25" again.
        EXPECT_EQ(ConvertDecimalOfType(r.type, r.stored, true), r.shown) << U8(r.stored);
        EXPECT_EQ(ConvertDecimalOfType(r.type, r.shown, false), r.type == kTypeFloat ? r.stored : r.shown);
    }
    // Without a control the result is empty text, not the input handed back.
    EXPECT_EQ(ConvertDecimal(nullptr, u"3.25", true), u"");

    // The control's type is its tag's field 1.
    formstest::WindowScope windows;
    ScopedLocale german(kGerman);
    Form form(u"frmDecimal", u"Decimal", 6000, 3000);
    Control& price = form.Add(formstest::Desc(ControlKind::TextBox, u"txtPrice"));
    Control& count = form.Add(formstest::Desc(ControlKind::TextBox, u"txtCount", 900));
    // Both controls get the same text under the same locale below, so the type in the tag is the
    // one thing that can make their results differ.
    price.SetTag(MakeValueTag({.name = u"price", .type = kTypeFloat, .path = u"/#document/r/price"}));
    count.SetTag(MakeValueTag({.name = u"count", .type = kTypeInt, .path = u"/#document/r/count"}));
    EXPECT_EQ(ConvertDecimal(&price, u"3.25", true), u"3,25");
    EXPECT_EQ(ConvertDecimal(&price, u"3,25", false), u"3.25");
    EXPECT_EQ(ConvertDecimal(&count, u"3.25", true), u"3.25");
}

}  // namespace
}  // namespace forms
