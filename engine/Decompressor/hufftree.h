// Reading stored Huffman trees back and decoding their codes.
//
// The stored forms are drawn in Compressor/hufftree.h. Node numbers: inner
// nodes 0 (root) .. count-2, leaves count-1 .. 2*count-2, breadth first.
//
// Decode table: a root table over the first rootBits bits of the look-ahead
// and sub-tables for longer codes. Entry (32 bits):
//   leaf:      bit 31 = 0 | bits 8-30 the leaf's value | bits 0-7 its total code length
//   sub-table: bit 31 = 1 | bits 5-30 the sub-table's offset | bits 0-4 its width
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Decompressor/BitReader.h"

namespace kvodb_utils {

struct CStoredTree {
    std::uint32_t count = 0;
    std::uint32_t width = 0;
    // Per inner node {second child (branch 0), first child (branch 1)}.
    std::vector<std::uint32_t> children;
    // Leaf values in breadth-first order.
    std::vector<std::uint32_t> leaves;
};

// Reads the leaf count and width. count > maxCount raises longText; a width
// above 32 raises "bad huffman leaf width".
void ReadTreeHead(CBitReader& r, CStoredTree& t, const char* sourceFile, const char* longText = "long huffman tree");
// Reads the shape (compact or full form) and the leaf values that follow the
// head. Shape faults raise "Huffman tree overflow" / "Duplicates in huffman tree".
void ReadTreeBody(CBitReader& r, CStoredTree& t, bool compact);
inline void ReadTree(CBitReader& r, CStoredTree& t, bool compact, const char* sourceFile,
                     const char* longText = "long huffman tree") {
    ReadTreeHead(r, t, sourceFile, longText);
    ReadTreeBody(r, t, compact);
}
// The V2 dictionary that follows a tree whose leaf values are indexes: Var5
// n, n Var5 numbers; every leaf value v becomes the low 16 bits of entry v.
void ReadTreeDictionary(CBitReader& r, CStoredTree& t, const char* sourceFile);

class CHuffmanTable {
public:
    static constexpr std::uint32_t kSub = 0x80000000u;

    // Builds the table of a tree with count >= 1; values[k] (< 2^23) is the
    // entry value of breadth-first leaf k. Codes longer than 32 bits raise
    // "Huffman tree too deep". leafDepth (optional) receives each leaf's
    // code length (unreachable leaves: 0xFF).
    void Build(const CStoredTree& t, const std::uint32_t* values, std::vector<std::uint8_t>* leafDepth = nullptr);
    // The leaf entry of a value whose code is length bits long (bit 31
    // clear); the plain form is value << 8 | length.
    using LeafForm = std::uint32_t (*)(std::uint32_t value, unsigned length);
    // As Build, with every leaf entry written in form's shape at once.
    void Build(const CStoredTree& t, const std::uint32_t* values, std::vector<std::uint8_t>* leafDepth, LeafForm form);

    // The leaf entry of the code at the start of bits.
    std::uint32_t Lookup(std::uint64_t bits) const {
        std::uint32_t e = m_table[bits & m_rootMask];
        if (e & kSub) {
            unsigned shift = m_rootBits;
            do {
                const unsigned w = e & 31u;
                e = m_table[((e >> 5) & 0x3FFFFFFu) + ((bits >> shift) & ((1u << w) - 1u))];
                shift += w;
            } while (e & kSub);
        }
        return e;
    }
    unsigned MaxDepth() const { return m_maxDepth; }
    const std::uint32_t* Entries() const { return m_table.data(); }
    // Replaces every leaf entry e by fn(e) (fn keeps bit 31 clear).
    template <class Fn>
    void RewriteLeaves(Fn&& fn) {
        for (std::uint32_t& e : m_table)
            if (!(e & kSub)) e = fn(e);
    }
    std::uint32_t RootMask() const { return m_rootMask; }
    unsigned RootBits() const { return m_rootBits; }

private:
    void Fill(std::uint32_t node, unsigned depth, std::uint32_t code, std::uint32_t offset, unsigned width,
              unsigned base);

    const CStoredTree* m_tree = nullptr;
    const std::uint32_t* m_values = nullptr;
    std::vector<std::uint32_t> m_table;
    std::vector<std::uint8_t> m_maxBelow;  // per inner node: deepest leaf below, relative
    std::vector<std::uint8_t>* m_leafDepth = nullptr;
    LeafForm m_form = nullptr;
    std::uint32_t m_rootMask = 0;
    unsigned m_rootBits = 0;
    unsigned m_maxDepth = 0;
};

}  // namespace kvodb_utils
