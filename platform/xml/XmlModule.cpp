// The XML module: the parsers behind platform/xmlload/XmlModule.h.
#include "platform/xmlload/XmlModule.h"

#include <cstdint>
#include <new>
#include <unordered_map>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/xml/HardenedParser.h"

namespace platformxml {

namespace {

namespace xc = xercesc;

// Keeps a missing message (nullopt) apart from an empty one. The text is copied, so it outlives
// the exception that owned it.
std::optional<std::u16string> MessageOf(const XMLCh* text) {
    if (!text) return std::nullopt;
    return std::u16string(text);
}

// Records the first error or fatal error of a parse; warnings are ignored.
class FirstError : public xc::ErrorHandler {
public:
    void warning(const xc::SAXParseException&) override {}
    void error(const xc::SAXParseException& e) override { Record(e); }
    void fatalError(const xc::SAXParseException& e) override { Record(e); }
    void resetErrors() override { outcome = {}; }

    ParseOutcome outcome;

private:
    void Record(const xc::SAXParseException& e) {
        if (outcome.reported) return;
        outcome.reported = true;
        outcome.reportedMessage = MessageOf(e.getMessage());
        outcome.line = e.getLineNumber();
        outcome.column = e.getColumnNumber();
    }
};

// The DOM parser, recording each element's attribute order or noting its
// line as it goes when asked to.
class OrderedDomParser : public xc::XercesDOMParser {
public:
    OrderedDomParser(bool record, bool noteLines) : m_record(record), m_noteLines(noteLines) {}

    void startElement(const xc::XMLElementDecl& decl, const unsigned int urlId, const XMLCh* const prefix,
                      const xc::RefVectorOf<xc::XMLAttr>& attributes, const XMLSize_t count, const bool isEmpty,
                      const bool isRoot) override {
        // The base class must run first, since it creates the element that getCurrentNode returns
        // below.
        xc::XercesDOMParser::startElement(decl, urlId, prefix, attributes, count, isEmpty, isRoot);
        if (m_noteLines) NoteLine();
        if (!m_record || count < 2) return;
        // The element just made, also when it was closed at once.
        std::vector<std::u16string>& names = order[getCurrentNode()];
        names.clear();
        // The loop is bounded by count, not by the vector's size, because the scanner reuses the
        // vector and it can hold more entries than this element has.
        for (XMLSize_t i = 0; i < count; ++i) names.emplace_back(attributes.elementAt(i)->getQName());
    }

    std::unordered_map<const xc::DOMNode*, std::vector<std::u16string>> order;

private:
    // On the element just made, also when it is empty (its end comes as a
    // call of its own).
    void NoteLine() {
        xc::DOMNode* node = getCurrentNode();
        // The locator gives the place the scanner has reached, already past the attributes, so a
        // start tag spread over several lines is not noted at the line of its '<'.
        const xc::Locator* where = getScanner() ? getScanner()->getLocator() : nullptr;
        if (node && where && where->getLineNumber() > 0)
            node->setUserData(kElementLineKey,
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(where->getLineNumber())), nullptr);
    }

    bool m_record;
    bool m_noteLines;
};

// Keeps a parser together with the expansion counter and error recorder it points to. Parse can be
// called repeatedly; each call starts a fresh outcome and attribute order, while earlier documents
// stay in the parser's pool until ResetDocumentPool.
class Dom final : public DomParser {
public:
    Dom(unsigned expansionLimit, bool record, bool noteLines) : m_parser(record, noteLines) {
        Harden(m_parser, m_security, expansionLimit, &m_errors);
    }
    // Members are destroyed in reverse order, m_errors before m_parser, so the parser must let go
    // of the handler first.
    ~Dom() override { m_parser.setErrorHandler(nullptr); }

    // Merges what FirstError recorded with what was thrown out of the parser. A malformed document
    // normally gives reported without thrown, as the recorder does not throw; both are set when an
    // exception follows a recorded error.
    ParseOutcome Parse(const void* bytes, std::size_t size, const char16_t* systemId) override {
        m_errors.outcome = {};
        m_parser.order.clear();
        ParseOutcome thrown;
        try {
            ParseBytes(m_parser, bytes, size, systemId);
        } catch (const xc::DOMException& e) {
            thrown.thrown = true;
            thrown.thrownMessage = MessageOf(e.getMessage());
        } catch (const xc::XMLException& e) {
            thrown.thrown = true;
            thrown.thrownMessage = MessageOf(e.getMessage());
        } catch (const xc::OutOfMemoryException&) {
            thrown.thrown = thrown.outOfMemory = true;
        } catch (...) {
            thrown.thrown = true;
        }
        ParseOutcome outcome = m_errors.outcome;
        outcome.thrown = thrown.thrown;
        outcome.thrownMessage = std::move(thrown.thrownMessage);
        outcome.outOfMemory = thrown.outOfMemory;
        return outcome;
    }

    // The parser keeps ownership: the caller must not release the document, and the pointer is
    // good until ResetDocumentPool or the end of this Dom.
    xc::DOMDocument* Document() override { return m_parser.getDocument(); }

    void ResetDocumentPool() override {
        m_parser.resetDocumentPool();
        // The keys point to nodes the pool has just freed. A later node could get the same address
        // and would then find another element's names.
        m_parser.order.clear();
    }

    // Null when recording was off, the element had fewer than two attributes, or it is not from
    // the latest Parse. The vector belongs to the map, so the pointer ends with the next Parse or
    // ResetDocumentPool.
    const std::vector<std::u16string>* AttributeOrder(const xc::DOMNode* element) const override {
        auto it = m_parser.order.find(element);
        return it == m_parser.order.end() ? nullptr : &it->second;
    }

private:
    OrderedDomParser m_parser;
    xc::SecurityManager m_security;
    FirstError m_errors;
};

// The parser's memory of one reader: freed blocks are kept by size class
// (up to a bound) for the next parse, so reading again costs few
// allocations.
class PoolMemoryManager : public xc::MemoryManager {
public:
    ~PoolMemoryManager() override {
        for (auto& list : m_free)
            for (void* block : list) ::operator delete(block);
    }
    // Exceptions take their message memory from this pool too, so they must not outlive it;
    // Sax::Parse copies the message inside its handlers.
    xc::MemoryManager* getExceptionMemoryManager() override { return this; }

    // Each block starts with a header holding its class, and the caller gets the address just
    // after it. A request for 100 bytes needs 116, which falls in class 2 (128 bytes); a kept
    // block of that class is reused before a new one is made. The lists and m_kept have no lock,
    // so two threads must not use one reader at once.
    void* allocate(XMLSize_t size) override {
        const std::size_t c = ClassOf(size + kHeader);
        void* block = nullptr;
        if (c < kClasses && !m_free[c].empty()) {
            block = m_free[c].back();
            m_free[c].pop_back();
            m_kept -= ClassBytes(c);
        } else {
            try {
                block = ::operator new(c < kClasses ? ClassBytes(c) : size + kHeader);
            } catch (const std::bad_alloc&) {
                // Sax::Parse catches this type but not bad_alloc, so the translation is what turns
                // exhausted memory into outOfMemory in the outcome.
                throw xc::OutOfMemoryException();
            }
        }
        *static_cast<std::size_t*>(block) = c;
        return static_cast<char*>(block) + kHeader;
    }

    // The size is not passed in, so the class is read back from the header. A block is kept only
    // while the total stays within 8 MiB; otherwise, and for every oversize block, the memory goes
    // back to the heap.
    void deallocate(void* p) override {
        if (!p) return;
        void* block = static_cast<char*>(p) - kHeader;
        const std::size_t c = *static_cast<std::size_t*>(block);
        if (c < kClasses && m_kept + ClassBytes(c) <= kMaxKept) {
            m_free[c].push_back(block);
            m_kept += ClassBytes(c);
            return;
        }
        ::operator delete(block);
    }

private:
    static constexpr std::size_t kHeader = 16;  // keeps the blocks 16-byte aligned
    static constexpr std::size_t kClasses = 17;  // 32 bytes .. 2 MiB
    static constexpr std::size_t kMaxKept = 8u << 20;
    static std::size_t ClassBytes(std::size_t c) { return std::size_t{32} << c; }
    // Picks the smallest class that fits: 32 bytes give 0, 33 give 1, 2 MiB gives 16. Anything
    // larger returns kClasses, which marks a block of exact size that is not pooled.
    static std::size_t ClassOf(std::size_t bytes) {
        std::size_t c = 0;
        while (c < kClasses && ClassBytes(c) < bytes) ++c;
        return c;
    }
    std::vector<void*> m_free[kClasses];
    // Equals the summed class sizes of the blocks in m_free, not of those in use, so it must
    // change together with the lists.
    std::size_t m_kept = 0;
};

// A view made for one StartElement call. It holds only a reference to the parser's list, so the
// content must copy what it needs before returning.
class Attributes final : public SaxAttributes {
public:
    explicit Attributes(const xc::Attributes& a) : m_a(a) {}
    std::size_t Count() const override { return m_a.getLength(); }
    const char16_t* QName(std::size_t i) const override { return m_a.getQName(i); }
    const char16_t* Value(std::size_t i) const override { return m_a.getValue(i); }

private:
    const xc::Attributes& m_a;
};

// Passes the parser's events to the content.
class Events final : public xc::DefaultHandler {
public:
    explicit Events(SaxContent& content) : m_content(content) {}

    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                      const xc::Attributes& attributes) override {
        m_content.StartElement(qname, Attributes(attributes));
    }
    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { m_content.EndElement(); }
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { m_content.StartDtd(); }
    void startEntity(const XMLCh* const) override { m_content.StartEntity(); }
    void warning(const xc::SAXParseException&) override {}
    void error(const xc::SAXParseException& e) override { Report(e); }
    void fatalError(const xc::SAXParseException& e) override { Report(e); }

private:
    // Hands the error on and returns, so the parser goes on after a plain error; it stops after a
    // fatal one because Sax turns off continuing.
    void Report(const xc::SAXParseException& e) {
        m_content.Error(e.getLineNumber(), e.getColumnNumber(), e.getMessage());
    }
    SaxContent& m_content;
};

// A reusable reader with its own memory pool, so later parses draw on blocks freed by earlier
// ones. The content is held by reference through m_events and must outlive the reader.
class Sax final : public SaxReader {
public:
    Sax(SaxContent& content, unsigned expansionLimit) : m_events(content) {
        m_security.setEntityExpansionLimit(expansionLimit);
        std::unique_ptr<xc::SAX2XMLReader> made(xc::XMLReaderFactory::createXMLReader(&m_memory));
        made->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
        made->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
        made->setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
        made->setFeature(xc::XMLUni::fgXercesSchema, false);
        made->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
        made->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
        made->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        made->setFeature(xc::XMLUni::fgXercesContinueAfterFatalError, false);
        made->setProperty(xc::XMLUni::fgXercesSecurityManager, &m_security);
        made->setContentHandler(&m_events);
        made->setErrorHandler(&m_events);
        made->setLexicalHandler(&m_events);
        m_reader = std::move(made);
    }

    // The outcome covers only exceptions: reported is not set here, because parse errors go to the
    // content's Error. Other exception types, such as one thrown by a content callback, are not
    // caught.
    ParseOutcome Parse(const void* bytes, std::size_t size, const char16_t* systemId) override {
        ParseOutcome outcome;
        try {
            xc::MemBufInputSource source(static_cast<const XMLByte*>(bytes), size, systemId ? systemId : u"");
            m_reader->parse(source);
        } catch (const xc::SAXParseException& e) {
            outcome.thrown = true;
            outcome.thrownMessage = MessageOf(e.getMessage());
        } catch (const xc::XMLException& e) {
            outcome.thrown = true;
            outcome.thrownMessage = MessageOf(e.getMessage());
        } catch (const xc::OutOfMemoryException&) {
            outcome.thrown = outcome.outOfMemory = true;
        }
        return outcome;
    }

private:
    // Declared first: the reader allocates from it until its end.
    PoolMemoryManager m_memory;
    xc::SecurityManager m_security;
    Events m_events;
    std::unique_ptr<xc::SAX2XMLReader> m_reader;
};

class Locator final : public SaxLocator {
public:
    std::uint64_t Line() const override { return locator ? locator->getLineNumber() : 0; }
    std::uint64_t Column() const override { return locator ? locator->getColumnNumber() : 0; }
    const xc::Locator* locator = nullptr;
};

// Passes the parser's content, lexical and declaration events to the
// content; the first error ends the parse.
class DocumentEvents final : public xc::DefaultHandler, public xc::XMLDocumentHandler {
public:
    // The content gets the locator once, before any parse; setDocumentLocator later only changes
    // what it points to. Until then line and column read 0.
    explicit DocumentEvents(DocumentContent& content) : m_content(content) { m_content.SetLocator(m_locator); }

    void setDocumentLocator(const xc::Locator* const locator) override { m_locator.locator = locator; }
    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                      const xc::Attributes& attributes) override {
        m_content.StartElement(qname, Attributes(attributes));
    }
    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { m_content.EndElement(); }
    void characters(const XMLCh* const chars, const XMLSize_t length) override { m_content.Characters(chars, length); }
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override {
        m_content.ProcessingInstruction(target, data);
    }
    void comment(const XMLCh* const chars, const XMLSize_t length) override { m_content.Comment(chars, length); }
    void startCDATA() override { m_content.StartCdata(); }
    void endCDATA() override { m_content.EndCdata(); }
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { m_content.StartDtd(); }
    // Throwing is what stops the parse, for plain errors too, unlike Events. DocumentParser::Parse
    // catches the copy and turns it into the reported part of the outcome.
    void error(const xc::SAXParseException& e) override { throw e; }
    void fatalError(const xc::SAXParseException& e) override { throw e; }
    void warning(const xc::SAXParseException&) override {}

    // The declaration, from the advanced handler; its other events come
    // through the content handler.
    void XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
                 const XMLCh* const detected) override {
        m_content.XmlDecl(version, encoding, standalone, detected);
    }
    // The reader sends elements, text and comments to both kinds of handler, so these stay empty
    // or the content would get them twice. startDocument and endDocument have the same signature
    // in both bases, so one override serves both.
    void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
    void docComment(const XMLCh* const) override {}
    void docPI(const XMLCh* const, const XMLCh* const) override {}
    void endDocument() override {}
    void endElement(const xc::XMLElementDecl&, const unsigned int, const bool, const XMLCh* const) override {}
    void endEntityReference(const xc::XMLEntityDecl&) override {}
    void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const xc::XMLElementDecl&, const unsigned int, const XMLCh* const,
                      const xc::RefVectorOf<xc::XMLAttr>&, const XMLSize_t, const bool, const bool) override {}
    void startEntityReference(const xc::XMLEntityDecl&) override {}

private:
    DocumentContent& m_content;
    Locator m_locator;
};

class DocumentParser final : public DocumentReader {
public:
    DocumentParser(DocumentContent& content, unsigned expansionLimit) : m_events(content) {
        HardenReader(m_reader, m_security, expansionLimit);
        m_reader.setContentHandler(&m_events);
        m_reader.setLexicalHandler(&m_events);
        m_reader.setErrorHandler(&m_events);
        // The SAX2 content handler has no call for the XML declaration, so m_events is also
        // installed as an advanced handler to receive XMLDecl.
        m_reader.installAdvDocHandler(&m_events);
    }

    ParseOutcome Parse(const void* bytes, std::size_t size, const char16_t* systemId,
                       const char16_t* encoding) override {
        ParseOutcome outcome;
        try {
            ParseBytes(m_reader, bytes, size, systemId, encoding);
        } catch (const SaxFailure& f) {
            // SaxFailure is not a parser type, so it comes from a content callback that gives up
            // on the document. It is reported like a parse error, with the position it carries.
            outcome.reported = true;
            outcome.reportedMessage = f.message;
            outcome.line = f.line;
            outcome.column = f.column;
        } catch (const xc::SAXParseException& e) {
            outcome.reported = true;
            outcome.reportedMessage = MessageOf(e.getMessage());
            outcome.line = e.getLineNumber();
            outcome.column = e.getColumnNumber();
        } catch (const xc::OutOfMemoryException&) {
            outcome.thrown = outcome.outOfMemory = true;
        } catch (const xc::XMLException& e) {
            outcome.thrown = true;
            outcome.thrownMessage = MessageOf(e.getMessage());
        }
        return outcome;
    }

private:
    xc::SecurityManager m_security;
    DocumentEvents m_events;
    // Declared last and so destroyed first, while the handlers and security manager it points to
    // still exist.
    xc::SAX2XMLReaderImpl m_reader;
};

class ParserModule final : public XmlModule {
public:
    bool Start() const override {
        try {
            xc::XMLPlatformUtils::Initialize();
            return true;
        } catch (...) {
            return false;
        }
    }

    void Stop() const override {
        try {
            // Xerces counts Initialize calls and shuts down only when the count is used up, so
            // each Start that gave true needs one Stop. The call made by EnsureXerces is never
            // given back, so paired Start and Stop calls leave its users running.
            xc::XMLPlatformUtils::Terminate();
        } catch (...) {
        }
    }

    void EnsureStarted() const override { EnsureXerces(); }

    std::unique_ptr<DomParser> NewDomParser(unsigned expansionLimit, bool recordAttributeOrder) const override {
        return std::make_unique<Dom>(expansionLimit, recordAttributeOrder, false);
    }

    std::unique_ptr<DomParser> NewLineNotingDomParser(unsigned expansionLimit) const override {
        return std::make_unique<Dom>(expansionLimit, false, true);
    }

    // The caller owns the document and must release it. An ill-formed root name makes
    // createDocument throw a DOMException, which is not caught here.
    xc::DOMDocument* NewDocument(const char16_t* rootName) const override {
        xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(u"LS");
        return impl->createDocument(nullptr, rootName, nullptr);
    }

    bool WriteDocument(xc::DOMDocument* doc, const char* path) const override {
        auto* impl = static_cast<xc::DOMImplementationLS*>(doc->getImplementation());
        xc::DOMLSSerializer* serializer = impl->createLSSerializer();
        xc::DOMLSOutput* output = impl->createLSOutput();
        bool ok = false;
        try {
            xc::DOMConfiguration* config = serializer->getDomConfig();
            if (config->canSetParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true))
                config->setParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
            output->setEncoding(u"UTF-8");
            // Opening the target creates or empties the file, so a later failure can return false
            // with the file incomplete. The target ends with the try block, which closes the file
            // before the result is returned.
            xc::LocalFileFormatTarget target(path);
            output->setByteStream(&target);
            ok = serializer->write(doc, output);
        } catch (...) {
            ok = false;
        }
        // Both objects have to be released by hand; because the catch above swallows the
        // exception, this also runs after a failed write.
        output->release();
        serializer->release();
        return ok;
    }

    std::unique_ptr<SaxReader> NewSaxReader(SaxContent& content, unsigned expansionLimit) const override {
        return std::make_unique<Sax>(content, expansionLimit);
    }

    std::unique_ptr<DocumentReader> NewDocumentReader(DocumentContent& content,
                                                      unsigned expansionLimit) const override {
        return std::make_unique<DocumentParser>(content, expansionLimit);
    }

    // Lets code that does not name the Xerces exception types run parser and DOM calls: false says
    // one of the three types was thrown, and its message is dropped. Exceptions of other types
    // pass through.
    bool CatchingParserErrors(void (*call)(void*), void* context) const override {
        try {
            call(context);
            return true;
        } catch (const xc::DOMException&) {
        } catch (const xc::XMLException&) {
        } catch (const xc::OutOfMemoryException&) {
        }
        return false;
    }

    // The two XML versions have different name rules, so the flag must match the version of the
    // document the name goes into.
    bool IsValidName(const char16_t* name, bool xml11) const override {
        return xml11 ? xc::XMLChar1_1::isValidName(name) : xc::XMLChar1_0::isValidName(name);
    }
};

}  // namespace

}  // namespace platformxml

// C linkage keeps the symbol free of C++ mangling, so it can be looked up by its plain name. The
// module is built once, on the first call, even with concurrent callers; it has static storage, so
// callers must not delete it.
extern "C" const platformxml::XmlModule* quillon_xml_module() {
    static const platformxml::ParserModule module;
    return &module;
}
