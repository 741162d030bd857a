// Alias maps of the lookup-index model: per feature field, pairs (alias,
// name), where the alias is what a user types and the name what the index
// stores. Kept twice, sorted by alias and by name, in code-unit order
// (case-sensitive form) or after ICU's simple upper-casing of each unit
// (case-folding form). The diacritic map is not used here.
//
// Texts are compared over code units: a prefix of n code units matches the
// first n code units of a key, so a character outside the BMP is never cut.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/keytree/NodeStorages.h"

namespace geocode {

// Code 10 in Complete's next symbols: the alias is exactly the typed text.
constexpr char16_t kAliasEndSymbol = 10;

class CAliasMapI {
public:
    virtual ~CAliasMapI() = default;
    // The name of the first pair whose alias equals alias, else alias.
    virtual void Translate(const std::u16string& alias, std::u16string& name) const = 0;
    // For every pair whose alias begins with text, in alias order: its name
    // and the alias's unit after the text (kAliasEndSymbol at its end). An
    // empty map gives {text} and {13}.
    virtual void Complete(const std::u16string& text, std::vector<std::u16string>& names,
                          std::vector<char16_t>& nextSymbols) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CAliasListI {
public:
    // Appends the aliases of name in name order.
    virtual bool GetAliases(const std::u16string& name, std::vector<std::u16string>& aliases) const = 0;
    virtual int GetCount() const = 0;
    // Pair i in name order; false (outs unchanged) out of range.
    virtual bool GetPair(int i, std::u16string& name, std::u16string& alias) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CAliasListI() = default;
};

class CAliasMap final : public CAliasMapI, public CAliasListI {
public:
    explicit CAliasMap(bool caseSensitive) : m_caseSensitive(caseSensitive) {}

    // Pairs i = 0 .. count - 1 are strings first + 2i (name) and
    // first + 2i + 1 (alias). False, with both arrays emptied, when the
    // storage fails.
    bool Fill(CTextStorageI& strings, std::uint32_t first, std::uint32_t count);

    void Translate(const std::u16string& alias, std::u16string& name) const override;
    void Complete(const std::u16string& text, std::vector<std::u16string>& names,
                  std::vector<char16_t>& nextSymbols) const override;
    bool GetAliases(const std::u16string& name, std::vector<std::u16string>& aliases) const override;
    int GetCount() const override { return static_cast<int>(m_byName.size()); }
    bool GetPair(int i, std::u16string& name, std::u16string& alias) const override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    bool IsCaseSensitive() const { return m_caseSensitive; }

private:
    using Pair = std::pair<std::u16string, std::u16string>;  // key first
    int Compare(const std::u16string& a, const std::u16string& b) const;
    // The first n = |prefix| units of key against prefix (0: key begins with it).
    int ComparePrefix(const std::u16string& prefix, const std::u16string& key) const;
    // Lowest index of an equal (or prefixed) key; on a miss some other index,
    // -1 for an empty array. Callers test the key at the index.
    std::int64_t FindFirst(const std::vector<Pair>& pairs, const std::u16string& key, bool prefix) const;
    void Sort(std::vector<Pair>& pairs) const;

    CMyUnkMember<CAliasMap> m_member{this, FALSE};
    bool m_caseSensitive;
    std::vector<Pair> m_byAlias;  // (alias, name)
    std::vector<Pair> m_byName;   // (name, alias)
};

}  // namespace geocode
