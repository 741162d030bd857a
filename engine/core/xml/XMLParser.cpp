/*
 * Turns a file or a block of bytes into a DOM tree and gives helpers for walking its nodes and for
 * parser strings. Parse reads the whole file first, then shares ParseBytes with ParseText, so
 * failures of both are reported in one place. Create has to succeed before either can run, since
 * it supplies the underlying parser that later calls use.
 */
#include "engine/core/xml/XMLParser.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/Startup.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace xc = xercesc;

namespace {

// Engine codes of a parser failure and of a file without a document.
constexpr LONG kParseFailed = -19;
constexpr LONG kNoDocument = -14;

std::u16string Decimal(std::uint64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The whole file through the class library's file object (which maps the
// engine's path text to the host); -14 with the path when it cannot be read.
std::vector<char> ReadWholeFile(LPCWSTR path) {
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        ThrowIMException(kNoDocument, path);
    const ULONGLONG length = file.GetLength();
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    // The limit also keeps the later cast to UINT lossless.
    if (length > CXMLDOMParser::kMaxFileBytes) ThrowIMException(kParseFailed, path, u"file too large");
    std::vector<char> bytes(static_cast<size_t>(length));
    size_t done = 0;
    // A read may deliver fewer bytes than asked for, so the loop goes on until the buffer is full.
    // A file that ends early gives 0, and the resize below drops the unread tail.
    while (done < bytes.size()) {
        const UINT n = file.Read(bytes.data() + done, static_cast<UINT>(bytes.size() - done));
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    file.Close();
    return bytes;
}

// "line L, column C: message" of the parse's first reported error.
std::u16string ReportedText(const platformxml::ParseOutcome& outcome) {
    std::u16string text = u"line " + Decimal(outcome.line) + u", column " + Decimal(outcome.column) + u": ";
    if (outcome.reportedMessage) text += *outcome.reportedMessage;
    return text;
}

}  // namespace

// ---- Parser -------------------------------------------------------------------------------

CXMLDOMParser::CXMLDOMParser() = default;

CXMLDOMParser* CXMLDOMParser::Create() {
    // Without the platform the parser's constructor would touch freed state.
    if (!StartXmlParsing()) ThrowIMException(kParseFailed);
    try {
        // The unique_ptr deletes the wrapper if making the inner parser throws; release hands it
        // to the caller only once it is complete.
        std::unique_ptr<CXMLDOMParser> wrapper(new CXMLDOMParser());
        wrapper->m_parser = platformxml::Module().NewDomParser(kEntityExpansionLimit, true);
        return wrapper.release();
    } catch (CException*) {
        // Class-library exceptions keep their own type. Others fall through to the throw at the
        // end and become -19.
        throw;
    } catch (...) {
    }
    ThrowIMException(kParseFailed);
}

CXMLDOMParser::~CXMLDOMParser() = default;

xc::DOMNode* CXMLDOMParser::Parse(LPCWSTR path) {
    const std::vector<char> bytes = ReadWholeFile(path);
    return ParseBytes(bytes.data(), bytes.size(), path);
}

xc::DOMNode* CXMLDOMParser::ParseText(const char* bytes, std::size_t size) {
    if (size > kMaxFileBytes) ThrowIMException(kParseFailed, nullptr, u"text too large");
    return ParseBytes(bytes, size, nullptr);
}

xc::DOMNode* CXMLDOMParser::ParseBytes(const char* bytes, std::size_t size, LPCWSTR path) {
    const platformxml::ParseOutcome outcome = m_parser->Parse(bytes, size, path);
    if (outcome.Failed()) {
        // An exception's message first, else the first reported error's.
        const std::u16string failure =
            outcome.thrown ? outcome.thrownMessage.value_or(std::u16string()) : ReportedText(outcome);
        m_parser->ResetDocumentPool();
        // An empty message is passed as null, so the error carries no blank detail text.
        ThrowIMException(kParseFailed, path, failure.empty() ? nullptr : failure.c_str());
    }
    xc::DOMDocument* document = m_parser->Document();
    if (!document) ThrowIMException(kNoDocument, path);
    return document;
}

const std::vector<std::u16string>* CXMLDOMParser::AttributeOrder(const xc::DOMNode* element) const {
    return m_parser->AttributeOrder(element);
}

// ---- DOM nodes ----------------------------------------------------------------------------

namespace CXMLNode {

bool GetFirstElementChild(const xc::DOMNode* node, xc::DOMNode** out) {
    if (!node) return false;
    // Text, comments and other non-element nodes are stepped over, so white space between tags
    // does not hide the first element.
    for (xc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling()) {
        if (c->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
            *out = c;
            return true;
        }
    }
    return false;
}

bool GetNextElementSibling(const xc::DOMNode* node, xc::DOMNode** out) {
    if (!node) return false;
    for (xc::DOMNode* c = node->getNextSibling(); c; c = c->getNextSibling()) {
        if (c->getNodeType() == xc::DOMNode::ELEMENT_NODE) {
            *out = c;
            return true;
        }
    }
    return false;
}

bool HasName(const xc::DOMNode* node, LPCWSTR text) {
    // A missing node name counts as empty. The name compared is the qualified one, so a prefix has
    // to be part of the text.
    return node && text && std::u16string_view(node->getNodeName() ? node->getNodeName() : u"") == text;
}

bool GetAttribute(const xc::DOMNode* element, LPCWSTR name, CWideString& value) {
    // The node type test is what makes the cast to DOMElement below valid.
    if (!element || !name || element->getNodeType() != xc::DOMNode::ELEMENT_NODE) return false;
    const xc::DOMAttr* attr = static_cast<const xc::DOMElement*>(element)->getAttributeNode(name);
    if (!attr) return false;
    // An attribute that is present but empty gives true with an empty value, unlike an absent one,
    // which leaves the value untouched.
    value = attr->getValue();
    return true;
}

}  // namespace CXMLNode

// ---- Parser strings -----------------------------------------------------------------------

namespace CXMLString {

XMLCh* Alloc(size_t n) {
    // The trailing parentheses zero the array, and FromWide and ToWide rely on this for their
    // terminator. A request for 0 characters still allocates one.
    XMLCh* p = new (std::nothrow) XMLCh[n ? n : 1]();
    return ThrowMemoryExceptionIfZero(p);
}

XMLCh* FromWide(LPCWSTR text) {
    ThrowMemoryExceptionIfZero(text);
    const size_t n = std::char_traits<WCHAR>::length(text);
    XMLCh* out = Alloc(n + 1);
    std::memcpy(out, text, n * sizeof(XMLCh));
    return out;
}

WCHAR* ToWide(const XMLCh* text) {
    // A null text becomes an empty string here, whereas FromWide throws for it.
    const size_t n = text ? std::char_traits<XMLCh>::length(text) : 0;
    XMLCh* out = Alloc(n + 1);
    if (n) std::memcpy(out, text, n * sizeof(XMLCh));
    return out;
}

// Pairs with the array new in Alloc, so a pointer from another allocator must not come here; null
// is allowed.
void Free(void* text) noexcept { delete[] static_cast<XMLCh*>(text); }

}  // namespace CXMLString
