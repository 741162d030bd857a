// The prefix trie next to a key tree: a tree of leading code units whose
// nodes lead a prefix search straight to the first key with that prefix
// (its key-tree position). A prefix gets a node only when the prefix one
// unit shorter is shared by more keys than a threshold; the queue of
// candidates takes the one whose parent holds the most keys first.
//
// Keys take part with all their code units, so a name outside the BMP is
// found by the reader's walk over the same units (model/PrefixTree.h holds
// the layout and the reader).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/keytree/KeyTreeFile.h"
#include "engine/geocode/model/PrefixTree.h"

namespace geocode {

class CPrefixTrieBuilder {
public:
    // The first key-tree position of a key beginning with prefix; false
    // when there is none (the node keeps {0, 0}).
    using Search = std::function<bool(const std::u16string& prefix, STreePosition& out)>;

    // The map outlives the builder.
    CPrefixTrieBuilder(const CCharMap& map, bool caseSensitive) : m_map(map), m_noCase(!caseSensitive) {}

    // Unit at of key i of count keys in key order, where the caller holds
    // them; 0 past the key's end (keys hold no 0 unit).
    using UnitAt = std::function<char16_t(std::size_t i, std::size_t at)>;

    // Builds the trie over keys (in key order; BuildOver reads them where
    // the caller holds them). Nodes in identifier order;
    // the root alone when no prefix qualifies. rootPosition is the key
    // tree's first position.
    std::vector<SPrefixTreeNode> BuildOver(std::size_t count, const UnitAt& unitAt, std::uint32_t threshold,
                                           STreePosition rootPosition, const Search& search);
    std::vector<SPrefixTreeNode> Build(const std::vector<std::u16string>& keys, std::uint32_t threshold,
                                       STreePosition rootPosition, const Search& search);

    // Builds and, when the trie has more than the root, writes it; the node
    // count (1: nothing written, no trie). position receives the block's.
    std::uint32_t BuildAndWrite(const std::vector<std::u16string>& keys, std::uint32_t threshold,
                                STreePosition rootPosition, const Search& search, CLookupFileWriter& w,
                                std::uint32_t* position);

private:
    // Units after the same unit previous.
    int CompareUnits(char16_t previous, char16_t a, char16_t b) const {
        return m_noCase ? CharMapCompare(m_map, UpperUnitAfter(previous, a), UpperUnitAfter(previous, b))
                        : CharMapCompare(m_map, a, b);
    }

    const CCharMap& m_map;
    bool m_noCase;
};

// Key-tree search for the trie: the first key of tree that begins with the
// prefix under the map (exact or case-folding).
CPrefixTrieBuilder::Search TreeSearch(CLookupBTree& tree, const CCharMap& map, bool caseSensitive);

}  // namespace geocode
