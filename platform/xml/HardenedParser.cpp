/*
 * Starts Xerces, switches DOM parsers and SAX2 readers to a restricted configuration, and feeds
 * them documents held in memory. Xerces must be running before a parser is constructed, so
 * EnsureXerces comes first, then Harden or HardenReader, then ParseBytes. The parser does not own
 * the SecurityManager and error handler it is given, so both must stay alive while it parses.
 */
#include "platform/xml/HardenedParser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace platformxml {

namespace xc = xercesc;

void EnsureXerces() {
    // The function-local static makes concurrent first callers wait for one Initialize. If
    // Initialize throws, the static stays unset and the next call tries again.
    static const bool ready = [] {
        xc::XMLPlatformUtils::Initialize();
        return true;
    }();
    (void)ready;
}

void Harden(xc::XercesDOMParser& parser, xc::SecurityManager& security, unsigned expansionLimit,
            xc::ErrorHandler* errors) {
    security.setEntityExpansionLimit(expansionLimit);
    parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setSkipDTDValidation(true);
    parser.setDisableDefaultEntityResolution(true);
    parser.setSecurityManager(&security);
    parser.setCreateEntityReferenceNodes(false);  // entity text merges into the text
    parser.setCreateCommentNodes(false);
    parser.setIncludeIgnorableWhitespace(false);
    parser.setExitOnFirstFatalError(true);
    parser.setErrorHandler(errors);
}

void ParseBytes(xc::XercesDOMParser& parser, const void* bytes, std::size_t size, const XMLCh* systemId) {
    // The source only refers to the caller's bytes, which must stay unchanged until parse returns.
    xc::MemBufInputSource source(static_cast<const XMLByte*>(bytes), size, systemId ? systemId : u"");
    parser.parse(source);
}

void HardenReader(xc::SAX2XMLReader& reader, xc::SecurityManager& security, unsigned expansionLimit) {
    security.setEntityExpansionLimit(expansionLimit);
    reader.setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
    reader.setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
    reader.setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
    reader.setFeature(xc::XMLUni::fgXercesSchema, false);
    reader.setFeature(xc::XMLUni::fgXercesLoadSchema, false);
    reader.setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
    reader.setFeature(xc::XMLUni::fgXercesSkipDTDValidation, true);
    reader.setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    // This feature is the inverse of setExitOnFirstFatalError, so false here matches true in
    // Harden.
    reader.setFeature(xc::XMLUni::fgXercesContinueAfterFatalError, false);
    reader.setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
}

void ParseBytes(xc::SAX2XMLReader& reader, const void* bytes, std::size_t size, const XMLCh* systemId,
                const XMLCh* encoding) {
    xc::MemBufInputSource source(static_cast<const XMLByte*>(bytes), size, systemId ? systemId : u"");
    if (encoding) source.setEncoding(encoding);
    reader.parse(source);
}

}  // namespace platformxml
