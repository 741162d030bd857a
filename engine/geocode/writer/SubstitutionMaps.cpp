/*
 * Holds conversion pairs twice, as the loaded list and as a map for lookup, and builds the table
 * of field patterns for alias substitution. The patterns arise in three steps: choose field
 * combinations around the main field, mark fields without pairs as absent, then add variants with
 * further entries blanked. Patterns of more than one entry are kept once each, in the order first
 * found.
 */
#include "engine/geocode/writer/SubstitutionMaps.h"

#include <algorithm>

#include "engine/geocode/collation/CharMap.h"

namespace geocode {

// Decides which keys count as equal for the map, so without case sensitivity two spellings of a
// key share one entry.
bool CSubstitutionMap::Order::operator()(const std::u16string& a, const std::u16string& b) const {
    return (caseSensitive ? CompareCodeUnits(a.c_str(), b.c_str()) : CompareUpper(a.c_str(), b.c_str())) < 0;
}

void CSubstitutionMap::Load(std::vector<std::pair<std::u16string, std::u16string>> pairs) {
    m_map.clear();
    // The map is filled before the list is moved away. Pairs (St, Street) and (ST, Saint) without
    // case sensitivity make Lookup of st give Saint, while Count stays 2.
    for (const auto& [k, v] : pairs) m_map.insert_or_assign(k, v);
    m_pairs = std::move(pairs);
}

bool CSubstitutionMap::Lookup(const std::u16string& key, std::u16string& value) const {
    auto it = m_map.find(key);
    if (it == m_map.end()) return false;
    value = it->second;
    return true;
}

bool CSubstitutionMap::GetPair(std::uint32_t j, std::u16string& key, std::u16string& value) const {
    if (j >= m_pairs.size()) return false;
    key = m_pairs[j].first;
    value = m_pairs[j].second;
    return true;
}

// One step only: the value put in is not looked up again.
void CSubstitutionMap::Convert(std::u16string& text) const {
    auto it = m_map.find(text);
    if (it != m_map.end()) text = it->second;
}

std::vector<std::vector<FieldList>> MakeSubstitutionPatterns(const std::vector<bool>& hasPairs, int main) {
    const auto n = static_cast<std::uint32_t>(hasPairs.size());
    std::vector<std::vector<FieldList>> groups(n);
    if (main < 0 || static_cast<std::uint32_t>(main) >= n) return groups;
    const auto m = static_cast<std::uint32_t>(main);
    std::vector<FieldList> subsets, tails;
    for (std::uint32_t s = 1; s <= m + 1; ++s) {
        subsets.clear();
        EnumerateCombinations(m + 1, s, subsets);
        for (const FieldList& c : subsets) {
            groups[s - 1].push_back(c);
            // Fields after main join only combinations that hold main. With 3 fields and main 1
            // this gives {0}, {1}; then {1, 2}, {0, 1}; then {0, 1, 2}, but never {2} or {0, 2}.
            if (std::find(c.begin(), c.end(), m) == c.end()) continue;
            for (std::uint32_t t = 1; t <= n - m - 1; ++t) {
                tails.clear();
                EnumerateCombinations(n - m - 1, t, tails);
                for (FieldList tail : tails) {
                    FieldList joined = c;
                    for (std::uint32_t& f : tail) joined.push_back(f + m + 1);
                    groups[s + t - 1].push_back(joined);
                }
            }
        }
    }
    for (auto& group : groups)
        for (FieldList& c : group)
            for (std::uint32_t& f : c)
                if (!hasPairs[f]) f = kNoSubstitution;

    auto allAbsent = [](const FieldList& c) {
        return std::all_of(c.begin(), c.end(), [](std::uint32_t f) { return f == kNoSubstitution; });
    };
    // Marking and blanking can make different combinations alike, hence the search before each
    // insert.
    auto add = [](std::vector<FieldList>& g, const FieldList& c) {
        if (std::find(g.begin(), g.end(), c) == g.end()) g.push_back(c);
    };
    std::vector<std::vector<FieldList>> out(n);
    for (const FieldList& c : groups.empty() ? std::vector<FieldList>{} : groups[0])
        if (c[0] != kNoSubstitution) out[0].push_back(c);
    std::vector<FieldList> positions;
    for (std::uint32_t k = 1; k < n; ++k) {
        for (std::uint32_t d = 1; d <= k; ++d) {
            positions.clear();
            EnumerateCombinations(k + 1, d, positions);
            for (const FieldList& c : groups[k]) {
                if (allAbsent(c)) continue;
                add(out[k], c);
                const auto absent = static_cast<std::uint32_t>(std::count(c.begin(), c.end(), kNoSubstitution));
                for (const FieldList& D : positions) {
                    // With d more entries blanked at least one must stay: for k = 2 and one entry
                    // absent, d = 2 is passed over because 1 >= 1.
                    if (absent >= k - d + 1) continue;
                    bool keep = true;
                    // Passes over a D that blanks an already absent entry at its own index:
                    // {absent, 1, 2} with D {0} would only give the same pattern.
                    for (std::uint32_t i = 0; i < D.size(); ++i)
                        if (D[i] == i && c[D[i]] == kNoSubstitution) keep = false;
                    if (!keep) continue;
                    FieldList p = c;
                    // For {0, 1} with both fields mapped, D {0} adds {absent, 1} and D {1} adds
                    // {0, absent}.
                    for (std::uint32_t at : D) p[at] = kNoSubstitution;
                    add(out[k], p);
                }
            }
        }
    }
    return out;
}

}  // namespace geocode
