// The default output XML: the attribute definition without its definition
// keywords, its own declaration kept.
#pragma once

#include <cstdint>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

inline constexpr std::int32_t kStatusNoAttributeDefinition = 412;

// "<?xml " with the pseudo-attributes of the document's declaration written
// name='value' and "?>"; false when the first child is no declaration.
bool GetXmlDeclaration(IXMLDOMDocument* document, std::u16string& declaration);

// True when the attribute name carries one of the definition keywords.
bool IsDefinitionKeywordAttribute(const std::u16string& attributeName);

// The default XML of the settings' attribute definition; empty with status
// 412 without one, 4 (the parser's reason) when it does not parse.
std::u16string CreateDefaultXml(clssGlobals_& settings);

}  // namespace forms
