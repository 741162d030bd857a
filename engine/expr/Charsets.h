// Charset names of Windows code page numbers, and four-character tags.
//
// The names and the set of known code pages are those of the engine's
// code-page table (engine/i18n/CodePages.h); the Unicode forms, which that
// table keeps under ids of its own, answer to their Windows numbers here
// (65001 UTF-8, 65000 UTF-7, 1200/1201 UTF-16LE/BE, 12000/12001
// UTF-32LE/BE). Names are ICU converter names; any ICU alias of a known
// converter is recognised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

namespace expr {

// The converter name of a code page into out (terminated); false for an
// unknown number or a buffer too small.
bool CodePageName(std::uint32_t codePage, char* out, std::size_t size);
// The code page of a charset name or alias, case-insensitively.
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
