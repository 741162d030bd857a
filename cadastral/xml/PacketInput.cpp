/*
 * Turns packet bytes into a DOM tree and looks up typed values in it. PacketDocument owns the
 * parser and with it the tree, so elements handed out are usable until the next parse or the
 * document's end. Value lookups go through a per-thread cache of one element's children, which is
 * keyed by the element's address and a process-wide parse counter. ValueReader passes the text it
 * finds to a COM converter, and its callers check Ready before they read.
 */
#include "cadastral/xml/PacketInput.h"

#include <atomic>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMDocumentType.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "cadastral/store/MessageText.h"
#include "platform/com/classes.h"
#include "platform/win32/bstr.h"
#include "platform/xmlload/XmlModule.h"

namespace cadastral::xml {

namespace xc = xercesc;

namespace {
// Each parse gets a new number, so that a cache never outlives its document.
std::atomic<uint64_t> g_parses{0};
}  // namespace

namespace {

constexpr unsigned kEntityExpansionLimit = 10000;
// Counted in UTF-16 units, over the reason and the location together.
constexpr std::size_t kMaxErrorText = 500;

// Compares in place without measuring the node name. A shorter node name stops at its terminator,
// and the last test rejects a longer one: "points" against "point" matches five characters and
// then finds 's' instead of 0.
bool NameIs(const xc::DOMNode* node, std::u16string_view name) {
    const XMLCh* n = node->getNodeName();
    std::size_t i = 0;
    for (; i < name.size(); ++i)
        if (n[i] != name[i]) return false;
    return n[i] == 0;
}

}  // namespace

// Keeps the parser type out of the header. root points into the parser's document and is not owned
// here.
struct PacketDocument::Impl {
    std::unique_ptr<platformxml::DomParser> parser;
    xc::DOMElement* root = nullptr;
};

PacketDocument::PacketDocument() {
    const platformxml::XmlModule& module = platformxml::Module();
    // The XML library has to be initialized before a parser can be made.
    module.EnsureStarted();
    impl_ = std::make_unique<Impl>();
    impl_->parser = module.NewDomParser(kEntityExpansionLimit, false);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
PacketDocument::~PacketDocument() = default;

xc::DOMElement* PacketDocument::Root() const { return impl_->root; }

HRESULT PacketDocument::Parse(const std::string& bytes, const std::u16string& url, std::u16string& error) {
    impl_->root = nullptr;
    // Counted even when the parse then fails, since the old tree is given up either way and a new
    // element may get the address of an old one.
    g_parses.fetch_add(1, std::memory_order_relaxed);
    errorLine = errorColumn = 0;
    std::u16string reason;
    const platformxml::ParseOutcome outcome = impl_->parser->Parse(bytes.data(), bytes.size(), url.c_str());
    if (outcome.thrown)
        reason = outcome.thrownMessage.value_or(u"the document cannot be read");
    xc::DOMDocument* document = impl_->parser->Document();
    // A thrown failure takes precedence; the reported error is used when there is no reason yet,
    // and it alone brings a line and column.
    if (reason.empty() && outcome.reported) {
        reason = outcome.reportedMessage.value_or(u"the document is not well-formed");
        errorLine = outcome.line;
        errorColumn = outcome.column;
    }
    // Tested after the parse, so a well-formed document is refused as well when it has a DOCTYPE.
    if (reason.empty() && document != nullptr && document->getDoctype() != nullptr)
        reason = u"a document type declaration is not allowed in a packet";
    if (!reason.empty()) {
        errorCode = 1;
        error = reason + u"\n";
        if (errorLine > 0)
            error += MessageString(13067, {static_cast<int>(errorLine), static_cast<int>(errorColumn), url.c_str()});
        // Cut after the location was added, so a very long reason can push the location out.
        if (error.size() > kMaxErrorText) error.resize(kMaxErrorText);
        // Drops the tree of the refused document; root was cleared at the start, so nothing here
        // still points into it.
        impl_->parser->ResetDocumentPool();
        return E_FAIL;
    }
    errorCode = 0;
    impl_->root = document ? document->getDocumentElement() : nullptr;
    return impl_->root ? S_OK : E_FAIL;
}

namespace {

// The child elements of the element last asked about, with their names: a
// reader looks up many values of one element in a row, and walking the DOM
// costs far more than this scan.
struct ChildCache {
    // Compared by address and never dereferenced, so it may outlive its document.
    const xc::DOMElement* owner = nullptr;
    uint64_t parse = 0;
    std::vector<std::pair<const XMLCh*, xc::DOMElement*>> children;
};

// The returned list is valid until this thread asks about another element. The cache relies on the
// tree not being changed between lookups.
const std::vector<std::pair<const XMLCh*, xc::DOMElement*>>& ChildrenOf(const xc::DOMElement* element) {
    thread_local ChildCache cache;
    // Relaxed order is enough for a thread that reads what it parsed itself, as it sees its own
    // increment.
    const uint64_t parse = g_parses.load(std::memory_order_relaxed);
    if (cache.owner != element || cache.parse != parse) {
        cache.owner = element;
        cache.parse = parse;
        cache.children.clear();
        for (xc::DOMElement* c = element->getFirstElementChild(); c; c = c->getNextElementSibling())
            cache.children.emplace_back(c->getNodeName(), c);
    }
    return cache.children;
}

bool Equals(const XMLCh* a, std::u16string_view b) {
    std::size_t i = 0;
    for (; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return a[i] == 0;
}

}  // namespace

// Duplicates resolve to the first in document order. A null element gives null, so lookups can be
// chained.
xc::DOMElement* ChildElement(const xc::DOMElement* element, std::u16string_view name) {
    if (element == nullptr) return nullptr;
    for (const auto& [childName, child] : ChildrenOf(element))
        if (Equals(childName, name)) return child;
    return nullptr;
}

// Works level by level: for "points/point" the first pass collects the points children of the
// element, the second the point children of all of those. An empty path gives the element itself.
// It walks the DOM directly and so leaves the child cache alone.
std::vector<xc::DOMElement*> SelectPath(const xc::DOMElement* element, std::u16string_view path) {
    std::vector<xc::DOMElement*> level;
    if (element == nullptr) return level;
    level.push_back(const_cast<xc::DOMElement*>(element));
    while (!path.empty()) {
        const std::size_t slash = path.find(u'/');
        const std::u16string_view step = path.substr(0, slash);
        path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
        std::vector<xc::DOMElement*> next;
        for (const xc::DOMElement* e : level)
            for (xc::DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling())
                if (NameIs(c, step)) next.push_back(c);
        level.swap(next);
    }
    return level;
}

ValueReader::ValueReader() {
    host::RegisterXmlValueClasses();
    IHostXMLValueConverter* c = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_HostXMLValueConverter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IHostXMLValueConverter, reinterpret_cast<void**>(&c))))
        converter_ = _com_ptr_t<IHostXMLValueConverter>(c, false);
}

namespace {

// The element's text: its one text child read in place, else the DOM's
// whole text content.
std::u16string TextOf(const xc::DOMElement* element) {
    const xc::DOMNode* first = element->getFirstChild();
    if (first == nullptr) return {};
    // Several nodes, or a single CDATA section, do not qualify and go through getTextContent.
    if (first->getNodeType() == xc::DOMNode::TEXT_NODE && first->getNextSibling() == nullptr) {
        const XMLCh* v = first->getNodeValue();
        return v ? std::u16string(v) : std::u16string();
    }
    const XMLCh* text = element->getTextContent();
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace

// An empty child gives an empty string, which is different from no child; readers use this to tell
// a given empty value from a missing one.
std::optional<std::u16string> ValueReader::ChildText(const xc::DOMElement* element, std::u16string_view name) {
    const xc::DOMElement* child = ChildElement(element, name);
    if (child == nullptr) return std::nullopt;
    return TextOf(child);
}

namespace {

template <class T, class Convert>
int Converted(const xc::DOMElement* element, std::u16string_view name, T& value, Convert convert) {
    const xc::DOMElement* child = ChildElement(element, name);
    if (child == nullptr) return 1;
    const std::u16string text = TextOf(child);
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (b == nullptr) return 1;
    T v{};
    const HRESULT hr = convert(b, &v);
    SysFreeString(b);
    // Any result but S_OK counts as no value, S_FALSE included. The value is assigned after this
    // test, which keeps the caller's default on failure.
    if (hr != S_OK) return 1;
    value = v;
    return 0;
}

}  // namespace

int ValueReader::ChildInt(const xc::DOMElement* element, std::u16string_view name, int32_t& value) const {
    if (!converter_) return 1;
    // The converter writes a LONG, which is a different type from int32_t, so the value goes
    // through a local.
    LONG v = value;
    const int r = Converted(element, name, v, [&](BSTR b, LONG* out) { return converter_->TextToInteger(b, out); });
    if (r == 0) value = static_cast<int32_t>(v);
    return r;
}

int ValueReader::ChildReal(const xc::DOMElement* element, std::u16string_view name, double& value) const {
    if (!converter_) return 1;
    return Converted(element, name, value, [&](BSTR b, double* out) { return converter_->TextToDouble(b, out); });
}

int ValueReader::ChildBool(const xc::DOMElement* element, std::u16string_view name, bool& value) const {
    if (!converter_) return 1;
    VARIANT_BOOL v = VARIANT_FALSE;
    const int r = Converted(element, name, v, [&](BSTR b, VARIANT_BOOL* out) { return converter_->TextToBoolean(b, out); });
    if (r == 0) value = v == VARIANT_TRUE;
    return r;
}

void ValueReader::ChildFlag(const xc::DOMElement* element, std::u16string_view name, uint32_t& flags, uint32_t bit) const {
    bool on = false;
    // A missing or unreadable child leaves the bit as it was, so callers set the default
    // beforehand.
    if (ChildBool(element, name, on) == 0) flags = on ? (flags | bit) : (flags & ~bit);
}

}  // namespace cadastral::xml
