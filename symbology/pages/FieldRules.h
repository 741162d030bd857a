// The rules every symbol page applies to its numeric fields, apart from the
// windows: sizes are held in points and shown in the page's display unit
// (kf::voskUnits), range warnings and clamping to a field's bounds, and the
// position an up-down control steps from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace symbology {

// The longest edit text a size field reads.
inline constexpr std::size_t kUnitTextLimit = 18;

// A size in points shown in `units` when `convert`, as "%.4f".
std::u16string FormatUnitText(double points, LONG units, bool convert);

// The number at the start of at most kUnitTextLimit characters of `text`
// (leading blanks skipped; no number reads as 0), taken from `units` into
// points when `convert`. Never fails.
double ParseUnitText(std::u16string_view text, LONG units, bool convert);

// The warning text when `value` (points) lies outside [lo, hi] (points):
// "Please enter a number between %i and %i" with each bound converted into
// `units` when `convert` and then truncated toward zero; none inside.
std::optional<std::u16string> RangeWarning(double value, double lo, double hi, LONG units, bool convert);

// A value brought into its bounds: the bound it crossed, and the edit's new
// text (the bound's integer part in `units` when `convert`); a value inside
// is left alone with no text.
struct Clamped {
    double value;
    std::optional<std::u16string> text;
};
Clamped ClampToRange(double value, double lo, double hi, LONG units, bool convert);
// Angles: bounds -360 and 360, texts "-360" and "360", never converted.
Clamped ClampAngle(double degrees);

// A field read from its edit when the page saves: the range warning to show
// (if any), then the value clamped into its bounds, so that a value out of
// range is never written into the symbol (the edit then shows the bound).
struct SavedField {
    std::optional<std::u16string> warning;
    Clamped field;
};
SavedField SaveRangedField(double value, double lo, double hi, LONG units, bool convert);

// The up-down position a step starts from: the value in `units` when
// `convert`, truncated toward zero, its low 16 bits.
SHORT SpinPosition(double points, LONG units, bool convert);

}  // namespace symbology
