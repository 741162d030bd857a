// The one set-up of Xerces DOM parsers for documents from anywhere, and the
// start of the XML platform for the libraries that have no start-up of
// their own.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/SecurityManager.hpp>

namespace platformxml {

// Starts the XML platform once per process; it stays up until exit.
void EnsureXerces();

// Sets `parser` up for untrusted documents: no validation, schemas,
// namespaces, external DTD or default entity resolution; at most
// `expansionLimit` entity expansions in all, counted by `security` (which
// must outlive the parses); no entity-reference, comment or ignorable
// whitespace nodes; the parse ends at the first fatal error, reported to
// `errors` (which may be null).
void Harden(xercesc::XercesDOMParser& parser, xercesc::SecurityManager& security, unsigned expansionLimit,
            xercesc::ErrorHandler* errors);

// Parses the document bytes[0..size) held in memory (its encoding as its
// declaration or byte-order mark says); systemId names it in messages.
// Throws what the parser throws.
void ParseBytes(xercesc::XercesDOMParser& parser, const void* bytes, std::size_t size, const XMLCh* systemId);

// Sets the SAX2 `reader` up as Harden sets a DOM parser up: no validation,
// schemas, namespaces, external DTD or default entity resolution, the same
// expansion limit counted by `security`, the end at the first fatal error.
// Its handlers are the caller's; a document type declaration is refused
// by the lexical handler's startDTD.
void HardenReader(xercesc::SAX2XMLReader& reader, xercesc::SecurityManager& security, unsigned expansionLimit);

// ParseBytes for a SAX2 reader; a non-null encoding is used whatever the
// document declares.
void ParseBytes(xercesc::SAX2XMLReader& reader, const void* bytes, std::size_t size, const XMLCh* systemId,
                const XMLCh* encoding = nullptr);

// An error handler that throws every error and fatal error as the
// SAXParseException it was given, and ignores warnings.
class ThrowingErrors : public xercesc::HandlerBase {
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& e) override { throw e; }
    void fatalError(const xercesc::SAXParseException& e) override { throw e; }
};

}  // namespace platformxml

#pragma GCC visibility pop
