/*
 * Keeps the typed text of one field and works out, when first asked after an edit, which
 * characters may follow and where the matching names start. Edits go through Invalidate, which
 * drops the results; the queries call Refresh, which calls Search to try the prefix tree and then
 * the key tree. When the prefix tree gives no usable symbols, Refresh walks the matching names
 * with a CResultCursor and collects the character behind the text. Exceptions from the trees end
 * in the public methods, which answer false.
 */
#include "engine/geocode/search/FieldLookup.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace geocode {

namespace {

// The tree search under a lookup's comparer.
class CCompareMatcher final : public CMatcher<const char16_t*> {
public:
    // Keeps only a reference, so the matcher must not outlive the comparer; Search builds one for
    // a single call.
    explicit CCompareMatcher(const CStringCompareI& compare) : m_compare(compare) {}
    bool LessOrEqual(const char16_t* const& text, const char16_t* const& element) const override {
        return m_compare.IsLessOrEqual(text, element);
    }
    bool Accepts(const char16_t* const& text, const char16_t* const& element) const override {
        return m_compare.StartsWith(text, element);
    }

private:
    const CStringCompareI& m_compare;
};

// The last unit of a text (0 when empty): the unit a next symbol follows.
char16_t Last(const std::u16string& text) { return text.empty() ? 0 : text.back(); }

}  // namespace

// Setting m_done as well makes Step answer false from now on, until Start clears the failure.
void CResultCursor::Fail(const std::exception& e) {
    m_done = true;
    m_failed = true;
    m_error = e.what();
}

bool CResultCursor::Start() {
    try {
        m_failed = false;
        m_error.clear();
        m_current = m_start;
        m_done = m_names->Tree().IsEmpty();
        if (!m_done) m_names->Tree().Key(m_current);  // the start must exist
        // Marks that m_current is a key not yet given out, so the first Step stays on it instead
        // of skipping it.
        m_positioned = !m_done;
        return true;
    } catch (const std::exception& e) {
        Fail(e);
        return false;
    }
}

bool CResultCursor::Step() {
    if (m_done) return false;
    try {
        if (m_positioned) {
            m_positioned = false;
        } else if (!m_names->Tree().Next(m_current)) {
            m_done = true;
            return false;
        }
        // The first key is tested too, so a start that does not match ends the walk before any
        // name is given.
        if (m_stop && m_stop->Stop(m_names->Tree().Key(m_current))) m_done = true;
    } catch (const std::exception& e) {
        Fail(e);
    }
    return !m_done;
}

bool CResultCursor::Next(std::u16string& text) {
    if (!Step()) return false;
    try {
        text = CurrentText();
        return true;
    } catch (const std::exception& e) {
        Fail(e);
        return false;
    }
}

// Exceptions from the tree pass through here; Next turns them into a failure of the cursor, while
// Refresh leaves them to its callers.
const char16_t* CResultCursor::CurrentText() { return m_names->Tree().Key(m_current); }

std::uint32_t CResultCursor::GetCurrentValue() { return m_names->Tree().Value(m_current); }

std::size_t WithoutLastCharacter(const std::u16string& text, std::size_t floor) {
    if (text.size() <= floor) return text.size();
    std::size_t n = text.size() - 1;
    // The n > floor test keeps a pair that straddles the floor from being cut below it. For one
    // letter and a surrogate pair, size 3, the result is 1 with floor 0 but 2 with floor 2.
    if (n > floor && text[n] >= 0xDC00 && text[n] <= 0xDFFF && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return n;
}

void CFieldLookup::Invalidate() {
    m_nextSymbols.clear();
    // An empty cursor is also what tells GetResults to refresh.
    m_cursor.Reset();
    m_stale = true;
}

bool CFieldLookup::AppendChar(char16_t c) {
    try {
        m_text.push_back(c);
        Invalidate();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CFieldLookup::AppendText(const char16_t* text) {
    try {
        // The text must be zero-terminated and not null. If the append throws, m_text is unchanged
        // and the old results still fit it.
        m_text += text;
        Invalidate();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CFieldLookup::Backspace() {
    // With nothing typed behind the prefix this succeeds without dropping the results.
    if (m_text.size() <= m_prefix.size()) return true;
    m_text.resize(WithoutLastCharacter(m_text, m_prefix.size()));
    Invalidate();
    return true;
}

bool CFieldLookup::Reset() {
    if (m_text.size() <= m_prefix.size()) return true;
    try {
        m_text = m_prefix;
        Invalidate();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CFieldLookup::GetTypedText(const char16_t** out) {
    // Points into m_text behind the prefix, so the pointer holds only until the text is next
    // changed.
    if (out) *out = m_text.c_str() + std::min(m_prefix.size(), m_text.size());
    return true;
}

void CFieldLookup::Setup(CMyUnkPtr<CNameTree> names, CMyUnkPtr<CStringCompareI> compare, bool caseSensitive,
                         CMyUnkPtr<CCandidateEnumFactory> candidates, char16_t separator) {
    m_names = std::move(names);
    m_compare = std::move(compare);
    m_caseSensitive = caseSensitive;
    // An empty factory leaves an earlier one in place.
    if (!candidates.IsEmpty()) m_candidates = std::move(candidates);
    m_separator = separator;
    m_stale = true;
    m_bound = true;
}

void CFieldLookup::Setup(CMyUnkPtr<CNameTree> names, CMyUnkPtr<CPrefixTree> tree, CMyUnkPtr<CStringCompareI> compare,
                         bool caseSensitive, CMyUnkPtr<CCandidateEnumFactory> candidates, char16_t separator) {
    Setup(std::move(names), std::move(compare), caseSensitive, std::move(candidates), separator);
    m_tree = std::move(tree);
}

CFieldLookup& CFieldLookup::SetPrefix(const std::u16string& prefix) {
    // Text typed so far stays, now behind the prefix: prefix "ab" on text "c" gives "abc".
    m_text = prefix + m_text;
    m_prefix = prefix;
    Invalidate();
    return *this;
}

void CFieldLookup::Search() {
    m_found = false;
    std::vector<char16_t> symbols;
    std::uint32_t entry[2] = {0, 0};
    // A miss here is not final: text that goes deeper than the prefix tree is looked up in the key
    // tree below.
    if (!m_tree.IsEmpty() && m_text.find(kTokenSeparator) == std::u16string::npos)
        m_found = m_tree->Find(m_text.c_str(), symbols, entry);
    // The tree's symbols are code units: a high surrogate among them leaves
    // the next characters to the walk over the keys, which reads pairs
    // whole.
    if (std::any_of(symbols.begin(), symbols.end(), IsHighSurrogateUnit)) symbols.clear();
    if (!symbols.empty()) {
        SortSymbols(symbols.data(), symbols.size());
        m_nextSymbols.clear();
        for (char16_t c : symbols) {
            if (c == kTokenSeparator || (c == u' ' && m_text.empty())) continue;
            m_nextSymbols.push_back(m_caseSensitive ? c : UpperUnitAfter(Last(m_text), c));
        }
        // Tells Refresh that the symbols are complete and the names need not be walked. With no
        // symbols, as at a leaf, m_stale stays true and the walk takes place.
        m_stale = false;
    }
    STreePosition start{entry[0], entry[1]};
    CLookupBTree& tree = m_names->Tree();
    if (!m_found) {
        if (!m_text.empty()) {
            m_found = tree.Search(m_text.c_str(), CCompareMatcher(*m_compare), start);
        } else {
            start = tree.First();
            m_found = true;
        }
    }
    if (!m_found) return;
    CMyUnkPtr<CPrefixStopTest> stop;
    // Without text every name matches, so the cursor gets no stop test and runs to the end of the
    // tree.
    if (!m_text.empty()) CreateCounted<CPrefixStopTest>(stop, m_text, m_compare);
    CreateCounted<CResultCursor>(m_cursor, m_names, start, stop);
}

void CFieldLookup::Refresh() {
    if (!m_stale) return;
    Search();
    if (!m_found) m_nextSymbols.clear();
    // Still stale after Search means the prefix tree gave no symbols, so they are read from the
    // names themselves.
    if (m_stale && m_found) {
        const std::size_t L = m_text.size();
        if (!m_cursor->Start()) throw std::runtime_error("the result cursor does not start");
        CCharSet set;
        while (m_cursor->Step()) {
            const char16_t* key = m_cursor->CurrentText();
            const std::size_t n = std::char_traits<char16_t>::length(key);
            // The character at offset L follows the typed text. For text "ab", L is 2: "abc" and
            // "abd" give c and d, while "ab" itself gives nothing.
            if (L < n && (L == 0 || key[L - 1] != m_separator)) set.FindOrInsert(CharacterAt(key, L));
        }
        // Step answers false both at the end and on a failed read; without this check a partial
        // set of symbols would pass as complete.
        if (!m_cursor->Close()) throw std::runtime_error(m_cursor->Error());
        CCharSet taken;
        for (const auto& [c, none] : set) {
            if (c == kTokenSeparator || (c == u' ' && L == 0)) continue;
            const char32_t u = m_caseSensitive ? c : UpperCharacter(Last(m_text), c);
            // Distinct characters can meet once upper-cased: e and E in the set must give a single
            // E.
            if (taken.Find(u) != taken.End()) continue;
            taken.Insert(u, SNoValue{});
            AppendCharacter(m_nextSymbols, u);
        }
    }
    m_stale = false;
    // Taken before the loop, which appends to the same string, so that added units are not mapped
    // in turn.
    const std::size_t before = m_nextSymbols.size();
    for (std::size_t i = 0; i < before; ++i) {
        if (IsHighSurrogateUnit(m_nextSymbols[i]) || IsLowSurrogateUnit(m_nextSymbols[i])) continue;
        const char16_t plain = m_charMap->Raw(m_nextSymbols[i]);
        if (plain != 0 && m_nextSymbols.find(plain) == std::u16string::npos) m_nextSymbols.push_back(plain);
    }
}

bool CFieldLookup::GetNextSymbols(std::u16string& out) {
    try {
        Refresh();
        out = m_nextSymbols;
        return true;
    } catch (const std::exception&) {
        // Search and Refresh may clear m_stale before a later step throws; setting it again makes
        // the next query start over.
        m_stale = true;
        return false;
    }
}

bool CFieldLookup::IsNextSymbol(char16_t c) {
    try {
        Refresh();
        // The stored symbols were upper-cased after the same last unit, so c has to be brought to
        // that form before the search.
        if (!m_caseSensitive) c = UpperUnitAfter(Last(m_text), c);
        return m_nextSymbols.find(c) != std::u16string::npos;
    } catch (const std::exception&) {
        m_stale = true;
        return false;
    }
}

bool CFieldLookup::GetResults(CMyUnkPtr<CCandidateEnumI>& out) {
    try {
        if (m_candidates.IsEmpty()) return false;
        if (m_cursor.IsEmpty()) Refresh();
        CMyUnkPtr<CTextCursorI> cursor;
        // The cursor is shared, not copied, and it gives no names until its user calls Start, even
        // if Refresh has already walked it.
        cursor.AssignFrom(m_cursor);
        return m_candidates->CreateEnum(cursor, out);
    } catch (const std::exception&) {
        return false;
    }
}

bool CFieldLookup::CollectNextSymbols(CCharSet& set, CMyUnkPtr<CResultCursor>& cursor, bool& found,
                                      bool* hasSymbols) {
    try {
        Refresh();
        if (hasSymbols) *hasSymbols = !m_nextSymbols.empty();
        // Advances by whole characters: one above 0xFFFF takes two units, and a step of one would
        // land on its low surrogate.
        for (std::size_t i = 0; i < m_nextSymbols.size(); i += CharacterAt(m_nextSymbols.c_str(), i) > 0xFFFF ? 2 : 1)
            set.FindOrInsert(CharacterAt(m_nextSymbols.c_str(), i));
        cursor = m_cursor;
        found = m_found;
        return true;
    } catch (const std::exception&) {
        m_stale = true;
        return false;
    }
}

}  // namespace geocode
