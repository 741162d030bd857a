/*
 * Derives an empty output document from the attribute definition kept in the settings by dropping
 * the attributes that are definition keywords. CreateDefaultXml takes the definition's text,
 * parses it, parses that result once more into a second document and strips only the second, so
 * the definition itself stays unchanged. The declaration is read from the original before the
 * cleaning and put back as text afterwards. Failures are left in the status fields of the
 * settings, and the result is then an empty text.
 */
#include "forms/engine/DefaultXml.h"

#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "forms/engine/XFDef.h"

namespace forms {

using namespace dom;

namespace {

// Works down the tree from the given node. The names are gathered first and removed in a second
// pass, so an element is not changed while its attributes are being read. Nodes of other types
// keep their content, but their children are still visited.
void StripDefinitionAttributes(IXMLDOMNode* node) {
    if (TypeOf(node) == NODE_ELEMENT) {
        std::vector<std::u16string> remembered;
        for (const auto& a : AttributesOf(node))
            if (IsDefinitionKeywordAttribute(NameOf(a))) remembered.push_back(NameOf(a));
        _com_ptr_t<IXMLDOMElement> element(node);
        for (auto it = remembered.rbegin(); it != remembered.rend(); ++it) element->removeAttribute(Bstr(*it));
    }
    for (const auto& c : ChildrenOf(node)) StripDefinitionAttributes(c);
}

std::u16string ParseReason(IXMLDOMDocument* doc) {
    _com_ptr_t<IXMLDOMParseError> error;
    BSTR reason = nullptr;
    if (doc && SUCCEEDED(doc->get_parseError(&error)) && error) error->get_reason(&reason);
    return Take(reason);
}

}  // namespace

bool IsDefinitionKeywordAttribute(const std::u16string& attributeName) {
    std::u16string element, keyword;
    if (!XFDef::SplitKeyword(element, attributeName, keyword)) return false;
    keyword = UpperAscii(keyword);
    for (const char16_t* k : {u"REQUIRED", u"TYPE", u"VALIDATIONRULE", u"VALIDATIONTEXT", u"DESCRIPTION",
                              u"LONGDESCRIPTION", u"UOM", u"KEY", u"SOURCE", u"CODE", u"COMPUTEAS", u"LIST", u"GROUP",
                              u"FORMAT", u"DBFFIELD", u"HELP", u"EDIT", u"DBFTYPE", u"ID", u"TPDEF", u"FRA", u"ARA",
                              u"DEU"})
        if (keyword == k) return true;
    return false;
}

// Leaves declaration as it was when it returns false, so the caller has to look at the result
// before using the text.
bool GetXmlDeclaration(IXMLDOMDocument* document, std::u16string& declaration) {
    const _com_ptr_t<IXMLDOMNode> first = FirstChildOf(document);
    if (TypeOf(first) != NODE_PROCESSING_INSTRUCTION || NameOf(first) != u"xml") return false;
    declaration = u"<?xml";
    for (const auto& a : AttributesOf(first)) declaration += u" " + NameOf(a) + u"='" + ValueOf(a) + u"'";
    declaration += u"?>";
    return true;
}

std::u16string CreateDefaultXml(clssGlobals_& g) {
    const std::u16string source = XmlOf(g.xad_);
    if (!g.xad_ || source.empty()) {
        g.gszStatusString = u"XADef is not initialized.";
        g.gnStatusCode = kStatusNoAttributeDefinition;
        return {};
    }
    std::u16string declaration;
    const bool hasDeclaration = GetXmlDeclaration(g.xad_, declaration);
    const _com_ptr_t<IXMLDOMDocument> d = NewDocument();
    if (!LoadText(d, source)) {
        g.gszStatusString = ParseReason(d);
        g.gnStatusCode = kStatusDefinitionRefused;
        return {};
    }
    // The cleaning works on a copy of its own.
    const _com_ptr_t<IXMLDOMDocument> c = NewDocument();
    if (!LoadText(c, XmlOf(d))) {
        g.gszStatusString = ParseReason(c);
        g.gnStatusCode = kStatusDefinitionRefused;
        return {};
    }
    _com_ptr_t<IXMLDOMElement> root;
    if (c->get_documentElement(&root) != S_OK || !root) return {};
    StripDefinitionAttributes(root);
    std::u16string out = XmlOf(c);
    if (hasDeclaration) {
        const std::u16string written = XmlOf(FirstChildOf(d));
        std::u16string replaced = out;
        // The search goes on behind the text just put in. Without that step a declaration that
        // contains the parser's own form of it would be found again and again.
        if (!written.empty())
            for (std::size_t at = replaced.find(written); at != std::u16string::npos;
                 at = replaced.find(written, at + declaration.size()))
                replaced.replace(at, written.size(), declaration);
        // The text with the declaration put back is taken only if it still parses; otherwise the
        // cleaned document goes out in the parser's own form.
        const _com_ptr_t<IXMLDOMDocument> check = NewDocument();
        if (LoadText(check, replaced)) out = replaced;
    }
    return out;
}

}  // namespace forms
