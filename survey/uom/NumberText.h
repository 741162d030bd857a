// Numbers of the unit formats in the user's notation: printed and read in
// the C conventions with the user's decimal separator put in and taken out.
// The process locale is never changed.
#pragma once

#include <string>

namespace survey {

// The user's decimal separator (LOCALE_SDECIMAL; "." when none is given),
// read once per process.
char16_t DecimalSeparator();

// printf's "%0*.*f" (zeroPad) or "%*.*f" of value, with the separator put
// in. The text is at most 255 units.
void AppendFixed(std::u16string& out, double value, int width, int precision, bool zeroPad);

// wcstod over text[begin, ...): white space skipped, then an optional sign,
// digits with the user's separator and an optional exponent. *end is the
// index after the number, begin itself when no number was read.
double ReadNumber(const std::u16string_view text, std::size_t begin, std::size_t* end);

}  // namespace survey
