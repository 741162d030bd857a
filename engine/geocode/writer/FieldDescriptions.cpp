/*
 * Turns the XML text of a field description into an SFieldDescriptions and refuses, with a thrown
 * CLookupBuildError, input that breaks the format. Reading a path leads to parsing its bytes,
 * which loads the element tree and hands its root to a CParser. The tree is not asked for line
 * numbers, so the raw text is scanned a second time and elements are matched to lines by their
 * position in document order. Fields are collected first, and aliases and conversions are attached
 * once every field is known. The derived diacritic pairs come from ICU's canonical decompositions.
 */
#include "engine/geocode/writer/FieldDescriptions.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/xml/XMLParser.h"
#include "engine/core/xml/XMLStorage.h"
#include "platform/win32/paths.h"

namespace geocode {

namespace {

std::string Utf8(const std::u16string& t) {
    std::string s;
    win32::Utf8FromUtf16(t, s);
    return s;
}

// The line of each element start tag, in document order.
std::vector<int> ElementLines(const std::string& text) {
    // Entry i is the line of the i-th start tag, which is the number CParser::Number gives that
    // element. For "<a>", a line feed and "<b/></a>" the result is {1, 2}. Comments, CDATA
    // sections, processing instructions and end tags are skipped, since counting a '<' inside them
    // would shift the line of every later element.
    std::vector<int> lines;
    int line = 1;
    auto skipTo = [&](std::size_t& i, const char* end) {
        const std::size_t at = text.find(end, i);
        // Without the end mark the skip runs to the end of the text, so the scan still terminates.
        const std::size_t stop = at == std::string::npos ? text.size() : at + std::char_traits<char>::length(end);
        for (; i < stop; ++i)
            if (text[i] == '\n') ++line;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            ++line;
            ++i;
        } else if (text.compare(i, 4, "<!--") == 0) {
            // Comments and CDATA must be tested before the general "<!" case, which would stop at
            // the first '>' inside them.
            skipTo(i, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            skipTo(i, "]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            skipTo(i, "?>");
        } else if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "</") == 0) {
            skipTo(i, ">");
        } else if (text[i] == '<') {
            lines.push_back(line);
            ++i;
        } else {
            ++i;
        }
    }
    return lines;
}

// Serves one document: m_lines is fixed at construction and m_next is not reset, so a second Parse
// would number elements past the known lines.
class CParser {
public:
    CParser(const std::string& bytes, const std::string& name) : m_name(name), m_lines(ElementLines(bytes)) {}

    [[noreturn]] void Fail(int element, const std::string& cause) const {
        const int line = element >= 0 && static_cast<std::size_t>(element) < m_lines.size() ? m_lines[element] : 0;
        throw CLookupBuildError(m_name + ":" + std::to_string(line) + ": " + cause);
    }

    static std::u16string Name(const CMyUnkPtr<CXMLElement>& e) { return e->GetName(); }
    bool Attribute(const CMyUnkPtr<CXMLElement>& e, const char16_t* name, std::u16string& out) const {
        CMyUnkPtr<CXMLAttribute> a;
        LPCWSTR v = nullptr;
        // False means the attribute is absent or its value cannot be got; a null value counts as
        // present and empty.
        if (!e->FindAttribute(name, a) || !a->GetValue(&v)) return false;
        out = v ? v : u"";
        return true;
    }
    std::u16string Required(const CMyUnkPtr<CXMLElement>& e, int at, const char16_t* name) const {
        std::u16string v;
        // A missing attribute and an empty one fail alike, so callers can rely on a non-empty
        // text.
        if (!Attribute(e, name, v) || v.empty())
            Fail(at, "element " + Utf8(Name(e)) + " needs the attribute " + Utf8(name));
        return v;
    }
    std::uint32_t Flag(const CMyUnkPtr<CXMLElement>& e, int at, const char16_t* name) const {
        std::u16string v;
        // Absence means 0, but a value that is present must be exactly 0 or 1; "true" or an empty
        // value fails.
        if (!Attribute(e, name, v)) return 0;
        if (v == u"0") return 0;
        if (v == u"1") return 1;
        Fail(at, "attribute " + Utf8(name) + " must be 0 or 1");
    }
    void CheckAttributes(const CMyUnkPtr<CXMLElement>& e, int at, std::initializer_list<const char16_t*> known) const {
        // Unknown names are errors, so a misspelled optional attribute is reported rather than
        // silently taking its default.
        for (int i = 0; i < e->GetAttributeCount(); ++i) {
            CMyUnkPtr<CXMLAttribute> a;
            if (!e->GetAttribute(i, a)) continue;
            const std::u16string n = a->GetName() ? a->GetName() : u"";
            bool ok = false;
            for (const char16_t* k : known) ok = ok || n == k;
            if (!ok) Fail(at, "element " + Utf8(Name(e)) + " has an unknown attribute " + Utf8(n));
        }
    }

    // Numbers the subtree's elements (depth first) so indexes follow the document.
    void Number(const CMyUnkPtr<CXMLElement>& e, std::vector<std::pair<CMyUnkPtr<CXMLElement>, int>>& all) {
        for (int i = 0; i < e->GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> c;
            if (!e->GetChild(i, c) || c->GetKind() != kXMLNodeElement) continue;
            // The number is taken before descending, which gives parents lower numbers than their
            // children, as their start tags come first in the text. Text and other non-element
            // nodes must not use up a number.
            all.emplace_back(c, m_next++);
            Number(c, all);
        }
    }

    SFieldDescriptions Parse(const CMyUnkPtr<CXMLElement>& document);

private:
    std::string m_name;
    std::vector<int> m_lines;
    int m_next = 0;
};

SFieldDescriptions CParser::Parse(const CMyUnkPtr<CXMLElement>& document) {
    std::vector<std::pair<CMyUnkPtr<CXMLElement>, int>> all;
    Number(document, all);
    auto indexOf = [&](const CXMLElement* e) {
        for (const auto& [node, at] : all)
            if (node.Object() == e) return at;
        return -1;
    };
    auto elements = [&](const CMyUnkPtr<CXMLElement>& parent) {
        std::vector<std::pair<CMyUnkPtr<CXMLElement>, int>> out;
        for (int i = 0; i < parent->GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> c;
            if (parent->GetChild(i, c) && c->GetKind() == kXMLNodeElement) out.emplace_back(c, indexOf(c.Object()));
        }
        return out;
    };
    const auto roots = elements(document);
    // The count is tested first, so roots[0] is read only when it exists. Fail does not return,
    // which lets the code below take the single root for granted.
    if (roots.size() != 1 || Name(roots[0].first) != u"LookupIndexFields")
        Fail(roots.empty() ? 0 : roots[0].second, "the root element must be LookupIndexFields");
    const auto& [root, rootAt] = roots[0];
    CheckAttributes(root, rootAt, {u"caseSensitive"});
    SFieldDescriptions out;
    out.info.caseFlag = Flag(root, rootAt, u"caseSensitive");
    // Filters and features share one set of names, because an Alias or Conversion refers to its
    // field by name alone.
    std::set<std::u16string> names;
    struct SPending {
        std::u16string field;
        int at;
        bool alias;
        std::u16string a, b;
    };
    // Aliases and conversions wait here because they may stand before the field they name, and
    // because a pointer to a field would dangle when its vector grows.
    std::vector<SPending> pending;
    bool diacritics = false;
    for (const auto& [e, at] : elements(root)) {
        const std::u16string kind = Name(e);
        if (kind == u"Filter" || kind == u"Feature") {
            CheckAttributes(e, at, {u"name", u"required"});
            LookupFieldInfo f;
            f.name = Required(e, at, u"name");
            f.required = Flag(e, at, u"required");
            if (!names.insert(f.name).second) Fail(at, "field " + Utf8(f.name) + " is described twice");
            std::vector<std::u16string> sources;
            for (const auto& [s, sat] : elements(e)) {
                if (Name(s) != u"Source") Fail(sat, "unknown element " + Utf8(Name(s)) + " in a field");
                CheckAttributes(s, sat, {u"name"});
                sources.push_back(Required(s, sat, u"name"));
            }
            if (sources.empty() || sources.size() > 2)
                Fail(at, "field " + Utf8(f.name) + " needs one or two Source elements");
            if (kind == u"Filter") {
                // Tested before the push, so the list can reach kMaxFilterFields but not pass it.
                if (out.info.filters.size() == kMaxFilterFields)
                    Fail(at, "more than " + std::to_string(kMaxFilterFields) + " filter fields");
                // The field and its sources are pushed together: filterSources[i] belongs to
                // info.filters[i], and the feature lists pair up in the same way.
                out.info.filters.push_back(f);
                out.filterSources.push_back(sources);
            } else {
                // Each required feature overwrites the one before, so the last one stays; with
                // none required, keyField is left as it was.
                if (f.required) out.info.keyField = f.name;
                out.info.features.push_back(f);
                out.featureSources.push_back(sources);
            }
        } else if (kind == u"Alias") {
            CheckAttributes(e, at, {u"field", u"name", u"alias"});
            pending.push_back({Required(e, at, u"field"), at, true, Required(e, at, u"name"), Required(e, at, u"alias")});
        } else if (kind == u"Conversion") {
            CheckAttributes(e, at, {u"field", u"from", u"to"});
            std::u16string to;
            // The result is ignored on purpose: without "to" the text stays empty, and the
            // conversion maps its value to an empty one. "from" must be given.
            Attribute(e, u"to", to);
            pending.push_back({Required(e, at, u"field"), at, false, Required(e, at, u"from"), to});
        } else if (kind == u"Diacritics") {
            CheckAttributes(e, at, {u"derive"});
            if (diacritics) Fail(at, "a second Diacritics element");
            diacritics = true;
            std::u16string derive;
            if (Attribute(e, u"derive", derive)) {
                if (derive != u"latin") Fail(at, "derive must be latin");
                // Derived pairs go in before the explicit Pair children, and one element may
                // supply both. plain and marked grow in step, as entry i of each makes up one
                // pair.
                for (const auto& [plain, marked] : LatinDiacriticPairs()) {
                    out.info.plain.push_back(plain);
                    out.info.marked.push_back(marked);
                }
            }
            for (const auto& [p, pat] : elements(e)) {
                if (Name(p) != u"Pair") Fail(pat, "unknown element " + Utf8(Name(p)) + " in Diacritics");
                CheckAttributes(p, pat, {u"plain", u"marked"});
                const std::u16string plain = Required(p, pat, u"plain"), marked = Required(p, pat, u"marked");
                // A base letter followed by a separate combining accent is two units and is
                // refused, as is a character beyond U+FFFF, which takes a surrogate pair.
                if (plain.size() != 1 || marked.size() != 1)
                    Fail(pat, "a pair's plain and marked characters are one UTF-16 unit each");
                out.info.plain.push_back(plain[0]);
                out.info.marked.push_back(marked[0]);
            }
        } else {
            Fail(at, "unknown element " + Utf8(kind));
        }
    }
    if (out.info.features.empty()) Fail(rootAt, "no Feature element");
    // Both field lists are complete now, so the pointers taken below stay valid. Names are unique
    // across the lists, which leaves at most one match.
    for (const SPending& p : pending) {
        LookupFieldInfo* field = nullptr;
        for (auto* list : {&out.info.filters, &out.info.features})
            for (LookupFieldInfo& f : *list)
                if (f.name == p.field) field = &f;
        if (!field) Fail(p.at, "no field " + Utf8(p.field));
        if (p.alias) {
            bool feature = false;
            // Compares addresses, not names, to tell whether the field found lies in the feature
            // list.
            for (const LookupFieldInfo& f : out.info.features) feature = feature || &f == field;
            if (!feature) Fail(p.at, "aliases belong to feature fields, not to " + Utf8(p.field));
            field->aliases.emplace_back(p.a, p.b);
        } else {
            field->conversions.emplace_back(p.a, p.b);
        }
    }
    return out;
}

}  // namespace

// Walks the range in ascending order and keeps the characters that decompose into a letter and
// non-spacing marks. U+00C9 decomposes into E and U+0301 and gives the pair {E, U+00C9}; U+00D8
// has no canonical decomposition and gives none.
std::vector<std::pair<char16_t, char16_t>> LatinDiacriticPairs() {
    std::vector<std::pair<char16_t, char16_t>> out;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    // If ICU cannot supply its normalizer the list is empty and nothing is thrown.
    if (U_FAILURE(status)) return out;
    for (char16_t c = 0xC0; c <= 0x17F; ++c) {
        UChar d[16];
        // ICU calls do nothing when status already holds a failure, so it is reset before each
        // one; otherwise one failed character would end the results for all later ones.
        status = U_ZERO_ERROR;
        const int32_t n = unorm2_getRawDecomposition(nfd, c, d, 16, &status);
        // ICU returns a negative length for a character without a decomposition, and a length of 1
        // means no mark follows.
        if (U_FAILURE(status) || n < 2) continue;
        // The full canonical decomposition: decompose the first unit again.
        UChar full[32];
        status = U_ZERO_ERROR;
        const int32_t m = unorm2_normalize(nfd, d, n, full, 32, &status);
        if (U_FAILURE(status) || m < 2 || !u_isalpha(full[0]) || U16_IS_SURROGATE(full[0])) continue;
        bool marks = true;
        // One unit after the letter that is not a non-spacing mark rules the character out.
        for (int32_t i = 1; i < m; ++i) marks = marks && u_charType(full[i]) == U_NON_SPACING_MARK;
        if (marks) out.emplace_back(static_cast<char16_t>(full[0]), c);
    }
    return out;
}

namespace {

// The parser's "line L, column C: cause" for text that does not parse.
std::string ParseFailure(const std::string& bytes) {
    // Parses the text again only to obtain a cause, since loading into the storage yields just
    // true or false. Without a cause the result is empty and the caller's message ends after "not
    // well-formed XML".
    std::u16string cause;
    try {
        CXMLDOMParserHolder parser(CXMLDOMParser::Create(), true);
        parser->ParseText(bytes.data(), bytes.size());
    } catch (CIMExceptionEx* e) {
        if (e->Text2()) cause = e->Text2();
        // These exceptions are caught by pointer and must be released with Delete once the text
        // has been copied.
        e->Delete();
    } catch (CException* e) {
        e->Delete();
    }
    return cause.empty() ? std::string() : ": " + Utf8(cause);
}

}  // namespace

SFieldDescriptions ParseFieldDescriptions(const std::string& bytes, const std::string& name) {
    CXMLStorage storage;
    CMyUnkPtr<CXMLElement> root;
    // GetRoot is tried only after a successful load. The line table is built later, so this
    // message carries no element line of its own.
    if (!storage.LoadText(bytes.data(), bytes.size()) || !storage.GetRoot(root))
        throw CLookupBuildError(name + ": not well-formed XML" + ParseFailure(bytes));
    CParser parser(bytes, name);
    return parser.Parse(root);
}

SFieldDescriptions ReadFieldDescriptions(const std::string& path) {
    // Binary mode hands the bytes on unchanged, so the parser and the line scan see the same text.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CLookupBuildError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseFieldDescriptions(text.str(), path);
}

}  // namespace geocode
