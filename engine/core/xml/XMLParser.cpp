#include "engine/core/xml/XMLParser.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/Startup.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/xml/HardenedParser.h"

namespace xc = xercesc;

namespace {

// Engine codes of a parser failure and of a file without a document.
constexpr LONG kParseFailed = -19;
constexpr LONG kNoDocument = -14;

std::u16string Decimal(XMLFileLoc n) {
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
    if (length > CXMLDOMParser::kMaxFileBytes) ThrowIMException(kParseFailed, path, u"file too large");
    std::vector<char> bytes(static_cast<size_t>(length));
    size_t done = 0;
    while (done < bytes.size()) {
        const UINT n = file.Read(bytes.data() + done, static_cast<UINT>(bytes.size() - done));
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    file.Close();
    return bytes;
}

}  // namespace

// The DOM parser, recording each element's attribute order as it goes.
class CXMLOrderedDOMParser : public xc::XercesDOMParser {
public:
    void startElement(const xc::XMLElementDecl& decl, const unsigned int urlId, const XMLCh* const prefix,
                      const xc::RefVectorOf<xc::XMLAttr>& attributes, const XMLSize_t count, const bool isEmpty,
                      const bool isRoot) override {
        xc::XercesDOMParser::startElement(decl, urlId, prefix, attributes, count, isEmpty, isRoot);
        if (count < 2) return;
        // The element just made, also when it was closed at once.
        std::vector<std::u16string>& names = order[getCurrentNode()];
        names.clear();
        for (XMLSize_t i = 0; i < count; ++i) names.emplace_back(attributes.elementAt(i)->getQName());
    }

    std::unordered_map<const xc::DOMNode*, std::vector<std::u16string>> order;
};

// ---- Error handler ------------------------------------------------------------------------

void CXMLErrorHandler::warning(const xc::SAXParseException&) {}
void CXMLErrorHandler::error(const xc::SAXParseException& e) { Record(e); }
void CXMLErrorHandler::fatalError(const xc::SAXParseException& e) { Record(e); }

void CXMLErrorHandler::resetErrors() {
    m_failed = false;
    m_message.clear();
}

void CXMLErrorHandler::Record(const xc::SAXParseException& e) {
    if (m_failed) return;
    m_failed = true;
    m_message = u"line " + Decimal(e.getLineNumber()) + u", column " + Decimal(e.getColumnNumber()) + u": ";
    if (const XMLCh* text = e.getMessage()) m_message += text;
}

// ---- Parser -------------------------------------------------------------------------------

CXMLDOMParser::CXMLDOMParser() = default;

CXMLDOMParser* CXMLDOMParser::Create() {
    // Without the platform the parser's constructor would touch freed state.
    if (!IsXmlPlatformReady()) ThrowIMException(kParseFailed);
    try {
        std::unique_ptr<CXMLDOMParser> wrapper(new CXMLDOMParser());
        wrapper->m_parser = std::make_unique<CXMLOrderedDOMParser>();
        wrapper->m_errors = std::make_unique<CXMLErrorHandler>();
        wrapper->m_security = std::make_unique<xc::SecurityManager>();
        platformxml::Harden(*wrapper->m_parser, *wrapper->m_security, kEntityExpansionLimit, wrapper->m_errors.get());
        return wrapper.release();
    } catch (CException*) {
        throw;
    } catch (...) {
    }
    ThrowIMException(kParseFailed);
}

CXMLDOMParser::~CXMLDOMParser() {
    if (m_parser) m_parser->setErrorHandler(nullptr);
    m_errors.reset();
    m_parser.reset();
}

xc::DOMNode* CXMLDOMParser::Parse(LPCWSTR path) {
    const std::vector<char> bytes = ReadWholeFile(path);
    return ParseBytes(bytes.data(), bytes.size(), path);
}

xc::DOMNode* CXMLDOMParser::ParseText(const char* bytes, std::size_t size) {
    if (size > kMaxFileBytes) ThrowIMException(kParseFailed, nullptr, u"text too large");
    return ParseBytes(bytes, size, nullptr);
}

xc::DOMNode* CXMLDOMParser::ParseBytes(const char* bytes, std::size_t size, LPCWSTR path) {
    m_errors->resetErrors();
    m_parser->order.clear();
    std::u16string failure;
    bool failed = false;
    try {
        platformxml::ParseBytes(*m_parser, bytes, size, path);
    } catch (CException*) {
        throw;
    } catch (const xc::DOMException& e) {
        failed = true;
        if (e.getMessage()) failure = e.getMessage();
    } catch (const xc::XMLException& e) {
        failed = true;
        if (e.getMessage()) failure = e.getMessage();
    } catch (...) {
        failed = true;
    }
    if (!failed && m_errors->HasError()) {
        failed = true;
        failure = m_errors->Message();
    }
    if (failed) {
        m_parser->resetDocumentPool();
        m_parser->order.clear();
        ThrowIMException(kParseFailed, path, failure.empty() ? nullptr : failure.c_str());
    }
    xc::DOMDocument* document = m_parser->getDocument();
    if (!document) ThrowIMException(kNoDocument, path);
    return document;
}

const std::vector<std::u16string>* CXMLDOMParser::AttributeOrder(const xc::DOMNode* element) const {
    auto it = m_parser->order.find(element);
    return it == m_parser->order.end() ? nullptr : &it->second;
}

// ---- DOM nodes ----------------------------------------------------------------------------

namespace CXMLNode {

bool GetFirstElementChild(const xc::DOMNode* node, xc::DOMNode** out) {
    if (!node) return false;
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
    return node && text && xc::XMLString::equals(node->getNodeName(), text);
}

bool GetAttribute(const xc::DOMNode* element, LPCWSTR name, CWideString& value) {
    if (!element || !name || element->getNodeType() != xc::DOMNode::ELEMENT_NODE) return false;
    const xc::DOMAttr* attr = static_cast<const xc::DOMElement*>(element)->getAttributeNode(name);
    if (!attr) return false;
    value = attr->getValue();
    return true;
}

}  // namespace CXMLNode

// ---- Parser strings -----------------------------------------------------------------------

namespace CXMLString {

XMLCh* Alloc(size_t n) {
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
    const size_t n = text ? xc::XMLString::stringLen(text) : 0;
    XMLCh* out = Alloc(n + 1);
    if (n) std::memcpy(out, text, n * sizeof(XMLCh));
    return out;
}

void Free(void* text) noexcept { delete[] static_cast<XMLCh*>(text); }

}  // namespace CXMLString
