// Fonts and font sizes as the marker and text pages show and write them.
#pragma once

#include "platform/com/font.h"
#include "platform/gdi/gdi.h"
#include "platform/pannery/pannery.h"

namespace symbology {

// The font's face, weight, italic, underline, strike-out and character set,
// its height in screen pixels (at least 1); false (font unchanged) without
// a font.
bool FontToLogFont(IFontDisp* disp, LOGFONTW& font);

// A new font of the face, weight, character set and style of `font`, of
// `points` (rounded half away to 1/10000 point); null when it cannot be
// made.
_com_ptr_t<IFontDisp> LogFontToFont(const LOGFONTW& font, const char16_t* face, double points);

// The size in points that the height of `font` stands for, rounded half
// away from zero.
double LogFontPoints(const LOGFONTW& font);

// The size list's lower limit and decimals for the unit and its default
// sizes (the list's own in points, 1 to 10 otherwise).
void SetSizeLimits(KfFontSizesListCombo& sizes, LONG units);

// The size (points) shown in the list in the unit, clamped into its limits,
// added and selected; the shown size in points.
double ShowListSize(KfFontSizesListCombo& sizes, double points, LONG units);

// The list's size read into `points` (points); a size as shown and not
// changed keeps its value, as the list's rounded text read back would move
// it at every exchange. False when the list holds no size.
bool ReadListSize(const KfFontSizesListCombo& sizes, double& points, LONG units);

}  // namespace symbology
