/*
 * Builds a Huffman code from a histogram and stores or loads its tree as a table. Build merges the
 * two lightest nodes until one root remains, then walks the tree to give each symbol its word and
 * length, which Lookup returns. GetBitSize and WriteBits describe the table from m_nodes and
 * m_leaves, and their fields and widths have to agree. ReadBits restores only those two tables,
 * not the codes that Lookup serves.
 */
#include "engine/codecs/huffman/HuffmanCoder.h"

#include <bit>

#include "engine/codecs/object/NodePool.h"

namespace kvcodec {

namespace {

// Numbers follow the stored tree: for n leaves the inner nodes are 0 to n - 2, with the root at 0,
// and the leaves are n - 1 to 2n - 2.
struct SNode {
    std::uint32_t weight;
    std::uint32_t number;
};
static_assert(sizeof(SNode) == 8);

// Min-heap of pool nodes with the family's tie rules.
class CNodeHeap {
public:
    // The heap keeps offsets into the pool and reads weights through it, so the pool must outlive
    // the heap.
    explicit CNodeHeap(Allocator& pool) : m_pool(pool) {}
    void Push(std::size_t node) {
        m_heap.push_back(node);
        Up(m_heap.size() - 1);
    }
    // Must not be called on an empty heap. The hole left by the top sinks to the bottom without
    // comparing against the last node, which is then dropped in and moved up to its place.
    std::size_t Pop() {
        const std::size_t top = m_heap[0];
        const std::size_t last = m_heap.back();
        m_heap.pop_back();
        if (m_heap.empty()) return top;
        std::size_t hole = 0;
        for (;;) {
            const std::size_t l = 2 * hole + 1, r = l + 1;
            if (l >= m_heap.size()) break;
            std::size_t next = l;
            // On equal weights the right child moves up. Changing this to a strict comparison
            // would alter the shape of the tree and with it the codes and the stored table.
            if (r < m_heap.size() && Weight(m_heap[r]) <= Weight(m_heap[l])) next = r;
            m_heap[hole] = m_heap[next];
            hole = next;
        }
        m_heap[hole] = last;
        Up(hole);
        return top;
    }

private:
    std::uint32_t Weight(std::size_t node) const { return static_cast<const SNode*>(m_pool.At(node))->weight; }
    void Up(std::size_t j) {
        const std::size_t node = m_heap[j];
        while (j > 0) {
            const std::size_t parent = (j - 1) / 2;
            // A node rises only past a strictly heavier parent, so equal weights keep their
            // places. This is the other half of the tie rule.
            if (!(Weight(node) < Weight(m_heap[parent]))) break;
            m_heap[j] = m_heap[parent];
            j = parent;
        }
        m_heap[j] = node;
    }
    Allocator& m_pool;
    std::vector<std::size_t> m_heap;
};

unsigned SignificantBits(std::uint32_t v) { return static_cast<unsigned>(std::bit_width(v)); }

}  // namespace

void CHuffmanCoder::Clear() {
    m_leaves.clear();
    m_nodes.clear();
    m_codes.clear();
    m_small.clear();
    m_smallSet.clear();
}

int CHuffmanCoder::Build(const std::vector<std::pair<std::int32_t, std::uint32_t>>& histogram, bool storeSymbols) {
    Clear();
    const std::size_t n = histogram.size();
    // Symbols from 0 to kSmall - 1 get a direct slot, and the rest, negative ones included, go to
    // the map.
    m_small.assign(kSmall, {});
    m_smallSet.assign(kSmall, false);
    auto setCode = [&](std::int32_t symbol, SHuffmanCode c) {
        if (symbol >= 0 && symbol < kSmall) {
            m_small[static_cast<std::size_t>(symbol)] = c;
            m_smallSet[static_cast<std::size_t>(symbol)] = true;
        } else {
            m_codes[symbol] = c;
        }
    };
    if (n == 0) return 0;
    // A lone symbol needs no inner nodes and gets a code of length 0, so its occurrences take no
    // bits.
    if (n == 1) {
        m_leaves.push_back(storeSymbols ? static_cast<std::uint32_t>(histogram[0].first) : 0u);
        setCode(histogram[0].first, {0, 0});
        return 0;
    }
    // A tree with n leaves has n - 1 inner nodes, which makes 2n - 1 in total.
    Allocator pool(sizeof(SNode), 2 * n - 1);
    CNodeHeap heap(pool);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = pool.Alloc();
        *static_cast<SNode*>(pool.At(at)) = {histogram[i].second, static_cast<std::uint32_t>(n - 1 + i)};
        heap.Push(at);
        m_leaves.push_back(storeSymbols ? static_cast<std::uint32_t>(histogram[i].first) : static_cast<std::uint32_t>(i));
    }
    m_nodes.assign(n - 1, {0, 0});
    // Counts down from n - 2 to 0, so the last merge, the root, gets number 0, where the walk
    // below starts. Weights 5, 2, 1 for symbols 0, 1, 2 give node 1 = {4, 3} and node 0 = {1, 2}.
    for (std::size_t k = n - 1; k-- > 0;) {
        const SNode a = *static_cast<const SNode*>(pool.At(heap.Pop()));
        const SNode b = *static_cast<const SNode*>(pool.At(heap.Pop()));
        const std::size_t at = pool.Alloc();
        *static_cast<SNode*>(pool.At(at)) = {a.weight + b.weight, static_cast<std::uint32_t>(k)};
        heap.Push(at);
        m_nodes[k] = {a.number, b.number};
    }
    // Depth-first, first child first; the path is the code word.
    struct SFrame {
        std::uint32_t node, word, depth;
    };
    std::vector<SFrame> stack{{0, 0, 0}};
    while (!stack.empty()) {
        const SFrame f = stack.back();
        stack.pop_back();
        if (f.node >= n - 1) {
            const std::size_t leaf = f.node - (n - 1);
            setCode(histogram[leaf].first, {f.word, f.depth});
            continue;
        }
        // A 33rd bit would not fit the 32-bit word, and shifting by 32 is undefined, so this test
        // has to come before the shift. A leaf at depth 32 is still accepted.
        if (f.depth >= 32) WKVO::ThrowKvo(u"bad realization of huffman tree");
        const auto [first, second] = m_nodes[f.node];
        // The second child sets the bit at its parent's depth, so the first branch is the lowest
        // bit of the word. For the weights 5, 2, 1 the words are 1 (length 1), 2 (length 2) and 0
        // (length 2). It is pushed first so that the first child is popped first.
        stack.push_back({second, f.word | (1u << f.depth), f.depth + 1});
        stack.push_back({first, f.word, f.depth + 1});
    }
    return 0;
}

SHuffmanCode CHuffmanCoder::Lookup(std::int32_t symbol) const {
    // The table is empty before Build and after Clear or ReadBits, so the test prevents an
    // out-of-range access.
    if (symbol >= 0 && symbol < kSmall && !m_small.empty()) return m_small[static_cast<std::size_t>(symbol)];
    const auto it = m_codes.find(symbol);
    return it == m_codes.end() ? SHuffmanCode{} : it->second;
}

unsigned CHuffmanCoder::LeafWidth() const {
    std::uint32_t m = 0;
    for (std::uint32_t v : m_leaves) m = std::max(m, v);
    // At least one bit is used even if all leaves are 0. A largest leaf of 5 takes 3 bits.
    return m <= 1 ? 1u : SignificantBits(m);
}

unsigned CHuffmanCoder::NodeWidth() const {
    const std::size_t n = m_leaves.size();
    // The largest node number is 2(n - 1), which takes one bit more than n - 1. With 3 leaves that
    // is number 4 and a width of 3.
    return n <= 1 ? 1u : 1u + SignificantBits(static_cast<std::uint32_t>(n - 1));
}

std::int64_t CHuffmanCoder::GetBitSize() {
    const std::uint64_t n = m_leaves.size();
    const unsigned w = LeafWidth();
    const std::uint64_t header = Major() >= 2 ? CBitWriter::GroupCodeBits(n, 5) + CBitWriter::GroupCodeBits(w, 5) : 64;
    // Each of the n - 1 inner nodes stores two numbers. The test for n keeps the unsigned
    // subtraction from wrapping when there are no leaves.
    const std::uint64_t nodes = n ? 2 * NodeWidth() * (n - 1) : 0;
    return static_cast<std::int64_t>(header + nodes + n * w);
}

std::uint64_t CHuffmanCoder::Write(COutputStream&) { NoRealization(); }

std::uint64_t CHuffmanCoder::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    const std::uint32_t n = static_cast<std::uint32_t>(m_leaves.size());
    const unsigned w = LeafWidth();
    if (Major() >= 2) {
        out.WriteGroupCode(n, 5);
        out.WriteGroupCode(w, 5);
    } else {
        out.WriteWord(n);
        out.WriteWord(w);
    }
    const unsigned t = NodeWidth();
    for (const auto& [first, second] : m_nodes) {
        out.WriteBits(t, first);
        out.WriteBits(t, second);
    }
    for (std::uint32_t leaf : m_leaves) out.WriteBits(w, leaf);
    return out.Position() - start;
}

std::uint64_t CHuffmanCoder::ReadBits(CBitReader& in) {
    const std::uint64_t start = in.Position();
    Clear();
    std::uint64_t n, w;
    if (Major() >= 2) {
        n = in.ReadGroupCode(5);
        w = in.ReadGroupCode(5);
    } else {
        n = in.ReadWord();
        w = in.ReadWord();
    }
    // Refusing 0 keeps n - 1 from wrapping. The upper limits keep the node width within 32 bits
    // and the size sum below within 64 bits.
    if (n == 0 || n > 0x7FFFFFFF || w > 32) WKVO::ThrowKvo(u"corrupted stream");
    const unsigned t = n <= 1 ? 1u : 1u + SignificantBits(static_cast<std::uint32_t>(n - 1));
    // The table must fit the bits at hand before anything is allocated.
    if ((n - 1) * 2 * t + n * w > in.Available()) WKVO::ThrowKvo(u"corrupted stream");
    m_nodes.resize(n - 1);
    for (auto& node : m_nodes) {
        node.first = in.ReadBits(t);
        node.second = in.ReadBits(t);
    }
    m_leaves.resize(n);
    // A stored width of 0 is accepted and means that every leaf is 0.
    for (auto& leaf : m_leaves) leaf = w ? in.ReadBits(static_cast<unsigned>(w)) : 0;
    return in.Position() - start;
}

}  // namespace kvcodec
