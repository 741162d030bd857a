/*
 * Runs the XML module's DOM parser, SAX reader and document reader over short texts and checks the
 * outcome of each parse: whether it failed, the message, the line and the column. A test that
 * parses makes a Started first, so the module is started before any parser exists and stopped
 * after the parsers are gone. For the two event readers, small content classes append a mark per
 * callback to one string, so that one comparison covers both the order and the arguments of the
 * events. The remaining tests check which exceptions the module catches and which names it
 * accepts.
 */
#include "platform/xmlload/XmlModule.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOMElement.hpp>

#include <string>
#include <vector>

namespace {

using platformxml::Module;
using platformxml::ParseOutcome;

// The module's own start, held by each test that parses.
struct Started {
    // Keep this the first local of a test: locals are destroyed in reverse order, so Stop then
    // runs after the parsers are destroyed. The flag keeps a failed Start from being paired with a
    // Stop.
    Started() { ok = Module().Start(); }
    ~Started() {
        if (ok) Module().Stop();
    }
    bool ok = false;
};

TEST(XmlModule, DomParserReportsTheFirstErrorAndRecordsAttributeOrderWhenAsked) {
    Started started;
    ASSERT_TRUE(started.ok);
    EXPECT_TRUE(platformxml::ModuleLoaded());
    for (const bool record : {false, true}) {
        SCOPED_TRACE(record);
        auto parser = Module().NewDomParser(100, record);
        const std::string good = "<r z=\"1\" a=\"2\"><c/></r>";
        const ParseOutcome ok = parser->Parse(good.data(), good.size(), u"good");
        EXPECT_FALSE(ok.Failed());
        ASSERT_NE(parser->Document(), nullptr);
        const xercesc::DOMElement* root = parser->Document()->getDocumentElement();
        const std::vector<std::u16string>* order = parser->AttributeOrder(root);
        if (record) {
            ASSERT_NE(order, nullptr);
            // The order is that of the source text; sorting by name would put a first.
            EXPECT_EQ(*order, (std::vector<std::u16string>{u"z", u"a"}));
        } else {
            EXPECT_EQ(order, nullptr);
        }

        const std::string bad = "<r>\n  <c></r>";
        const ParseOutcome failed = parser->Parse(bad.data(), bad.size(), u"bad");
        EXPECT_TRUE(failed.reported);
        EXPECT_FALSE(failed.thrown);
        EXPECT_EQ(failed.line, 2u);
        EXPECT_EQ(failed.column, 8u);
        EXPECT_EQ(failed.reportedMessage.value_or(u""), u"expected end of tag 'c'");
        parser->ResetDocumentPool();
        // The root of the first parse must have no order left once the pool is reset, even when
        // recording was on.
        EXPECT_EQ(parser->AttributeOrder(root), nullptr);
    }
}

TEST(XmlModule, DomParserRefusesMoreEntityExpansionsThanItsLimit) {
    Started started;
    // Three references to one entity: a limit of 10 lets them through, a limit of 2 does not.
    const std::string doc = "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;&e;&e;</a>";
    EXPECT_FALSE(Module().NewDomParser(10, false)->Parse(doc.data(), doc.size(), u"doc").Failed());
    EXPECT_TRUE(Module().NewDomParser(2, false)->Parse(doc.data(), doc.size(), u"doc").Failed());
}

// Records a SAX reader's events; throws from StartElement when asked.
class Recorder final : public platformxml::SaxContent {
public:
    void StartElement(const char16_t* qname, const platformxml::SaxAttributes& attributes) override {
        // Throws before anything is recorded, so the element itself is missing from the events. An
        // empty throwAt matches no element.
        if (throwAt == qname) throw 42;
        events += u"<" + std::u16string(qname);
        for (std::size_t i = 0; i < attributes.Count(); ++i)
            events += u" " + std::u16string(attributes.QName(i)) + u"=" + attributes.Value(i);
    }
    void EndElement() override { events += u">"; }
    void StartDtd() override { events += u"!"; }
    void StartEntity() override { events += u"&"; }
    void Error(std::uint64_t line, std::uint64_t column, const char16_t*) override {
        // One digit each, so this fits only lines and columns from 0 to 9.
        events += u"E" + std::u16string(1, static_cast<char16_t>(u'0' + line)) +
                  std::u16string(1, static_cast<char16_t>(u'0' + column));
    }
    std::u16string throwAt;
    std::u16string events;
};

TEST(XmlModule, SaxReaderPassesEventsAndTheContentsExceptions) {
    Started started;
    Recorder content;
    auto reader = Module().NewSaxReader(content, 100);
    const std::string doc = "<a x=\"1\"><b/></a>";
    EXPECT_FALSE(reader->Parse(doc.data(), doc.size(), u"doc").Failed());
    // The first ">" ends b and the second ends a.
    EXPECT_EQ(content.events, u"<a x=1<b>>");

    // The same reader again: the content's exception ends the parse and
    // reaches the caller as it was thrown.
    content.events.clear();
    content.throwAt = u"b";
    EXPECT_THROW(reader->Parse(doc.data(), doc.size(), u"doc"), int);
    // No end event for a follows the exception.
    EXPECT_EQ(content.events, u"<a x=1");

    // A parser error goes to the content first.
    content.events.clear();
    content.throwAt.clear();
    const std::string bad = "<a></b>";
    reader->Parse(bad.data(), bad.size(), u"bad");
    EXPECT_EQ(content.events, u"<aE16") << std::string(content.events.begin(), content.events.end());
}

// Builds nothing; fails at the element named "stop".
class Document final : public platformxml::DocumentContent {
public:
    // Must be called before the first element named "stop", since StartElement reads the place
    // through this pointer.
    void SetLocator(const platformxml::SaxLocator& l) override { locator = &l; }
    void StartElement(const char16_t* qname, const platformxml::SaxAttributes&) override {
        if (std::u16string(qname) == u"stop")
            throw platformxml::SaxFailure{u"stopped here", locator->Line(), locator->Column()};
        text += u"<" + std::u16string(qname) + u">";
    }
    void EndElement() override {}
    // Only appends, so text delivered in several pieces gives the same result as in one.
    void Characters(const char16_t* chars, std::size_t length) override { text.append(chars, length); }
    void ProcessingInstruction(const char16_t* target, const char16_t*) override { text += u"?" + std::u16string(target); }
    void Comment(const char16_t*, std::size_t) override { text += u"#"; }
    void StartCdata() override { text += u"["; }
    void EndCdata() override { text += u"]"; }
    void StartDtd() override { text += u"!"; }
    void XmlDecl(const char16_t* version, const char16_t*, const char16_t*, const char16_t*) override {
        text += u"decl " + std::u16string(version) + u";";
    }
    const platformxml::SaxLocator* locator = nullptr;
    std::u16string text;
};

TEST(XmlModule, DocumentReaderReportsEventsAndTheContentsFailureWithItsPlace) {
    Started started;
    struct SCase {
        std::string doc;
        std::u16string text;
        bool failed;
        std::u16string message;
        std::uint64_t line, column;
    };
    const SCase cases[] = {
        {"<?xml version=\"1.0\"?><a>x<!--c--><![CDATA[y]]><?p d?></a>", u"decl 1.0;<a>x#[y]?p", false, u"", 0, 0},
        {"<a>\n <stop/></a>", u"<a>\n ", true, u"stopped here", 2, 9},
        {"<a>x</b>", u"<a>x", true, u"expected end of tag 'a'", 1, 7},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.doc);
        Document content;
        const ParseOutcome outcome =
            Module().NewDocumentReader(content, 100)->Parse(c.doc.data(), c.doc.size(), u"doc", nullptr);
        EXPECT_EQ(content.text, c.text);
        EXPECT_EQ(outcome.Failed(), c.failed);
        EXPECT_EQ(outcome.reportedMessage.value_or(u""), c.message);
        EXPECT_EQ(outcome.line, c.line);
        EXPECT_EQ(outcome.column, c.column);
    }
}

TEST(XmlModule, ParserErrorsAreCaughtAndOthersPassThrough) {
    Started started;
    auto parser = Module().NewDomParser(100, false);
    const std::string doc = "<r/>";
    ASSERT_FALSE(parser->Parse(doc.data(), doc.size(), u"doc").Failed());
    xercesc::DOMDocument* document = parser->Document();
    // An element name with a space: the DOM throws its own exception.
    const auto badName = [](void* d) { static_cast<xercesc::DOMDocument*>(d)->createElement(u"a b"); };
    const auto goodName = [](void* d) { static_cast<xercesc::DOMDocument*>(d)->createElement(u"ab"); };
    // False tells that the DOM's exception was caught; the int thrown below is not a parser error
    // and must come out unchanged.
    EXPECT_FALSE(Module().CatchingParserErrors(badName, document));
    EXPECT_TRUE(Module().CatchingParserErrors(goodName, document));
    EXPECT_THROW(Module().CatchingParserErrors([](void*) { throw 7; }, nullptr), int);
}

// Makes no Started: the name check is called without this test starting the module.
TEST(XmlModule, NamesAreChecked) {
    struct SCase {
        const char16_t* name;
        bool xml10, xml11;
    };
    // A colon is allowed inside a name, a leading digit is not, and letters outside ASCII are. The
    // XML 1.0 and 1.1 answers agree in each of these cases.
    const SCase cases[] = {
        {u"a", true, true},     {u"a:b-c.d_e", true, true}, {u"1a", false, false},
        {u"", false, false},    {u"a b", false, false},     {u"\u00e9t\u00e9", true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(Module().IsValidName(c.name, false), c.xml10);
        EXPECT_EQ(Module().IsValidName(c.name, true), c.xml11);
    }
}

}  // namespace
