// GUID text reading and new GUIDs: the one reader of the hexadecimal forms
// and the one generator for every layer above.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

namespace win32 {

// Reads a GUID's 32 hexadecimal digits (either case) from text[0..size),
// most significant first: 8 for Data1, 4 for Data2, 4 for Data3, then 8
// byte pairs; with `hyphens`, a '-' before Data2, Data3, Data4[0] and
// Data4[2] (the 36-character form). Each field is written to *guid as it
// completes. Returns the characters read (32 or 36), or 0 at the first
// character out of place or the end of the text before the last digit.
std::size_t ReadGuidDigits(const char* text, std::size_t size, bool hyphens, GUID* guid) noexcept;
std::size_t ReadGuidDigits(const char16_t* text, std::size_t size, bool hyphens, GUID* guid) noexcept;

// A new random GUID (version 4, variant 10) from the system's random bytes
// (libuuid when they cannot be had).
GUID NewGuid() noexcept;

}  // namespace win32
