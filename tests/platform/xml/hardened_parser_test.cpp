/*
 * Runs small documents through a hardened Xerces parser and compares the text of the root element.
 * RootText sets up a fresh parser for each call, hardens it before parsing and folds each kind of
 * failure into the word "error", so a test sees either text or refusal.
 */
#include "platform/xml/HardenedParser.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>

#include <string>

namespace {

namespace xc = xercesc;

// The parse of `text` by a hardened parser: the root's text, or "error".
std::u16string RootText(const std::string& text, unsigned expansionLimit = 0) {
    platformxml::EnsureXerces();
    xc::XercesDOMParser parser;
    xc::SecurityManager security;
    platformxml::ThrowingErrors errors;
    platformxml::Harden(parser, security, expansionLimit, &errors);
    // Both handlers are needed, as the two Xerces exception types share no common base that is
    // caught here.
    try {
        platformxml::ParseBytes(parser, text.data(), text.size(), u"text");
    } catch (const xc::SAXParseException&) {
        return u"error";
    } catch (const xc::XMLException&) {
        return u"error";
    }
    const xc::DOMDocument* doc = parser.getDocument();
    if (!doc || !doc->getDocumentElement()) return u"error";
    return doc->getDocumentElement()->getTextContent();
}

TEST(HardenedParserTest, ParsesDocumentsInMemory) {
    EXPECT_EQ(RootText("<a>x &amp; y<!-- note --></a>"), u"x & y");
    // The byte order mark is not part of the text, and C3 A9 decodes to U+00E9.
    EXPECT_EQ(RootText("\xEF\xBB\xBF<a>\xC3\xA9</a>"), u"\u00E9");
    EXPECT_EQ(RootText("<a>x</b>"), u"error");
    EXPECT_EQ(RootText(""), u"error");
}

// A limit of 10 leaves room for the single reference, so the expansion count is not what causes
// the refusal.
TEST(HardenedParserTest, RefusesExternalEntities) {
    // The system entity is never fetched: the document is refused.
    EXPECT_EQ(RootText("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>[&e;]</a>", 10), u"error");
}

TEST(HardenedParserTest, LimitsEntityExpansions) {
    const std::string doc = "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;&e;&e;</a>";
    EXPECT_EQ(RootText(doc, 10), u"xxx");
    // Three references exceed a limit of 2.
    EXPECT_EQ(RootText(doc, 2), u"error");
}

}  // namespace
