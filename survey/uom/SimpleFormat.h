// The simple unit format: one or more fields, each a number in units of
// the field (counted per master unit) followed by its abbreviation: 12.346m,
// or degrees, minutes and seconds with their marks.
#pragma once

#include <string>
#include <vector>

#include "platform/com/stream.h"
#include "survey/uom/Interfaces.h"

namespace survey {

// More fields than this are refused by put_FieldCount and Load.
inline constexpr long kMaxFormatFields = 16;

struct FormatField {
    double unitsPerMasterUnit = 1.0;
    std::u16string abbreviation;
};

// Field values of |value| (magnitudes), rounded half up in the last field at
// `precision` decimals, with carries up to the first field. E_FAIL for a
// factor of 0 below a field; S_FALSE with no values for no fields.
HRESULT SplitValue(const std::vector<FormatField>& fields, double value, int precision, std::vector<double>& values);
// x rounded half up to p decimals (x not negative).
double RoundValue(double x, int p);
// d(f): the number of divisions by 10 until f is at most 1.
int DigitCount(double factor);
// The text of value in the fields' notation.
HRESULT FormatFields(const std::vector<FormatField>& fields, double value, int precision, std::u16string& text);
// S_OK and the value; S_FALSE when an abbreviation is missing or a number
// does not end at its abbreviation.
HRESULT ParseFields(const std::vector<FormatField>& fields, std::u16string_view text, double* value);

// A new SimpleUOMFormat with one reference.
HRESULT CreateSimpleFormat(IUnknown** out);
// The renderer information both format classes carry, from the module's
// string table.
HRESULT CreateRendererInfo(unsigned nameId, unsigned descriptionId, IUOMFormatRendererInfo** out);

// The classes a format's stream may hold inside it: identifier, category
// and scalar reference objects.
const com::AllowedClasses& FormatPartClasses();

}  // namespace survey
