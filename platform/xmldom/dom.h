// The XML document object model: counted nodes over a hardened parse, the
// serialiser and the small path language.
//
// Every node is a counted object that lives as long as someone holds it: a
// removed child stays usable and may be inserted elsewhere in its document.
// Nodes of one document never move to another. Texts are UTF-16.
//
// Paths (selectNodes, selectSingleNode):
//   path := ('/' | '//')? step (('/' | '//') step)*
//   step := (name | '*' | '@' name) pred*
//   pred := '[' integer ']'          -- counted from 0 among the step's
//                                       matches under one parent
//         | '[@' name '=' 'text' ']'
// Any other text fails whole (E_INVALIDARG, with error info naming the
// position of the first character not understood).
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/win32/bstr.h"

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
};

// The document could not be loaded: parseError's code for a missing file,
// a refused or malformed document.
#define XMLDOM_E_NOTFOUND ((HRESULT)0x800C0005L)
#define XMLDOM_E_PARSE ((HRESULT)0xC00CE500L)

inline constexpr IID IID_IXMLDOMNode = {0x6A3C1E01, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x01}};
inline constexpr IID IID_IXMLDOMNodeList = {0x6A3C1E02, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x02}};
inline constexpr IID IID_IXMLDOMNamedNodeMap = {0x6A3C1E03, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x03}};
inline constexpr IID IID_IXMLDOMElement = {0x6A3C1E04, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x04}};
inline constexpr IID IID_IXMLDOMAttribute = {0x6A3C1E05, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x05}};
inline constexpr IID IID_IXMLDOMCharacterData = {0x6A3C1E06, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x06}};
inline constexpr IID IID_IXMLDOMText = {0x6A3C1E07, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x07}};
inline constexpr IID IID_IXMLDOMComment = {0x6A3C1E08, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x08}};
inline constexpr IID IID_IXMLDOMCDATASection = {0x6A3C1E09, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x09}};
inline constexpr IID IID_IXMLDOMProcessingInstruction = {0x6A3C1E0A, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x0A}};
inline constexpr IID IID_IXMLDOMDocument = {0x6A3C1E0B, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x0B}};
inline constexpr IID IID_IXMLDOMParseError = {0x6A3C1E0C, 0x52D4, 0x4B7E, {0x9E, 0x31, 0x0C, 0x8B, 0x5F, 0x21, 0x70, 0x0C}};
// The document class of the class table (xmldom::RegisterDocumentClass).
inline constexpr CLSID CLSID_DOMDocument = {0xF5078F33, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};

struct IXMLDOMDocument;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

struct IXMLDOMNode : IUnknown {
    static constexpr const IID& iid = IID_IXMLDOMNode;
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // The value of an attribute, text, CDATA section, comment or processing
    // instruction (VT_BSTR); VT_NULL for elements and documents.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // S_FALSE and null for a node without parent (documents, attributes,
    // detached nodes).
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    // The children, live.
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    // The attributes of an element or of the declaration (its pseudo-
    // attributes); S_FALSE and null for other nodes.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    // refChild VT_EMPTY, VT_NULL or a null VT_UNKNOWN appends.
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** outOldChild) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
    // The document the node was made by, null when that document is gone.
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    // The text of the node and its descendants, in document order.
    virtual HRESULT get_text(BSTR* text) = 0;
    // Replaces the children by one text node (the value for other nodes).
    virtual HRESULT put_text(BSTR text) = 0;
    // The node as XML text (a document's declaration without encoding).
    virtual HRESULT get_xml(BSTR* xml) = 0;
    // The node's text as a VT_BSTR.
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT selectNodes(BSTR path, IXMLDOMNodeList** nodes) = 0;
    // S_FALSE and null when nothing matches.
    virtual HRESULT selectSingleNode(BSTR path, IXMLDOMNode** node) = 0;
};

struct IXMLDOMNodeList : IUnknown {
    static constexpr const IID& iid = IID_IXMLDOMNodeList;
    // S_FALSE and null outside 0..length-1.
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    // The node after the last one given (S_FALSE and null at the end).
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;
};

struct IXMLDOMNamedNodeMap : IUnknown {
    static constexpr const IID& iid = IID_IXMLDOMNamedNodeMap;
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** node) = 0;
    virtual HRESULT setNamedItem(IXMLDOMNode* node, IXMLDOMNode** outNode) = 0;
    virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** outNode) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
    virtual HRESULT reset() = 0;
};

struct IXMLDOMAttribute : IXMLDOMNode {
    static constexpr const IID& iid = IID_IXMLDOMAttribute;
    using base = IXMLDOMNode;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(VARIANT* value) = 0;
    virtual HRESULT put_value(VARIANT value) = 0;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr const IID& iid = IID_IXMLDOMElement;
    using base = IXMLDOMNode;
    virtual HRESULT get_tagName(BSTR* name) = 0;
    // VT_BSTR, or S_FALSE and VT_NULL when the element has no such attribute.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    // The value converted to text; replaces the value of an attribute of
    // that name, else adds one at the end.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) = 0;
};

struct IXMLDOMCharacterData : IXMLDOMNode {
    static constexpr const IID& iid = IID_IXMLDOMCharacterData;
    using base = IXMLDOMNode;
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
};

struct IXMLDOMText : IXMLDOMCharacterData {
    static constexpr const IID& iid = IID_IXMLDOMText;
    using base = IXMLDOMCharacterData;
};

struct IXMLDOMCDATASection : IXMLDOMText {
    static constexpr const IID& iid = IID_IXMLDOMCDATASection;
    using base = IXMLDOMText;
};

struct IXMLDOMComment : IXMLDOMCharacterData {
    static constexpr const IID& iid = IID_IXMLDOMComment;
    using base = IXMLDOMCharacterData;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    static constexpr const IID& iid = IID_IXMLDOMProcessingInstruction;
    using base = IXMLDOMNode;
    virtual HRESULT get_target(BSTR* target) = 0;
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
};

struct IXMLDOMParseError : IUnknown {
    static constexpr const IID& iid = IID_IXMLDOMParseError;
    // 0 after a load that succeeded.
    virtual HRESULT get_errorCode(LONG* code) = 0;
    // The file given to load, as the caller wrote it; empty for text.
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    // 1-based line and column of the error; 0 when it has no place.
    virtual HRESULT get_line(LONG* line) = 0;
    virtual HRESULT get_linepos(LONG* column) = 0;
};

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr const IID& iid = IID_IXMLDOMDocument;
    using base = IXMLDOMNode;
    // S_FALSE and null without a root element.
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    virtual HRESULT createElement(BSTR name, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(BSTR text, IXMLDOMText** node) = 0;
    virtual HRESULT createComment(BSTR text, IXMLDOMComment** node) = 0;
    virtual HRESULT createCDATASection(BSTR text, IXMLDOMCDATASection** node) = 0;
    // Target "xml" makes the declaration; its data holds the pseudo-
    // attributes.
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** node) = 0;
    virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    // source: a file path (VT_BSTR) or an IStream (VT_UNKNOWN). Replaces the
    // content; *ok VARIANT_FALSE (and S_FALSE) when the load failed, which
    // leaves the document empty and parseError telling why.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* ok) = 0;
    virtual HRESULT loadXML(BSTR text, VARIANT_BOOL* ok) = 0;
    // destination: a file path (VT_BSTR), written whole through a temporary
    // file in its folder, or an IStream (VT_UNKNOWN). A failure is the
    // answer, with error info naming the file and cause.
    virtual HRESULT save(VARIANT destination) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
    // Whether whitespace-only text is kept by the next load.
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
    // Loads are always synchronous; the flag is only remembered.
    virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
};

namespace xmldom {

// A new empty document with one reference.
HRESULT CreateDocument(IXMLDOMDocument** document);
// Adds the document class (CLSID_DOMDocument) to the class table.
void RegisterDocumentClass();
// The largest document load and loadXML accept, in bytes.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 28;
// Live nodes, lists and documents of this process (for tests).
long LiveObjects();

// Reads of a node of this library that make no list, map or BSTR, for
// walks of large documents; false, leaving the output, for null or a node
// of another implementation.
// The name get_nodeName gives.
bool ReadName(IXMLDOMNode* node, std::u16string& name);
// The value get_nodeValue gives as text (empty where it gives VT_NULL).
bool ReadValue(IXMLDOMNode* node, std::u16string& value);
// The nodes get_childNodes lists, each held.
bool ReadChildren(IXMLDOMNode* node, std::vector<_com_ptr_t<IXMLDOMNode>>& children);
// The nodes get_childNodes lists, not held: each stays valid while the
// node keeps it as a child.
bool ReadChildNodes(IXMLDOMNode* node, std::vector<IXMLDOMNode*>& children);
// The first child element named `name`, held; null when there is none.
bool ReadChildElement(IXMLDOMNode* node, std::u16string_view name, _com_ptr_t<IXMLDOMNode>& child);
// The nodes get_attributes maps, each held; false too for the declaration
// (its pseudo-attributes are made on request).
bool ReadAttributes(IXMLDOMNode* node, std::vector<_com_ptr_t<IXMLDOMNode>>& attributes);

// Asks the memory, without waiting, for what a walk of the node's subtree
// reads first: stage 0 the node, each later stage what the one before it
// brought (1: its child and attribute lists, 2: its children, 3: theirs,
// 4: the grandchildren). A walk over many siblings calls each stage for a
// sibling further ahead than the next stage's, so that each subtree is in
// the cache when the walk reaches it. Any node and stage is safe: stage 0
// only asks, and later stages read a node only when it is this library's.
void Prefetch(IXMLDOMNode* node, int stage);
// The first `stages` stages for the siblings after nodes[i], before the
// walk of nodes[i]: 3 for a walk that reads the children of each, 5 for one
// that reads the grandchildren too.
template <class Nodes>
void PrefetchAhead(const Nodes& nodes, std::size_t i, int stages) {
    for (int stage = 0; stage < stages; ++stage) {
        const std::size_t ahead = i + static_cast<std::size_t>(stages - stage);
        if (ahead < nodes.size()) Prefetch(nodes[ahead], stage);
    }
}

}  // namespace xmldom

#pragma GCC visibility pop
