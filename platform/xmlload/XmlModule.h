// The XML parser as a module loaded on first use.
//
// The parser library and its dependency tree are mapped only by a process
// that parses: the readers call the parser through the interfaces below,
// which the XML module (libplatform_xml) implements and Module() loads the
// first time it is asked. Callers walk the parsed DOM through its abstract
// node classes, whose calls are virtual and bind nothing at link time; they
// never name the parser library's other classes, functions or exceptions.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>

namespace platformxml {

// What one parse ended with.
struct ParseOutcome {
    // The parser threw; its message when it had one.
    bool thrown = false;
    std::optional<std::u16string> thrownMessage;
    // The parser ran out of memory (thrown is set as well).
    bool outOfMemory = false;
    // The first error or fatal error reported while parsing (warnings are
    // ignored): its message when it had one, line and column.
    bool reported = false;
    std::optional<std::u16string> reportedMessage;
    std::uint64_t line = 0, column = 0;

    bool Failed() const noexcept { return thrown || reported; }
};

// A DOM parser set up for untrusted documents (no validation, schemas,
// namespaces, external DTD or default entity resolution; bounded entity
// expansion; no entity-reference, comment or ignorable whitespace nodes;
// the end at the first fatal error).
class DomParser {
public:
    virtual ~DomParser() = default;
    // Parses bytes[0..size) (their encoding as the declaration or byte-order
    // mark says); systemId names the document in messages. The document the
    // parser holds afterwards, if any, is Document().
    virtual ParseOutcome Parse(const void* bytes, std::size_t size, const char16_t* systemId) = 0;
    // The document of the last parse, owned by the parser until the next
    // parse, ResetDocumentPool or the parser's end; null when none.
    virtual xercesc::DOMDocument* Document() = 0;
    // Frees the documents made so far.
    virtual void ResetDocumentPool() = 0;
    // The file order of the attributes (qualified names) of an element of
    // the last parse with two or more of them, when the parser was made to
    // record it; else null.
    virtual const std::vector<std::u16string>* AttributeOrder(const xercesc::DOMNode* element) const = 0;
};

// The attributes of the element a SAX reader reports.
class SaxAttributes {
public:
    virtual std::size_t Count() const = 0;
    virtual const char16_t* QName(std::size_t i) const = 0;
    virtual const char16_t* Value(std::size_t i) const = 0;

protected:
    ~SaxAttributes() = default;
};

// What a SAX reader reports. Exceptions a call throws end the parse and
// pass to the caller of SaxReader::Parse unchanged.
class SaxContent {
public:
    virtual void StartElement(const char16_t* qname, const SaxAttributes& attributes) = 0;
    virtual void EndElement() = 0;
    // A document type declaration begins (before its internal subset).
    virtual void StartDtd() = 0;
    virtual void StartEntity() = 0;
    // An error or fatal error with its location (warnings are not reported).
    virtual void Error(std::uint64_t line, std::uint64_t column, const char16_t* message) = 0;

protected:
    ~SaxContent() = default;
};

// A SAX2 reader without validation, schemas, namespaces, external DTD or
// default entity resolution, bounded entity expansion, and the end at the
// first fatal error. Its memory comes from a pool of its own that keeps
// freed blocks for the next parse.
class SaxReader {
public:
    virtual ~SaxReader() = default;
    // Parses bytes[0..size) into the reader's content.
    virtual ParseOutcome Parse(const void* bytes, std::size_t size, const char16_t* systemId) = 0;
};

// Where a document reader stands in its document.
class SaxLocator {
public:
    virtual std::uint64_t Line() const = 0;
    virtual std::uint64_t Column() const = 0;

protected:
    ~SaxLocator() = default;
};

// Thrown by a document content's call to end the parse with an error of its
// own, reported as the parse's first error.
struct SaxFailure {
    std::u16string message;
    std::uint64_t line = 0, column = 0;
};

// What a document reader reports: content, comments, CDATA sections and
// the declaration. Exceptions other than SaxFailure end the parse and pass
// to the caller of DocumentReader::Parse unchanged.
class DocumentContent {
public:
    // Valid until the parse ends.
    virtual void SetLocator(const SaxLocator& locator) = 0;
    virtual void StartElement(const char16_t* qname, const SaxAttributes& attributes) = 0;
    virtual void EndElement() = 0;
    virtual void Characters(const char16_t* chars, std::size_t length) = 0;
    virtual void ProcessingInstruction(const char16_t* target, const char16_t* data) = 0;
    virtual void Comment(const char16_t* chars, std::size_t length) = 0;
    virtual void StartCdata() = 0;
    virtual void EndCdata() = 0;
    // A document type declaration begins (before its internal subset).
    virtual void StartDtd() = 0;
    // The XML declaration's parts (null or empty when absent) and the
    // encoding the reader detected.
    virtual void XmlDecl(const char16_t* version, const char16_t* encoding, const char16_t* standalone,
                         const char16_t* detected) = 0;

protected:
    ~DocumentContent() = default;
};

// A SAX2 reader set up as HardenReader sets one up (platform/xml), that
// ends at the first error or fatal error: Parse reports it as the outcome's
// first error, with its location.
class DocumentReader {
public:
    virtual ~DocumentReader() = default;
    // Parses bytes[0..size) into the content; a non-null encoding is used
    // whatever the document declares.
    virtual ParseOutcome Parse(const void* bytes, std::size_t size, const char16_t* systemId,
                               const char16_t* encoding) = 0;
};

// The user-data key of the line a line-noting parser notes on an element.
inline constexpr char16_t kElementLineKey[] = u"quillon-line";

class XmlModule {
public:
    // Starts the parser library for a user that will stop it again; false
    // when it cannot start. Starts and stops are counted by the library.
    virtual bool Start() const = 0;
    virtual void Stop() const = 0;
    // Starts the parser library once per process; it stays up until exit.
    virtual void EnsureStarted() const = 0;

    // Parsers for a started library; they must end before it stops.
    virtual std::unique_ptr<DomParser> NewDomParser(unsigned expansionLimit, bool recordAttributeOrder) const = 0;
    virtual std::unique_ptr<SaxReader> NewSaxReader(SaxContent& content, unsigned expansionLimit) const = 0;
    virtual std::unique_ptr<DocumentReader> NewDocumentReader(DocumentContent& content,
                                                              unsigned expansionLimit) const = 0;

    // A DOM parser as NewDomParser(expansionLimit, false) makes, that notes
    // the line (from 1) of each element it makes as the element's user data
    // under kElementLineKey, the number cast to a pointer.
    virtual std::unique_ptr<DomParser> NewLineNotingDomParser(unsigned expansionLimit) const = 0;

    // An empty document of the started library with one root element; the
    // caller releases it.
    virtual xercesc::DOMDocument* NewDocument(const char16_t* rootName) const = 0;
    // Writes doc to the file at path (a host path) as indented UTF-8; false
    // when it cannot (the file may then hold part of the document).
    virtual bool WriteDocument(xercesc::DOMDocument* doc, const char* path) const = 0;

    // Runs call(context); false when it threw one of the parser library's
    // DOM, XML or out-of-memory exceptions (any other passes through).
    virtual bool CatchingParserErrors(void (*call)(void*), void* context) const = 0;

    // A valid XML 1.0 (or, xml11, 1.1) name.
    virtual bool IsValidName(const char16_t* name, bool xml11) const = 0;

protected:
    ~XmlModule() = default;
};

// The module, loaded on the first call (thread-safe). A module that cannot
// be loaded ends the process as the loader does at start (status 127).
const XmlModule& Module();

// Whether this process has loaded the module (it never unloads).
bool ModuleLoaded() noexcept;

}  // namespace platformxml

// The module's one entry point.
extern "C" const platformxml::XmlModule* quillon_xml_module();

#pragma GCC visibility pop
