/*
 * Converts numeric fields between points and edit text, and checks them against bounds, without
 * touching any window. Bounds and values stay in points throughout; conversion happens only for
 * the text shown or read and for the spin position. SaveRangedField joins the warning and the
 * clamping for a page that saves.
 */
#include "symbology/pages/FieldRules.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernfold/kernfold.h"

namespace symbology {

namespace {

double Shown(double points, LONG units, bool convert) {
    return convert ? kf::ConvertUnits(points, kf::kUnitsPoints, units) : points;
}

std::u16string Widen(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Truncated toward zero, held within int for the "%i" of the texts.
int Truncated(double v) {
    // Converting NaN or a number beyond int to int is undefined in C++, so these cases are settled
    // before the cast.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

std::u16string IntegerText(double shown) { return Widen(std::to_string(Truncated(shown)).c_str()); }

}  // namespace

std::u16string FormatUnitText(double points, LONG units, bool convert) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", Shown(points, units, convert));
    return Widen(buffer);
}

double ParseUnitText(std::u16string_view text, LONG units, bool convert) {
    text = text.substr(0, kUnitTextLimit);
    // Only ASCII takes part in a number; anything else ends it.
    std::string ascii;
    for (char16_t c : text) ascii += c < 0x80 ? static_cast<char>(c) : '\x7F';
    const char* start = ascii.c_str();
    while (*start == ' ' || *start == '\t') ++start;
    // strtod would read hexadecimal and "inf"/"nan": only decimal numbers
    // count here.
    const char* p = start;
    if (*p == '+' || *p == '-') ++p;
    // A digit, or a point followed by a digit, has to come first: ".5" passes, while "-", "." and
    // "0x10" give 0.
    if (!(std::isdigit(static_cast<unsigned char>(*p)) ||
          (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1])))) ||
        (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')))
        return 0.0;
    double value = std::strtod(start, nullptr);
    // An overflow such as "1e400" comes back from strtod as infinity and counts as 0.
    if (!std::isfinite(value)) value = 0.0;
    return convert ? kf::ConvertUnits(value, units, kf::kUnitsPoints) : value;
}

std::optional<std::u16string> RangeWarning(double value, double lo, double hi, LONG units, bool convert) {
    if (!(value < lo || value > hi)) return std::nullopt;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Please enter a number between %i and %i", Truncated(Shown(lo, units, convert)),
                  Truncated(Shown(hi, units, convert)));
    return Widen(buffer);
}

Clamped ClampToRange(double value, double lo, double hi, LONG units, bool convert) {
    // The value becomes the exact bound while the text carries only its integer part: a bound of
    // 100 points shown in inches is about 1.39, so the text is "1".
    if (value > hi) return {hi, IntegerText(Shown(hi, units, convert))};
    if (value < lo) return {lo, IntegerText(Shown(lo, units, convert))};
    return {value, std::nullopt};
}

Clamped ClampAngle(double degrees) {
    if (degrees > 360.0) return {360.0, u"360"};
    if (degrees < -360.0) return {-360.0, u"-360"};
    return {degrees, std::nullopt};
}

SavedField SaveRangedField(double value, double lo, double hi, LONG units, bool convert) {
    // Both parts judge the same unclamped value; clamping first would leave nothing to warn about.
    return {RangeWarning(value, lo, hi, units, convert), ClampToRange(value, lo, hi, units, convert)};
}

SHORT SpinPosition(double points, LONG units, bool convert) {
    // Up to 32767 the position equals the truncated value. Above that the low 16 bits wrap: 40000
    // becomes -25536.
    const double shown = Shown(points, units, convert);
    // Beyond int the low bits of the truncation carry no meaning: the nearest
    // int stands in.
    return static_cast<SHORT>(static_cast<unsigned>(Truncated(shown)) & 0xFFFFu);
}

}  // namespace symbology
