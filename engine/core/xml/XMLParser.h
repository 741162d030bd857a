// The XML parser wrapper and operations on the parser's DOM nodes.
//
// CXMLDOMParser parses one file into a DOM document that it owns. The parser
// is safe for outside input: no validation, no DTD or schema loading, no
// external entity of any kind resolved (no network, no file access through
// entities), entity expansion bounded; a malformed file is an error, not a
// partial document. Callers hold the XML platform (core/Startup.h) while they
// parse; the parser itself is the XML module's (platform/xmlload/XmlModule.h),
// loaded by the first parser made.
//
// XMLCh is char16_t in the parser build, the same type as WCHAR, so parser
// strings and wide texts share one representation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOMNode.hpp>

#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"
#include "platform/xmlload/XmlModule.h"

class CXMLDOMParser {
public:
    // A new parser wrapper owned by the caller. Failure (also when nobody
    // holds the XML platform): CIMExceptionEx -19.
    static CXMLDOMParser* Create();
    virtual ~CXMLDOMParser();

    // The document of the file at `path`, owned by this parser until it is
    // deleted. Files larger than kMaxFileBytes are refused.
    // Failures (CIMExceptionEx): -14 with the path when the file cannot be
    // read; -19 with the path and the parser's message when it is not
    // well-formed XML or the parser fails. Class-library exceptions pass
    // through unchanged.
    virtual xercesc::DOMNode* Parse(LPCWSTR path);
    // The document held in bytes[0..size) (its encoding as its declaration
    // or byte-order mark says), as Parse without a path: -19 when it is
    // larger than kMaxFileBytes or not well-formed XML.
    xercesc::DOMNode* ParseText(const char* bytes, std::size_t size);

    // The DOM keeps an element's attributes sorted by name; this is their
    // order in the file (qualified names), for elements of the last parse
    // with two or more attributes, else null.
    const std::vector<std::u16string>* AttributeOrder(const xercesc::DOMNode* element) const;

    static constexpr unsigned long long kMaxFileBytes = 1ull << 30;
    // Entity references a document may expand in all.
    static constexpr unsigned kEntityExpansionLimit = 100000;

private:
    CXMLDOMParser();
    xercesc::DOMNode* ParseBytes(const char* bytes, std::size_t size, LPCWSTR path);

    std::unique_ptr<platformxml::DomParser> m_parser;
};

// {owned flag, parser}: Release deletes the parser when it owns it.
class CXMLDOMParserHolder {
public:
    CXMLDOMParserHolder() noexcept = default;
    CXMLDOMParserHolder(CXMLDOMParser* parser, bool owned) noexcept : m_owned(owned), m_parser(parser) {}
    ~CXMLDOMParserHolder() { Release(); }
    CXMLDOMParserHolder(const CXMLDOMParserHolder&) = delete;
    CXMLDOMParserHolder& operator=(const CXMLDOMParserHolder&) = delete;

    void Release() noexcept {
        if (m_owned) delete m_parser;
        m_owned = false;
        m_parser = nullptr;
    }
    CXMLDOMParser* Get() const noexcept { return m_parser; }
    CXMLDOMParser* operator->() const noexcept { return m_parser; }

private:
    bool m_owned = false;
    CXMLDOMParser* m_parser = nullptr;
};

// Walking a parsed document directly. Out nodes are written on success only.
namespace CXMLNode {
bool GetFirstElementChild(const xercesc::DOMNode* node, xercesc::DOMNode** out);
bool GetNextElementSibling(const xercesc::DOMNode* node, xercesc::DOMNode** out);
// Case-sensitive.
bool HasName(const xercesc::DOMNode* node, LPCWSTR text);
// The attribute's value when the element has it.
bool GetAttribute(const xercesc::DOMNode* element, LPCWSTR name, CWideString& value);
}  // namespace CXMLNode

// Parser strings; each result is freed by the caller with Free.
namespace CXMLString {
// n characters, all zero.
XMLCh* Alloc(size_t n);
// A null text throws CMemoryException.
XMLCh* FromWide(LPCWSTR text);
WCHAR* ToWide(const XMLCh* text);
void Free(void* text) noexcept;
}  // namespace CXMLString
