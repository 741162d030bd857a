/*
 * Feeds one typed text to several field lookups and merges their result cursors into a single
 * stream. CMultiFieldLookup holds the text; a completed edit marks its results stale, and the next
 * query runs Refresh, which replays the text and its alias alternatives through the lookups and
 * stores the next symbols and the cursors. GetResults passes those cursors to a CResultMerger,
 * which holds one waiting entry per cursor and hands out the smallest text, skipping record ids it
 * has met before. A merger needs Init, then Start, before Next gives records, and its m_error
 * separates a failure from a normal end.
 */
#include "engine/geocode/search/MultiFieldLookup.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/geocode/combinations/Combinations.h"
#include "platform/win32/wcrt.h"

namespace geocode {

namespace {

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

bool Contains(const CCharSet& set, char16_t c) { return set.Find(c) != set.End(); }

}  // namespace

// Keeps m_entries parallel to m_cursors, one slot for each, and clears both on failure. The
// cursors are not started here; Start does that.
bool CResultMerger::Init(const std::vector<CMyUnkPtr<CResultCursor>>& cursors, CMyUnkPtr<CCandidateFormatter> formatter,
                         CMyUnkPtr<COidSetFactory> oidSets, bool caseSensitive) {
    try {
        m_ok = true;
        m_cursors = cursors;
        m_seen.RemoveAll();
        m_entries.assign(m_cursors.size(), SEntry());
        CreateCounted<CResultRecord>(m_record, std::move(oidSets));
        m_formatter = std::move(formatter);
        m_caseSensitive = caseSensitive;
    } catch (const std::exception&) {
        m_cursors.clear();
        m_entries.clear();
        m_ok = false;
    }
    return m_ok;
}

// Ends the merge, so Next and IsDone stop at once. An empty message is replaced, because an empty
// m_error after the end means that nothing failed.
void CResultMerger::Fail(const char* what) {
    m_done = true;
    m_error = *what ? what : "a result cursor failed";
}

bool CResultMerger::Start() {
    if (!m_ok) return false;
    m_error.clear();
    // Without this a restarted merge would skip the ids that the previous run delivered.
    m_seen.RemoveAll();
    for (SEntry& e : m_entries) e = SEntry();
    for (auto& c : m_cursors)
        if (!c->Start()) {
            Fail(c->Error().c_str());
            return false;
        }
    m_pickPending = true;
    m_done = false;
    return true;
}

// Moves cursor i to its next id that no cursor has delivered yet: with 7 already seen, ids 7, 7, 9
// leave 9 in the slot. At the end of the cursor the slot stays unset. Throws if Close reports a
// failure; Next and IsDone catch it.
void CResultMerger::Advance(std::size_t i) {
    CResultCursor& c = *m_cursors[i];
    SEntry& e = m_entries[i];
    while (!c.IsDone()) {
        if (!c.Step()) {
            e = SEntry();
            if (!c.Close()) throw std::runtime_error(c.Error());
            return;
        }
        const std::uint32_t id = c.GetCurrentValue();
        if (m_seen.Find(id) != m_seen.End()) {
            e = SEntry();
            continue;
        }
        e.set = true;
        e.text = c.CurrentText();
        e.id = id;
        // The id counts as seen once it is fetched, not when it is handed out. So the cursor that
        // reaches an id first supplies its text, and later cursors pass over it.
        m_seen.Insert(id, SNoValue{});
        return;
    }
}

// Refills the empty slots, then picks the smallest text without regard to case. This yields sorted
// output only as far as each cursor delivers its own texts in that order.
bool CResultMerger::PickNext() {
    std::size_t best = m_entries.size();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i].set) Advance(i);
        SEntry& e = m_entries[i];
        if (!e.set) continue;
        // A waiting entry passes through here again on every pick, so Format has to leave text it
        // has already formatted unchanged.
        if (m_formatter) m_formatter->Format(e.text);
        // With >= a tie goes to the earlier cursor: of "Bath" and "bath", the one from the lower
        // index is kept.
        if (best < m_entries.size() && _wcsicmp(e.text.c_str(), m_entries[best].text.c_str()) >= 0) continue;
        best = i;
    }
    if (best == m_entries.size()) return false;
    m_record->Set(m_entries[best].text, m_entries[best].id);
    // Emptying the slot makes the next pick advance this cursor; the other cursors keep their
    // waiting entries.
    m_entries[best] = SEntry();
    return true;
}

// Picks a record unless IsDone has already picked one. The same m_record is handed out each time,
// so a caller must read it before the next call to Next or IsDone, which may overwrite it.
bool CResultMerger::Next(CMyUnkPtr<CResultRecord>& out) {
    if (!m_ok || m_done) return false;
    try {
        if (m_pickPending) {
            m_done = !PickNext();
            if (m_done) return false;
        }
        m_pickPending = true;
        out = m_record;
        return true;
    } catch (const std::exception& e) {
        Fail(e.what());
        return false;
    }
}

// Can only answer by trying to pick, so it does the work of Next ahead of time. Clearing
// m_pickPending makes Next deliver that record instead of losing it, and makes repeated calls
// harmless.
bool CResultMerger::IsDone() {
    if (!m_ok || m_done) return true;
    if (m_pickPending) {
        try {
            m_done = !PickNext();
        } catch (const std::exception& e) {
            Fail(e.what());
        }
        m_pickPending = false;
    }
    return m_done;
}

bool CMultiFieldLookup::Init(const std::vector<CMyUnkPtr<CFieldLookup>>& lookups, CMyUnkPtr<CCandidateFormatter> formatter,
                             CMyUnkPtr<COidSetFactory> oidSets, bool caseSensitive,
                             const CAliasCombinations* combinations) {
    try {
        m_ready = true;
        m_lookups = lookups;
        m_formatter = std::move(formatter);
        m_oidSets = std::move(oidSets);
        // An empty table becomes null, since BuildAlternatives subtracts 1 from its size. The
        // pointer is not owned.
        m_combinations = combinations && !combinations->empty() ? combinations : nullptr;
        m_caseSensitive = caseSensitive;
        m_stale = true;
    } catch (const std::exception&) {
        m_ready = false;
    }
    return m_ready;
}

bool CMultiFieldLookup::AppendChar(char16_t c) {
    try {
        m_text.push_back(c);
    } catch (const std::exception&) {
        return false;
    }
    for (auto& l : m_lookups)
        if (!l->AppendChar(c)) return false;
    m_stale = true;
    return true;
}

bool CMultiFieldLookup::AppendText(const char16_t* text) {
    try {
        m_text += text;
    } catch (const std::exception&) {
        return false;
    }
    for (auto& l : m_lookups)
        if (!l->AppendText(text)) return false;
    m_stale = true;
    return true;
}

bool CMultiFieldLookup::Backspace() {
    // With no text there is nothing to remove, so the stored results stay valid.
    if (m_text.empty()) return true;
    m_text.resize(WithoutLastCharacter(m_text, 0));
    for (auto& l : m_lookups)
        if (!l->Backspace()) return false;
    m_stale = true;
    return true;
}

bool CMultiFieldLookup::Reset() {
    if (m_text.empty()) return true;
    m_text.clear();
    for (auto& l : m_lookups)
        if (!l->Reset()) return false;
    m_stale = true;
    return true;
}

// The pointer refers to m_text itself and holds only until the text next changes.
bool CMultiFieldLookup::GetTypedText(const char16_t** out) {
    if (out) *out = m_text.c_str();
    return true;
}

// Runs the lookups first on the typed text, then on each alternative, and gathers symbols and
// cursors from both passes. It clears the old results first and drops m_stale only at the end.
void CMultiFieldLookup::Refresh() {
    m_nextSymbols.clear();
    m_results.clear();
    CCharSet symbols;
    for (auto& l : m_lookups) {
        // The lookups may still hold the last alternative of an earlier refresh, so the text is
        // typed anew instead of relying on what they contain.
        Require(l->Reset() && l->AppendText(m_text.c_str()), "a field lookup refused the text");
        CMyUnkPtr<CResultCursor> cursor;
        bool found = false;
        Require(l->CollectNextSymbols(symbols, cursor, found, nullptr), "a field lookup failed");
        if (found) m_results.push_back(cursor);
    }
    BuildAlternatives();
    const std::size_t L = m_text.size();
    const bool endsWithSpace = L > 0 && m_text[L - 1] == u' ';
    for (const auto& [a, A] : m_alternatives) {
        std::u16string p = a;
        bool own = true;
        // Carries a typed trailing space over to the alternative. Writing | for the separator,
        // "st|" becomes "st " and still counts as own, while "st" becomes "st " with own false, as
        // the space was added to it.
        if (L > 0 && endsWithSpace && !p.empty()) {
            if (p.back() == kTokenSeparator) {
                p.back() = u' ';
            } else {
                p.push_back(u' ');
                own = false;
            }
        }
        for (auto& l : m_lookups) {
            Require(l->Reset() && l->AppendText(p.c_str()), "a field lookup refused an alternative");
            CCharSet P;
            CMyUnkPtr<CResultCursor> cursor;
            bool found = false, hasSymbols = false;
            Require(l->CollectNextSymbols(P, cursor, found, &hasSymbols), "a field lookup failed");
            if (!found) continue;
            const bool has10 = Contains(A, kAliasEndSymbol);
            // The alias part is finished if its end symbol is among the next symbols, or if a
            // separator is the only one. An alternative that got an added space gives results only
            // in that case.
            bool ends = has10 || (A.GetCount() == 1 && A.begin()->first == kTokenSeparator);
            if (own || ends) m_results.push_back(cursor);
            // Has to follow the push above: it holds back only the lookup's next symbols, not the
            // cursor.
            if (!p.empty() && p.back() == kTokenSeparator && L > 0 && !endsWithSpace) ends = false;
            if (ends)
                for (const auto& [c, none] : P) symbols.FindOrInsert(c);
            if (own)
                for (const auto& [c, none] : A) symbols.FindOrInsert(c);
            // A finished alias with more text behind it lets the user go on with a space.
            if (!endsWithSpace && has10 && hasSymbols) symbols.FindOrInsert(u' ');
        }
    }
    std::vector<char32_t> out;
    for (const auto& [c, none] : symbols) {
        // Both are internal marks, not characters to type.
        if (c == kAliasEndSymbol || c == kTokenSeparator) continue;
        out.push_back(m_caseSensitive ? c : UpperCharacter(m_text.empty() ? 0 : m_text.back(), c));
    }
    SortSymbols(out.data(), out.size());
    // Folding can make symbols equal: a, A and b become A, A and B. Sorting puts equal ones side
    // by side, so comparing with the previous one leaves "AB".
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i == 0 || out[i] != out[i - 1]) AppendCharacter(m_nextSymbols, out[i]);
    m_stale = false;
}

// Finds the word breaks and tries the text uncut, then with one cut, two cuts and so on. A break
// is the first space of a run, never the first or last unit of the text: "12 main st" has breaks
// at 2 and 7.
void CMultiFieldLookup::BuildAlternatives() {
    m_alternatives.RemoveAll();
    if (!m_combinations || m_text.empty()) return;
    const std::size_t L = m_text.size();
    std::vector<std::size_t> separators;
    for (std::size_t i = 1; i + 1 < L; ++i)
        if (m_text[i] == u' ' && m_text[i - 1] != u' ') separators.push_back(i);
    const std::size_t k = separators.size();
    // Level j of the table serves j cuts, so a table of two levels allows one cut at most, however
    // many breaks there are.
    const std::size_t t = std::min(k, m_combinations->size() - 1);
    for (std::size_t j = 0; j <= t; ++j) {
        std::vector<FieldList> subsets;
        if (j == 0) {
            subsets.emplace_back();
        } else {
            // A text with more word breaks than the combinations take is
            // cut at every subset of them; both stay small in practice.
            EnumerateCombinations(static_cast<std::uint32_t>(std::min<std::size_t>(k, kMaxCombinationFields)),
                                  static_cast<std::uint32_t>(j), subsets);
        }
        if (j >= m_combinations->size()) throw std::runtime_error("a combination level past the table");
        for (const FieldList& s : subsets) {
            std::vector<std::size_t> positions;
            // The subsets hold indexes into separators. For breaks 2 and 7 and one cut, {0} gives
            // position 2 and {1} gives 7. The positions must ascend, as ExpandAlternative measures
            // each token from the end of the one before.
            for (std::uint32_t v : s) positions.push_back(separators[v]);
            ExpandAlternative(positions, (*m_combinations)[j]);
        }
    }
}

// Cuts the text at the positions and runs the tokens through each combination of alias maps. "12
// main st" cut at 7 gives "12 main" and "st"; the first is translated as a whole word, the last
// completed, as it may still be in typing.
void CMultiFieldLookup::ExpandAlternative(const std::vector<std::size_t>& positions,
                                          const std::vector<std::vector<CAliasMap*>>& list) {
    const std::size_t L = m_text.size();
    const bool endsWithSpace = L > 0 && m_text[L - 1] == u' ';
    std::vector<std::u16string> tokens;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= positions.size(); ++i) {
        const std::size_t to = i < positions.size() ? positions[i] : L;
        std::u16string token = m_text.substr(from, to - from);
        while (!token.empty() && IsBlank(token.back())) token.pop_back();
        tokens.push_back(std::move(token));
        from = to + 1;
    }
    std::vector<std::u16string> names;
    std::vector<char16_t> nextSymbols;
    for (const std::vector<CAliasMap*>& combination : list) {
        // A combination needs one map per token, because the loop below pairs them by index.
        if (combination.size() != tokens.size()) throw std::runtime_error("a combination of another length");
        std::u16string dst;
        for (std::size_t j = 0; j + 1 < tokens.size(); ++j) {
            std::u16string name;
            combination[j]->Translate(tokens[j], name);
            dst += name;
            dst.push_back(kTokenSeparator);
        }
        combination.back()->Complete(tokens.back(), names, nextSymbols);
        for (std::size_t n = 0; n < names.size(); ++n) {
            std::u16string key = dst + names[n];
            // Writing | for the separator, "main|" with completion "st" gives "main|st|". It stays
            // "main|st" if a separator is the next symbol anyway, or if the text ends with a
            // space, which Refresh then adds.
            if (nextSymbols[n] != kTokenSeparator && !endsWithSpace) key.push_back(kTokenSeparator);
            auto it = m_alternatives.Find(key);
            if (it == m_alternatives.End()) it = m_alternatives.Insert(key, CCharSet());
            // Combinations that lead to the same key share one set, so the tests in Refresh see
            // their next symbols together.
            it->second.FindOrInsert(nextSymbols[n]);
        }
    }
}

bool CMultiFieldLookup::GetNextSymbols(std::u16string& out) {
    try {
        if (m_stale) Refresh();
        out = m_nextSymbols;
        return true;
    } catch (const std::exception&) {
        // A failed Refresh leaves partly filled results, so the next query has to rebuild them.
        m_stale = true;
        return false;
    }
}

bool CMultiFieldLookup::IsNextSymbol(char16_t c) {
    try {
        if (m_stale) Refresh();
        // m_nextSymbols was folded to upper case in Refresh, so c is folded the same way: a typed
        // a is found as A.
        if (!m_caseSensitive) c = UpperUnitAfter(m_text.empty() ? 0 : m_text.back(), c);
        return m_nextSymbols.find(c) != std::u16string::npos;
    } catch (const std::exception&) {
        m_stale = true;
        return false;
    }
}

// Makes a new merger on each call but gives it the stored cursors. Mergers fetched with no edit
// between them drive the same cursors, so starting one affects the other.
bool CMultiFieldLookup::GetResults(CMyUnkPtr<CResultMerger>& out) {
    try {
        if (m_stale) Refresh();
        CMyUnkPtr<CResultMerger> merger;
        CResultMerger* m = CreateCounted<CResultMerger>(merger);
        if (!m->Init(m_results, m_formatter, m_oidSets, m_caseSensitive)) return false;
        out = std::move(merger);
        return true;
    } catch (const std::exception&) {
        m_stale = true;
        return false;
    }
}

}  // namespace geocode
