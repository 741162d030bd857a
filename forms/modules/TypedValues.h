// Typed value checks and the conversions between the stored and the shown
// form of dates, times and decimal numbers.
//
// Type codes (control tag field 1): 0 text, 1 BOOL, 2 FLOAT, 3 INT and
// COLOR, 4 DATE, 5 DATE_NR, 6 TIME, 7 TIME_NR, 8 DATETIME, 10 MEMO.
// Stored forms: yyyymmdd, hhmmss, yyyymmddThhmmss, numbers with ".";
// shown forms: dd/mm/yyyy, hh:mm:ss, numbers with the user's decimal
// separator. The check gives the same answer whether a dialog is shown or
// not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace forms {

class Control;

inline constexpr std::int16_t kTypeText = 0;
inline constexpr std::int16_t kTypeBool = 1;
inline constexpr std::int16_t kTypeFloat = 2;
inline constexpr std::int16_t kTypeInt = 3;
inline constexpr std::int16_t kTypeDate = 4;
inline constexpr std::int16_t kTypeDateNR = 5;
inline constexpr std::int16_t kTypeTime = 6;
inline constexpr std::int16_t kTypeTimeNR = 7;
inline constexpr std::int16_t kTypeDateTime = 8;
inline constexpr std::int16_t kTypeMemo = 10;

// The shown text `value` against the type: a ";"-list checks every part;
// "${...}$" passes every type; FLOAT is the user's notation (an optional
// sign, digits, one decimal separator, one exponent), INT an optional sign
// and digits within 32 bits (empty numbers pass), DATE dd/mm/yyyy or
// dd-mm-yyyy, TIME hh:mm:ss (00..23, 00..59, 00..59), DATETIME
// yyyymmddThhmmss, the _NR types also "N/R", BOOL one of the Boolean
// words; text and memo never pass (they have no typed form).
bool CheckTypedValue(std::u16string_view value, std::int16_t type);

// The Boolean words "true,false,yes,no,on,off,1,0", any case.
bool IsBooleanWord(std::u16string_view text);

// yyyymmdd -> dd/mm/yyyy for a stored calendar date; otherwise false and
// the text unchanged.
bool DateToDisplay(std::u16string& text);
// dd/mm/yyyy (or with "-") -> yyyymmdd for a shown calendar date;
// otherwise false and the text unchanged.
bool DateToStored(std::u16string& text);
// Eight digits that make a calendar date as yyyymmdd.
bool IsStoredDate(std::u16string_view text);
// hhmmss -> hh:mm:ss when the result is a valid time. True whenever the
// text has 6 or more characters, also when it stays unchanged.
bool TimeToDisplay(std::u16string& text);
// hh:mm:ss -> hhmmss for a valid time. True whenever the text has 8 or
// more characters, also when it stays unchanged.
bool TimeToStored(std::u16string& text);

// The user's decimal separator; false when the locale gives none.
bool UserDecimalSeparator(char16_t& separator);

// The value in the other notation for a FLOAT control (tag field 1 = 2):
// towards the user "." becomes the decimal separator, otherwise the
// separator becomes "."; other controls keep the value. Empty for no
// control.
std::u16string ConvertDecimal(const Control* control, std::u16string_view value, bool towardsUser);
// The same on a type code.
std::u16string ConvertDecimalOfType(std::int16_t type, std::u16string_view value, bool towardsUser);

}  // namespace forms
