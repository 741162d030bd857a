// Numbers, paths, dates, colours and angles between their stored values and
// the texts of the job files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace cadastral {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kRadiansPerSecond = 4.848136811095368e-06;

// The value with exactly decimals decimals (clamped to 1..10), rounded; a
// value that rounds to zero shows no sign. False (text emptied) for an
// infinite or not-a-number value.
bool FixedDecimalText(double value, int decimals, std::u16string& text);
// The angle brought into 0 <= a < 2 pi.
double NormalizeAngle(double radians);
// Reads the first min(width, 23) characters, blanks at both ends removed:
// empty gives 0 and 0; a decimal integer followed by nothing or a blank
// gives 1; anything else 0 and -1.
int ReadIntegerText(int32_t& value, const char16_t* text, int width);
const char16_t* YesNoText(int flag);
// Cuts an extension of exactly four characters (with the dot) from the file
// name, then appends extension.
std::u16string ChangeExtension(std::u16string_view path, std::u16string_view extension);
// Appends extension when the file name has no dot.
std::u16string AddDefaultExtension(std::u16string_view path, std::u16string_view extension);

// Dates.
std::u16string IsoDateFromDayFirst(const char16_t* text);
double DateTextToVariantDate(const char16_t* text);
// "%04d-%02d-%02d"; 0, or 1 when the date cannot be converted.
int VariantDateToText(double date, std::u16string& text);

// Colours: 32-bit colour references, red in the low byte.
int ParseColour(const char16_t* text, uint32_t& colour);
int ReadColourText(const char16_t* text, uint32_t& colour);
uint32_t ColourValueOf(const char16_t* text);
// A name of the colour table when it reads back to the colour, else
// "RGB(r,g,b)", or for a colour with its high byte set the decimal number
// that reads back to it.
std::u16string ColourText(uint32_t colour);

// Angle texts (radians).
int ReadDmsAngle(const char16_t* text, double& angle);
int ReadQuadrantBearing(const char16_t* text, double& bearing);
int ReadAngleText(const char16_t* text, double& angle);

// Characters outside 32..126 become blanks.
void PrintableOnly(std::u16string& text);

}  // namespace cadastral
