// Conversion maps as the writer applies them (key -> value, a later pair
// with an equal key winning the lookup), and the combination table of the
// alias maps section: which feature fields take part in an alias
// substitution, per number of fields.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/geocode/combinations/Combinations.h"

namespace geocode {

constexpr std::uint32_t kNoSubstitution = 0xFFFFFFFF;

class CSubstitutionMap {
public:
    explicit CSubstitutionMap(bool caseSensitive) : m_caseSensitive(caseSensitive) {}
    // Loads every pair of a list (in order). The list itself is kept, so
    // Count and GetPair give all its pairs, duplicates included.
    void Load(std::vector<std::pair<std::u16string, std::u16string>> pairs);
    bool Lookup(const std::u16string& key, std::u16string& value) const;
    // The pairs of the list, not the distinct keys.
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_pairs.size()); }
    bool GetPair(std::uint32_t j, std::u16string& key, std::u16string& value) const;
    // Replaces text by its value when it has one.
    void Convert(std::u16string& text) const;

private:
    struct Order {
        bool caseSensitive;
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };
    bool m_caseSensitive;
    std::vector<std::pair<std::u16string, std::u16string>> m_pairs;
    std::map<std::u16string, std::u16string, Order> m_map{Order{m_caseSensitive}};
};

// The combination table for n feature fields with key field main (-1:
// none, every group empty); hasPairs[f] tells whether field f has an alias
// map. Group g holds patterns of g + 1 entries, each a field or
// kNoSubstitution.
std::vector<std::vector<FieldList>> MakeSubstitutionPatterns(const std::vector<bool>& hasPairs, int main);

}  // namespace geocode
