// Prefix-code trees stored in a bit stream, and their decoding.
//
// Stored tree (after its header: n leaves and the leaf width b, either two
// 32-bit words or two V5 numbers):
//
//   for each internal node k = 0 .. n-2:   child on bit 0   W bits
//                                          child on bit 1   W bits
//   for each leaf i = 0 .. n-1:            leaf value       b bits
//
// W is the bit length of 2(n - 1) (1 when n = 1). Node k < n - 1 is
// internal, node n - 1 + i is leaf i, the root is node 0. Every child number
// lies above its parent's and below 2n - 1, so a walk cannot loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/network/model/BitStream.h"

namespace netcoders {

// A run taken again at bit position at of its words (past the bits it
// held): the rest of the word the position is in.
inline void RunAt(CBitReadWindow::SRun& run, std::uint64_t at) {
    const std::uint32_t bit = static_cast<std::uint32_t>(at & 31);
    run.next = static_cast<std::uint32_t>(at >> 5) + (bit != 0);
    run.have = bit != 0 ? 32 - bit : 0;
    run.bits = bit != 0 ? std::uint64_t{run.words[run.next - 1]} >> bit : 0;
}

// The bits of a run's words from a bit position on, in a register, for a
// decode loop whose next look-up should wait on a shift rather than on a
// load of the words: the bits held end at a byte boundary, and Refill puts
// the eight bytes from there (the words' bytes, as the buffer holds the
// file's) at their top, so that at least 56 are held then. At and Refill
// read the eight bytes from a position: the caller keeps them within the
// words.
struct SBitRegister {
    const BYTE* bytes;
    std::uint64_t bits;
    std::size_t next;  // the byte after the bits held
    std::uint32_t held;

    static std::uint64_t Load(const BYTE* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Reads the eight bytes from at's byte on.
    static SBitRegister At(const std::uint32_t* words, std::uint64_t at) {
        const BYTE* const bytes = reinterpret_cast<const BYTE*>(words);
        const std::uint32_t bit = static_cast<std::uint32_t>(at & 7);
        const std::size_t byte = static_cast<std::size_t>(at >> 3);
        return SBitRegister{bytes, Load(bytes + byte) >> bit, byte + 7, 56 - bit};
    }
    // Reads the eight bytes from next on; bits past 64 are put again by
    // the next refill.
    __attribute__((always_inline)) void Refill() {
        bits |= Load(bytes + next) << held;
        next += (63 - held) >> 3;
        held |= 56;
    }
    // n at most held.
    __attribute__((always_inline)) void Drop(std::uint32_t n) {
        bits >>= n;
        held -= n;
    }
    std::uint64_t Position() const { return std::uint64_t{next} * 8 - held; }
};

// The symbol-decoder interface: one unsigned value per call.
class CSymbolDecoder {
public:
    virtual ~CSymbolDecoder() = default;
    virtual std::uint32_t GetLeafCount() const = 0;
    virtual std::uint32_t Decode(CBitStream& stream) = 0;
};

class CBitTreeDecoder final : public CSymbolDecoder {
public:
    CBitTreeDecoder() = default;

    // n and the leaf width as two 32-bit words, then the tree.
    void ReadFixed(CBitStream& stream);
    // n and the leaf width as two V5 numbers, then the tree.
    void ReadVar(CBitStream& stream);
    // Reads the child numbers and leaf values. A tree of no leaves, a leaf
    // width above 32, a child number out of order or range, or a tree
    // needing more bits than the stream holds raises the archive exception
    // (cause 5, the stream's file named) and leaves no tree.
    void ReadTree(CBitStream& stream, std::uint32_t n, std::uint32_t bits);

    // InternalCount + 1: 1 for a decoder holding no tree.
    std::uint32_t GetLeafCount() const override { return m_internal + 1; }
    // One leaf value; a one-leaf tree reads no bit. Without a tree: engine
    // exception -16.
    std::uint32_t Decode(CBitStream& stream) override {
        if (m_internal == 0) {
            if (m_leafCount == 0) NoTree();
            return m_nodes[0];
        }
        if (!m_tableReady) BuildTable();
        std::uint32_t p;
        if (stream.PeekBits(m_tableBits, &p)) {
            const Entry& e = m_table[p];
            stream.DropBits(e.length);
            return e.isLeaf ? e.target : Walk(stream, e.target);
        }
        return Walk(stream, 0);
    }

    bool HasTree() const { return m_leafCount != 0; }
    std::uint32_t ValueBits() const { return m_valueBits; }
    // Node k's child on bit b (k below the leaf count - 1): a node number,
    // leaf i being node leaf count - 1 + i.
    std::uint32_t Child(std::uint32_t k, std::uint32_t b) const { return m_nodes[2 * static_cast<std::size_t>(k) + b]; }
    // Calls f(node, code, length) for each node where a walk of at most
    // maxBits code bits ends: every leaf reached within them and every
    // internal node reached at maxBits; code holds the bits taken, the
    // first lowest; the order of the calls is not fixed. Children lie above
    // their parents, so even a damaged tree makes at most 2^(maxBits + 1)
    // calls. Needs a tree of two or more leaves; maxBits is at most 32.
    template <class F>
    void ForEachCodeEnd(std::uint32_t maxBits, F&& f) const {
        struct SItem {
            std::uint32_t node, code, length;
        };
        if (maxBits > 32) maxBits = 32;
        if (maxBits == 0) return f(0, 0, 0);  // the root's walk ends at once
        // A tree of up to kForwardNodes nodes in one pass over them in
        // order, without a branch per node on the kind: a parent comes before
        // its children, so its code is known when they are reached. A node
        // reached twice (a damaged tree) has more than one code: then the
        // walk below gives every one.
        const std::uint64_t nodes = 2 * static_cast<std::uint64_t>(m_internal) + 1;
        if (nodes <= kForwardNodes) {
            constexpr std::uint8_t kUnreached = 0xFF;
            std::uint32_t codes[kForwardNodes];
            std::uint8_t lengths[kForwardNodes];
            // The ends in the order reached (a leaf, or a node at maxBits).
            std::uint32_t ends[kForwardNodes];
            std::size_t endCount = 0;
            std::fill(lengths, lengths + nodes, kUnreached);
            codes[0] = 0;
            lengths[0] = 0;
            // The tree in locals: the stores to the byte array may alias
            // the members.
            const std::uint32_t internal = m_internal;
            const std::uint32_t* const links = m_nodes.data();
            bool twice = false;
            for (std::uint32_t k = 0; k < internal; ++k) {
                const std::uint32_t length = lengths[k];
                if (length >= maxBits) continue;  // unreached, or an end at maxBits
                const std::uint32_t c0 = links[2 * static_cast<std::size_t>(k)];
                const std::uint32_t c1 = links[2 * static_cast<std::size_t>(k) + 1];
                twice |= (c0 == c1) | (lengths[c0] != kUnreached) | (lengths[c1] != kUnreached);
                const std::uint32_t code = codes[k], next = length + 1;
                const bool deep = next >= maxBits;
                lengths[c0] = lengths[c1] = static_cast<std::uint8_t>(next);
                codes[c0] = code;
                codes[c1] = code | 1u << length;
                ends[endCount] = c0;
                endCount += (c0 >= internal) | deep;
                ends[endCount] = c1;
                endCount += (c1 >= internal) | deep;
            }
            if (!twice) {
                for (std::size_t i = 0; i < endCount; ++i) f(ends[i], codes[ends[i]], lengths[ends[i]]);
                return;
            }
        }
        // Depth first: the stack holds at most one sibling per level.
        SItem todo[2 * 33 + 2];
        std::size_t top = 0;
        todo[top++] = {0, 0, 0};
        while (top != 0) {
            const SItem it = todo[--top];
            if (it.node < m_internal && it.length < maxBits) {
                for (std::uint32_t b = 0; b < 2; ++b) todo[top++] = {Child(it.node, b), it.code | b << it.length, it.length + 1};
                continue;
            }
            f(it.node, it.code, it.length);
        }
    }
    // The length of the longest code end within maxBits (at most maxBits):
    // the width of a look-up table whose entries each walk to one code end.
    // depth is scratch, one byte per node. Needs a tree of two or more leaves.
    std::uint32_t DeepestWithin(std::uint32_t maxBits, std::vector<std::uint8_t>& depth) const;
    // The leaf value of node number a (a leaf: a at least leaf count - 1).
    std::uint32_t LeafOfNode(std::uint32_t a) const { return m_nodes[static_cast<std::size_t>(m_internal) + a]; }
    // The leaf value reached from internal node k.
    std::uint32_t WalkFrom(CBitStream& stream, std::uint32_t k) const { return Walk(stream, k); }
    // Leaf value i (i below the leaf count).
    std::uint32_t Leaf(std::uint32_t i) const { return m_nodes[2 * static_cast<std::size_t>(m_internal) + i]; }

private:
    void BuildTable();
    [[noreturn]] static void NoTree();
    std::uint32_t Walk(CBitStream& stream, std::uint32_t node) const;

    // Look-up of the first kTableBits code bits: the leaf reached (value)
    // and code length, or, for longer codes, the internal node reached.
    static constexpr std::uint32_t kTableBits = 8;
    static constexpr std::uint64_t kForwardNodes = 1023;
    struct Entry {
        std::uint32_t target;   // leaf value, or internal node to go on from
        std::uint8_t length;    // bits consumed
        std::uint8_t isLeaf;
    };

    std::uint32_t m_internal = 0;
    std::uint32_t m_leafCount = 0;
    std::uint32_t m_valueBits = 0;
    std::vector<std::uint32_t> m_nodes;  // only grows
    std::vector<Entry> m_table;
    std::vector<std::uint8_t> m_depth;
    std::uint32_t m_tableBits = 0;
    bool m_tableReady = true;  // built at the first Decode
};

}  // namespace netcoders
