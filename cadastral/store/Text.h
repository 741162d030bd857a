// Owned wide texts of the job records: null-ended UTF-16 strings allocated
// for one record and freed with it. Absent is a null reference.
#pragma once

#include <cstddef>
#include <string_view>

namespace cadastral {

// A new copy of text (null for a null text); null when memory is short.
char16_t* DupText(const char16_t* text);
char16_t* DupText(std::u16string_view text);
void FreeText(char16_t*& text);
// Frees the old text and takes a copy of the new one; false when memory is
// short (the old text is then kept).
bool ReplaceText(char16_t*& target, const char16_t* text);
std::size_t TextLength(const char16_t* text);
// Compares two texts; null equals the empty text.
bool TextEquals(const char16_t* a, const char16_t* b);
// Compares without regard to ASCII and Latin-1 letter case.
bool TextEqualsNoCase(const char16_t* a, const char16_t* b);
// Copies at most room - 1 characters and ends the text; the copied length.
std::size_t CopyTextBounded(char16_t* target, std::size_t room, const char16_t* text);

}  // namespace cadastral
