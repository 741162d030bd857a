/*
 * Wraps the COM calls of the XML document model in functions that return strings, smart pointers
 * and vectors. Several readers first try a direct xmldom::Read function and use the COM interface
 * only when that reports false, so both ways must give the same result. Most failures come back as
 * an empty or null value, not as an error. CopyInto builds on the other helpers to rebuild a tree
 * in another document.
 */
#include "forms/engine/Dom.h"

namespace forms::dom {

std::u16string Take(BSTR b) {
    // The length comes from the BSTR itself, so embedded zero characters survive. A null BSTR
    // gives an empty string, and freeing null does nothing.
    std::u16string out = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return out;
}

std::u16string NameOf(IXMLDOMNode* node) {
    std::u16string name;
    if (xmldom::ReadName(node, name)) return name;
    BSTR b = nullptr;
    if (node == nullptr || FAILED(node->get_nodeName(&b))) return {};
    return Take(b);
}

DOMNodeType TypeOf(IXMLDOMNode* node) {
    // Stays NODE_INVALID for a null node, which sends CopyInto to its default case.
    DOMNodeType t = NODE_INVALID;
    if (node) node->get_nodeType(&t);
    return t;
}

std::u16string ValueOf(IXMLDOMNode* node) {
    std::u16string out;
    if (xmldom::ReadValue(node, out)) return out;
    VARIANT v;
    VariantInit(&v);
    // Nodes without a value, such as elements, answer with a variant that holds no string, so the
    // type is tested before the text is read.
    if (node && SUCCEEDED(node->get_nodeValue(&v)) && v.vt == VT_BSTR && v.bstrVal)
        out.assign(v.bstrVal, SysStringLen(v.bstrVal));
    VariantClear(&v);
    return out;
}

std::u16string TextOf(IXMLDOMNode* node) {
    BSTR text = nullptr;
    if (node == nullptr || FAILED(node->get_text(&text))) return {};
    return Take(text);
}

std::u16string XmlOf(IXMLDOMNode* node) {
    BSTR b = nullptr;
    if (node == nullptr || FAILED(node->get_xml(&b))) return {};
    return Take(b);
}

_com_ptr_t<IXMLDOMNode> ParentOf(IXMLDOMNode* node) {
    _com_ptr_t<IXMLDOMNode> parent;
    if (node) node->get_parentNode(&parent);
    return parent;
}

_com_ptr_t<IXMLDOMNode> FirstChildOf(IXMLDOMNode* node) {
    _com_ptr_t<IXMLDOMNode> child;
    if (node) node->get_firstChild(&child);
    return child;
}

std::vector<_com_ptr_t<IXMLDOMNode>> ChildrenOf(IXMLDOMNode* node) {
    std::vector<_com_ptr_t<IXMLDOMNode>> out;
    ChildrenInto(node, out);
    return out;
}

void ChildrenInto(IXMLDOMNode* node, std::vector<_com_ptr_t<IXMLDOMNode>>& out) {
    out.clear();
    // The COM list below is read only when this direct read is refused.
    if (xmldom::ReadChildren(node, out)) return;
    _com_ptr_t<IXMLDOMNodeList> list;
    if (!node || FAILED(node->get_childNodes(&list)) || !list) return;
    LONG n = 0;
    list->get_length(&n);
    out.reserve(static_cast<std::size_t>(n));
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IXMLDOMNode> c;
        // An index outside the list gives S_FALSE and a null node, which counts as success for
        // SUCCEEDED; hence the test for S_OK.
        if (list->get_item(i, &c) == S_OK && c) out.push_back(c);
    }
}

void ChildrenInto(IXMLDOMNode* node, std::vector<IXMLDOMNode*>& out, std::vector<_com_ptr_t<IXMLDOMNode>>& held) {
    held.clear();
    if (xmldom::ReadChildNodes(node, out)) return;
    ChildrenInto(node, held);
    out.clear();
    out.reserve(held.size());
    // These are plain pointers without a reference of their own: `held` must stay alive and
    // unchanged for as long as `out` is used.
    for (const auto& c : held) out.push_back(c);
}

std::vector<_com_ptr_t<IXMLDOMNode>> AttributesOf(IXMLDOMNode* node) {
    std::vector<_com_ptr_t<IXMLDOMNode>> out;
    if (xmldom::ReadAttributes(node, out)) return out;
    _com_ptr_t<IXMLDOMNamedNodeMap> map;
    // A node type that has no attributes, such as text, gives no map and so an empty result.
    if (!node || node->get_attributes(&map) != S_OK || !map) return out;
    LONG n = 0;
    map->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IXMLDOMNode> a;
        if (map->get_item(i, &a) == S_OK && a) out.push_back(a);
    }
    return out;
}

bool AttributeOf(IXMLDOMNode* node, const std::u16string& name, std::u16string& value) {
    // The conversion asks the node for its element interface; a node of another type gives null
    // and ends here.
    _com_ptr_t<IXMLDOMElement> element(node);
    if (!element) return false;
    VARIANT v;
    VariantInit(&v);
    bool found = false;
    // A missing attribute gives S_FALSE, and `value` keeps what it held. An attribute that is
    // present but empty returns true with an empty string.
    if (element->getAttribute(Bstr(name), &v) == S_OK && v.vt == VT_BSTR) {
        value = v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
        found = true;
    }
    VariantClear(&v);
    return found;
}

bool Select(IXMLDOMNode* node, std::u16string_view path, std::vector<_com_ptr_t<IXMLDOMNode>>& nodes) {
    nodes.clear();
    _com_ptr_t<IXMLDOMNodeList> list;
    if (node == nullptr || node->selectNodes(Bstr(path), &list) != S_OK || !list) return false;
    LONG n = 0;
    list->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IXMLDOMNode> c;
        if (list->get_item(i, &c) == S_OK && c) nodes.push_back(c);
    }
    // True tells only that a list came back, even one of length 0; the caller has to look at
    // `nodes` for matches.
    return true;
}

IUnknown* Identity(IXMLDOMNode* node) {
    IUnknown* unknown = nullptr;
    if (node == nullptr || FAILED(node->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return nullptr;
    // COM gives one IUnknown pointer per object, whichever interface is asked, so two results can
    // be compared for equality. The result carries no reference and must not be released.
    unknown->Release();  // the node keeps the object alive
    return unknown;
}

_com_ptr_t<IXMLDOMDocument> NewDocument() {
    _com_ptr_t<IXMLDOMDocument> doc;
    if (FAILED(xmldom::CreateDocument(&doc))) return nullptr;
    return doc;
}

bool LoadText(IXMLDOMDocument* document, std::u16string_view text) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Text that does not parse can return S_FALSE, which passes SUCCEEDED, so the flag is tested
    // as well.
    return document && SUCCEEDED(document->loadXML(Bstr(text), &ok)) && ok == VARIANT_TRUE;
}

bool LoadFile(IXMLDOMDocument* document, const std::u16string& path) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = document ? document->load(source, &ok) : E_POINTER;
    // Frees the path string on each way through, also when there was no document to load into.
    VariantClear(&source);
    return SUCCEEDED(hr) && ok == VARIANT_TRUE;
}

HRESULT SetAttribute(IXMLDOMNode* node, const std::u16string& name, const std::u16string& value) {
    _com_ptr_t<IXMLDOMElement> element(node);
    if (!element) return E_INVALIDARG;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    const HRESULT hr = element->setAttribute(Bstr(name), v);
    // The variant still owns its string after the call, whether or not the attribute was set.
    VariantClear(&v);
    return hr;
}

std::u16string UpperAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// Works by recursion, one level for each level of nesting. The copy belongs to `document` but
// hangs nowhere in its tree until the caller appends it.
_com_ptr_t<IXMLDOMNode> CopyInto(IXMLDOMDocument* document, IXMLDOMNode* node) {
    if (document == nullptr || node == nullptr) return nullptr;
    const Bstr value(ValueOf(node));
    switch (TypeOf(node)) {
        case NODE_ELEMENT: {
            _com_ptr_t<IXMLDOMElement> copy;
            if (document->createElement(Bstr(NameOf(node)), &copy) != S_OK || !copy) return nullptr;
            for (const auto& a : AttributesOf(node)) SetAttribute(copy, NameOf(a), ValueOf(a));
            for (const auto& c : ChildrenOf(node)) {
                _com_ptr_t<IXMLDOMNode> child = CopyInto(document, c), appended;
                // A child that could not be copied, for example one of a type not handled here, is
                // left out with all below it, while its siblings are still copied in order.
                if (child) copy->appendChild(child, &appended);
            }
            return copy;
        }
        case NODE_TEXT: {
            _com_ptr_t<IXMLDOMText> copy;
            document->createTextNode(value, &copy);
            return copy;
        }
        case NODE_CDATA_SECTION: {
            _com_ptr_t<IXMLDOMCDATASection> copy;
            document->createCDATASection(value, &copy);
            return copy;
        }
        case NODE_COMMENT: {
            _com_ptr_t<IXMLDOMComment> copy;
            document->createComment(value, &copy);
            return copy;
        }
        case NODE_PROCESSING_INSTRUCTION: {
            _com_ptr_t<IXMLDOMProcessingInstruction> copy;
            document->createProcessingInstruction(Bstr(NameOf(node)), value, &copy);
            return copy;
        }
        default:
            return nullptr;
    }
}

}  // namespace forms::dom
