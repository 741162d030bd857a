// An XML document shown as a tree: elements black with their attributes
// (appended to the text or as grey child nodes), texts blue, comments green
// between asterisks; processing instructions and CDATA sections get no node.
// A node's colour (a COLORREF, red in the low byte) is its item data.
#pragma once

#include "platform/ui/controls/treeview.h"
#include "platform/xmldom/dom.h"

namespace forms {

inline constexpr COLORREF kTreeElement = 0, kTreeText = 16711680, kTreeComment = 32768, kTreeAttribute = 8421504;

// Clears the tree, then shows xmlNode's first child and its descendants
// under one expanded root; for a document, its document element (an XML
// declaration or a comment before it is not the root).
void FillXmlTree(IXMLDOMNode* xmlNode, HWND tree, bool bAttrAsNodes);
// The node n under the tree item parent (its attributes and children under
// parent when n is of a kind that gets no node).
void AddXmlTreeNode(IXMLDOMNode* n, HTREEITEM parent, HWND tree, bool bAttrAsNodes);

}  // namespace forms
