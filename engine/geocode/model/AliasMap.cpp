/*
 * Keeps name and alias pairs in two sorted lists, one by alias for translating and completing
 * input, one by name for listing a name's aliases. Fill loads and sorts both; the lookups find
 * their place with FindFirst and then compare again. Sorting and searching share the same
 * comparison, so the case setting must not change once the lists are filled.
 */
#include "engine/geocode/model/AliasMap.h"

#include <algorithm>
#include <exception>

#include "engine/geocode/collation/CharMap.h"

namespace geocode {

int CAliasMap::Compare(const std::u16string& a, const std::u16string& b) const {
    return m_caseSensitive ? CompareCodeUnits(a.c_str(), b.c_str()) : CompareUpper(a.c_str(), b.c_str());
}

// Returns 0 when key begins with prefix, so an empty prefix matches every key. A key that runs out
// counts as 0 there: prefix abc against key ab gives the code of c, a positive result.
int CAliasMap::ComparePrefix(const std::u16string& prefix, const std::u16string& key) const {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = prefix[i];
        char16_t b = i < key.size() ? key[i] : 0;
        if (!m_caseSensitive) {
            a = UpperUnitAfter(i ? prefix[i - 1] : 0, a);
            b = UpperUnitAfter(i && i <= key.size() ? key[i - 1] : 0, b);
        }
        if (a != b) return static_cast<int>(a) - static_cast<int>(b);
    }
    return 0;
}

// Returns the first of equal matches. Without a match it gives the last key below the wanted one,
// or 0 if there is none, and -1 only for an empty list, so callers must compare again.
std::int64_t CAliasMap::FindFirst(const std::vector<Pair>& pairs, const std::u16string& key, bool prefix) const {
    if (pairs.empty()) return -1;
    std::int64_t lo = 0, hi = static_cast<std::int64_t>(pairs.size()) - 1, mid = 0;
    auto compare = [&](std::int64_t i) {
        const std::u16string& k = pairs[static_cast<std::size_t>(i)].first;
        return prefix ? ComparePrefix(key, k) : Compare(key, k);
    };
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        const int c = compare(mid);
        if (c == 0) {
            while (mid > 0 && compare(mid - 1) == 0) --mid;
            return mid;
        }
        if (c < 0) {
            hi = mid - 1;
            // Steps back to the lower neighbour: searching d in a, c, e tries c, then e, and ends
            // with mid = 1, the entry c.
            if (hi < lo && lo > 0) mid = hi;
        } else {
            lo = mid + 1;
        }
    }
    return mid;
}

void CAliasMap::Sort(std::vector<Pair>& pairs) const {
    // A stable sort keeps equal keys in storage order, so Translate gives the first stored name of
    // a repeated alias.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [this](const Pair& a, const Pair& b) { return Compare(a.first, b.first) < 0; });
}

// Each name is followed by its alias: with first = 10, pair 2 is read from entries 14 and 15. A
// failure empties both lists, while a count of 0 succeeds and leaves them alone.
bool CAliasMap::Fill(CTextStorageI& strings, std::uint32_t first, std::uint32_t count) {
    if (count == 0) return true;
    try {
        m_byAlias.assign(count, Pair());
        m_byName.assign(count, Pair());
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t at = first + 2ull * i;
            if (at + 1 >= strings.GetCount()) throw std::out_of_range("alias pair past the storage");
            // Copied into a string at once, since the next Get may invalidate the returned
            // pointer.
            std::u16string name = strings.Get(static_cast<std::uint32_t>(at));
            std::u16string alias = strings.Get(static_cast<std::uint32_t>(at + 1));
            m_byAlias[i] = Pair(alias, name);
            m_byName[i] = Pair(std::move(name), std::move(alias));
        }
        Sort(m_byAlias);
        Sort(m_byName);
        return true;
    } catch (const std::exception&) {
        m_byAlias.clear();
        m_byName.clear();
        return false;
    }
}

void CAliasMap::Translate(const std::u16string& alias, std::u16string& name) const {
    const std::int64_t i = FindFirst(m_byAlias, alias, false);
    if (i >= 0 && Compare(m_byAlias[static_cast<std::size_t>(i)].first, alias) == 0)
        name = m_byAlias[static_cast<std::size_t>(i)].second;
    else
        name = alias;
}

void CAliasMap::Complete(const std::u16string& text, std::vector<std::u16string>& names,
                         std::vector<char16_t>& nextSymbols) const {
    names.clear();
    nextSymbols.clear();
    if (m_byAlias.empty()) {
        nextSymbols.push_back(13);
        names.push_back(text);
        return;
    }
    std::int64_t i = FindFirst(m_byAlias, text, true);
    if (i < 0) return;
    for (std::size_t k = static_cast<std::size_t>(i); k < m_byAlias.size(); ++k) {
        const Pair& p = m_byAlias[k];
        if (ComparePrefix(text, p.first) != 0) break;
        // For text Be, alias Berlin gives r and alias Be itself gives the end symbol. Symbols and
        // names stay parallel, and repeated symbols are kept.
        nextSymbols.push_back(text.size() < p.first.size() ? p.first[text.size()] : kAliasEndSymbol);
        names.push_back(p.second);
    }
}

// Appends to aliases without clearing it first, and returns true even when the name has none; only
// a failure empties the list.
bool CAliasMap::GetAliases(const std::u16string& name, std::vector<std::u16string>& aliases) const {
    try {
        const std::int64_t i = FindFirst(m_byName, name, false);
        if (i < 0) return true;
        for (std::size_t k = static_cast<std::size_t>(i); k < m_byName.size(); ++k) {
            if (Compare(m_byName[k].first, name) != 0) break;
            aliases.push_back(m_byName[k].second);
        }
        return true;
    } catch (const std::exception&) {
        aliases.clear();
        return false;
    }
}

bool CAliasMap::GetPair(int i, std::u16string& name, std::u16string& alias) const {
    // The cast turns a negative i into a large number, so this one test refuses both ends.
    if (static_cast<unsigned>(i) >= m_byName.size()) return false;
    name = m_byName[static_cast<std::size_t>(i)].first;
    alias = m_byName[static_cast<std::size_t>(i)].second;
    return true;
}

}  // namespace geocode
