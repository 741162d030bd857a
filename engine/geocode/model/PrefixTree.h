// The prefix tree of a search field: the first characters of its stored
// names, each node holding the key-tree start position {node, index} of the
// first name with its path (settled: S16, see design/geocoding.md).
//
// FILE FORMAT (at its position): W32 N nodes, node 0 the root; then per node
// VU(5) symbol, VU(5) c, c x VU(5) child node, VU(5) first, VU(5) second.
//
// The walk takes one code unit of the typed text per level, over all its
// code units, so a character outside the BMP is two levels, as the writer
// stores it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/format/LookupFile.h"

namespace geocode {

struct SPrefixTreeNode {
    std::uint32_t symbol = 0;  // the low 16 bits are compared
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::vector<std::uint32_t> children;  // node indexes, stored order
    char16_t folded = 0;                  // the symbol as the tree compares it (set by Read)
};

class CPrefixTreeI {
public:
    virtual ~CPrefixTreeI() = default;
    // Walks text (zero-terminated); when all of it was used, appends the
    // reached node's child symbols to nextSymbols, sets entry and answers
    // true. False (entry unchanged) otherwise.
    virtual bool Find(const char16_t* text, std::vector<char16_t>& nextSymbols, std::uint32_t entry[2]) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CPrefixTree final : public CPrefixTreeI {
public:
    // The map is not owned and outlives the tree.
    CPrefixTree(const CCharMap& map, bool caseSensitive) : m_map(map), m_caseSensitive(caseSensitive) {}

    // False, leaving an empty tree, on any read failure or child index of N
    // or more.
    bool Read(CLookupFileReader& r, std::uint32_t position);
    bool Find(const char16_t* text, std::vector<char16_t>& nextSymbols, std::uint32_t entry[2]) const override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    bool IsLoaded() const { return m_loaded; }
    const std::vector<SPrefixTreeNode>& Nodes() const { return m_nodes; }

private:
    // A unit after the unit previous as the tree compares it: upper-cased
    // with its character unless case-sensitive, then through the diacritic
    // map.
    char16_t Folded(char16_t previous, char16_t c) const {
        return m_map.Mapped(m_caseSensitive ? c : UpperUnitAfter(previous, c));
    }

    CMyUnkMember<CPrefixTree> m_member{this, FALSE};
    std::vector<SPrefixTreeNode> m_nodes;
    const CCharMap& m_map;
    bool m_caseSensitive;
    bool m_loaded = false;
};

// Writes nodes in the layout above at the writer's next word; its position.
std::uint32_t WritePrefixTree(CLookupFileWriter& w, const std::vector<SPrefixTreeNode>& nodes);

}  // namespace geocode
