// XML helpers of the index builder's documents (index descriptor, build
// parameters, encoder texts), all held in the engine's XML storage.
#pragma once

#include <string>

#include "engine/core/text/str_t.h"
#include "engine/core/xml/XMLStorage.h"
#include "platform/win32/types.h"

namespace kvo2x0ixx {

// Replaces & < > ' " by their entities, so that the result can stand in
// an attribute value.
std::u16string EscapeXmlText(const std::u16string& text);
// Replaces the entities &lt; &gt; &apos; &quot; &amp; by their characters
// in one pass from left to right; any other '&' stays.
std::u16string UnescapeXmlText(const std::u16string& text);

// GUID texts without braces: 36 characters, upper or lower case.
std::u16string GuidTextUpper(const GUID& g);
std::u16string GuidTextLower(const GUID& g);
// With or without braces, hexadecimal digits of either case; the all-zero
// GUID for a text that does not parse.
GUID ParseGuid(const std::u16string& text);

// Parses the text as an XML document into the storage; false when it is not
// well-formed (the storage is then unchanged).
bool LoadXmlText(const std::u16string& text, CXMLStorage* storage);

// The first element named `name` below `from`, in document order; false when
// there is none.
bool FindFirstElement(const CMyUnkPtr<CXMLElement>& from, LPCWSTR name, CMyUnkPtr<CXMLElement>& out);
// The value of the element's attribute, or false when it has none.
bool AttributeText(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name, std::u16string* value);
// Sets (adds or replaces) an attribute.
void SetAttribute(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name, const std::u16string& value);
// A new element appended to `parent`.
CMyUnkPtr<CXMLElement> AppendElement(const CMyUnkPtr<CXMLElement>& parent, LPCWSTR name);

// The element as XML text: start tag with its attributes in order (values
// escaped, in double quotes), its text and children, and the end tag; an
// element without text and children is written as an empty-element tag.
std::u16string ElementXml(const CXMLElement& element);

// The file exists and may be read and written.
bool FileIsWritable(const std::u16string& path);

// A narrow (8-bit) text, character by character.
std::u16string Wide(const char* text);
// The text of a str_t (empty for an empty one).
std::u16string TextOf(const decore::str_t& s);

}  // namespace kvo2x0ixx
