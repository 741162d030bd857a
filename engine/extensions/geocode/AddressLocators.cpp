/*
 * Loads geocoding locator files, reports the data sets or member locators they name, and writes
 * copies adapted to extracted tables. CreateAddressLocator picks the class from a marker in the
 * text and calls its loader, which goes through ReadFile to fill m_text, m_lower, m_fileName and
 * m_encoding. Positions found in m_lower are used to cut m_text, so the two must keep equal
 * length. WriteTo and GetMembers work from that stored state, so a loader has to succeed first.
 * The member copies of a composite must be written before its own copy, because its WriteTo looks
 * for them on disk.
 */
#include "engine/extensions/geocode/AddressLocators.h"

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace geocodeext {

namespace {

constexpr std::size_t npos = std::u16string::npos;
constexpr int kMalformed = 5;

[[noreturn]] void Malformed() { AfxThrowArchiveException(kMalformed); }

// Folds ASCII letters and the Latin-1 capitals U+00C0 to U+00DE, whose lower case lies 32 higher:
// U+00C9 becomes U+00E9. U+00D7 is the multiplication sign and has no lower case, so it is left
// out. Greek or Cyrillic letters come back unchanged and therefore compare by exact case.
char16_t Lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

// Lower-cased unit for unit, so that positions in it are positions in the
// text as read.
std::u16string LowerCopy(const std::u16string& text) {
    std::u16string out(text);
    for (char16_t& c : out) c = Lower(c);
    return out;
}

bool Space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Narrows the half-open range [a, b); for blank text a reaches b and the result is empty.
std::u16string Trim(const std::u16string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && Space(s[a])) ++a;
    while (b > a && Space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// For "\r\n" this stops at the "\r". Callers go on from end + 1 and then see the "\n" as an empty
// line, which matches no key.
std::size_t LineEnd(const std::u16string& text, std::size_t from) {
    const std::size_t at = text.find_first_of(u"\r\n", from);
    return at == npos ? text.size() : at;
}

// Every occurrence of what (compared ignoring case) replaced by with.
std::u16string ReplaceIgnoringCase(const std::u16string& text, const std::u16string& what, const std::u16string& with) {
    // An empty key would be found at every position without moving from on, so the loop would not
    // end.
    if (what.empty()) return text;
    const std::u16string lower = LowerCopy(text), key = LowerCopy(what);
    std::u16string out;
    std::size_t from = 0;
    // Matches are sought in the lower-cased input, not in the output, so within one call a
    // replacement that contains the key, such as "a.kvo" to "x_a.kvo", is not replaced again.
    for (std::size_t at = lower.find(key); at != npos; at = lower.find(key, from)) {
        out.append(text, from, at - from).append(with);
        from = at + key.size();
    }
    return out.append(text, from, npos);
}

std::u16string CopyPath(const std::u16string& folder, const std::u16string& fileName, const std::u16string& prefix,
                        const std::u16string& suffix) {
    std::u16string out;
    // Raises when no output path can be formed, so callers need not test the result.
    if (!ext::DataSetOutputPath(folder + fileName, prefix, suffix, out)) Malformed();
    return out;
}

// "a\.\b" -> "a\b"; a leading ".\" goes.
std::u16string WithoutDotSegments(std::u16string path) {
    // Erasing two units keeps the second backslash. The search restarts from the front because a
    // removal can form a new match: "a\.\.\b" becomes "a\.\b", then "a\b". A ".." segment does not
    // match and stays.
    for (std::size_t at = path.find(u"\\.\\"); at != npos; at = path.find(u"\\.\\")) path.erase(at, 2);
    while (path.compare(0, 2, u".\\") == 0) path.erase(0, 2);
    return path;
}

}  // namespace

bool CGCRAddressLocatorI::GetSource(int i, std::u16string& out) const {
    // Checked before the cast, which would turn a negative index into a huge unsigned one.
    if (i < 0 || i >= GetSourceCount()) return false;
    out = m_sources[static_cast<std::size_t>(i)];
    return true;
}

bool CGCRAddressLocatorI::ReadFile(const std::u16string& path) {
    if (!ext::ReadTextFile(path, m_text, &m_encoding)) return false;
    // m_lower is derived from m_text only here, so code that changes m_text later would have to
    // rebuild it.
    m_lower = LowerCopy(m_text);
    m_fileName = ext::FileNamePart(path);
    return true;
}

bool CGCRAddressLocatorI::WriteCopy(const std::u16string& folder, const std::u16string& prefix,
                                    const std::u16string& suffix, const std::u16string& text) const {
    // A failed write raises instead of returning false, which is why the callers run this inside
    // ext::Guarded.
    if (!ext::WriteTextFile(CopyPath(folder, m_fileName, prefix, suffix), text, m_encoding))
        AfxThrowArchiveException(kMalformed);
    return true;
}

// ---- Simple ---------------------------------------------------------------------------

bool CGCRSMSimpleAddressLocator::Load(const std::u16string& path) {
    // Cleared first, so a failed load does not leave the names of an earlier one behind.
    m_sources.clear();
    if (!ReadFile(path)) return false;
    const std::size_t marker = m_lower.find(u".kvo:");
    if (marker == npos) return false;
    // marker is at the dot, so the colon is four units on. In "a = streets.kvo:streets" the colon
    // is at 15 and the nearest "=" before it at 2, which gives "streets.kvo" after trimming.
    const std::size_t colon = marker + 4;
    const std::size_t equals = m_lower.rfind(u'=', colon);
    if (equals == npos) return false;
    m_sources.push_back(Trim(m_text.substr(equals + 1, colon - equals - 1)));
    return true;
}


bool CGCRSMSimpleAddressLocator::WriteTo(const std::u16string& folder, const std::u16string& prefix,
                                         const std::u16string& suffix) {
    return ext::Guarded([&] {
        // Worked out first, so a path that cannot be formed raises even when the table was not
        // extracted.
        const std::u16string copy = CopyPath(folder, m_fileName, prefix, suffix);
        if (m_sources.size() != 1) return false;
        const std::u16string& s = m_sources[0];
        // This counts as success, so the result alone does not tell the caller whether a copy was
        // written.
        if (!ext::FileExists(CopyPath(folder, s, prefix, suffix))) return true;
        const std::u16string t = ext::FileTitle(s);
        const std::u16string n = prefix + t + suffix;
        // For "Streets.kvo" and the prefix "x_" the pattern is "streets.kvo:streets" and the new
        // text "x_Streets.kvo:x_Streets", in the case of the loaded name.
        const std::u16string pattern = LowerCopy(t + u".kvo:" + t);
        const std::size_t at = m_lower.find(pattern);
        // The second search starts one unit after the first match; another hit would leave it open
        // which one to rewrite.
        if (at == npos || m_lower.find(pattern, at + 1) != npos) Malformed();
        std::u16string text = m_text;
        text.replace(at, pattern.size(), n + u".kvo:" + n);
        if (!ext::WriteTextFile(copy, text, m_encoding)) Malformed();
        return true;
    });
}

// ---- GcType -----------------------------------------------------------------------------

bool CGCRRSAddressLocator::Load(const std::u16string& path) {
    m_sources.clear();
    if (!ReadFile(path)) return false;
    return ext::Guarded([&] {
        std::size_t from = 0;
        for (;;) {
            // Takes the next "src", the first "=" after it and the first ".kvo" after that. In
            // "src = a.kvo" they are at 0, 4 and 7, so end is 11 and the name trims to "a.kvo".
            // When one of the three is missing the scan ends, and the names found so far stand.
            const std::size_t src = m_lower.find(u"src", from);
            if (src == npos) break;
            const std::size_t equals = m_lower.find(u'=', src);
            if (equals == npos) break;
            const std::size_t kvo = m_lower.find(u".kvo", equals);
            if (kvo == npos) break;
            const std::size_t end = kvo + 4;
            // All three parts must share a line. If not, the search resumes one unit past this
            // "src", so an entry on a later line is still found. With no line break left,
            // find_first_of gives npos, which is not below end.
            if (m_lower.find_first_of(u"\r\n", src) < end) {
                from = src + 1;
                continue;
            }
            const std::u16string name = Trim(m_text.substr(equals + 1, end - equals - 1));
            if (name.empty()) Malformed();
            m_sources.push_back(name);
            from = end + 1;
        }
        return true;
    });
}


bool CGCRRSAddressLocator::WriteTo(const std::u16string& folder, const std::u16string& prefix,
                                   const std::u16string& suffix) {
    return ext::Guarded([&] {
        // Edits a copy, so m_text stays as loaded and the locator can be written again under
        // another prefix.
        std::u16string text = m_text;
        for (const std::u16string& s : m_sources)
            text = ReplaceIgnoringCase(text, s, prefix + ext::FileTitle(s) + suffix + ext::FileExtension(s));
        return WriteCopy(folder, prefix, suffix, text);
    });
}

// ---- Composite ------------------------------------------------------------------------------

namespace {

// The value of the line whose key (before "=", trimmed) equals key ignoring
// case; npos in *line when there is none.
std::u16string KeyValue(const std::u16string& text, const std::u16string& lower, const std::u16string& key,
                        std::size_t* line = nullptr) {
    const std::u16string wanted = LowerCopy(key);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = LineEnd(text, start);
        const std::size_t equals = lower.find(u'=', start);
        // The "=" found may belong to a later line, hence the test against end. Positions in lower
        // are used to cut text, so lower must be the lower-cased form of that same text.
        if (equals != npos && equals < end && Trim(lower.substr(start, equals - start)) == wanted) {
            if (line) *line = start;
            return Trim(text.substr(equals + 1, end - equals - 1));
        }
        start = end + 1;
    }
    // An absent key and a key with an empty value both give an empty string; only line tells them
    // apart.
    if (line) *line = npos;
    return {};
}

}  // namespace

bool CGCRSMCompositeAddressLocator::LoadText(const std::u16string& path) {
    if (!ReadFile(path)) return false;
    // Kept because GetMembers resolves the workspace folders against the composite's own folder.
    m_path = path;
    return true;
}

// Returns the ids in file order: "CL.Locator1 = 7" gives "7", and what stands between "Locator"
// and "=" is ignored. A key line without "=" raises, so callers run this inside ext::Guarded.
std::vector<std::u16string> CGCRSMCompositeAddressLocator::MemberIds() const {
    std::vector<std::u16string> ids;
    for (std::size_t start = 0; start < m_text.size();) {
        const std::size_t end = LineEnd(m_text, start);
        std::size_t keyAt = start;
        while (keyAt < end && Space(m_lower[keyAt])) ++keyAt;
        if (m_lower.compare(keyAt, 10, u"cl.locator") == 0) {
            const std::size_t equals = m_lower.find(u'=', keyAt);
            if (equals == npos || equals > end) Malformed();
            ids.push_back(Trim(m_text.substr(equals + 1, end - equals - 1)));
        }
        start = end + 1;
    }
    return ids;
}

bool CGCRSMCompositeAddressLocator::GetMembers(std::vector<std::u16string>& out) const {
    out.clear();
    return ext::Guarded([&] {
        for (const std::u16string& n : MemberIds()) {
            std::size_t line = npos;
            const std::u16string workspace = KeyValue(m_text, m_lower, u"cl." + n + u".LocWks", &line);
            if (line == npos) continue;
            std::u16string folder;
            bool local = false, pathOk = false;
            int position = 0;
            // Ends once NextToken leaves position negative. The items may come in either order,
            // and a repeated one overrides the earlier.
            while (position >= 0) {
                const std::u16string token = Trim(ext::NextToken(workspace, u";", &position));
                const std::size_t equals = token.find(u'=');
                if (equals == npos) continue;
                const std::u16string word = LowerCopy(Trim(token.substr(0, equals)));
                const std::u16string value = Trim(token.substr(equals + 1));
                if (word == u"type") {
                    // The value is compared by exact case, unlike the word before it: "Local" is
                    // not accepted.
                    local = value == u"local";
                } else if (word == u"path") {
                    // Exactly one pair of double quotes is accepted; a missing or third quote
                    // leaves pathOk false and the member is skipped.
                    const std::size_t q1 = value.find(u'"'), q2 = q1 == npos ? npos : value.find(u'"', q1 + 1);
                    pathOk = q1 != npos && q2 != npos && value.find(u'"', q2 + 1) == npos;
                    folder = pathOk ? value.substr(q1 + 1, q2 - q1 - 1) : std::u16string();
                    for (char16_t& c : folder)
                        if (c == u'/') c = u'\\';
                }
            }
            if (!local || !pathOk || folder.empty()) continue;
            std::size_t nameLine = npos;
            const std::u16string name = KeyValue(m_text, m_lower, u"cl." + n + u".name", &nameLine);
            // Ends the whole call, and out may already hold earlier members.
            if (nameLine == npos) return false;
            if (name.empty()) ThrowIMException(-16);
            // For a composite in "C:\loc\", the folder "." and the name "Main" give
            // "C:\loc\.\Main.loc", shortened to "C:\loc\Main.loc".
            out.push_back(WithoutDotSegments(ext::FolderPart(m_path) + folder + u"\\" + name + u".loc"));
        }
        return true;
    });
}

bool CGCRSMCompositeAddressLocator::WriteTo(const std::u16string& folder, const std::u16string& prefix,
                                            const std::u16string& suffix) {
    return ext::Guarded([&] {
        std::u16string text = m_text;
        for (const std::u16string& n : MemberIds()) {
            const std::u16string name = KeyValue(m_text, m_lower, u"cl." + n + u".name");
            // A member without a name is left as it is, just like one whose copy exists.
            if (name.empty() || ext::FileExists(folder + prefix + name + suffix + u".loc")) continue;
            // Made afresh for each edit, since "TRUE" to "FALSE" adds a unit and shifts the
            // positions after it.
            const std::u16string lower = LowerCopy(text);
            std::size_t line = npos;
            KeyValue(text, lower, u"cl." + n + u".enabled", &line);
            if (line == npos) Malformed();
            const std::size_t end = LineEnd(text, line);
            const std::size_t equals = text.find(u'=', line);
            // The key keeps its indentation and case: "CL.7.Enabled=TRUE" becomes "CL.7.Enabled =
            // FALSE".
            std::u16string key = text.substr(line, equals - line);
            while (!key.empty() && Space(key.back())) key.pop_back();
            text.replace(line, end - line, key + u" = FALSE");
        }
        return WriteCopy(folder, prefix, suffix, text);
    });
}

// ---- Factory --------------------------------------------------------------------------------

namespace {

// The loader is passed as a member pointer because loaders are not virtual and differ in name
// between the classes.
template <class T, class Loader>
bool Made(const std::u16string& path, CMyUnkPtr<CGCRAddressLocatorI>& out, Loader load) {
    auto* locator = new T;
    // Holds the locator before load runs, so it has an owner if loading fails. out is assigned
    // only after success.
    CMyUnkPtr<CGCRAddressLocatorI> held(locator);
    if (!(locator->*load)(path)) return false;
    out = held;
    return true;
}

}  // namespace

bool CreateAddressLocator(const std::u16string& path, CMyUnkPtr<CGCRAddressLocatorI>& out) {
    return ext::Guarded([&] {
        std::u16string text;
        // This text only decides the kind; the chosen loader reads the file again for itself.
        if (!ext::ReadTextFile(path, text)) return false;
        if (text.find(u".kvo:") != npos)
            return Made<CGCRSMSimpleAddressLocator>(path, out, &CGCRSMSimpleAddressLocator::Load);
        if (text.find(u"CL.Locator") != npos)
            return Made<CGCRSMCompositeAddressLocator>(path, out, &CGCRSMCompositeAddressLocator::LoadText);
        if (text.find(u"GcType") != npos) return Made<CGCRRSAddressLocator>(path, out, &CGCRRSAddressLocator::Load);
        return false;
    });
}

}  // namespace geocodeext
