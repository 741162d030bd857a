// The escapers of the predefined entities of XML, over the platform's table.
#pragma once

#include <string>
#include <string_view>

#include "platform/xmlload/XmlEntities.h"

// "&amp;", "&lt;", "&gt;", "&apos;" or "&quot;" for & < > ' "; null for
// every other unit.
inline const char16_t* XmlEntityOf(char16_t c) noexcept { return platformxml::XmlEntityOf(c); }

// text with each of & < > ' " replaced by its predefined entity.
std::u16string EscapeXmlEntities(std::u16string_view text);
