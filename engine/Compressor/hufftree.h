// Huffman code trees of the compressors and their two stored forms.
//
// Codes go out least significant bit first: bit d of a code is the branch
// taken at depth d (the second child of a node is branch 0, the first child
// branch 1). Nodes are listed breadth first, root first, and at every inner
// node the second child before the first. Inner nodes are numbered 0 (root)
// .. count-2, leaves count-1 .. 2*count-2 in that order.
//
// Stored tree (both forms):
//
//   Var5 count | Var5 width | shape (count >= 2) | count x leaf value (width bits)
//
//   count 0: nothing follows the width; count 1: no shape, one leaf value.
//   compact shape (V9 tables): per inner node 2 bits {second child is a
//     leaf, first child is a leaf}; the reader numbers children as met.
//   full shape (V2 tables): b = bit length of 2*count-2; per inner node two
//     b-bit numbers {second child, first child}.
//   with dictionary (WriteTreeWithVarValues): the full form whose leaf values
//     are the leaf positions 0..count-1, then Var5 count and the count
//     symbols as Var5 numbers, leaves in breadth-first order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/kvotypes.h"

namespace kvodb_utils {

class CHuffTree {
public:
    // Builds the tree of the symbols 0..n-1 with a non-zero weight. Returns
    // the coded size in bits (sum over symbols of weight x code length); 0
    // with fewer than two weighted symbols. Codes longer than 24 bits raise
    // decore::Exception "huffman code too long".
    std::uint64_t Build(const std::uint32_t* weights, int n);

    // Code entry by input symbol: bits 0-23 the code, bits 24-31 its length;
    // 0 for symbols without weight (and for the single leaf of a one-leaf tree).
    const std::uint32_t* GetCodeTable() const { return m_codes.data(); }
    std::uint32_t Code(std::uint32_t symbol) const { return m_codes[symbol]; }

    int Count() const { return m_count; }
    int MaxDepth() const { return m_maxDepth; }
    // Position of the symbol's leaf in breadth-first leaf order, or -1.
    int IndexOf(std::uint32_t symbol) const;
    // Symbols of the leaves in breadth-first order.
    const std::vector<std::uint32_t>& LeafSymbols() const { return m_bfsLeaves; }

    // Bits needed to store the tree; width 0 = bit length of the largest symbol.
    std::uint64_t EstimateSize(bool compact, int width = 0) const;
    // Bits of the dictionary form (WriteTreeWithVarValues).
    std::uint64_t EstimateSizeWithVarValues() const;

    // Leaf values are the symbols, in bit length of the largest symbol (>= 1).
    void WriteTree(CdfBitStream* out, bool compact) const;
    // Compact form whose leaf values are values[symbol] in widthBits bits;
    // more than 32 bits raises "atomSize > 4".
    void WriteTreeOfValues(CdfBitStream* out, const std::uint32_t* values, int widthBits) const;
    void WriteTreeWithVarValues(CdfBitStream* out) const;

    // Bit length of the largest weighted symbol, at least 1.
    int SymbolWidth() const;

private:
    struct Node {
        std::uint32_t weight;
        std::uint32_t symbol;
        std::uint16_t first;   // child A (branch 1)
        std::uint16_t second;  // child B (branch 0)
        std::uint32_t next;
    };
    void AssignCodes();
    void WriteShape(CdfBitStream* out, bool compact) const;
    void WriteHead(CdfBitStream* out, int width) const;

    int m_count = 0;
    int m_maxDepth = 0;
    std::uint32_t m_symbols = 0;  // n of the last Build
    std::vector<std::uint32_t> m_codes;
    std::vector<Node> m_nodes;
    // Breadth-first order: inner node indexes, leaf symbols, leaf index by symbol.
    std::vector<std::uint32_t> m_bfsInner;
    std::vector<std::uint32_t> m_bfsLeaves;
    std::vector<std::uint32_t> m_bfsLeafNodes;
    std::vector<std::int32_t> m_leafIndex;
};

inline int BitLength(std::uint64_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace kvodb_utils
