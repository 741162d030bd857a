// Character and text helpers of the formula language.
#pragma once

#include <cstdint>
#include <string>

namespace vxl {

bool IsLetter(char16_t c);
bool IsDigit(char16_t c);
bool IsIdentChar(char16_t c);
bool IsBlank(char16_t c);  // tab, line feed, carriage return, space
char16_t Upper(char16_t c);
char16_t Lower(char16_t c);
bool EqualNoCase(const std::u16string& a, const std::u16string& b);

// ASCII text as UTF-16.
std::u16string Widen(const char* text);
// The text in 8-bit characters (units above 0xFF become '?').
std::string Narrow(const char16_t* text);

// Leading blanks, an optional sign, decimal digits; 0 when none. The value
// wraps as a 64-bit number.
std::int64_t ParseInt64(const char16_t* text);

}  // namespace vxl
