// Charset names of Windows code page numbers, and four-character tags.
//
// Two frozen tables answer: the code-page table (51 Windows numbers, each
// with the ICU converter name it is opened with) and the alias table (200
// charset names and aliases, each with its number). The two are not inverse
// to each other (ISO_8859-1 names 1252, ISO-8859-1 28591). A name that the
// alias table lacks but that ICU lists as an alias of the converter of a
// code-page table entry answers that entry's number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

namespace expr {

// The converter name of a code page into out (terminated); false for a
// number outside the code-page table or a buffer too small (the longest name
// takes 13 bytes).
bool CodePageName(std::uint32_t codePage, char* out, std::size_t size);
// The code page of a charset name or alias, case-insensitively; false for an
// unknown name (UTF8 without its hyphen included).
bool CharsetCodePage(const char* name, std::uint32_t& codePage);
// True when the charset's characters take one byte each.
bool IsSingleByteCharset(const char* name);

// Up to four 8-bit characters, the first in the lowest byte.
std::uint32_t TextToTag(const char* text);
// The low byte of each of the first four units.
std::uint32_t WideTextToTag(const WCHAR* text);
// The four bytes of the tag and a zero byte; false when size < 5.
bool TagToText(std::uint32_t tag, char* out, std::size_t size);

}  // namespace expr
