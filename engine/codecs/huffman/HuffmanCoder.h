// Huffman code of a column coder's symbols, stored with the block as its
// tree.
//
// Table layout (n leaves, m the largest leaf entry, w = bit length of m (1
// for 0 or 1), t = 1 + bit length of n - 1 (1 when n is 1)):
//   n, w             width-5 group codes (major 2 and up), else 32 bits each
//   node k, 0..n-2   first child, second child: t bits each
//   leaf i, 0..n-1   leaf entry: w bits
// Node numbers 0..n-2 are internal (0 the root), n-1..2n-2 the leaves (leaf
// i is n-1+i). A code word holds the first branch in bit 0; branch 0 is the
// first child. Leaf entries hold the symbols themselves, or the leaf numbers
// when the symbols are stored apart.
//
// The build's ties are part of the format (a reader never rebuilds the
// tree): the heap pushes a node up only past strictly heavier parents and
// moves a pop's hole to the right child on equal weights.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/codecs/object/CodecObject.h"

namespace kvcodec {

struct SHuffmanCode {
    std::uint32_t word = 0;
    std::uint32_t length = 0;
};

class CHuffmanCoder : public CCodecObject {
public:
    using CCodecObject::CCodecObject;

    // histogram: {symbol, count} in ascending symbol order. Throws
    // WKVO::KvoException "bad realization of huffman tree" for a code
    // longer than 32 bits. Answers 0.
    int Build(const std::vector<std::pair<std::int32_t, std::uint32_t>>& histogram, bool storeSymbols);
    void Clear();

    // Only for symbols of the histogram.
    SHuffmanCode Lookup(std::int32_t symbol) const;
    std::uint32_t LeafCount() const { return static_cast<std::uint32_t>(m_leaves.size()); }
    const std::vector<std::uint32_t>& Leaves() const { return m_leaves; }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Nodes() const { return m_nodes; }

    const GUID* GetId() const override { return &kNoCodecId; }
    std::int64_t GetBitSize() override;
    std::uint64_t Write(COutputStream& out) override;
    std::uint64_t WriteBits(CBitWriter& out) override;
    // Throws "corrupted stream" for n <= 0, w > 32 or a table longer than
    // the input.
    std::uint64_t ReadBits(CBitReader& in) override;

private:
    unsigned LeafWidth() const;
    unsigned NodeWidth() const;

    std::vector<std::uint32_t> m_leaves;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_nodes;
    std::unordered_map<std::int32_t, SHuffmanCode> m_codes;
    std::vector<SHuffmanCode> m_small;  // symbols 0..kSmall-1
    std::vector<bool> m_smallSet;
    static constexpr std::int32_t kSmall = 4096;
};

}  // namespace kvcodec
