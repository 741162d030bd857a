// Stand-in of the outside number-formatting library: the text of a double
// shown in a typed edit.
#pragma once

#include <string>

namespace tallis {

// The value rounded to `digits` significant digits (1..17; others are
// clamped): plain notation when its decimal exponent lies in
// -decimals .. digits - 1, else mantissa, 'e', sign and at least two
// exponent digits. Trailing zeros and a trailing point are dropped; a
// negative zero is "0"; "inf", "-inf" and "nan" for the rest. With
// decimals 4 the text is that of "%.<digits>g".
void dtoa(std::u16string& text, double value, int decimals, int digits);

}  // namespace tallis
