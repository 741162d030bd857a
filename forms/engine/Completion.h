// Completing the input document from the definitions: the elements and
// plain attributes the form definition names, and the required elements
// and attributes of the attribute definition (created, or reported without
// touching the input).
#pragma once

#include <string>
#include <vector>

#include "forms/model/Groups.h"
#include "platform/com/ptr.h"
#include "platform/xmldom/dom.h"

namespace forms {

// True when the node has an attribute of the name (compared ignoring case);
// `value` is then its value trimmed, else unchanged.
bool GetNodeAttribute(IXMLDOMNode* node, const std::u16string& name, std::u16string& value);
// The upper-cased keyword of the name (empty without one); true for the
// element property keywords HEIGHT, WIDTH, LEFT, TOP, ALIGN, READONLY,
// TABINDEX, BOLD, LONGDESCRIPTION, TPDEF and VISIBLE.
bool IsAttributeKeyword(const std::u16string& attributeName, std::u16string& keyword);

// The finding text of a missing required element or attribute.
inline constexpr const char16_t* kElementNotDefined = u"Element not defined!";

// Adds to the input every element the form definition names below its
// document element (layout elements, frames, the header and scripts
// excepted; "__TAB__" pages count as their parent) and each plain
// attribute with the definition's value. False, with `error` naming the
// path, when a name makes a path the DOM refuses.
bool WalkFormFromRoot(IXMLDOMDocument* input, IXMLDOMDocument* formDefinition, std::u16string& error);

// The required elements and attributes of the attribute definition that
// the input lacks: created (with the definition's default text, and blank
// input elements filled from it) when `reporter` is null, else each one
// reported and the input left as it was. Entries that cannot be checked
// (a "_REQUIRED_" without a name, attributes when the document elements'
// names differ) are reported too, into `reporter` or else `notes`.
bool WalkDefsFromRoot(IXMLDOMDocument* input, IXMLDOMDocument* attributeDefinition, clsRptError* reporter,
                      std::vector<std::u16string>& notes, std::u16string& error);

}  // namespace forms
