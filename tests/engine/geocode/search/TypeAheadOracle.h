// What type-ahead must answer, found by brute force over a table: every
// row's feature groups per filter text, the searched texts (the typed text
// and its alias alternatives), each matched against every key under the
// index's folding and the separator rule, and the merge of the matches.
// Compared with what a search over the index answers: the next symbols
// (folded), the results in display order with their record ids.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/geocode/search/LookupSearch.h"
#include "engine/geocode/writer/FeatureKeys.h"
#include "engine/geocode/writer/SubstitutionMaps.h"
#include "platform/win32/wcrt.h"
#include "platform/win32/paths.h"
#include "tests/engine/geocode/writer/FoldedTexts.h"

namespace geocode::testing {

inline std::string Utf8(const std::u16string& t) {
    std::string out;
    win32::Utf8FromUtf16(t, out);
    return out;
}

struct SOracleGroup {
    std::u16string filter;                  // upper-cased filter values joined by 13
    std::u16string text;                    // folded feature values joined by 13
    std::set<std::uint32_t> rows;
};

struct SOracleKey {
    std::u16string key;      // folded
    std::u16string display;  // folded, in display order
    const SOracleGroup* group = nullptr;
};

// One result: its display text and record ids.
struct SResult {
    std::u16string text;
    std::vector<std::uint32_t> rows;
    bool operator==(const SResult& o) const { return text == o.text && rows == o.rows; }
};

struct SAnswer {
    std::set<char16_t> symbols;  // folded
    std::vector<SResult> results;
};

class CTypeAheadOracle {
public:
    CTypeAheadOracle(CLookupRowsI& rows, const LookupFieldsInfo& info)
        : m_info(info), m_fold(info.plain, info.marked), m_cs(info.caseFlag != 0) {
        std::uint32_t keyField = 0;
        for (std::uint32_t f = 0; f < info.features.size(); ++f)
            if (info.features[f].name == info.keyField) keyField = f;
        const auto variants = BuildFieldMaps(static_cast<std::uint32_t>(info.features.size()), keyField);
        std::map<std::u16string, std::map<std::u16string, SOracleGroup>> groups;
        std::map<std::pair<std::u16string, std::u16string>, std::set<std::u16string>> keysOf;
        ForEachFeatureRow(rows, info, m_fold, [&](std::uint32_t id, const std::u16string& filterText,
                                                  const std::vector<std::u16string>& feature) {
            std::set<std::u16string> keys;
            for (const SFieldOrder& v : variants) {
                const std::u16string key = BuildVariantKey(feature, v, variants.size() > 1);
                if (!key.empty()) keys.insert(Fold(key));
            }
            if (keys.empty()) return;
            const std::u16string text = Fold(Join(feature));
            SOracleGroup& g = groups[filterText][text];
            g.filter = filterText;
            g.text = text;
            g.rows.insert(id);
            keysOf[{filterText, text}].insert(keys.begin(), keys.end());
        });
        for (auto& [filter, byText] : groups) {
            SIndex& index = m_indexes[filter];
            index.filter = filter;
            for (auto& [text, g] : byText) {
                index.groups.push_back(std::make_unique<SOracleGroup>(g));
                for (const std::u16string& key : keysOf[{filter, text}])
                    index.keys.push_back({key, Display(key), index.groups.back().get()});
            }
            // Keys in the index's order (folded code units; 13 below the blank).
            std::sort(index.keys.begin(), index.keys.end(), [](const SOracleKey& a, const SOracleKey& b) { return a.key < b.key; });
        }
        int main = -1;
        std::vector<bool> hasPairs;
        for (std::uint32_t f = 0; f < info.features.size(); ++f) {
            hasPairs.push_back(!info.features[f].aliases.empty());
            if (info.features[f].name == info.keyField) main = static_cast<int>(f);
        }
        bool any = std::find(hasPairs.begin(), hasPairs.end(), true) != hasPairs.end();
        if (any) m_combinations = MakeSubstitutionPatterns(hasPairs, main);
    }

    // The answer for filter values (one per filter field, empty: unset) and
    // a typed text. rawDisplay gives the display text of a result as the
    // index stores it (folded display and rows identify it); the merge
    // orders by it.
    SAnswer Answer(const std::vector<std::u16string>& filterValues, const std::u16string& text,
                   const std::map<std::pair<std::u16string, std::set<std::uint32_t>>, std::u16string>& rawDisplay) const {
        SAnswer out;
        const std::vector<const SIndex*> indexes = SelectIndexes(filterValues);
        std::vector<std::vector<const SOracleKey*>> streams;
        std::set<char16_t> S;
        const std::size_t L = text.size();
        const bool endsWithSpace = L > 0 && text.back() == u' ';
        // The typed text in every selected index.
        for (const SIndex* index : indexes) {
            bool found = false;
            auto keys = Match(*index, text, S, found);
            if (found) streams.push_back(keys);
        }
        for (const auto& [a, A] : TextAlternatives(text)) {
            std::u16string p = a;
            bool own = true;
            if (L > 0 && endsWithSpace && !p.empty()) {
                if (p.back() == 13) {
                    p.back() = u' ';
                } else {
                    p.push_back(u' ');
                    own = false;
                }
            }
            for (const SIndex* index : indexes) {
                std::set<char16_t> P;
                bool found = false;
                auto keys = Match(*index, p, P, found);
                if (!found) continue;
                const bool has10 = A.count(10) != 0;
                bool ends = has10 || (A.size() == 1 && *A.begin() == 13);
                if (own || ends) streams.push_back(keys);
                if (!p.empty() && p.back() == 13 && L > 0 && !endsWithSpace) ends = false;
                if (ends) S.insert(P.begin(), P.end());
                if (own)
                    for (char16_t c : A) S.insert(FoldUnit(c));
                if (!endsWithSpace && has10 && !P.empty()) S.insert(u' ');
            }
        }
        S.erase(10);
        S.erase(13);
        out.symbols = S;
        // The merge: the smallest head (compared without ASCII case) of
        // all streams, each group once.
        std::set<const SOracleGroup*> seen;
        std::vector<std::size_t> at(streams.size(), 0);
        std::vector<const SOracleKey*> head(streams.size(), nullptr);
        auto raw = [&](const SOracleKey* k) {
            auto it = rawDisplay.find({k->display, k->group->rows});
            return it != rawDisplay.end() ? it->second : k->display;
        };
        for (;;) {
            std::size_t best = streams.size();
            std::u16string bestText;
            for (std::size_t i = 0; i < streams.size(); ++i) {
                while (!head[i] && at[i] < streams[i].size()) {
                    const SOracleKey* k = streams[i][at[i]++];
                    if (seen.insert(k->group).second) head[i] = k;
                }
                if (!head[i]) continue;
                const std::u16string t = raw(head[i]);
                if (best < streams.size() && _wcsicmp(t.c_str(), bestText.c_str()) >= 0) continue;
                best = i;
                bestText = t;
            }
            if (best == streams.size()) break;
            const SOracleGroup* g = head[best]->group;
            out.results.push_back({bestText, std::vector<std::uint32_t>(g->rows.begin(), g->rows.end())});
            head[best] = nullptr;
        }
        return out;
    }

    std::u16string Fold(const std::u16string& t) const { return m_fold.Fold(t, m_cs); }
    char16_t FoldUnit(char16_t c) const { return Fold(std::u16string(1, c))[0]; }
    std::size_t IndexCount() const { return m_indexes.size(); }
    // Every folded display text with its rows (the identity of a result).
    std::vector<std::pair<std::u16string, std::set<std::uint32_t>>> AllDisplays() const {
        std::vector<std::pair<std::u16string, std::set<std::uint32_t>>> out;
        for (const auto& [f, index] : m_indexes)
            for (const SOracleKey& k : index.keys) out.emplace_back(k.display, k.group->rows);
        return out;
    }
    // The folded keys of every index.
    std::set<std::u16string> AllKeys() const {
        std::set<std::u16string> out;
        for (const auto& [f, index] : m_indexes)
            for (const SOracleKey& k : index.keys) out.insert(k.key);
        return out;
    }

private:
    struct SIndex {
        std::u16string filter;
        std::vector<std::unique_ptr<SOracleGroup>> groups;
        std::vector<SOracleKey> keys;
    };

    std::u16string Display(const std::u16string& key) const {
        if (m_info.features.size() == 1) return key;
        const std::u16string t0 = GetToken(key, 0), t1 = GetToken(key, 1);
        std::u16string out = t1;
        if (!t0.empty() && !t1.empty()) out += u' ';
        return out + t0;
    }

    // Separator rule: 13 in p matches a blank or the end of q; a 13 at the
    // end of p matches a 13 at the same place of q. Both folded.
    static bool StartsWith(const std::u16string& p, const std::u16string& q) {
        std::size_t j = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const char16_t b = j < q.size() ? q[j] : 0;
            if (p[i] == 13) {
                if (b == u' ') {
                    ++j;
                } else if (b == 13 && i + 1 == p.size()) {
                    return true;
                } else if (b != 0) {
                    return false;
                }
                continue;
            }
            if (b == 0 || p[i] != b) return false;
            ++j;
        }
        return true;
    }

    // The keys of an index that begin with p, and their next symbols.
    std::vector<const SOracleKey*> Match(const SIndex& index, const std::u16string& p, std::set<char16_t>& symbols,
                                         bool& found) const {
        std::vector<const SOracleKey*> out;
        const std::size_t L = p.size();
        const std::u16string folded = Fold(p);
        for (const SOracleKey& k : index.keys) {
            if (!StartsWith(folded, k.key)) continue;
            out.push_back(&k);
            if (L < k.key.size() && (L == 0 || k.key[L - 1] != 13)) {
                const char16_t c = k.key[L];
                if (c != 13 && !(c == u' ' && L == 0)) symbols.insert(c);
                // A next character outside the BMP comes whole: both units.
                if (U16_IS_LEAD(c) && L + 1 < k.key.size() && U16_IS_TRAIL(k.key[L + 1])) symbols.insert(k.key[L + 1]);
            }
        }
        found = p.empty() || !out.empty();
        return out;
    }

    // The feature indexes a search with these filter values walks, in the
    // order of the filter tree it reads.
    std::vector<const SIndex*> SelectIndexes(const std::vector<std::u16string>& values) const {
        std::vector<const SIndex*> out;
        const std::size_t nf = m_info.filters.size();
        if (nf == 0) {
            for (const auto& [f, index] : m_indexes) out.push_back(&index);
            return out;
        }
        std::vector<std::uint32_t> order;
        std::u16string prefix;
        for (std::uint32_t i = 0; i < nf; ++i) {
            if (values[i].empty()) continue;
            order.push_back(i);
            prefix += values[i];
            if (i + 1 < nf) prefix.push_back(13);
        }
        for (std::uint32_t i = 0; i < nf; ++i)
            if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
        std::vector<std::pair<std::u16string, const SIndex*>> chosen;
        const std::u16string folded = Fold(prefix);
        for (const auto& [f, index] : m_indexes) {
            std::vector<std::u16string> parts;
            for (std::uint32_t o : order) parts.push_back(GetToken(f, o));
            const std::u16string text = Fold(Join(parts));
            if (text.compare(0, folded.size(), folded) == 0 && text.size() >= folded.size()) chosen.emplace_back(text, &index);
        }
        std::stable_sort(chosen.begin(), chosen.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& c : chosen) out.push_back(c.second);
        return out;
    }

    std::u16string AliasUpper(const std::u16string& t) const { return m_cs ? t : m_fold.Upper(t); }

    // The texts that the alias maps give for text, with their symbols.
    std::map<std::u16string, std::set<char16_t>> TextAlternatives(const std::u16string& text) const {
        std::map<std::u16string, std::set<char16_t>> out;
        if (m_combinations.empty() || text.empty()) return out;
        const std::size_t L = text.size();
        const bool endsWithSpace = text.back() == u' ';
        std::vector<std::size_t> separators;
        for (std::size_t i = 1; i + 1 < L; ++i)
            if (text[i] == u' ' && text[i - 1] != u' ') separators.push_back(i);
        const std::size_t t = std::min(separators.size(), m_combinations.size() - 1);
        for (std::size_t j = 0; j <= t; ++j) {
            // Every j-subset of the separators.
            std::vector<std::vector<std::size_t>> subsets;
            std::vector<std::size_t> pick;
            std::function<void(std::size_t)> choose = [&](std::size_t from) {
                if (pick.size() == j) {
                    subsets.push_back(pick);
                    return;
                }
                for (std::size_t s = from; s < separators.size(); ++s) {
                    pick.push_back(separators[s]);
                    choose(s + 1);
                    pick.pop_back();
                }
            };
            choose(0);
            for (const auto& positions : subsets) {
                std::vector<std::u16string> tokens;
                std::size_t from = 0;
                for (std::size_t i = 0; i <= positions.size(); ++i) {
                    const std::size_t to = i < positions.size() ? positions[i] : L;
                    std::u16string token = text.substr(from, to - from);
                    while (!token.empty() && (token.back() == u' ' || token.back() == u'\t')) token.pop_back();
                    tokens.push_back(token);
                    from = to + 1;
                }
                for (const FieldList& combination : m_combinations[j]) {
                    std::u16string dst;
                    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
                        dst += Translate(combination[k], tokens[k]);
                        dst.push_back(13);
                    }
                    for (const auto& [name, s] : Complete(combination.back(), tokens.back())) {
                        std::u16string key = dst + name;
                        if (s != 13 && !endsWithSpace) key.push_back(13);
                        out[key].insert(s);
                    }
                }
            }
        }
        return out;
    }

    const TextPairs* PairsOf(std::uint32_t field) const {
        return field == kNoSubstitution ? nullptr : &m_info.features[field].aliases;
    }
    std::u16string Translate(std::uint32_t field, const std::u16string& token) const {
        if (const TextPairs* pairs = PairsOf(field))
            for (const auto& [name, alias] : *pairs)
                if (AliasUpper(alias) == AliasUpper(token)) return name;
        return token;
    }
    std::vector<std::pair<std::u16string, char16_t>> Complete(std::uint32_t field, const std::u16string& token) const {
        const TextPairs* pairs = PairsOf(field);
        if (!pairs || pairs->empty()) return {{token, 13}};
        std::vector<std::pair<std::u16string, char16_t>> out;
        const std::u16string t = AliasUpper(token);
        for (const auto& [name, alias] : *pairs) {
            const std::u16string a = AliasUpper(alias);
            if (a.compare(0, t.size(), t) != 0 || a.size() < t.size()) continue;
            out.emplace_back(name, alias.size() > t.size() ? alias[t.size()] : char16_t{10});
        }
        return out;
    }

    const LookupFieldsInfo& m_info;
    CFolder m_fold;
    bool m_cs;
    std::map<std::u16string, SIndex> m_indexes;
    std::vector<std::vector<FieldList>> m_combinations;
};

// What the index answers for the same question.
inline SAnswer IndexAnswer(LookupIndexModel& model, const std::vector<std::u16string>& filterValues,
                           const std::u16string& text, const CFolder& fold, bool cs, std::string& error) {
    SAnswer out;
    model.ClearFilterValues();
    for (std::uint32_t i = 0; i < filterValues.size(); ++i) model.SetFilterValue(i, filterValues[i]);
    CMyUnkPtr<CMultiFieldLookup> search;
    if (!CreateSearch(model, search)) {
        error = "no search";
        return out;
    }
    search->AppendText(text.c_str());
    std::u16string symbols;
    if (!search->GetNextSymbols(symbols)) error = "no next symbols";
    for (char16_t c : symbols) out.symbols.insert(fold.Fold(std::u16string(1, c), cs)[0]);
    CMyUnkPtr<CResultMerger> merger;
    if (!search->GetResults(merger) || !merger->Start()) {
        error = "no results";
        return out;
    }
    CMyUnkPtr<CResultRecord> record;
    while (merger->Next(record)) {
        SResult r;
        r.text = record->GetText(nullptr);
        CMyUnkPtr<CBlockIdBrowser> set;
        if (!record->GetOidSet(set)) {
            error = "no object ids";
            break;
        }
        r.rows = RecordIdsOf(*set, *model.Cracker());
        out.results.push_back(r);
    }
    return out;
}

// The raw display texts of an index answer, keyed by folded text and rows.
inline std::map<std::pair<std::u16string, std::set<std::uint32_t>>, std::u16string> RawDisplays(
    const SAnswer& a, const CTypeAheadOracle& oracle) {
    std::map<std::pair<std::u16string, std::set<std::uint32_t>>, std::u16string> out;
    for (const SResult& r : a.results)
        out[{oracle.Fold(r.text), std::set<std::uint32_t>(r.rows.begin(), r.rows.end())}] = r.text;
    return out;
}

// Results of equal text (without ASCII case) as runs, each sorted: two
// answers whose runs are equal list the same results in display order.
inline std::vector<std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>> ResultRuns(
    const std::vector<SResult>& r) {
    std::vector<std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>>> out;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (i == 0 || _wcsicmp(r[i].text.c_str(), r[i - 1].text.c_str()) != 0) out.emplace_back();
        out.back().emplace_back(r[i].text, r[i].rows);
    }
    for (auto& run : out) std::sort(run.begin(), run.end());
    return out;
}

inline bool SameAnswer(const SAnswer& a, const SAnswer& b) {
    return a.symbols == b.symbols && ResultRuns(a.results) == ResultRuns(b.results);
}

}  // namespace geocode::testing
