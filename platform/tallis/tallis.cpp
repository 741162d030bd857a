/*
 * Turns a double into short decimal text. Format deals with the special values, rounds once in
 * scientific form to learn the exponent, then picks plain or exponent notation from it. The public
 * dtoa only widens the resulting characters to UTF-16.
 */
#include "platform/tallis/tallis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tallis {

namespace {

// "1.2300" -> "1.23", "5.000" -> "5"; text without a point is kept.
void DropTrailingZeros(std::string& s) {
    // Without this test "100" would shrink to "1".
    if (s.find('.') == std::string::npos) return;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
}

std::string Format(double value, int decimals, int digits) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";
    digits = std::clamp(digits, 1, 17);
    decimals = std::max(decimals, 0);
    // The rounded mantissa and its exponent: "d.ddddde±x".
    char buffer[64];
    // The exponent is read after rounding: 9.9996 with 4 digits prints as "1.000e+01", so it is 1
    // and not 0, and the plain text becomes "10.00", then "10".
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
    std::string scientific = buffer;
    const std::size_t e = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    if (exponent >= -decimals && exponent < digits) {
        // Precision shrinks as the exponent grows: 1234.5 with 6 digits has exponent 3, so two
        // decimals give "1234.50", then "1234.5".
        std::snprintf(buffer, sizeof buffer, "%.*f", digits - 1 - exponent, value);
        std::string plain = buffer;
        DropTrailingZeros(plain);
        return plain;
    }
    std::string mantissa = scientific.substr(0, e);
    DropTrailingZeros(mantissa);
    const int magnitude = std::abs(exponent);
    std::snprintf(buffer, sizeof buffer, "e%c%02d", exponent < 0 ? '-' : '+', magnitude);
    return mantissa + buffer;
}

}  // namespace

void dtoa(std::u16string& text, double value, int decimals, int digits) {
    const std::string s = Format(value, decimals, digits);
    text.assign(s.begin(), s.end());
}

}  // namespace tallis
