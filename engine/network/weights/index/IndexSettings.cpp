/*
 * Loads the "Index" section of a settings file into a table of segments and a table of plain
 * pairs. Load fetches the section's lines and gives each to ParseLine, which uses a line only to
 * learn a key name and then asks the parameter store for the values through Value. Value depends
 * on m_path, so Load sets that first. Paths pass through ConfineIndexPath before they are stored.
 * Load works once; Reset must come before another.
 */
#include "engine/network/weights/index/IndexSettings.h"

#include <cwctype>
#include <string>

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/expr/files/ParamStore.h"

namespace {

// Folds only a to z, so the result does not depend on the locale. Text that ends before the prefix
// does is no match.
bool StartsNoCase(const std::u16string& text, std::size_t at, const char16_t* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (at + i >= text.size()) return false;
        char16_t c = text[at + i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        char16_t p = prefix[i];
        if (p >= u'a' && p <= u'z') p = static_cast<char16_t>(p - 32);
        if (c != p) return false;
    }
    return true;
}

std::u16string Trim(const std::u16string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a] == u'\r' || s[a] == u'\n')) ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\r' || s[b - 1] == u'\n')) --b;
    return s.substr(a, b - a);
}

// A decimal integer as the profile functions read it: 0 for no digits.
bool ToInt(const CWideString& text, std::int64_t* out) {
    const std::u16string s = Trim(text.GetString());
    std::size_t i = 0;
    bool negative = false;
    // The sign is consumed only when present, and the digits stop at the first other character: "
    // -12x" gives -12, and empty text gives 0 with success.
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        v = v * 10 + (s[i] - u'0');
        // Tested after every digit, so v never exceeds 42949672959 and cannot overflow 64 bits,
        // however long the text is.
        if (v > 0xFFFFFFFFll) return false;
    }
    *out = negative ? -v : v;
    return true;
}

}  // namespace

bool CSegmentTable::GetAt(std::size_t i, SIndexSegment& out) const {
    if (i >= m_items.size()) return false;
    out = m_items[i];
    return true;
}

// When two records carry the same field number, the one added first wins.
bool CSegmentTable::FindByField(std::uint32_t field, SIndexSegment& out) const {
    for (const auto& item : m_items)
        if (item.field == field) {
            out = item;
            return true;
        }
    return false;
}

bool CFieldPairTable::GetAt(std::size_t i, SIndexPair& out) const {
    if (i >= m_items.size()) return false;
    out = m_items[i];
    return true;
}

CWideString ConfineIndexPath(const WCHAR* path, const WCHAR* file) {
    CWideString back;
    // The component check below splits at backslashes only, so it works on the converted copy and
    // not on path itself. A null path becomes empty and is refused.
    MakeBackslashPath(path ? path : u"", back);
    const std::u16string p = back.GetString();
    int kind = -1;
    // A colon is refused separately, which also rules out forms such as "C:x" that name a drive
    // without being rooted.
    bool confined = !p.empty() && GetPathKind(p.c_str(), &kind) && kind == kPathKindRelative &&
                    p.find(u':') == std::u16string::npos;
    // Compares whole components: "sub\..\x" is refused at its second one, while "a..b" passes. A
    // trailing backslash just yields an empty last component.
    for (std::size_t start = 0; confined && start <= p.size();) {
        std::size_t end = p.find(u'\\', start);
        if (end == std::u16string::npos) end = p.size();
        if (p.compare(start, end - start, u"..") == 0) confined = false;
        start = end + 1;
    }
    if (!confined) {
        const std::u16string cause = u"the index path leaves the data folder: " + std::u16string(path ? path : u"");
        ThrowIMException(-16, file, cause.c_str());
    }
    CWideString out;
    ResolveRelativePath(p.c_str(), file, out);
    return out;
}

// Keeps m_path, which the next Load overwrites.
void CIndexSettings::Reset() {
    m_segments.Clear();
    m_pairs.Clear();
    m_loaded = false;
}

bool CIndexSettings::Value(const CWideString& key, CWideString& out) const {
    return expr::CParamStore::Instance().GetValue(m_path.GetString(), nullptr, u"Index", key.GetString(), out);
}

void CIndexSettings::ParseLine(const CWideString& text) {
    const std::u16string line = Trim(text.GetString());
    // Every line that begins with "Field" ends inside this branch, so none reaches m_pairs. Only
    // the Path line creates a record; the Encoder and Separated lines are looked up from there.
    if (StartsNoCase(line, 0, u"Field")) {
        std::size_t i = 5;
        while (i < line.size() && line[i] >= u'0' && line[i] <= u'9') ++i;
        const std::u16string digits = line.substr(5, i - 5);
        if (digits.size() > 21) AfxThrowNotSupportedException();
        if (digits.empty() || !StartsNoCase(line, i, u"Path")) return;
        std::int64_t field = 0;
        if (!ToInt(CWideString(digits.c_str()), &field)) AfxThrowNotSupportedException();
        // The stem keeps the digits as written: "Field007Path" looks up "Field007Encoder", though
        // the stored field number is 7.
        const std::u16string stem = u"Field" + digits;
        SIndexSegment record;
        CWideString path, encoder, separated;
        if (!Value(CWideString((stem + u"Path").c_str()), path) || path.IsEmpty()) AfxThrowNotSupportedException();
        if (!Value(CWideString((stem + u"Encoder").c_str()), encoder)) AfxThrowNotSupportedException();
        std::int64_t number = 0, flag = 0;
        // Encoder must be present and not negative. As ToInt limits the size to 32 bits, the cast
        // below loses nothing.
        if (!ToInt(encoder, &number) || number < 0) AfxThrowNotSupportedException();
        // Separated may be missing, and flag then stays 0; a value that is present must still
        // parse.
        if (Value(CWideString((stem + u"Separated").c_str()), separated) && !ToInt(separated, &flag))
            AfxThrowNotSupportedException();
        record.path = ConfineIndexPath(path.GetString(), m_path.GetString());
        record.encoder = static_cast<std::uint32_t>(number);
        record.field = static_cast<std::uint32_t>(field);
        record.separated = flag != 0;
        m_segments.Add(std::move(record));
        return;
    }
    // The key ends at the first blank or equals sign, so "Name = x" gives "Name". A line with
    // neither is skipped.
    std::size_t end = line.find_first_of(u" =");
    if (end == std::u16string::npos) return;
    const CWideString key(line.substr(0, end).c_str());
    CWideString value;
    if (!Value(key, value)) AfxThrowNotSupportedException();
    m_pairs.Add({key, value});
}

bool CIndexSettings::Load(const WCHAR* path, CIMErrorInfo* error) {
    if (m_loaded) return false;
    m_path = path ? path : u"";
    std::vector<CWideString> lines;
    if (!expr::CParamStore::Instance().GetSectionLines(m_path.GetString(), nullptr, u"Index", lines)) {
        FillErrorRecord(error, -14, m_path.GetString(), u"no section \"Index\"");
        return false;
    }
    // Set before parsing, so after a bad line another Load is refused until Reset; a missing
    // section leaves it false and Load can be tried again.
    m_loaded = true;
    for (const CWideString& line : lines) {
        const bool ok = Guarded(
            [&] {
                ParseLine(line);
                return true;
            },
            [&](CException* e) {
                CIMExceptionEx::ReportTo(e, error);
                // An engine exception, such as the one from ConfineIndexPath, already carries its
                // own cause and keeps it. For others the record is filled again to name the line.
                if (error && !dynamic_cast<CIMExceptionEx*>(e)) {
                    const std::u16string cause = u"bad line in section \"Index\": " + std::u16string(line.GetString());
                    FillErrorRecord(error, -16, m_path.GetString(), cause.c_str());
                }
                return false;
            });
        if (!ok) return false;
    }
    return true;
}
