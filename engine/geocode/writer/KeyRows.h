// Maps over composite key texts (parts joined by code 13): every distinct
// key with the values that carry it, and per part a numbering of its
// distinct texts, through which a key becomes a row of part numbers.
// Keys and parts order by code units, or by upper-cased code units in a
// case-folding index; the diacritic map takes no part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geocode/containers/SortedTree.h"

namespace geocode {

struct CKeyTextOrder {
    bool caseSensitive = true;
    int operator()(const std::u16string& a, const std::u16string& b) const;
};

// Key text -> its values; equal keys are stored once (under the text
// inserted first).
class CKeyValueListMap {
public:
    explicit CKeyValueListMap(bool caseSensitive) : m_map(CKeyTextOrder{caseSensitive}) {}
    std::vector<std::uint32_t>& GetOrAdd(const std::u16string& key) { return m_map[key]; }
    const CSortedTree<std::u16string, std::vector<std::uint32_t>, CKeyTextOrder>& Entries() const { return m_map; }

private:
    CSortedTree<std::u16string, std::vector<std::uint32_t>, CKeyTextOrder> m_map;
};

// Part text -> its number.
class CPartTextMap {
public:
    explicit CPartTextMap(bool caseSensitive) : m_map(CKeyTextOrder{caseSensitive}) {}
    void Assign(const std::u16string& text, std::uint32_t id) { m_map.Set(text, id); }
    // False when text has no number.
    bool Find(const std::u16string& text, std::uint32_t& id) const;
    std::int32_t GetCount() const { return m_map.GetCount(); }

private:
    CSortedTree<std::u16string, std::uint32_t, CKeyTextOrder> m_map;
};

class CKeyRowConverter {
public:
    // The maps (one per part) outlive the converter.
    void Init(std::vector<const CPartTextMap*> partMaps, char16_t separator = 13);
    // Appends the row of key: an empty part is 0, any other its number. A
    // key with too few separators raises the class library's not-supported
    // exception (thrown as CNotSupportedException*, a static instance); a
    // part without a number throws std::invalid_argument.
    void AddRow(const std::u16string& key);
    const std::vector<std::vector<std::uint32_t>>& Rows() const { return m_rows; }

private:
    std::vector<const CPartTextMap*> m_maps;
    char16_t m_separator = 13;
    std::vector<std::vector<std::uint32_t>> m_rows;
};

}  // namespace geocode
