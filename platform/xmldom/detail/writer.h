// The serialiser: nodes as XML text, a document as the bytes of its file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xmldom::detail {

class NodeBase;

// The node as XML text (for a document: its declaration without encoding,
// the top-level nodes one after the other).
void WriteNodeText(const NodeBase& node, std::u16string& out);

// The bytes of a document's file: in the encoding its declaration names
// (UTF-8 without one); characters the encoding lacks as character
// references. False with why when the encoding is unknown.
bool EncodeDocument(const NodeBase& document, bool lineBreaks, std::string& bytes, std::u16string& why);

// The pseudo-attributes of a declaration's data, in order.
std::vector<std::pair<std::u16string, std::u16string>> PseudoAttributes(std::u16string_view data);

// Appends text as UTF-8 (an unpaired surrogate as U+FFFD).
void AppendUtf8(std::u16string_view text, std::string& out);

}  // namespace xmldom::detail
