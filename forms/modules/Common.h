// Common functions of the form engine: folders, screen units, dates,
// Boolean words, escaped text, delimited lists and the string table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "platform/win32/types.h"

namespace forms {

struct clssGlobals_;

// Creates each missing folder of the path (Windows text or host form, split
// at the native separator). False, with `error` (when given) naming the
// folder that could not be made and the system's reason, on failure; true
// also when the folder existed.
bool MakeFolderPath(const std::u16string& path, std::u16string* error = nullptr);

// The text without the blanks (spaces, tabs) at both ends.
std::u16string_view TrimBlanks(std::u16string_view text);

// Screen units: 15 twips per pixel both ways.
std::int32_t TwipsToPixels(std::int32_t twips, bool vertical);
std::int32_t PixelsToTwips(std::int32_t pixels, bool vertical);

// Form scale modes the centring accepts.
inline constexpr std::int32_t kScaleTwips = 1, kScalePixels = 3;
// The place (twips) that centres a form of the outer size width x height
// twips on the primary screen. In pixel mode the size is taken in whole
// pixels and the place computed in pixels, then given in twips. False,
// nothing set, for any other scale mode.
bool CenterFormOnScreen(std::int32_t scaleMode, std::int32_t width, std::int32_t height, std::int32_t& left,
                        std::int32_t& top);
// Moves the form's window there (its outer size read from the window).
bool CenterFormOnScreen(HWND form, std::int32_t scaleMode);

// Every character outside "0".."9" becomes the first character of
// `replacement` (an empty replacement changes nothing).
void ReplaceNonDigits(std::u16string& text, std::u16string_view replacement);

// A day of the Gregorian calendar in the years 1 to 9999.
bool IsCalendarDay(int year, int month, int day);

// A year-month-day date text with any non-digit separators: a real calendar
// date (years 1 to 9999) written with four-digit year and two-digit month
// and day. `shortDateFormat` receives the user locale's short-date picture.
bool IsValidDateText(const std::u16string& text, std::u16string& shortDateFormat);

// True for an existing folder. Otherwise, with `showMessage`, the message
// "Invalid directory!" and the path goes through ShowMessage of `settings`.
bool FolderExists(const std::u16string& path, bool showMessage, clssGlobals_* settings = nullptr);

// The matrix-grid record set: no such component here, so always false with
// `recordset` left null.
bool CreateMatGridRecordset(void** recordset);

// TRUE, YES, 1 and ON (trimmed, any case) are true; everything else false.
bool IsTrueString(std::u16string_view text);

// The number at the start of the text (blanks before it skipped; a sign,
// digits and a "." fraction), as a number's text is read: "12ab" 12,
// "-2.5" -2.5. False, value 0, when the text starts with no number.
bool LeadingNumber(std::u16string_view text, double& value);

// The pieces of the text between delimiters (a non-empty delimiter); an
// empty text is one empty piece.
std::vector<std::u16string> SplitAll(std::u16string_view text, std::u16string_view delimiter);

// Backslash + character gives the character; a final lone backslash is
// dropped.
void UnescapeText(std::u16string_view text, std::u16string& out);

// Item `index` (from 0) of the text split at the delimiter; false, leaving
// `item`, for an index outside the list (an empty text has no items).
bool GetSplitItem(std::u16string_view text, std::int16_t index, std::u16string_view delimiter,
                  std::u16string& item);

// Every backslash-n pair becomes CR LF.
void ExpandNewlines(std::u16string_view text, std::u16string& out);

// The string-table text of the id in the user's language (0x409 or 0x407;
// others take 0x409) with ExpandNewlines applied; empty for an unknown id.
std::u16string LoadResText(std::int32_t id);

}  // namespace forms
