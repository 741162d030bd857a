// The node classes behind the DOM interfaces.
//
// A parent holds a reference on each child and each attribute; a child
// knows its parent without one. A node without a parent (made, removed, or
// left when its parent went) holds a reference on its document, so the
// document outlives every node kept by a caller; nodes of the document's
// own tree hold none, so there is no cycle. When the document goes its
// remaining nodes answer no owner document.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/xmldom/dom.h"

namespace xmldom::detail {

class DocumentNode;

struct DocLink {
    DocumentNode* doc = nullptr;  // null once the document is gone
};

// The private identity a node answers (without a reference) so that the
// library finds its own nodes behind an interface pointer.
inline constexpr IID IID_NodeBase = {0x6A3C1EF0, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0xF0}};

class NodeBase {
public:
    NodeBase(DOMNodeType type, std::shared_ptr<DocLink> link);
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;

    virtual IXMLDOMNode* Node() = 0;
    void Hold() { Node()->AddRef(); }
    void Drop() { Node()->Release(); }

    // The node behind an interface pointer of this library (null otherwise).
    static NodeBase* Of(IUnknown* p);

    // What walks read of every node comes first, together.
    DOMNodeType type;
    bool holdsDoc = false;            // a parentless node's reference on its document
    std::vector<NodeBase*> children;  // counted
    std::u16string name;              // element, attribute, instruction target
    NodeBase* parent = nullptr;       // for an attribute: its element
    std::u16string value;             // attribute, text, CDATA, comment, instruction data
    std::vector<NodeBase*> attrs;     // counted (elements)
    std::shared_ptr<DocLink> link;

    DocumentNode* Doc() const { return link ? link->doc : nullptr; }
    bool IsDeclaration() const { return type == NODE_PROCESSING_INSTRUCTION && name == u"xml"; }
    // Takes the node out of its parent's children or attributes (by index).
    void DetachChildAt(std::size_t i);
    void DetachAttrAt(std::size_t i);
    // Makes this a parentless node (taking a reference on the document).
    void BecomeRoot();
    // Gives this node the parent p (dropping its reference on the document
    // last, which may end the document).
    void AttachTo(NodeBase* p);
    // Constant time for a node reached from its sibling or appended last
    // (the hint), a search of the parent's children otherwise.
    std::size_t IndexInParent() const;
    mutable std::size_t indexHint = 0;  // where the node stood when last looked up
    NodeBase* Attr(std::u16string_view n) const;
    // The node name: "#text", "#comment", ... or `name`.
    std::u16string_view NodeName() const;
    void AppendText(std::u16string& out) const;

    // The IXMLDOMNode operations, shared by every kind.
    HRESULT GetNodeName(BSTR* out);
    HRESULT GetNodeValue(VARIANT* out);
    HRESULT PutNodeValue(const VARIANT& v);
    HRESULT GetParentNode(IXMLDOMNode** out);
    HRESULT GetChildNodes(IXMLDOMNodeList** out);
    HRESULT GetChild(bool first, IXMLDOMNode** out);
    HRESULT GetSibling(int step, IXMLDOMNode** out);
    HRESULT GetAttributes(IXMLDOMNamedNodeMap** out);
    HRESULT InsertBefore(IXMLDOMNode* newChild, NodeBase* ref, IXMLDOMNode** out);
    HRESULT ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out);
    HRESULT RemoveChild(IXMLDOMNode* child, IXMLDOMNode** out);
    HRESULT GetOwnerDocument(IXMLDOMDocument** out);
    HRESULT GetText(BSTR* out);
    HRESULT PutText(BSTR text);
    HRESULT GetXml(BSTR* out);
    HRESULT SelectNodes(BSTR path, IXMLDOMNodeList** out);
    HRESULT SelectSingleNode(BSTR path, IXMLDOMNode** out);

protected:
    virtual ~NodeBase();
};

// The node kinds: NodeT<I> answers I and the interfaces it extends.
template <class I>
class NodeT : public com::Object<I>, public NodeBase {
public:
    NodeT(DOMNodeType t, std::shared_ptr<DocLink> l) : NodeBase(t, std::move(l)) {}
    IXMLDOMNode* Node() override { return static_cast<I*>(this); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_NodeBase && ppv) {
            *ppv = static_cast<NodeBase*>(this);
            return S_OK;
        }
        return com::Object<I>::QueryInterface(riid, ppv);
    }
    HRESULT get_nodeName(BSTR* p) override { return GetNodeName(p); }
    HRESULT get_nodeValue(VARIANT* p) override { return GetNodeValue(p); }
    HRESULT put_nodeValue(VARIANT v) override { return PutNodeValue(v); }
    HRESULT get_nodeType(DOMNodeType* p) override { return p ? (*p = type, S_OK) : E_POINTER; }
    HRESULT get_parentNode(IXMLDOMNode** p) override { return GetParentNode(p); }
    HRESULT get_childNodes(IXMLDOMNodeList** p) override { return GetChildNodes(p); }
    HRESULT get_firstChild(IXMLDOMNode** p) override { return GetChild(true, p); }
    HRESULT get_lastChild(IXMLDOMNode** p) override { return GetChild(false, p); }
    HRESULT get_previousSibling(IXMLDOMNode** p) override { return GetSibling(-1, p); }
    HRESULT get_nextSibling(IXMLDOMNode** p) override { return GetSibling(1, p); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** p) override { return GetAttributes(p); }
    HRESULT insertBefore(IXMLDOMNode* n, VARIANT ref, IXMLDOMNode** p) override;
    HRESULT replaceChild(IXMLDOMNode* n, IXMLDOMNode* o, IXMLDOMNode** p) override { return ReplaceChild(n, o, p); }
    HRESULT removeChild(IXMLDOMNode* c, IXMLDOMNode** p) override { return RemoveChild(c, p); }
    HRESULT appendChild(IXMLDOMNode* n, IXMLDOMNode** p) override { return InsertBefore(n, nullptr, p); }
    HRESULT hasChildNodes(VARIANT_BOOL* p) override {
        return p ? (*p = children.empty() ? VARIANT_FALSE : VARIANT_TRUE, S_OK) : E_POINTER;
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** p) override { return GetOwnerDocument(p); }
    HRESULT get_text(BSTR* p) override { return GetText(p); }
    HRESULT put_text(BSTR t) override { return PutText(t); }
    HRESULT get_xml(BSTR* p) override { return GetXml(p); }
    HRESULT get_nodeTypedValue(VARIANT* p) override;
    HRESULT selectNodes(BSTR path, IXMLDOMNodeList** p) override { return SelectNodes(path, p); }
    HRESULT selectSingleNode(BSTR path, IXMLDOMNode** p) override { return SelectSingleNode(path, p); }

protected:
    ~NodeT() override = default;
};

class ElementNode final : public NodeT<IXMLDOMElement> {
public:
    using NodeT::NodeT;
    HRESULT get_tagName(BSTR* p) override { return GetNodeName(p); }
    HRESULT getAttribute(BSTR name, VARIANT* value) override;
    HRESULT setAttribute(BSTR name, VARIANT value) override;
    HRESULT removeAttribute(BSTR name) override;
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override;
    // Sets (or adds) the attribute name = value.
    void Set(std::u16string_view n, std::u16string_view v);
    // Puts the attribute node a in place of the one of its name (or last);
    // the replaced node, detached, with the caller's reference, or null.
    NodeBase* PutAttr(NodeBase* a);
};

class AttributeNode final : public NodeT<IXMLDOMAttribute> {
public:
    using NodeT::NodeT;
    HRESULT get_name(BSTR* p) override { return GetNodeName(p); }
    HRESULT get_value(VARIANT* p) override { return GetNodeValue(p); }
    HRESULT put_value(VARIANT v) override { return PutNodeValue(v); }
};

template <class I>
class CharacterNode final : public NodeT<I> {
public:
    using NodeT<I>::NodeT;
    HRESULT get_data(BSTR* p) override;
    HRESULT put_data(BSTR data) override;
};
using TextNode = CharacterNode<IXMLDOMText>;
using CDataNode = CharacterNode<IXMLDOMCDATASection>;
using CommentNode = CharacterNode<IXMLDOMComment>;

class InstructionNode final : public NodeT<IXMLDOMProcessingInstruction> {
public:
    using NodeT::NodeT;
    HRESULT get_target(BSTR* p) override { return GetNodeName(p); }
    HRESULT get_data(BSTR* p) override;
    HRESULT put_data(BSTR data) override;
};

// Makes a node of the document (parentless, holding the document).
NodeBase* MakeNode(DocumentNode* doc, DOMNodeType type, std::u16string_view name, std::u16string_view value);

// A list over a node's children (live) or over fixed nodes.
HRESULT MakeChildList(NodeBase* parent, IXMLDOMNodeList** out);
HRESULT MakeFixedList(std::vector<NodeBase*> nodes, IXMLDOMNodeList** out);  // takes the references

// One more or one fewer live object.
void CountObject(int delta);

// BSTR helpers.
HRESULT PutBstr(std::u16string_view text, BSTR* out);
inline std::u16string_view View(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }
// A VARIANT as text (VariantChangeType to VT_BSTR).
HRESULT VariantText(const VARIANT& v, std::u16string& out);

}  // namespace xmldom::detail
