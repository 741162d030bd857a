/*
 * Implements the nodes of the tree, the lists and maps over them, and the fast readers that bypass
 * BSTR and VARIANT. The interface methods end in NodeBase, which keeps raw pointers to children,
 * attributes and parent, while each list owns one reference per entry. A node without a parent
 * holds its document, and gives that hold back when it is attached, so detached trees keep the
 * document alive without a cycle. Nodes of one document share a DocLink with their interned names
 * and a count of nodes, and the last node deletes it. MakeNode, AttachTo, BecomeRoot and the
 * Detach methods must be paired with care, since references pass through them silently.
 */
#include "platform/xmldom/detail/nodes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>

#include "platform/com/error.h"
#include "platform/xmldom/detail/document.h"
#include "platform/xmldom/detail/path.h"
#include "platform/xmldom/detail/writer.h"

namespace xmldom::detail {

namespace {

// Nodes, lists, maps and parse errors alive, as reported by LiveObjects. It is only a figure and
// orders no other memory, so relaxed access is enough.
std::atomic<long> g_live{0};

// The forms in which a caller may say "no reference node": empty, null, or an unknown without an
// object.
bool IsNull(const VARIANT& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return true;
    return v.vt == VT_UNKNOWN && !v.punkVal;
}

// The nodes of a list or map: the live children or attributes of an owner,
// or fixed nodes (held), with the cursor of nextNode.
template <class I>
class Sequence : public com::Object<I> {
public:
    // An owner is held here, so a live list stays usable after the caller lets go of the parent.
    // Fixed nodes must arrive already held; the destructor drops them.
    Sequence(NodeBase* owner, std::vector<NodeBase*> fixed) : owner_(owner), fixed_(std::move(fixed)) {
        if (owner_) owner_->Hold();
        CountObject(1);
    }
    HRESULT get_item(LONG index, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        *node = nullptr;
        // Fetched anew at each call, since the owner may have changed. An index that was valid
        // before can now give S_FALSE.
        const auto& v = Nodes();
        if (index < 0 || static_cast<std::size_t>(index) >= v.size()) return S_FALSE;
        *node = v[static_cast<std::size_t>(index)]->Node();
        (*node)->AddRef();
        return S_OK;
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(Nodes().size());
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** node) override {
        const HRESULT hr = get_item(next_, node);
        // The cursor is an index and moves only on success. In a live list of a, b, c, removing a
        // after it was returned leaves the cursor at 1, so the next call gives c.
        if (hr == S_OK) ++next_;
        return hr;
    }
    HRESULT reset() override {
        next_ = 0;
        return S_OK;
    }

protected:
    ~Sequence() override {
        if (owner_) owner_->Drop();
        for (NodeBase* n : fixed_) n->Drop();
        CountObject(-1);
    }
    virtual std::span<NodeBase* const> Owned() const = 0;
    // The owner decides: with one the list is live, without one it is the fixed nodes.
    std::span<NodeBase* const> Nodes() const {
        return owner_ ? Owned() : std::span<NodeBase* const>(fixed_.data(), fixed_.size());
    }

    NodeBase* owner_;

private:
    std::vector<NodeBase*> fixed_;
    LONG next_ = 0;
};

// A list of nodes: the live children of a parent or fixed nodes.
class NodeList final : public Sequence<IXMLDOMNodeList> {
public:
    using Sequence::Sequence;

private:
    ~NodeList() override = default;
    std::span<NodeBase* const> Owned() const override { return {owner_->children.data(), owner_->children.size()}; }
};

// The attributes of an element (live), or the pseudo-attributes of a
// declaration (fixed detached nodes).
class AttributeMap final : public Sequence<IXMLDOMNamedNodeMap> {
public:
    // A null element means fixed pseudo-attributes. Such a map can be read, but setNamedItem and
    // removeNamedItem give E_FAIL.
    AttributeMap(ElementNode* element, std::vector<NodeBase*> fixed)
        : Sequence(element, std::move(fixed)), element_(element) {}
    HRESULT getNamedItem(BSTR name, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        *node = nullptr;
        for (NodeBase* a : Nodes())
            if (a->name == View(name)) {
                *node = a->Node();
                (*node)->AddRef();
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT setNamedItem(IXMLDOMNode* node, IXMLDOMNode** outNode) override {
        if (!element_) return E_FAIL;
        NodeBase* a = NodeBase::Of(node);
        if (!a || a->type != NODE_ATTRIBUTE) return E_INVALIDARG;
        IXMLDOMAttribute* replaced = nullptr;
        const HRESULT hr = element_->setAttributeNode(static_cast<IXMLDOMAttribute*>(static_cast<AttributeNode*>(a)),
                                                      &replaced);
        // setAttributeNode hands over a reference to the attribute it displaced. This call has no
        // way to return it, so it is released; outNode gets the attribute just set.
        if (replaced) replaced->Release();
        if (SUCCEEDED(hr) && outNode) {
            *outNode = a->Node();
            a->Hold();
        }
        return hr;
    }
    HRESULT removeNamedItem(BSTR name, IXMLDOMNode** outNode) override {
        if (outNode) *outNode = nullptr;
        if (!element_) return E_FAIL;
        for (std::size_t i = 0; i < element_->attrs.size(); ++i) {
            NodeBase* a = element_->attrs[i];
            if (a->name != View(name)) continue;
            // Detaching leaves the list's reference with this method, which passes it to the
            // caller or drops it.
            element_->DetachAttrAt(i);
            if (outNode)
                *outNode = a->Node();
            else
                a->Drop();
            return S_OK;
        }
        return S_FALSE;
    }
private:
    ~AttributeMap() override = default;
    std::span<NodeBase* const> Owned() const override { return {owner_->attrs.data(), owner_->attrs.size()}; }

    ElementNode* element_;
};

HRESULT Fail(HRESULT hr, const std::u16string& what) {
    return com::ReportError(hr, IID_IXMLDOMNode, u"xmldom", what);
}

// Only these two kinds have children; on the other side of the same line are the kinds whose value
// can be read and written.
bool TakesChildren(const NodeBase* n) { return n->type == NODE_ELEMENT || n->type == NODE_DOCUMENT; }

}  // namespace

void CountObject(int delta) { g_live.fetch_add(delta, std::memory_order_relaxed); }

// The length is passed on, so embedded zero characters survive. Empty text still gives an
// allocated string, which is why a null result can only mean that memory ran out.
HRESULT PutBstr(std::u16string_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Converts without regard to an object's default value: kinds not listed, VT_NULL among them, are
// refused with out unchanged. Numbers are printed as ASCII into buf and widened at the end.
HRESULT VariantText(const VARIANT& v, std::u16string& out) {
    char buf[64];
    switch (v.vt) {
        case VT_BSTR: out.assign(View(v.bstrVal)); return S_OK;
        case VT_EMPTY: out.clear(); return S_OK;
        case VT_BOOL: out = v.boolVal ? u"True" : u"False"; return S_OK;
        case VT_I1: std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v.cVal)); break;
        case VT_UI1: std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.bVal)); break;
        case VT_I2: std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v.iVal)); break;
        case VT_UI2: std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.uiVal)); break;
        case VT_I4: std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(v.lVal)); break;
        case VT_UI4: std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v.ulVal)); break;
        case VT_INT: std::snprintf(buf, sizeof buf, "%d", v.intVal); break;
        case VT_UINT: std::snprintf(buf, sizeof buf, "%u", v.uintVal); break;
        case VT_I8: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.llVal)); break;
        case VT_UI8: std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v.ullVal)); break;
        // Seven digits for float and fifteen for double avoid showing binary rounding: a double
        // 0.1 prints as 0.1, where seventeen digits would give 0.10000000000000001.
        case VT_R4: std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v.fltVal)); break;
        case VT_R8: std::snprintf(buf, sizeof buf, "%.15g", v.dblVal); break;
        default: return DISP_E_TYPEMISMATCH;
    }
    out.assign(buf, buf + std::char_traits<char>::length(buf));
    return S_OK;
}

// At least doubles the room, so repeated inserts rarely copy: a full array of 4 gets room for 8.
// Sizes are kept in 32 bits, hence the upper bound and the exception beyond it.
void NodeArray::Grow(std::size_t n) {
    constexpr std::size_t kMost = UINT32_MAX;
    if (n > kMost) throw std::bad_alloc();
    const std::size_t room = std::max<std::size_t>(n, std::min<std::size_t>(2 * std::size_t{capacity_}, kMost));
    auto** fresh = static_cast<NodeBase**>(::operator new(room * sizeof(NodeBase*)));
    std::copy(begin(), end(), fresh);
    // Only a capacity above 1 has a heap block to free. Copy and free both read the old storage,
    // so they must come before items_.many is overwritten.
    if (capacity_ > 1) ::operator delete(items_.many);
    items_.many = fresh;
    capacity_ = static_cast<std::uint32_t>(room);
}

void NodeArray::insert(const_iterator at, NodeBase* n) {
    // Taken as an index before Grow, which would leave the iterator pointing into freed storage.
    const std::size_t i = static_cast<std::size_t>(at - begin());
    if (size_ == capacity_) Grow(size_ + 1);
    NodeBase** items = begin();
    // The ranges overlap and move to the right, so the copy has to start from the end.
    std::copy_backward(items + i, items + size_, items + size_ + 1);
    items[i] = n;
    ++size_;
}

// Closes the gap and keeps the capacity. References are not the array's concern: the caller now
// has the one that belonged to the erased entry.
void NodeArray::erase(const_iterator at) {
    NodeBase** items = begin();
    const std::size_t i = static_cast<std::size_t>(at - items);
    std::copy(items + i + 1, items + size_, items + i);
    --size_;
}

// Gives equal names within one link the same stored text. A few recent names are tried first, as
// documents repeat them, and only a miss goes to the full set.
InternedName DocLink::Intern(std::u16string_view name) {
    if (name.empty()) return {};
    for (const std::u16string* r : recent_)
        if (r && *r == name) return InternedName(r);
    // emplace returns the existing entry for a name already known. Its address is kept in nodes
    // and in recent_, so names_ must be a container that does not move its elements.
    const std::u16string* text = &*names_.emplace(name).first;
    // The slots are overwritten in turn, the oldest entry first.
    recent_[nextRecent_++ % recent_.size()] = text;
    return InternedName(text);
}

void PrefetchObject(const void* start) {
    // Every line the object touches, from the one its first byte is on.
    constexpr std::uintptr_t kLine = 64;
    // Rounded down to a line boundary. For example, 160 bytes from address 0x1010 touch the lines
    // at 0x1000, 0x1040 and 0x1080.
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    for (std::uintptr_t line = at & ~(kLine - 1); line < at + sizeof(ElementNode); line += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// Relies on the layout of the node classes, but only for a hint: a wrong address would cost the
// benefit, not correctness.
void PrefetchNode(const NodeBase* n) {
    // The object starts before its NodeBase part, with the counted interface.
    constexpr std::uintptr_t kBefore = sizeof(com::Object<IXMLDOMElement>);
    PrefetchObject(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(n) - kBefore));
}

// Counted in the link from the start; the destructor's last step takes this back.
NodeBase::NodeBase(DOMNodeType t, DocLink* l) : type(t), link(l) {
    link->nodes.fetch_add(1, std::memory_order_relaxed);
    CountObject(1);
}

// The cast shifts the pointer by an amount that depends on the class, so type must name the class
// really built. The result is not counted; callers add their own reference.
IXMLDOMNode* NodeBase::Node() {
    switch (type) {
        case NODE_ELEMENT: return static_cast<ElementNode*>(this);
        case NODE_ATTRIBUTE: return static_cast<AttributeNode*>(this);
        case NODE_TEXT: return static_cast<TextNode*>(this);
        case NODE_CDATA_SECTION: return static_cast<CDataNode*>(this);
        case NODE_COMMENT: return static_cast<CommentNode*>(this);
        case NODE_DOCUMENT: return static_cast<DocumentNode*>(this);
        default: return static_cast<InstructionNode*>(this);
    }
}

// Frees the subtree by recursion through Drop, so the depth of the tree is the depth of the stack.
NodeBase::~NodeBase() {
    // Each child's subtree goes before the next child is read: ask for the
    // next ones early, so a large tree is not freed one cache miss at a time.
    const std::size_t n = children.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 < n) PrefetchNode(children[i + 2]);
        NodeBase* c = children[i];
        c->parent = nullptr;
        // A child someone else still holds becomes a detached root and holds the document itself.
        // A child held by nobody goes in the Drop and gives that hold back.
        c->BecomeRoot();
        c->Drop();
    }
    for (NodeBase* a : attrs) {
        a->parent = nullptr;
        a->BecomeRoot();
        a->Drop();
    }
    if (holdsDoc) {
        // This may destroy the document. The link remains valid, because this node is still
        // counted in it until the next step.
        if (DocumentNode* d = Doc()) d->Node()->Release();
    }
    // The last node of all deletes the link, whether that is the document or a node that outlived
    // it. The acquire-release order makes earlier uses by other threads visible before the delete.
    if (link->nodes.fetch_sub(1, std::memory_order_acq_rel) == 1) delete link;
    CountObject(-1);
}

// Recognises nodes of this implementation by an interface id of their own; null or a foreign
// object gives null. The callers do not release the result.
NodeBase* NodeBase::Of(IUnknown* p) {
    if (!p) return nullptr;
    void* self = nullptr;
    if (p->QueryInterface(IID_NodeBase, &self) != S_OK) return nullptr;
    return static_cast<NodeBase*>(self);
}

// Lets a detached tree keep its document alive through its root. holdsDoc allows one hold per
// node, so a second call changes nothing, and the document does not hold itself.
void NodeBase::BecomeRoot() {
    if (holdsDoc || type == NODE_DOCUMENT) return;
    if (DocumentNode* d = Doc()) {
        d->Node()->AddRef();
        holdsDoc = true;
    }
}

// The counterpart of BecomeRoot. A node inside the document's tree must not hold the document, or
// the two would keep each other alive for good. The reference for the parent's list is the
// caller's business.
void NodeBase::AttachTo(NodeBase* p) {
    parent = p;
    if (holdsDoc) {
        holdsDoc = false;
        if (DocumentNode* d = Doc()) d->Node()->Release();
    }
}

// Takes the child out without dropping the list's reference, which the caller must drop or pass
// on. BecomeRoot must run while the document is still reachable.
void NodeBase::DetachChildAt(std::size_t i) {
    NodeBase* c = children[i];
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    c->parent = nullptr;
    c->BecomeRoot();
}

// The same for an attribute: its reference is left to the caller.
void NodeBase::DetachAttrAt(std::size_t i) {
    NodeBase* a = attrs[i];
    attrs.erase(attrs.begin() + static_cast<std::ptrdiff_t>(i));
    a->parent = nullptr;
    a->BecomeRoot();
}

// Needs a parent that lists this node as a child, so attributes must be kept away from it. The
// hint is checked before use: after an earlier sibling goes, hint 5 points at another node, the
// search finds 4 and stores it.
std::size_t NodeBase::IndexInParent() const {
    const auto& v = parent->children;
    if (indexHint < v.size() && v[indexHint] == this) return indexHint;
    const auto i = static_cast<std::size_t>(std::find(v.begin(), v.end(), this) - v.begin());
    indexHint = static_cast<std::uint32_t>(i);
    return i;
}

NodeBase* NodeBase::Attr(std::u16string_view n) const {
    for (NodeBase* a : attrs)
        if (a->name == n) return a;
    return nullptr;
}

void NodeBase::AppendText(std::u16string& out) const {
    switch (type) {
        case NODE_TEXT:
        case NODE_CDATA_SECTION: out += value; return;
        case NODE_ELEMENT:
        case NODE_DOCUMENT:
            // Comments and instructions inside an element are left out, so x, a comment and a
            // child element with y give "xy". Asked directly, a comment gives its own value
            // through the default case.
            for (const NodeBase* c : children)
                if (c->type != NODE_COMMENT && c->type != NODE_PROCESSING_INSTRUCTION) c->AppendText(out);
            return;
        default: out += value; return;
    }
}

std::u16string_view NodeBase::NodeName() const {
    switch (type) {
        case NODE_TEXT: return u"#text";
        case NODE_CDATA_SECTION: return u"#cdata-section";
        case NODE_COMMENT: return u"#comment";
        case NODE_DOCUMENT: return u"#document";
        default: return name;
    }
}

HRESULT NodeBase::GetNodeName(BSTR* out) { return PutBstr(NodeName(), out); }

HRESULT NodeBase::GetNodeValue(VARIANT* out) {
    if (!out) return E_POINTER;
    // Overwrites without freeing, so the caller must pass a variant that owns nothing.
    VariantInit(out);
    if (TakesChildren(this)) {
        out->vt = VT_NULL;
        return S_FALSE;
    }
    out->vt = VT_BSTR;
    return PutBstr(value, &out->bstrVal);
}

HRESULT NodeBase::PutNodeValue(const VARIANT& v) {
    if (TakesChildren(this)) return E_FAIL;
    std::u16string text;
    // Converted into a local first, so a value of an unsupported type leaves the node as it was.
    if (HRESULT hr = VariantText(v, text); FAILED(hr)) return hr;
    value = std::move(text);
    return S_OK;
}

HRESULT NodeBase::GetParentNode(IXMLDOMNode** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An attribute does have a parent pointer, to its element, but in the DOM it has neither
    // parent nor siblings.
    if (!parent || type == NODE_ATTRIBUTE) return S_FALSE;
    *out = parent->Node();
    parent->Hold();
    return S_OK;
}

HRESULT NodeBase::GetChildNodes(IXMLDOMNodeList** out) { return MakeChildList(this, out); }

HRESULT NodeBase::GetChild(bool first, IXMLDOMNode** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (children.empty()) return S_FALSE;
    NodeBase* c = first ? children.front() : children.back();
    *out = c->Node();
    c->Hold();
    return S_OK;
}

HRESULT NodeBase::GetSibling(int step, IXMLDOMNode** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!parent || type == NODE_ATTRIBUTE) return S_FALSE;
    const std::size_t i = IndexInParent();
    if (step < 0 ? i == 0 : i + 1 >= parent->children.size()) return S_FALSE;
    NodeBase* s = parent->children[step < 0 ? i - 1 : i + 1];
    // The neighbour's place is known here. Storing it lets a walk from sibling to sibling avoid a
    // search at each step.
    s->indexHint = static_cast<std::uint32_t>(step < 0 ? i - 1 : i + 1);
    *out = s->Node();
    s->Hold();
    return S_OK;
}

HRESULT NodeBase::GetAttributes(IXMLDOMNamedNodeMap** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (type == NODE_ELEMENT) {
        *out = new AttributeMap(static_cast<ElementNode*>(this), {});
        return S_OK;
    }
    if (!IsDeclaration()) return S_FALSE;
    std::vector<NodeBase*> pseudo;
    // The value of a declaration such as version="1.0" encoding="UTF-8" is split into two
    // attribute nodes. They are detached copies whose references the map takes over, so changing
    // one does not change the declaration.
    for (const auto& [n, v] : PseudoAttributes(value)) pseudo.push_back(MakeNode(Doc(), NODE_ATTRIBUTE, n, v));
    *out = new AttributeMap(nullptr, std::move(pseudo));
    return S_OK;
}

// Inserts before ref, or at the end when ref is null, moving the node if it already has a parent.
// The checks all come before the first change, so a refusal leaves both places as they were.
HRESULT NodeBase::InsertBefore(IXMLDOMNode* newChild, NodeBase* ref, IXMLDOMNode** out) {
    if (out) *out = nullptr;
    NodeBase* n = Of(newChild);
    if (!n) return E_INVALIDARG;
    if (!TakesChildren(this)) return Fail(E_FAIL, u"this node cannot have children");
    if (n->type == NODE_ATTRIBUTE || n->type == NODE_DOCUMENT)
        return Fail(E_INVALIDARG, u"an attribute or document cannot be a child");
    // Comparing links also works when the document itself is already gone.
    if (n->link != link) return Fail(E_INVALIDARG, u"the node belongs to another document");
    // Starts with this node and climbs to the root, which rules out both the node itself and its
    // ancestors. Either would close a loop in the tree.
    for (NodeBase* a = this; a; a = a->parent)
        if (a == n) return Fail(E_INVALIDARG, u"a node cannot be inserted into itself");
    if (ref && ref->parent != this) return Fail(E_INVALIDARG, u"the reference node is not a child of this node");
    if (type == NODE_DOCUMENT) {
        if (n->type == NODE_TEXT || n->type == NODE_CDATA_SECTION)
            return Fail(E_FAIL, u"text cannot be inserted at the top level of a document");
        if (n->type == NODE_ELEMENT)
            for (NodeBase* c : children)
                if (c->type == NODE_ELEMENT && c != n) return Fail(E_FAIL, u"the document already has a root element");
    }
    // The node is to go before itself, so it is already in place. Going on would detach it and
    // then fail to find it as the reference.
    if (ref == n) {
        if (out) *out = n->Node(), n->Hold();
        return S_OK;
    }
    n->Hold();  // kept across the move, then the new parent's
    if (n->parent) {
        n->parent->DetachChildAt(n->IndexInParent());
        n->Drop();  // the old parent's
    }
    // Searched after the detach, because a move within one parent shifts the places: to put a
    // before c in a, b, c, the list is first b, c, then c is found at 1 and the result is b, a, c.
    const auto at = ref ? std::find(children.begin(), children.end(), ref) : children.end();
    children.insert(at, n);
    // Must follow the insertion into the list: from here on the node relies on this tree to keep
    // the document.
    n->AttachTo(this);
    if (DocumentNode* d = Doc()) d->Touch();
    if (out) *out = n->Node(), n->Hold();
    return S_OK;
}

HRESULT NodeBase::ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) {
    if (out) *out = nullptr;
    NodeBase* o = Of(oldChild);
    if (!o || o->parent != this || o->type == NODE_ATTRIBUTE) return E_INVALIDARG;
    if (Of(newChild) == o) {
        if (out) *out = o->Node(), o->Hold();
        return S_OK;
    }
    // Keeps the old child alive until its fate is known. On success with out this reference goes
    // to the caller, in the other cases it is dropped.
    o->Hold();
    // The new child goes in first, with the old one as its reference node, so a refusal leaves the
    // old child where it was.
    HRESULT hr = InsertBefore(newChild, o, nullptr);
    if (SUCCEEDED(hr)) {
        // Looked up after the insertion, which has moved the old child.
        DetachChildAt(o->IndexInParent());
        o->Drop();  // the parent's reference
    }
    if (SUCCEEDED(hr) && out)
        *out = o->Node();
    else
        o->Drop();
    return hr;
}

HRESULT NodeBase::RemoveChild(IXMLDOMNode* child, IXMLDOMNode** out) {
    if (out) *out = nullptr;
    NodeBase* c = Of(child);
    // Only a direct child is accepted; a deeper descendant gives E_INVALIDARG.
    if (!c || c->parent != this || c->type == NODE_ATTRIBUTE) return E_INVALIDARG;
    DetachChildAt(c->IndexInParent());
    if (DocumentNode* d = Doc()) d->Touch();
    if (out)
        *out = c->Node();  // the parent's reference passes to the caller
    else
        c->Drop();
    return S_OK;
}

HRESULT NodeBase::GetOwnerDocument(IXMLDOMDocument** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    DocumentNode* d = Doc();
    // A document has no owner, and neither does a node whose document is gone.
    if (!d || type == NODE_DOCUMENT) return S_FALSE;
    *out = d;
    d->AddRef();
    return S_OK;
}

HRESULT NodeBase::GetText(BSTR* out) {
    std::u16string text;
    AppendText(text);
    return PutBstr(text, out);
}

// On an element this replaces the children, elements included, by a single text node, or by none
// when the text is empty. Other kinds take the text as their value, and a document refuses it.
HRESULT NodeBase::PutText(BSTR text) {
    if (type == NODE_DOCUMENT) return E_FAIL;
    if (type != NODE_ELEMENT) {
        value.assign(View(text));
        return S_OK;
    }
    while (!children.empty()) {
        NodeBase* c = children.back();
        DetachChildAt(children.size() - 1);
        c->Drop();
    }
    if (SysStringLen(text)) {
        NodeBase* t = MakeNode(Doc(), NODE_TEXT, {}, View(text));
        // The reference from MakeNode becomes the list's own.
        children.push_back(t);
        t->AttachTo(this);
    }
    if (DocumentNode* d = Doc()) d->Touch();
    return S_OK;
}

HRESULT NodeBase::GetXml(BSTR* out) {
    std::u16string text;
    WriteNodeText(*this, text);
    return PutBstr(text, out);
}

// The nodes the path reaches from n (E_INVALIDARG for a path outside the
// language).
static HRESULT Find(NodeBase* n, BSTR path, std::vector<NodeBase*>& nodes) {
    std::vector<Step> steps;
    std::size_t bad = 0;
    if (!ParsePath(View(path), steps, bad))
        return com::ReportError(E_INVALIDARG, IID_IXMLDOMNode, u"xmldom",
                                u"the path has an unknown character at position " + ToText(bad));
    // The nodes found are not held; callers must hold what they hand out.
    nodes = Evaluate(n, steps);
    return S_OK;
}

HRESULT NodeBase::SelectNodes(BSTR path, IXMLDOMNodeList** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<NodeBase*> nodes;
    if (HRESULT hr = Find(this, path, nodes); FAILED(hr)) return hr;
    // The list takes over one reference per node, so each is held first. The result is a snapshot
    // and does not follow later changes of the tree.
    for (NodeBase* n : nodes) n->Hold();
    return MakeFixedList(std::move(nodes), out);
}

HRESULT NodeBase::SelectSingleNode(BSTR path, IXMLDOMNode** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<NodeBase*> nodes;
    if (HRESULT hr = Find(this, path, nodes); FAILED(hr)) return hr;
    // A valid path that reaches nothing is S_FALSE, in contrast to a path that cannot be read.
    if (nodes.empty()) return S_FALSE;
    *out = nodes.front()->Node();
    nodes.front()->Hold();
    return S_OK;
}

template <class I>
HRESULT NodeT<I>::insertBefore(IXMLDOMNode* n, VARIANT ref, IXMLDOMNode** p) {
    NodeBase* r = nullptr;
    // No reference node means append. Any other value has to be an object that is a node, so a
    // string or number is refused.
    if (!IsNull(ref)) {
        if (ref.vt != VT_UNKNOWN) return E_INVALIDARG;
        r = Of(ref.punkVal);
        if (!r) return E_INVALIDARG;
    }
    return InsertBefore(n, r, p);
}

// Gives the text of the subtree as a string for every kind, including elements, for which
// GetNodeValue reports null.
template <class I>
HRESULT NodeT<I>::get_nodeTypedValue(VARIANT* p) {
    if (!p) return E_POINTER;
    VariantInit(p);
    std::u16string text;
    AppendText(text);
    p->vt = VT_BSTR;
    return PutBstr(text, &p->bstrVal);
}

// The template bodies stand in this file only, so each interface in use needs its instantiation
// here for other files to link.
template class NodeT<IXMLDOMElement>;
template class NodeT<IXMLDOMAttribute>;
template class NodeT<IXMLDOMText>;
template class NodeT<IXMLDOMCDATASection>;
template class NodeT<IXMLDOMComment>;
template class NodeT<IXMLDOMProcessingInstruction>;
template class NodeT<IXMLDOMDocument>;

HRESULT ElementNode::getAttribute(BSTR name, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    NodeBase* a = Attr(View(name));
    // A missing attribute gives null and S_FALSE, which tells it apart from one with an empty
    // value.
    if (!a) {
        value->vt = VT_NULL;
        return S_FALSE;
    }
    value->vt = VT_BSTR;
    return PutBstr(a->value, &value->bstrVal);
}

// Changes an existing attribute in place, so its position and any pointer a caller has to it stay
// valid; a new one goes to the end. Calling Touch is left to the caller.
void ElementNode::Set(std::u16string_view n, std::u16string_view v) {
    if (NodeBase* a = Attr(n)) {
        a->value.assign(v);
        return;
    }
    NodeBase* a = MakeNode(Doc(), NODE_ATTRIBUTE, n, v);
    attrs.push_back(a);
    a->AttachTo(this);
}

HRESULT ElementNode::setAttribute(BSTR name, VARIANT value) {
    if (!SysStringLen(name)) return E_INVALIDARG;
    std::u16string text;
    // Done before Set, so an unsupported kind of value neither creates nor changes an attribute.
    if (HRESULT hr = VariantText(value, text); FAILED(hr)) return hr;
    Set(View(name), text);
    if (DocumentNode* d = Doc()) d->Touch();
    return S_OK;
}

HRESULT ElementNode::removeAttribute(BSTR name) {
    for (std::size_t i = 0; i < attrs.size(); ++i)
        if (attrs[i]->name == View(name)) {
            NodeBase* a = attrs[i];
            DetachAttrAt(i);
            a->Drop();
            return S_OK;
        }
    return S_FALSE;
}

HRESULT ElementNode::getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) {
    if (!attribute) return E_POINTER;
    *attribute = nullptr;
    NodeBase* a = Attr(View(name));
    if (!a) return S_FALSE;
    *attribute = static_cast<AttributeNode*>(a);
    a->Hold();
    return S_OK;
}

// Puts the attribute where one of the same name stood, or at the end: a new class among id, class,
// style lands at 1. The attribute must have no parent. The displaced one is returned with the
// list's reference, which the caller must drop or pass on.
NodeBase* ElementNode::PutAttr(NodeBase* a) {
    NodeBase* replaced = nullptr;
    std::size_t at = attrs.size();
    for (std::size_t i = 0; i < attrs.size(); ++i)
        if (attrs[i]->name == a->name) {
            replaced = attrs[i];
            DetachAttrAt(i);
            at = i;
            break;
        }
    a->Hold();
    attrs.insert(attrs.begin() + static_cast<std::ptrdiff_t>(at), a);
    a->AttachTo(this);
    return replaced;
}

HRESULT ElementNode::setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) {
    if (replaced) *replaced = nullptr;
    NodeBase* a = Of(attribute);
    if (!a || a->type != NODE_ATTRIBUTE) return E_INVALIDARG;
    if (a->link != link) return Fail(E_INVALIDARG, u"the attribute belongs to another document");
    // Already on this element: nothing to do and nothing replaced.
    if (a->parent == this) return S_OK;
    // Unlike a child in InsertBefore, an attribute is not moved; it has to be removed from its
    // element first.
    if (a->parent) return Fail(E_FAIL, u"the attribute belongs to another element");
    NodeBase* old = PutAttr(a);
    if (DocumentNode* d = Doc()) d->Touch();
    if (old) {
        if (replaced)
            *replaced = static_cast<AttributeNode*>(old);
        else
            old->Drop();
    }
    return S_OK;
}

template <class I>
HRESULT CharacterNode<I>::get_data(BSTR* p) {
    // The member comes from a base that depends on the template argument, so it is found only
    // through this.
    return PutBstr(this->value, p);
}
template <class I>
HRESULT CharacterNode<I>::put_data(BSTR data) {
    this->value.assign(View(data));
    return S_OK;
}
template class CharacterNode<IXMLDOMText>;
template class CharacterNode<IXMLDOMCDATASection>;
template class CharacterNode<IXMLDOMComment>;

HRESULT InstructionNode::get_data(BSTR* p) { return PutBstr(value, p); }
HRESULT InstructionNode::put_data(BSTR data) {
    value.assign(View(data));
    return S_OK;
}

// The place where nodes of all kinds but the document are made. The result carries one reference
// for the caller and, as it has no parent yet, holds its document.
NodeBase* MakeNode(DocumentNode* doc, DOMNodeType type, std::u16string_view name, std::u16string_view value) {
    // A node made without a document has a link of its own.
    DocLink* l = doc ? doc->link : new DocLink;
    NodeBase* n = nullptr;
    try {
        switch (type) {
            case NODE_ELEMENT: n = new ElementNode(type, l); break;
            case NODE_ATTRIBUTE: n = new AttributeNode(type, l); break;
            case NODE_TEXT: n = new TextNode(type, l); break;
            case NODE_CDATA_SECTION: n = new CDataNode(type, l); break;
            case NODE_COMMENT: n = new CommentNode(type, l); break;
            // The type is set explicitly so that it fits the class built here, as Node() casts by
            // it.
            default: n = new InstructionNode(NODE_PROCESSING_INSTRUCTION, l); break;
        }
    } catch (...) {
        // No node has taken charge of the new link yet. A document's link is shared and must stay.
        if (!doc) delete l;
        throw;
    }
    n->name = l->Intern(name);
    n->value.assign(value);
    // Counted when made and not taken back on removal, so the figure is an upper bound for the
    // names in that slot.
    if (doc && type == NODE_ELEMENT) doc->CountElement(name);
    n->BecomeRoot();
    return n;
}

HRESULT MakeChildList(NodeBase* parent, IXMLDOMNodeList** out) {
    if (!out) return E_POINTER;
    *out = new NodeList(parent, {});
    return S_OK;
}

// Takes over the references in the vector in either outcome, so the caller must not drop them
// after a failure.
HRESULT MakeFixedList(std::vector<NodeBase*> nodes, IXMLDOMNodeList** out) {
    if (!out) {
        for (NodeBase* n : nodes) n->Drop();
        return E_POINTER;
    }
    *out = new NodeList(nullptr, std::move(nodes));
    return S_OK;
}

}  // namespace xmldom::detail

namespace xmldom {

long LiveObjects() { return detail::g_live.load(std::memory_order_relaxed); }

namespace {

// Each smart pointer adds a reference, so the result stays valid when the tree changes later.
void Held(const detail::NodeArray& nodes, std::vector<_com_ptr_t<IXMLDOMNode>>& out) {
    out.clear();
    out.reserve(nodes.size());
    for (detail::NodeBase* n : nodes) out.emplace_back(n->Node());
}

}  // namespace

// Reads the name without allocating a BSTR. Like the readers below, it gives false and leaves the
// output alone for null or for a node of another implementation.
bool ReadName(IXMLDOMNode* node, std::u16string& name) {
    const detail::NodeBase* n = detail::NodeBase::Of(node);
    if (!n) return false;
    name.assign(n->NodeName());
    return true;
}

bool ReadValue(IXMLDOMNode* node, std::u16string& value) {
    const detail::NodeBase* n = detail::NodeBase::Of(node);
    if (!n) return false;
    // Elements and documents have no value; they give empty text here and null in GetNodeValue.
    if (n->type == NODE_ELEMENT || n->type == NODE_DOCUMENT)
        value.clear();
    else
        value.assign(n->value);
    return true;
}

bool ReadChildren(IXMLDOMNode* node, std::vector<_com_ptr_t<IXMLDOMNode>>& children) {
    const detail::NodeBase* n = detail::NodeBase::Of(node);
    if (!n) return false;
    Held(n->children, children);
    return true;
}

// The cheaper form of ReadChildren: the pointers are not counted, so they may be used only while
// the nodes stay in the tree or are held elsewhere.
bool ReadChildNodes(IXMLDOMNode* node, std::vector<IXMLDOMNode*>& children) {
    const detail::NodeBase* n = detail::NodeBase::Of(node);
    if (!n) return false;
    children.clear();
    children.reserve(n->children.size());
    for (detail::NodeBase* c : n->children) children.push_back(c->Node());
    return true;
}

bool ReadChildElement(IXMLDOMNode* node, std::u16string_view name, _com_ptr_t<IXMLDOMNode>& child) {
    const detail::NodeBase* n = detail::NodeBase::Of(node);
    if (!n) return false;
    // A missing child is still a success, with child set to null; false speaks only of the node
    // passed in.
    child = nullptr;
    for (detail::NodeBase* c : n->children)
        if (c->type == NODE_ELEMENT && c->name == name) {
            child = c->Node();
            break;
        }
    return true;
}

bool ReadAttributes(IXMLDOMNode* node, std::vector<_com_ptr_t<IXMLDOMNode>>& attributes) {
    const detail::NodeBase* n = detail::NodeBase::Of(node);
    // Refused for a declaration, whose pseudo-attributes are not in attrs but have to be split
    // from its value.
    if (!n || n->IsDeclaration()) return false;
    if (n->type == NODE_ELEMENT)
        Held(n->attrs, attributes);
    else
        attributes.clear();
    return true;
}

namespace {

// Bounds the work of one call on a node of many children.
constexpr std::size_t kPrefetchChildren = 16;

}  // namespace

// Meant to be called with rising stages, ideally with other work between them, since each stage
// reads what the one before asked for: the object, its arrays, the children, their arrays, the
// grandchildren. Unknown stages do nothing.
void Prefetch(IXMLDOMNode* node, int stage) {
    if (!node) return;
    if (stage == 0) {
        // The object starts at the interface pointer; the prefetch only asks.
        detail::PrefetchObject(node);
        return;
    }
    // Reads the object itself, which is why stage 0 has to return before this.
    const detail::NodeBase* n = detail::NodeBase::Of(node);
    if (!n) return;
    const std::size_t kids = std::min(n->children.size(), kPrefetchChildren);
    switch (stage) {
        case 1:
            if (kids) __builtin_prefetch(n->children.data());
            if (!n->attrs.empty()) __builtin_prefetch(n->attrs.data());
            break;
        case 2:
            for (std::size_t i = 0; i < kids; ++i) detail::PrefetchNode(n->children[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < kids; ++i)
                if (!n->children[i]->children.empty()) __builtin_prefetch(n->children[i]->children.data());
            break;
        case 4:
            for (std::size_t i = 0; i < kids; ++i) {
                const auto& grandchildren = n->children[i]->children;
                // The limit applies on both levels, so one call asks for at most 16 times 16, or
                // 256, grandchildren.
                for (std::size_t k = 0; k < std::min(grandchildren.size(), kPrefetchChildren); ++k)
                    detail::PrefetchNode(grandchildren[k]);
            }
            break;
        default:
            break;
    }
}

}  // namespace xmldom
