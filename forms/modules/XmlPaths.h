// Paths of nodes in the working document, in the selection language of
// its DOM (positions "[k]" from 0).
#pragma once

#include <string>

#include "platform/xmldom/dom.h"

namespace forms {

// "//" and the element steps from the top element down to the node; a step
// carries "[k]" when k elements of its name precede it among its siblings
// (comments, texts and instructions do not count). False, `path`
// untouched, for a node without an element step.
bool GetNodeXPath(IXMLDOMNode* node, std::u16string& path);

// "/#document/root/x" gives "//root/x" and the last step "x"; false (xpath
// empty) for a path without "/#document".
bool SplitDocumentPath(const std::u16string& path, std::u16string& xpath, std::u16string& leaf);

}  // namespace forms
