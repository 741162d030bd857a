// Small reading and writing helpers over the document object model.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/xmldom/dom.h"

namespace forms::dom {

// A BSTR argument for the length of one call.
class Bstr {
public:
    explicit Bstr(std::u16string_view text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// The text of a BSTR the caller owned, which is freed.
std::u16string Take(BSTR b);
std::u16string NameOf(IXMLDOMNode* node);
DOMNodeType TypeOf(IXMLDOMNode* node);
// The value of an attribute, text or comment; empty for others.
std::u16string ValueOf(IXMLDOMNode* node);
std::u16string XmlOf(IXMLDOMNode* node);
// The text of a node and its descendants; empty when it has none.
std::u16string TextOf(IXMLDOMNode* node);
_com_ptr_t<IXMLDOMNode> ParentOf(IXMLDOMNode* node);
_com_ptr_t<IXMLDOMNode> FirstChildOf(IXMLDOMNode* node);
// The children through the list, by index (a sibling walk costs more).
std::vector<_com_ptr_t<IXMLDOMNode>> ChildrenOf(IXMLDOMNode* node);
// The same into `out` (emptied first), whose room is used again.
void ChildrenInto(IXMLDOMNode* node, std::vector<_com_ptr_t<IXMLDOMNode>>& out);
// The children into `out` (emptied first) without a reference each where
// the document allows: valid while the node keeps them as children. `held`
// (emptied first) keeps the references that other documents give.
void ChildrenInto(IXMLDOMNode* node, std::vector<IXMLDOMNode*>& out, std::vector<_com_ptr_t<IXMLDOMNode>>& held);
std::vector<_com_ptr_t<IXMLDOMNode>> AttributesOf(IXMLDOMNode* node);
// The attribute's value; false when the element has none of that name.
bool AttributeOf(IXMLDOMNode* node, const std::u16string& name, std::u16string& value);
// The nodes the path selects; false when it is refused.
bool Select(IXMLDOMNode* node, std::u16string_view path, std::vector<_com_ptr_t<IXMLDOMNode>>& nodes);
// The object identity of a node (its IUnknown); null for null.
IUnknown* Identity(IXMLDOMNode* node);
// A new empty document; parses the text when given. Null on failure.
_com_ptr_t<IXMLDOMDocument> NewDocument();
bool LoadText(IXMLDOMDocument* document, std::u16string_view text);
// The document read from the file (a Windows path).
bool LoadFile(IXMLDOMDocument* document, const std::u16string& path);
// Sets the attribute of an element node, adding it when missing.
HRESULT SetAttribute(IXMLDOMNode* element, const std::u16string& name, const std::u16string& value);
// ASCII letters in upper case (keywords and markers).
std::u16string UpperAscii(std::u16string text);
// A deep copy of the node made by `document` (elements, attributes, texts,
// sections, comments and instructions).
_com_ptr_t<IXMLDOMNode> CopyInto(IXMLDOMDocument* document, IXMLDOMNode* node);

}  // namespace forms::dom
