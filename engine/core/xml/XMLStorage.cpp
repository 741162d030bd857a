/*
 * Keeps XML as a tree of counted elements and attributes, and converts that tree to and from UTF-8
 * files. Saving builds the complete text in memory through CXMLWriter before the file is opened;
 * loading parses into a DOM, which CXMLLoader copies into a new tree that replaces the old root
 * only on success. Writer and loader share one layout convention for element text, so a change to
 * the indentation on one side needs the same change on the other. Loading needs the platform guard
 * to have been started.
 */
#include "engine/core/xml/XMLStorage.h"

#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/Startup.h"
#include "engine/core/xml/XMLParser.h"
#include "engine/core/xml/XmlEscape.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/codepage.h"
#include "platform/xmlload/XmlModule.h"

namespace xc = xercesc;

namespace {

// The XML platform this translation unit parses with.
constinit CXMLPlatformGuard g_xmlGuard;

// The startup step below runs this pair; LoadDocument refuses to work until the guard is ready.
bool StartXmlPlatform() { return g_xmlGuard.Start(); }
void StopXmlPlatform() { g_xmlGuard.Stop(); }

QUILLON_STARTUP_STEP(xmlStorage, StartupStage::XmlPlatform, "XML platform", &StartXmlPlatform, &StopXmlPlatform);

// Deeper trees are refused on load and save (the walks recurse).
constexpr int kMaxDepth = 2048;

const WCHAR kEmpty[] = u"";
const WCHAR kDocumentName[] = u"#document";

LPCWSTR TextOf(const std::optional<std::u16string>& s) { return s ? s->c_str() : kEmpty; }

// Null and empty stay distinct: null removes the string, while "" is stored as a string that is
// present. TextOf shows both as "", so only has_value tells them apart.
void Assign(std::optional<std::u16string>& target, LPCWSTR text) {
    if (text)
        target.emplace(text);
    else
        target.reset();
}

// Releases the handles of an array last first.
template <class T>
void ReleaseAllLastFirst(CMyUnkPtrArray<T>& array) {
    while (array.GetSize() > 0) array.RemoveAt(array.GetSize() - 1);
}

// ---- Writer ----

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// C0 controls that XML 1.0 cannot carry at all.
bool NeedsVersion11(WCHAR c) { return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D; }

// Works in passes over the same tree: Scan picks the XML version and checks the depth, Node
// appends the tags as UTF-16, and ToUtf8 converts the result. The caller's bytes are not touched
// unless the first two succeed.
class CXMLWriter {
public:
    bool Write(const CXMLElement& root, std::string* bytes) {
        m_v11 = false;
        // Scan has to run first, because the declaration, ValidName and Escape all depend on
        // m_v11.
        if (!Scan(root, 0)) return false;
        m_out = m_v11 ? u"<?xml version=\"1.1\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
                      : u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n";
        if (!Node(root, 0)) return false;
        return ToUtf8(bytes);
    }

private:
    // An element named "xml" is left out together with its whole subtree. Scan and Node both ask
    // here, so skipped content neither affects the version nor gets written.
    static bool Skipped(const CXMLElement& e) {
        return e.GetKind() != kXMLNodeDocument && e.HasName() && std::u16string_view(e.GetName()) == u"xml";
    }

    static bool TextNeedsVersion11(LPCWSTR text) {
        for (; *text; ++text)
            if (NeedsVersion11(*text)) return true;
        return false;
    }

    // Decides the version before anything is written. `level` counts every
    // node on the way down (document nodes too, which keep the depth), so a
    // tree nested too deeply, or holding a cycle, is refused here.
    bool Scan(const CXMLElement& e, int level) {
        if (level > kMaxDepth) return false;
        if (Skipped(e)) return true;
        // A single character such as U+0001 in a text or attribute value switches the whole
        // document to version 1.1, where it can be written as a reference.
        if (TextNeedsVersion11(e.GetText())) m_v11 = true;
        for (int i = 0; i < e.GetAttributeCount(); ++i) {
            CMyUnkPtr<CXMLAttribute> a;
            LPCWSTR value = nullptr;
            if (e.GetAttribute(i, a) && a && a->GetValue(&value) && TextNeedsVersion11(value)) m_v11 = true;
        }
        for (int i = 0; i < e.GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> c;
            if (e.GetChild(i, c) && c && !Scan(*c, level + 1)) return false;
        }
        return true;
    }

    bool ValidName(LPCWSTR name) const {
        return platformxml::Module().IsValidName(name, m_v11);
    }

    void Indent(int depth) { m_out.append(static_cast<size_t>(depth), u'\t'); }

    void CharRef(WCHAR c) {
        static const char kHex[] = "0123456789ABCDEF";
        m_out += u"&#x";
        bool started = false;
        // Goes from the highest hexadecimal digit to the lowest and drops leading zeros: 0x000D
        // gives &#xD; and 0x2028 gives &#x2028;. The shift == 0 test guarantees at least one
        // digit.
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (c >> shift) & 0xF;
            if (digit || started || shift == 0) {
                m_out += static_cast<WCHAR>(kHex[digit]);
                started = true;
            }
        }
        m_out += u';';
    }

    // False for a text that XML cannot carry (lone surrogates, U+FFFE,
    // U+FFFF).
    bool Escape(LPCWSTR text, bool attribute) {
        for (const WCHAR* p = text; *p; ++p) {
            const WCHAR c = *p;
            if (const char16_t* entity = XmlEntityOf(c)) {
                m_out += entity;
                continue;
            }
            if (IsHighSurrogate(c)) {
                // Looking at p[1] stays inside the string: after the last character it is the
                // terminator, which is not a low surrogate, so a cut pair is refused.
                if (!IsLowSurrogate(p[1])) return false;
                m_out += c;
                // The increment consumes the low half as well; otherwise the next round would take
                // it for a lone surrogate and fail.
                m_out += *++p;
                continue;
            }
            if (IsLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) return false;
            // A carriage return would be read back as a line feed; tabs and
            // line feeds of attribute values as spaces.
            const bool reference = c == 0x0D || (attribute && (c == 0x09 || c == 0x0A)) || NeedsVersion11(c) ||
                                   (m_v11 && ((c >= 0x7F && c <= 0x9F) || c == 0x2028));
            // Version 1.1 adds the range 0x7F to 0x9F and U+2028, because a 1.1 reader turns 0x85
            // and U+2028 into line feeds and rejects the other controls of that range when they
            // appear literally.
            if (reference)
                CharRef(c);
            else
                m_out += c;
        }
        return true;
    }

    bool Node(const CXMLElement& e, int depth) {
        // A document node writes no tags and hands its own depth to its children, so they are
        // indented as if it were not there. Node needs no depth limit of its own, since Scan has
        // already walked the same nodes and counted at least as many levels.
        if (e.GetKind() == kXMLNodeDocument) {
            for (int i = 0; i < e.GetChildCount(); ++i) {
                CMyUnkPtr<CXMLElement> c;
                if (e.GetChild(i, c) && c && !Node(*c, depth)) return false;
            }
            return true;
        }
        if (Skipped(e)) return true;
        if (!e.HasName() || !ValidName(e.GetName())) return false;
        Indent(depth);
        m_out += u'<';
        Escape(e.GetName(), false);
        for (int i = 0; i < e.GetAttributeCount(); ++i) {
            CMyUnkPtr<CXMLAttribute> a;
            if (!e.GetAttribute(i, a) || !a) continue;
            if (!a->HasName() || !ValidName(a->GetName())) return false;
            // AddAttribute keeps names unique, but SetName on an attribute already in the list can
            // still produce a duplicate, which would make the element malformed. Each attribute is
            // therefore compared with those before it.
            for (int j = 0; j < i; ++j) {
                CMyUnkPtr<CXMLAttribute> earlier;
                if (e.GetAttribute(j, earlier) && earlier && earlier->HasSameName(*a)) return false;
            }
            m_out += u' ';
            Escape(a->GetName(), false);
            m_out += u" = \"";
            LPCWSTR value = nullptr;
            // An attribute without a value is written as an empty one, so it comes back from a
            // load with the value "" instead of none.
            if (a->GetValue(&value) && !Escape(value, true)) return false;
            m_out += u'"';
        }
        LPCWSTR text = e.GetText();
        // GetText gives "" for a missing text, so it can be dereferenced without a null test, and
        // a missing and an empty text both lead to the short form.
        if (e.GetChildCount() == 0 && *text == 0) {
            m_out += u"/>\n";
            return true;
        }
        m_out += u">\n";
        for (int i = 0; i < e.GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> c;
            if (e.GetChild(i, c) && c && !Node(*c, depth + 1)) return false;
        }
        // The text follows the children at the element's own indentation, not one level deeper.
        // UndoLayout looks for exactly this frame: the line feed comes from the start tag or the
        // last child, and the tabs from Indent.
        if (*text) {
            Indent(depth);
            if (!Escape(text, false)) return false;
            m_out += u'\n';
        }
        Indent(depth);
        m_out += u"</";
        Escape(e.GetName(), false);
        m_out += u">\n";
        return true;
    }

    bool ToUtf8(std::string* bytes) const {
        // WideCharToMultiByte counts in int, so a longer text has to be refused before the cast.
        if (m_out.size() > 0x7FFFFFFF) return false;
        const int units = static_cast<int>(m_out.size());
        // The first call only measures. The text holds at least the declaration, so a result of 0
        // means failure, for instance a surrogate without its partner.
        const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, m_out.data(), units, nullptr, 0, nullptr,
                                          nullptr);
        if (n <= 0) return false;
        bytes->assign(static_cast<size_t>(n), '\0');
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, m_out.data(), units, bytes->data(), n, nullptr,
                                   nullptr) == n;
    }

    bool m_v11 = false;
    std::u16string m_out;
};

// ---- Loader ----

// The writer puts a text on a line of its own between the children and the
// closing tag, indented like the tags: "\n", d tabs, text, "\n", d tabs.
// A run of exactly "\n" and d tabs is the layout of an element without text.
std::u16string UndoLayout(const std::u16string& run, int depth) {
    std::u16string frame = u"\n";
    frame.append(static_cast<size_t>(depth), u'\t');
    // With depth 1 the frame is a line feed and one tab. A run of just that is the indentation
    // before the closing tag, so the element has no text.
    if (run == frame) return std::u16string();
    const size_t n = frame.size();
    // With depth 1 and the text "ab" the run has 6 characters and the frame 2, so substr(2, 2)
    // returns "ab". The size test keeps the two frames from sharing characters.
    if (run.size() >= 2 * n && run.compare(0, n, frame) == 0 && run.compare(run.size() - n, n, frame) == 0)
        return run.substr(n, run.size() - 2 * n);
    // Text laid out differently, such as the "hi" of <a>hi</a>, is kept exactly as it was read.
    return run;
}

// Content and Element call each other down the tree: Content gathers text and hands each child
// element to Element, which copies its name and attributes and then calls Content for what is
// inside.
class CXMLLoader {
public:
    explicit CXMLLoader(const CXMLDOMParser& parser) : m_parser(parser) {}

    // Converts the children of a DOM node into `parent`; `depth` is the
    // parent's depth (-1 for the document node).
    void Content(const xc::DOMNode* node, CXMLElement& parent, int depth) {
        // The argument 0 makes this call throw, which ends the load before the recursion can
        // exhaust the stack.
        if (depth > kMaxDepth) ThrowNotSupportedIfZero(0);
        std::u16string run;
        bool inRun = false;
        for (const xc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling()) {
            switch (c->getNodeType()) {
            case xc::DOMNode::TEXT_NODE:
            case xc::DOMNode::CDATA_SECTION_NODE:
                // Neighbouring text and CDATA nodes form one run. Comments and processing
                // instructions do not end it, so a<!-- x -->b is read as "ab".
                if (!inRun) {
                    run.clear();
                    inRun = true;
                }
                if (const XMLCh* v = c->getNodeValue()) run += v;
                break;
            case xc::DOMNode::ELEMENT_NODE:
                if (inRun) {
                    // A later run replaces an earlier one, so <a>x<b/>y</a> ends with the text
                    // "y". This is how the white space before a child disappears: the run after
                    // the last child overwrites it. A run that comes before a child is stored
                    // without undoing the layout.
                    parent.SetText(run.c_str());
                    inRun = false;
                }
                Element(c, parent, depth + 1);
                break;
            default:  // processing instructions, document type, comments
                break;
            }
        }
        // Only the run before the closing tag can carry the writer's frame. The document node,
        // whose depth of -1 would make no valid tab count, has no text children in the DOM and so
        // never gets here with a run.
        if (inRun) parent.SetText(UndoLayout(run, depth).c_str());
    }

private:
    void Element(const xc::DOMNode* node, CXMLElement& parent, int depth) {
        CMyUnkPtr<CXMLElement> element;
        CreateXMLElement(element, node->getNodeName(), kXMLNodeElement);
        if (const xc::DOMNamedNodeMap* attributes = node->getAttributes()) {
            const std::vector<std::u16string>* order = m_parser.AttributeOrder(node);
            const XMLSize_t n = attributes->getLength();
            for (XMLSize_t i = 0; i < n; ++i) {
                // In file order where the parser recorded it, else in map order.
                const xc::DOMNode* a = order && i < order->size() ? attributes->getNamedItem((*order)[i].c_str())
                                                                  : attributes->item(i);
                // A recorded name that the map does not find falls back to the map's entry at the
                // same position, so the pointer used below is not null.
                if (!a) a = attributes->item(i);
                CXMLStorage::AddAttribute(element, a->getNodeName(), a->getNodeValue() ? a->getNodeValue() : kEmpty);
            }
        }
        parent.AddChild(element);
        Content(node, *element, depth);
    }

    // Only borrowed; the parser has to outlive the loader, as it does in LoadDocument.
    const CXMLDOMParser& m_parser;
};

}  // namespace

// ---- CXMLElement ------------------------------------------------------------------------

CXMLElement::CXMLElement() : m_member(this, FALSE), m_kind(kXMLNodeElement) {}

CXMLElement::CXMLElement(LPCWSTR name, LONG kind) : m_member(this, FALSE), m_kind(kind) { Assign(m_name, name); }

CXMLElement::~CXMLElement() {
    ReleaseAllLastFirst(m_children);
    ReleaseAllLastFirst(m_attributes);
}

LONG CXMLElement::GetKind() const { return m_kind; }
LPCWSTR CXMLElement::GetName() const { return TextOf(m_name); }
void CXMLElement::SetKind(LONG kind) { m_kind = kind; }
void CXMLElement::SetName(LPCWSTR name) { Assign(m_name, name); }
LPCWSTR CXMLElement::GetText() const { return TextOf(m_text); }
void CXMLElement::SetText(LPCWSTR text) { Assign(m_text, text); }

// Searches direct children only and gives the first whose name matches exactly. The handle refers
// to the child itself, not to a copy, and out keeps its old value when nothing is found.
bool CXMLElement::FindChild(LPCWSTR name, CMyUnkPtr<CXMLElement>& out) const {
    if (!name) return false;
    for (int i = 0; i < m_children.GetSize(); ++i) {
        const CMyUnkPtr<CXMLElement>& c = m_children[i];
        if (c && c->HasName() && std::u16string_view(c->GetName()) == name) {
            out = c;
            return true;
        }
    }
    return false;
}

bool CXMLElement::GetChild(int index, CMyUnkPtr<CXMLElement>& out) const {
    if (index < 0 || index >= m_children.GetSize()) return false;
    out = m_children[index];
    return true;
}

// Collects the matching children under a new document node. They are shared with this element, so
// a change made through the selection shows here too. No match is still a success, with an empty
// document node.
bool CXMLElement::SelectChildren(const CMyUnkPtr<CXMLNodeFilter>& filter, CMyUnkPtr<CXMLElement>& out) const {
    return Guarded(
        [&] {
            CMyUnkPtr<CXMLElement> selection;
            CXMLElement* node = CreateXMLElement(selection, kDocumentName, kXMLNodeDocument);
            for (int i = 0; i < m_children.GetSize(); ++i) {
                const CMyUnkPtr<CXMLElement>& c = m_children[i];
                if (c && c->Matches(filter)) node->m_children.Add(c);
            }
            // Moved only after the selection is complete, so a failure on the way leaves out as it
            // was.
            out = std::move(selection);
            return true;
        },
        [] { return false; });
}

int CXMLElement::AddChild(const CMyUnkPtr<CXMLElement>& child) {
    // Only an element added directly to itself is caught here; a cycle over several elements is
    // found later by the writer's depth limit.
    if (!child || child.Object() == this) return -1;
    return m_children.Add(child);
}

void CXMLElement::RemoveChildren(const CMyUnkPtr<CXMLNodeFilter>& filter) {
    // Runs from the end so that a removal shifts only entries that were already tested.
    for (int i = m_children.GetSize() - 1; i >= 0; --i) {
        const CMyUnkPtr<CXMLElement>& c = m_children[i];
        if (c && c->Matches(filter)) m_children.RemoveAt(i);
    }
}

bool CXMLElement::GetAttribute(int index, CMyUnkPtr<CXMLAttribute>& out) const {
    if (index < 0 || index >= m_attributes.GetSize()) return false;
    out = m_attributes[index];
    return true;
}

bool CXMLElement::FindAttribute(LPCWSTR name, CMyUnkPtr<CXMLAttribute>& out) const {
    if (!name) return false;
    for (int i = 0; i < m_attributes.GetSize(); ++i) {
        const CMyUnkPtr<CXMLAttribute>& a = m_attributes[i];
        if (a && a->HasName() && std::u16string_view(a->GetName()) == name) {
            out = a;
            return true;
        }
    }
    return false;
}

int CXMLElement::AddAttribute(const CMyUnkPtr<CXMLAttribute>& attribute) {
    if (!attribute) return -1;
    for (int i = 0; i < m_attributes.GetSize(); ++i) {
        const CMyUnkPtr<CXMLAttribute>& a = m_attributes[i];
        // The first attribute of a name wins: a second one is refused and the stored value stays.
        // Attributes without a name do not count as equal, so several of them can be added.
        if (a && a->HasSameName(*attribute)) return 1;
    }
    return m_attributes.Add(attribute);
}

void CXMLElement::RemoveAttribute(const CMyUnkPtr<CXMLAttribute>& attribute) {
    if (!attribute) return;
    for (int i = 0; i < m_attributes.GetSize(); ++i) {
        const CMyUnkPtr<CXMLAttribute>& a = m_attributes[i];
        // Matches by name, not by identity, so the attribute removed may be a different object
        // from the one passed in. The search stops after one removal.
        if (a && a->HasSameName(*attribute)) {
            // Keeps the attribute alive past its removal when the caller's
            // handle is the array's own element.
            CMyUnkPtr<CXMLAttribute> keep = attribute;
            m_attributes.RemoveAt(i);
            return;
        }
    }
}

bool CXMLElement::CountChildren(LPCWSTR name, int* count) const {
    if (!count) return false;
    int n = 0;
    for (int i = 0; i < m_children.GetSize(); ++i) {
        const CMyUnkPtr<CXMLElement>& c = m_children[i];
        // IsValid also excludes children of kind 0, which FindChild would still find. A null name
        // counts nothing and yields 0 with a true result.
        if (c && c->IsValid() && name && std::u16string_view(c->GetName()) == name) ++n;
    }
    *count = n;
    return true;
}

int CXMLElement::GetChildCount() const { return m_children.GetSize(); }
int CXMLElement::GetAttributeCount() const { return m_attributes.GetSize(); }

void CXMLElement::Clear() {
    RemoveAllChildren();
    RemoveAllAttributes();
    m_name.reset();
    m_kind = kXMLNodeElement;
}

void CXMLElement::RemoveAllAttributes() { ReleaseAllLastFirst(m_attributes); }
void CXMLElement::RemoveAllChildren() { ReleaseAllLastFirst(m_children); }

bool CXMLElement::IsValid() const { return m_name.has_value() && m_kind != 0; }

// All conditions have to hold together. A null filter, or one with an empty name and no
// conditions, accepts every element, even one without a name.
bool CXMLElement::Matches(const CMyUnkPtr<CXMLNodeFilter>& filter) const {
    if (!filter) return true;
    const std::u16string& name = filter->Name();
    if (!name.empty() && (!m_name || *m_name != name)) return false;
    for (const auto& [attributeName, value] : filter->Conditions()) {
        bool met = false;
        for (int i = 0; i < m_attributes.GetSize() && !met; ++i) {
            const CMyUnkPtr<CXMLAttribute>& a = m_attributes[i];
            LPCWSTR v = nullptr;
            // GetValue answers false for an attribute without a value, so such an attribute does
            // not meet a condition, not even one that asks for "".
            met = a && a->HasName() && attributeName == a->GetName() && a->GetValue(&v) && value == v;
        }
        if (!met) return false;
    }
    return true;
}

// ---- CXMLAttribute ----------------------------------------------------------------------

CXMLAttribute::CXMLAttribute() : m_member(this, FALSE) {}

CXMLAttribute::CXMLAttribute(LPCWSTR name, LPCWSTR value) : m_member(this, FALSE) {
    Assign(m_name, name);
    Assign(m_value, value);
}

CXMLAttribute::~CXMLAttribute() = default;

LPCWSTR CXMLAttribute::GetName() const { return TextOf(m_name); }
void CXMLAttribute::SetName(LPCWSTR name) { Assign(m_name, name); }

bool CXMLAttribute::GetValue(LPCWSTR* value) const {
    // The output is set to "" even when the result is false, so it is usable either way. A null
    // pointer is allowed when only the presence of a value matters.
    if (value) *value = TextOf(m_value);
    return m_value.has_value();
}

void CXMLAttribute::SetValue(LPCWSTR value) { Assign(m_value, value); }

void CXMLAttribute::Clear() {
    m_name.reset();
    m_value.reset();
}

bool CXMLAttribute::IsValid() const { return m_name.has_value(); }

bool CXMLAttribute::HasSameName(const CXMLAttribute& other) const {
    // Two attributes without names are not the same, but an attribute always equals itself, named
    // or not.
    return this == &other || (m_name && other.m_name && *m_name == *other.m_name);
}

// ---- CXMLNodeFilter ---------------------------------------------------------------------

CXMLNodeFilter::CXMLNodeFilter() : m_member(this, FALSE) {}
CXMLNodeFilter::CXMLNodeFilter(LPCWSTR name) : m_member(this, FALSE), m_name(name ? name : u"") {}
CXMLNodeFilter::~CXMLNodeFilter() = default;

void CXMLNodeFilter::AddCondition(LPCWSTR attributeName, LPCWSTR value) {
    // Null arguments are stored as empty strings. An empty value still has to be matched by an
    // attribute whose value is present and empty.
    m_conditions.emplace_back(attributeName ? attributeName : u"", value ? value : u"");
}

// ---- CXMLStorage ------------------------------------------------------------------------

CXMLStorage::CXMLStorage(bool deleteOnLastRelease) : m_member(this, deleteOnLastRelease ? FALSE : TRUE) {}

CXMLStorage::~CXMLStorage() = default;

bool CXMLStorage::Serialize(const CMyUnkPtr<CXMLElement>& root, std::string* bytes) {
    if (!root || !bytes) return false;
    // Every call uses a fresh writer, so no version flag or text is carried over from an earlier
    // save.
    return Guarded([&] { return CXMLWriter().Write(*root, bytes); }, [] { return false; });
}

bool CXMLStorage::SaveFile(LPCWSTR path) {
    std::string bytes;
    // The bytes are finished before the file is opened, because modeCreate empties an existing
    // file. A tree that cannot be written therefore leaves the old file alone.
    if (!path || !Serialize(m_root, &bytes)) return false;
    // Declared outside the guarded part so that the failure handler can still reach it.
    CFile file;
    return Guarded(
        [&] {
            CFileException error;
            if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)) return false;
            file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
            file.Close();
            return true;
        },
        [&] {
            // Abort closes the file without throwing, which matters in a handler that has to end
            // by returning false.
            file.Abort();
            return false;
        });
}

namespace {

// The "#document" node of what `parse` gives into out; false (out unchanged)
// on any failure.
template <class Parse>
bool LoadDocument(CMyUnkPtr<CXMLElement>& out, Parse&& parse) {
    return Guarded(
        [&] {
            // A guard that is not ready becomes 0 and throws, so the load ends with false before a
            // parser is made.
            ThrowMemoryExceptionIfZero(static_cast<LONG>(g_xmlGuard.IsReady()));
            // The parser owns the DOM, so the holder has to live until the conversion is over. The
            // new tree holds its own copies of names and texts and does not need the parser
            // afterwards.
            CXMLDOMParserHolder parser(CXMLDOMParser::Create(), true);
            const xc::DOMNode* document = parse(*parser.Get());
            CMyUnkPtr<CXMLElement> root;
            CreateXMLElement(root, kDocumentName, kXMLNodeDocument);
            // The callback is passed as a plain function with a void pointer, so the lambda cannot
            // capture and its inputs travel in this struct.
            struct SLoad {
                const CXMLDOMParser& parser;
                const xc::DOMNode* document;
                CXMLElement& root;
            } load{*parser.Get(), document, *root};
            const auto call = [](void* context) {
                SLoad& l = *static_cast<SLoad*>(context);
                // Depth -1 for the document puts the root element at 0, the same depth at which
                // the writer places it.
                CXMLLoader(l.parser).Content(l.document, l.root, -1);
            };
            if (!platformxml::Module().CatchingParserErrors(call, &load)) return false;
            // The caller's tree is replaced only here, so after a failed load the storage still
            // holds its previous root.
            out = std::move(root);
            return true;
        },
        [] { return false; });
}

}  // namespace

bool CXMLStorage::LoadFile(LPCWSTR path) {
    return LoadDocument(m_root, [&](CXMLDOMParser& parser) { return parser.Parse(path); });
}

bool CXMLStorage::LoadText(const char* bytes, std::size_t size) {
    return LoadDocument(m_root, [&](CXMLDOMParser& parser) { return parser.ParseText(bytes, size); });
}

bool CXMLStorage::GetRoot(CMyUnkPtr<CXMLElement>& out) const {
    if (!m_root) return false;
    out = m_root;
    return true;
}

bool CXMLStorage::SetRoot(const CMyUnkPtr<CXMLElement>& root) {
    // The tree is shared with the caller, not copied. A null root is accepted and acts like Clear;
    // saving then returns false.
    m_root = root;
    return true;
}

bool CXMLStorage::Clear() {
    m_root.Reset();
    return true;
}

int CXMLStorage::AddAttribute(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name, LPCWSTR value) {
    if (!element) return -1;
    CMyUnkPtr<CXMLAttribute> attribute;
    CreateXMLAttribute(attribute, name, value);
    // When the element already has the name, the new attribute is not kept and is released with
    // the local handle.
    return element->AddAttribute(attribute);
}

CXMLElement* CreateXMLElement(CMyUnkPtr<CXMLElement>& out, LPCWSTR name, LONG kind) {
    return CreateCounted<CXMLElement>(out, name, kind);
}

CXMLAttribute* CreateXMLAttribute(CMyUnkPtr<CXMLAttribute>& out, LPCWSTR name, LPCWSTR value) {
    return CreateCounted<CXMLAttribute>(out, name, value);
}

CXMLNodeFilter* CreateXMLNodeFilter(CMyUnkPtr<CXMLNodeFilter>& out, LPCWSTR name) {
    return CreateCounted<CXMLNodeFilter>(out, name);
}
