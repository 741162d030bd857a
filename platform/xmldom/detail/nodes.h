// The node classes behind the DOM interfaces.
//
// A parent holds a reference on each child and each attribute; a child
// knows its parent without one. A node without a parent (made, removed, or
// left when its parent went) holds a reference on its document, so the
// document outlives every node kept by a caller; nodes of the document's
// own tree hold none, so there is no cycle. When the document goes its
// remaining nodes answer no owner document.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/com/slabs.h"
#include "platform/xmldom/dom.h"

namespace xmldom::detail {

class DocumentNode;
class NodeBase;

// An element, attribute or instruction name: one text per name and
// document, which the document's nodes point to (a tree of many elements
// has few names).
class InternedName {
public:
    InternedName() = default;
    explicit InternedName(const std::u16string* text) : text_(text) {}
    std::u16string_view view() const { return text_ ? std::u16string_view(*text_) : std::u16string_view(); }
    operator std::u16string_view() const { return view(); }
    friend bool operator==(const InternedName& a, const InternedName& b) {
        return a.text_ == b.text_ || a.view() == b.view();
    }
    friend bool operator==(const InternedName& a, std::u16string_view b) { return a.view() == b; }

private:
    const std::u16string* text_ = nullptr;
};

// What the nodes of one document share; each node counts itself in, so the
// link (and the names it keeps) outlives the document while nodes of it
// remain.
struct DocLink {
    DocumentNode* doc = nullptr;  // null once the document is gone
    std::atomic<std::size_t> nodes{0};

    // The document's text of the name (made on first use).
    InternedName Intern(std::u16string_view name);

private:
    std::unordered_set<std::u16string> names_;
    // The names asked for last: a parse asks for a few names in turn.
    std::array<const std::u16string*, 4> recent_{};
    std::size_t nextRecent_ = 0;
};

// A node's children or attributes, in order: smaller than a vector, as
// every node of a large tree has two. One node is held in place (most
// elements have one child, a text), more in an array of their own.
class NodeArray {
public:
    using iterator = NodeBase**;
    using const_iterator = NodeBase* const*;

    NodeArray() = default;
    NodeArray(const NodeArray&) = delete;
    NodeArray& operator=(const NodeArray&) = delete;
    ~NodeArray() {
        if (capacity_ > 1) ::operator delete(items_.many);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    NodeBase* operator[](std::size_t i) const { return begin()[i]; }
    NodeBase* front() const { return begin()[0]; }
    NodeBase* back() const { return begin()[size_ - 1]; }
    NodeBase* const* data() const { return begin(); }
    iterator begin() { return capacity_ > 1 ? items_.many : &items_.one; }
    iterator end() { return begin() + size_; }
    const_iterator begin() const { return capacity_ > 1 ? items_.many : &items_.one; }
    const_iterator end() const { return begin() + size_; }

    void reserve(std::size_t n) {
        if (n > capacity_) Grow(n);
    }
    void push_back(NodeBase* n) {
        if (size_ == capacity_) Grow(size_ + 1);
        begin()[size_++] = n;
    }
    void insert(const_iterator at, NodeBase* n);
    void erase(const_iterator at);
    void clear() { size_ = 0; }

private:
    // Room for at least n (twice the room, as a vector grows).
    void Grow(std::size_t n);

    union Items {
        NodeBase* one;  // while the room is one node
        NodeBase** many;
    } items_{nullptr};
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
};

// The private identity a node answers (without a reference) so that the
// library finds its own nodes behind an interface pointer.
inline constexpr IID IID_NodeBase = {0x6A3C1EF0, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0xF0}};

// The part of every node class that holds the node's data. The data of a
// large tree is most of what its walks read from memory, so it is kept
// small: no table of its own (the type tells the class), counts of 32 bits.
class NodeBase {
public:
    NodeBase(DOMNodeType type, DocLink* link);
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;

    // The node's own interface (the class its type names).
    IXMLDOMNode* Node();
    void Hold() { Node()->AddRef(); }
    void Drop() { Node()->Release(); }

    // The node behind an interface pointer of this library (null otherwise).
    static NodeBase* Of(IUnknown* p);

    // What walks read of every node comes first, together.
    const DOMNodeType type : 8;
    bool holdsDoc : 1 = false;  // a parentless node's reference on its document
    // Where the node stood among its parent's children when last looked up.
    mutable std::uint32_t indexHint = 0;
    NodeArray children;          // counted
    InternedName name;           // element, attribute, instruction target
    NodeBase* parent = nullptr;  // for an attribute: its element
    std::u16string value;        // attribute, text, CDATA, comment, instruction data
    NodeArray attrs;             // counted (elements)
    DocLink* const link;         // counted

    DocumentNode* Doc() const { return link->doc; }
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
    // The node classes' destructors run it (the count's last release
    // deletes the whole object).
    ~NodeBase();
};

// The node kinds: NodeT<I> answers I and the interfaces it extends.
template <class I>
class NodeT : public com::Object<I>, public NodeBase {
public:
    NodeT(DOMNodeType t, DocLink* l) : NodeBase(t, l) {}
    // The nodes of a tree are made and freed by the thousand together.
    static void* operator new(std::size_t n) { return com::Cut<NodeBase>(n); }
    static void operator delete(void* p, std::size_t n) { com::Uncut(p, n); }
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

// Asks the memory, without waiting, for the lines of a node object: from
// its start (the interface pointer), or from its NodeBase part.
void PrefetchObject(const void* start);
void PrefetchNode(const NodeBase* n);

// BSTR helpers.
HRESULT PutBstr(std::u16string_view text, BSTR* out);
inline std::u16string_view View(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }
// A VARIANT as text (VariantChangeType to VT_BSTR).
HRESULT VariantText(const VARIANT& v, std::u16string& out);

}  // namespace xmldom::detail
