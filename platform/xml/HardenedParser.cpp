#include "platform/xml/HardenedParser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace platformxml {

namespace xc = xercesc;

void EnsureXerces() {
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
    xc::MemBufInputSource source(static_cast<const XMLByte*>(bytes), size, systemId ? systemId : u"");
    parser.parse(source);
}

}  // namespace platformxml
