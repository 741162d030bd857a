// The predefined entities of XML, the one table of the escapers.
#pragma once

#include <string>
#include <string_view>

// "&amp;", "&lt;", "&gt;", "&apos;" or "&quot;" for & < > ' "; null for
// every other unit.
const char16_t* XmlEntityOf(char16_t c) noexcept;

// text with each of & < > ' " replaced by its predefined entity.
std::u16string EscapeXmlEntities(std::u16string_view text);
