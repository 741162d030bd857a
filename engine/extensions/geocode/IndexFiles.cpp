/*
 * Moves index settings between XML files and members. The parser half is by value: Parse copies
 * GUIDs, formula texts and numbers out of a temporary tree, and Write builds a fresh tree from
 * those members. The editor half works in place: Open keeps the tree in m_storage and remembers
 * its three sections, the Add methods change those sections, and Save writes the whole tree back
 * to the opened path. Open must therefore have succeeded before an Add method does anything.
 * Parser errors leave as archive exceptions, while Open turns whatever is thrown inside its try
 * block into false.
 */
#include "engine/extensions/geocode/IndexFiles.h"

#include <cstdio>
#include <cstdlib>

#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/build/XmlForms.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "platform/mfc/exceptions.h"

namespace geocodeext {

namespace {

using kvo2x0ixx::AppendElement;
using kvo2x0ixx::AttributeText;
using kvo2x0ixx::SetAttribute;

constexpr int kMalformed = 5;  // CArchiveException cause of a malformed file
constexpr LONG kMissingItem = -16;

[[noreturn]] void Malformed() { AfxThrowArchiveException(kMalformed); }

std::u16string Replace(std::u16string text, std::u16string_view from, std::u16string_view to) {
    // The search resumes behind the inserted text. With "&" replaced by "&amp;" in "a&b", the
    // match at 1 moves the search on to 6; resuming at 1 would find the new "&" again and never
    // end.
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

CMyUnkPtr<CXMLElement> Child(const CMyUnkPtr<CXMLElement>& parent, LPCWSTR name) {
    CMyUnkPtr<CXMLElement> out;
    if (!parent || !parent->FindChild(name, out) || !out) Malformed();
    return out;
}

std::u16string Required(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name) {
    std::u16string value;
    if (!AttributeText(element, name, &value)) Malformed();
    return value;
}

// The value of the first child "build:Param" whose "name" is wanted (both
// compared ignoring case); empty when there is none.
std::u16string Param(const CMyUnkPtr<CXMLElement>& parent, const std::u16string& wanted) {
    for (int i = 0; i < parent->GetChildCount(); ++i) {
        CMyUnkPtr<CXMLElement> p;
        if (!parent->GetChild(i, p) || !p) Malformed();
        // Children of other kinds, such as comments or white space, are passed over, and a null
        // name is compared as an empty one.
        if (p->GetKind() != kXMLNodeElement || !ext::SameText(p->GetName() ? p->GetName() : u"", u"build:Param"))
            continue;
        std::u16string name;
        if (!AttributeText(p, u"name", &name) || !ext::SameText(name, wanted)) continue;
        // A match without a value attribute throws, whereas a Param without a name was merely
        // skipped above. The first match decides, so later duplicates are not read.
        return Required(p, u"value");
    }
    return {};
}

// Reads the digits at the start and ignores the rest: "12abc" gives 12, and a text without leading
// digits, the empty one included, gives 0.
std::int32_t LeadingInteger(const std::u16string& text) {
    std::string narrow;
    // A character beyond ASCII becomes "?", which ends the number. Cut to its low byte instead,
    // U+0131 would turn into 0x31, the digit "1".
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return static_cast<std::int32_t>(std::strtol(narrow.c_str(), nullptr, 10));
}

void AddParam(const CMyUnkPtr<CXMLElement>& parent, const char16_t* name, const std::u16string& value) {
    CMyUnkPtr<CXMLElement> p = AppendElement(parent, u"build:Param");
    SetAttribute(p, u"name", name);
    SetAttribute(p, u"value", value);
}

// A section appended here exists only in the tree in memory until the next save.
CMyUnkPtr<CXMLElement> FindOrAppend(const CMyUnkPtr<CXMLElement>& root, LPCWSTR name) {
    CMyUnkPtr<CXMLElement> out;
    if (root->FindChild(name, out) && out) return out;
    return AppendElement(root, name);
}

}  // namespace

std::u16string FormatGuidText(const GUID& g) {
    // 36 characters and the terminator take 37 of the 40 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return kvo2x0ixx::Wide(text);
}

bool ParseGuidText(const std::u16string& text, GUID& out) {
    std::u16string digits;
    for (char16_t c : text)
        if (c != u'-') digits += c;
    // Braces are refused by this count: a braced text of 38 characters still has 34 after its four
    // dashes are dropped.
    if (digits.size() != 32) return false;
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char16_t c = digits[2 * i + k];
            const int d = c >= u'0' && c <= u'9' ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        bytes[i] = static_cast<unsigned char>(v);
    }
    // The bytes stand in text order, so the first three fields are put together high byte first,
    // whatever the machine's own byte order. "00112233-4455-..." gives Data1 0x00112233 and Data2
    // 0x4455, which FormatGuidText prints as the same digits.
    GUID g{};
    g.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
              static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    // Assigned only after every digit has passed, so a refused text leaves the caller's GUID as it
    // was.
    out = g;
    return true;
}

std::u16string EscapeFormulaText(const std::u16string& text) {
    // The ampersand has to go first. Replaced last, it would also hit the entities just inserted,
    // and "<" would end up as "&amp;lt;".
    std::u16string s = Replace(text, u"&", u"&amp;");
    s = Replace(s, u"\"", u"&quot;");
    s = Replace(s, u"'", u"&apos;");
    s = Replace(s, u"<", u"&lt;");
    return Replace(s, u">", u"&gt;");
}

std::u16string UnescapeFormulaText(const std::u16string& text) { return kvo2x0ixx::UnescapeXmlText(text); }

// Returns true or throws, never false. Members are filled while the elements are read and the
// GUIDs are converted last, so after a throw the object can hold a mix of old and new values.
bool CIXXMetaParser::Parse(const std::u16string& path) {
    CXMLStorage storage;
    CMyUnkPtr<CXMLElement> document, root;
    if (!storage.LoadFile(path.c_str()) || !storage.GetRoot(document)) Malformed();
    if (!kvo2x0ixx::FindFirstElement(document, u"build:BuildParameters", root)) Malformed();
    const CMyUnkPtr<CXMLElement> encoder = Child(root, u"build:Encoder");
    const std::u16string encoderGuid = Required(encoder, u"GUID");
    std::u16string build = Param(encoder, u"Formula Build");
    std::u16string key = Param(encoder, u"Formula Key");
    // The query is kept in both forms, since GetFormulaQuery hands out either one and Write needs
    // the text as read.
    m_queryRead = Param(encoder, u"Formula Query");
    // Build and key are kept only in escaped form, so Write has to unescape them.
    m_build = EscapeFormulaText(build);
    m_key = EscapeFormulaText(key);
    m_query = EscapeFormulaText(m_queryRead);
    const CMyUnkPtr<CXMLElement> cracker = Child(root, u"build:Cracker");
    const std::u16string crackerGuid = Required(cracker, u"GUID");
    // An absent BaseValue comes back from Param as an empty text and counts as 0. The flags below
    // are different: a missing element or value attribute throws.
    m_baseValue = LeadingInteger(Param(cracker, u"BaseValue"));
    m_flags = LeadingInteger(Required(Child(root, u"build:Flags"), u"value"));
    if (!ParseGuidText(encoderGuid, m_encoder) || !ParseGuidText(crackerGuid, m_cracker)) Malformed();
    return true;
}

// The element, attribute and parameter names must stay in step with those Parse looks up. Formula
// parameters that are empty are still written, with an empty value.
bool CIXXMetaParser::Write(const std::u16string& path) const {
    CMyUnkPtr<CXMLElement> document;
    CreateXMLElement(document, u"#document", kXMLNodeDocument);
    CMyUnkPtr<CXMLElement> root = AppendElement(document, u"build:BuildParameters");
    SetAttribute(root, u"xmlns:build", kvo2x0ixx::kBuildNamespace);
    CMyUnkPtr<CXMLElement> encoder = AppendElement(root, u"build:Encoder");
    SetAttribute(encoder, u"GUID", FormatGuidText(m_encoder));
    AddParam(encoder, u"Formula Build", UnescapeFormulaText(m_build));
    AddParam(encoder, u"Formula Key", UnescapeFormulaText(m_key));
    AddParam(encoder, u"Formula Query", m_queryRead);
    CMyUnkPtr<CXMLElement> cracker = AppendElement(root, u"build:Cracker");
    SetAttribute(cracker, u"GUID", FormatGuidText(m_cracker));
    AddParam(cracker, u"BaseValue", ext::DecimalText(m_baseValue));
    SetAttribute(AppendElement(root, u"build:Flags"), u"value", ext::DecimalText(m_flags));
    CXMLStorage storage;
    storage.SetRoot(document);
    return storage.SaveFile(path.c_str());
}

bool CIndexDescriptorEditor::Open(const std::u16string& path) {
    // Closing the editor and dropping the old section pointers comes first, so a failed Open
    // cannot leave the Add methods working on the tree of the previous file.
    m_open = false;
    m_attributeIndexes.Reset();
    m_lookupIndexes.Reset();
    m_queries.Reset();
    try {
        m_storage.Clear();
        CMyUnkPtr<CXMLElement> document, root;
        if (ext::FileExists(path)) {
            if (!m_storage.LoadFile(path.c_str()) || !m_storage.GetRoot(document)) Malformed();
            if (!kvo2x0ixx::FindFirstElement(document, u"KVOINDEXDESCRIPTORFILE", root)) Malformed();
        } else {
            // A new descriptor is built in memory only; the file appears on disk with the first
            // Save.
            CreateXMLElement(document, u"#document", kXMLNodeDocument);
            m_storage.SetRoot(document);
            root = AppendElement(document, u"KVOINDEXDESCRIPTORFILE");
        }
        // In a new descriptor the sections are created in the order of these three calls. An
        // existing file gets just the ones it lacks.
        m_attributeIndexes = FindOrAppend(root, u"ATTRIBUTEINDEXES");
        m_queries = FindOrAppend(root, u"QUERIES");
        m_lookupIndexes = FindOrAppend(root, u"LOOKUPINDEXES");
        m_path = path;
        m_open = true;
    } catch (CException* e) {
        // MFC exceptions caught by pointer belong to the catcher and are freed with Delete.
        e->Delete();
    } catch (...) {
    }
    return m_open;
}

// Failure is thrown, not returned. The Add methods call this inside ext::Guarded as their last
// step, so the file is rewritten only once the tree is complete.
bool CIndexDescriptorEditor::Save() {
    if (!m_storage.SaveFile(m_path.c_str())) Malformed();
    return true;
}

bool CIndexDescriptorEditor::AddAttributeIndex(const std::u16string& relativePath, const std::u16string& query,
                                               const GUID& guid) {
    if (!m_open) return false;
    return ext::Guarded([&] {
        bool present = false;
        // The loop goes on after a match on purpose of the check it makes: an ATTRIBUTEINDEXES
        // element without a path raises an error wherever it stands. Only the comparison is
        // skipped once present is true.
        for (int i = 0; i < m_attributeIndexes->GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> e;
            std::u16string p;
            if (!m_attributeIndexes->GetChild(i, e) || !e) continue;
            if (e->GetKind() != kXMLNodeElement) continue;
            if (!AttributeText(e, u"path", &p)) ThrowIMException(kMissingItem);
            present = present || ext::SameText(p, relativePath);
        }
        if (!present) SetAttribute(AppendElement(m_attributeIndexes, u"ATTRIBUTEINDEX"), u"path", relativePath);
        CMyUnkPtr<CXMLElement> existing;
        for (int i = 0; i < m_queries->GetChildCount() && !existing; ++i) {
            CMyUnkPtr<CXMLElement> q, formula;
            std::u16string value;
            if (!m_queries->GetChild(i, q) || !q || q->GetKind() != kXMLNodeElement) continue;
            // The formula is taken by position, as child 0, not by its name. That is why a new
            // QUERY below gets its FORMULA before its INDEX.
            if (!q->GetChild(0, formula) || !formula || !AttributeText(formula, u"VALUE", &value))
                ThrowIMException(kMissingItem);
            if (ext::SameText(value, query)) existing = q;
        }
        const std::u16string guidText = FormatGuidText(guid);
        // One formula keeps one QUERY. If the text is already listed with GUID A and is added with
        // GUID B, its INDEX is changed to B and no second QUERY appears.
        if (existing) {
            CMyUnkPtr<CXMLElement> index;
            if (!existing->FindChild(u"INDEX", index) || !index) index = AppendElement(existing, u"INDEX");
            SetAttribute(index, u"GUID", guidText);
        } else {
            CMyUnkPtr<CXMLElement> q = AppendElement(m_queries, u"QUERY");
            SetAttribute(AppendElement(q, u"FORMULA"), u"VALUE", query);
            SetAttribute(AppendElement(q, u"INDEX"), u"GUID", guidText);
        }
        return Save();
    });
}

bool CIndexDescriptorEditor::AddLookupIndex(const std::u16string& id, const std::u16string& relativePath) {
    if (!m_open) return false;
    return ext::Guarded([&] {
        for (int i = 0; i < m_lookupIndexes->GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> e;
            std::u16string p, d;
            if (!m_lookupIndexes->GetChild(i, e) || !e || e->GetKind() != kXMLNodeElement) continue;
            if (!AttributeText(e, u"path", &p) || !AttributeText(e, u"id", &d)) ThrowIMException(kMissingItem);
            // Both values must match; the same id with another path gets an entry of its own.
            // Saving is still needed when nothing is added, because Open may have appended missing
            // sections.
            if (ext::SameText(p, relativePath) && ext::SameText(d, id)) return Save();
        }
        CMyUnkPtr<CXMLElement> e = AppendElement(m_lookupIndexes, u"LOOKUPINDEX");
        SetAttribute(e, u"path", relativePath);
        SetAttribute(e, u"id", id);
        return Save();
    });
}

}  // namespace geocodeext
