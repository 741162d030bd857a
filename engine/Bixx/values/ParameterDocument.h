// The parameter documents of key encoders: one element, for example
// <params>4;99999</params> or <params buildertext="..." querytext="..."/>,
// optionally after an XML declaration and comments. Only the five named
// entities and character references are expanded; a document type
// declaration, a child element or anything after the element is refused.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvo2x0ixx {

struct ParameterElement {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::u16string text;
    // The value of an attribute; false when the element has none of that name.
    bool Attribute(const std::u16string& name, std::u16string* value) const;
};

// False when the text is not such a well-formed document.
bool ParseParameterElement(const std::u16string& document, ParameterElement* out);

}  // namespace kvo2x0ixx
