/*
 * Builds a Huffman tree from symbol weights, derives the codes and writes the tree in its stored
 * forms. Build merges the nodes through a sorted linked list, and AssignCodes walks the result
 * breadth first to fill the code table and the leaf and inner node orders. The size estimates and
 * writers only read that state, so Build comes first. Estimates and writers must change together,
 * since each estimate adds up the same fields its writer puts out.
 */
#include "engine/Compressor/hufftree.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Compressor\\hufftree";
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
}  // namespace

// Node layout: leaves 0..count-1 by rising weight, the list sentinel at count, merged nodes from
// count+1 on, the root last at 2*count-1. Weights 1, 1, 2 merge to 2 and then 4; the returned 6
// equals 1*2 + 1*2 + 2*1, as each merge adds one bit to everything below it.
std::uint64_t CHuffTree::Build(const std::uint32_t* weights, int n) {
    m_symbols = n > 0 ? static_cast<std::uint32_t>(n) : 0;
    m_codes.assign(m_symbols, 0);
    m_leafIndex.assign(m_symbols, -1);
    m_nodes.clear();
    m_bfsInner.clear();
    m_bfsLeaves.clear();
    m_bfsLeafNodes.clear();
    m_maxDepth = 0;
    for (std::uint32_t s = 0; s < m_symbols; ++s)
        if (weights[s]) m_nodes.push_back(Node{weights[s], s, 0, 0, kNone});
    m_count = static_cast<int>(m_nodes.size());
    if (m_count == 0) return 0;
    // A lone symbol needs no bits: its code entry stays 0, and only its leaf position is recorded.
    if (m_count == 1) {
        m_bfsLeaves.push_back(m_nodes[0].symbol);
        m_leafIndex[m_nodes[0].symbol] = 0;
        return 0;
    }
    // Child links are 16 bits wide. With at most 32767 leaves the highest node index is 65533,
    // which still fits.
    if (m_count > 0x7FFF) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "long huffman tree");
    // Ties go by symbol, since std::sort does not keep equal elements in order and the codes must
    // not depend on its choice.
    std::sort(m_nodes.begin(), m_nodes.end(), [](const Node& a, const Node& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
    });
    const std::uint32_t count = static_cast<std::uint32_t>(m_count);
    const std::uint32_t sentinel = count;
    // All nodes are allocated here, so the reference nd stays valid during the merging.
    m_nodes.resize(2 * count);
    m_nodes[sentinel] = Node{0xFFFFFFFFu, kNone, 0, 0, kNone};
    for (std::uint32_t i = 0; i < count; ++i) m_nodes[i].next = i + 1;

    std::uint64_t total = 0;
    std::uint32_t head = 0;
    std::uint32_t lastInserted = kNone;
    for (std::uint32_t k = 0; k + 1 < count; ++k) {
        const std::uint32_t a = head;
        const std::uint32_t b = m_nodes[a].next;
        const std::uint32_t nIdx = count + 1 + k;
        Node& nd = m_nodes[nIdx];
        // Weights of a mini-block stay far below 2^32; saturate rather than wrap.
        const std::uint64_t w = std::uint64_t{m_nodes[a].weight} + m_nodes[b].weight;
        // The cap lies one below the sentinel's weight, so the insertion scan stops at the
        // sentinel even for a saturated node.
        nd.weight = w >= 0xFFFFFFFFu ? 0xFFFFFFFEu : static_cast<std::uint32_t>(w);
        nd.symbol = kNone;
        nd.first = static_cast<std::uint16_t>(a);
        nd.second = static_cast<std::uint16_t>(b);
        head = m_nodes[b].next;
        // Insert behind every node of weight <= nd.weight. The list is sorted,
        // and the node inserted last never weighs more than this one.
        std::uint32_t start = (lastInserted == kNone || lastInserted == a || lastInserted == b) ? kNone : lastInserted;
        // The last inserted node serves as the starting point only while it is still in the list;
        // once merged as a or b it is gone, and the search begins at the head, where the new node
        // may itself become the head.
        if (start == kNone) {
            if (m_nodes[head].weight > nd.weight) {
                nd.next = head;
                head = nIdx;
                lastInserted = nIdx;
                total += nd.weight;
                continue;
            }
            start = head;
        }
        std::uint32_t p = start;
        while (m_nodes[m_nodes[p].next].weight <= nd.weight) p = m_nodes[p].next;
        nd.next = m_nodes[p].next;
        m_nodes[p].next = nIdx;
        lastInserted = nIdx;
        total += nd.weight;
    }
    AssignCodes();
    return total;
}

// For weights 1, 1, 2 the leaves come out as symbols 2, 1, 0. Symbol 2 gets code 1 of length 1,
// symbol 1 code 0 of length 2, and symbol 0 code 2 of length 2, which is sent as 0 and then 1.
void CHuffTree::AssignCodes() {
    const std::uint32_t count = static_cast<std::uint32_t>(m_count);
    const std::uint32_t root = 2 * count - 1;
    // Breadth first, second child before first; depth and code travel along.
    struct Item {
        std::uint32_t node;
        std::uint32_t depth;
        std::uint32_t code;
    };
    std::vector<Item> queue;
    queue.reserve(2 * count);
    queue.push_back({root, 0, 0});
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const Item it = queue[q];
        if (it.node < count) {
            const std::uint32_t sym = m_nodes[it.node].symbol;
            // A code entry has 24 bits for the code below its length, so a deeper leaf cannot be
            // represented.
            if (it.depth > 24) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "huffman code too long");
            m_codes[sym] = it.code | (it.depth << 24);
            m_leafIndex[sym] = static_cast<std::int32_t>(m_bfsLeaves.size());
            m_bfsLeaves.push_back(sym);
            m_bfsLeafNodes.push_back(it.node);
            m_maxDepth = std::max<int>(m_maxDepth, static_cast<int>(it.depth));
            continue;
        }
        m_bfsInner.push_back(it.node);
        const Node& nd = m_nodes[it.node];
        // The depth limit is tested at leaves only, so inner nodes may lie deeper; shifting by 32
        // or more would be undefined.
        const std::uint32_t bit = it.depth < 32 ? (1u << it.depth) : 0;
        queue.push_back({nd.second, it.depth + 1, it.code});
        queue.push_back({nd.first, it.depth + 1, it.code | bit});
    }
}

// Gives -1 both for a symbol outside the last Build and for one without weight.
int CHuffTree::IndexOf(std::uint32_t symbol) const {
    if (symbol >= m_symbols) return -1;
    return m_leafIndex[symbol];
}

int CHuffTree::SymbolWidth() const {
    std::uint32_t largest = 0;
    for (std::uint32_t s : m_bfsLeaves) largest = std::max(largest, s);
    // A tree holding just symbol 0 would otherwise get width 0; a largest symbol of 5 gives 3.
    return std::max(1, BitLength(largest));
}

std::uint64_t CHuffTree::EstimateSize(bool compact, int width) const {
    if (width <= 0) width = SymbolWidth();
    const std::uint64_t count = static_cast<std::uint64_t>(m_count);
    std::uint64_t bits = 6 * Var5Groups(count) + 6 * Var5Groups(static_cast<std::uint64_t>(width)) +
                         static_cast<std::uint64_t>(width) * count;
    if (count > 0) {
        if (compact)
            bits += 2 * count - 2;
        else
            bits += 2 * (count - 1) * static_cast<std::uint64_t>(BitLength(2 * count - 2));
    }
    return bits;
}

// Leaf values are positions here, so their width follows from the count alone; three leaves take 2
// bits each, however large the symbols are.
std::uint64_t CHuffTree::EstimateSizeWithVarValues() const {
    const std::uint64_t count = static_cast<std::uint64_t>(m_count);
    const int width = std::max(1, BitLength(count ? count - 1 : 0));
    std::uint64_t bits = EstimateSize(false, width) + 6 * Var5Groups(count);
    for (std::uint32_t s : m_bfsLeaves) bits += 6 * Var5Groups(s);
    return bits;
}

void CHuffTree::WriteHead(CdfBitStream* out, int width) const {
    out->WriteVar5(static_cast<std::uint32_t>(m_count));
    out->WriteVar5(static_cast<std::uint32_t>(width));
}

void CHuffTree::WriteShape(CdfBitStream* out, bool compact) const {
    const std::uint32_t count = static_cast<std::uint32_t>(m_count);
    if (count < 2) return;
    if (compact) {
        std::uint32_t word = 0;
        unsigned used = 0;
        for (std::uint32_t node : m_bfsInner) {
            const Node& nd = m_nodes[node];
            word |= (nd.second < count ? 1u : 0u) << used;
            word |= (nd.first < count ? 1u : 0u) << (used + 1);
            used += 2;
            // Bits are added in pairs, so used hits 32 exactly, after 16 inner nodes, and no pair
            // is split between words.
            if (used == 32) {
                out->WriteWord(word);
                word = 0;
                used = 0;
            }
        }
        if (used) out->WriteBits(word, used);
        return;
    }
    // Full form: the breadth-first numbers of both children.
    std::vector<std::uint32_t> number(2 * count, 0);
    // For weights 1, 1, 2 the root is 0, the other inner node 1 and the leaves 2, 3, 4. With b = 3
    // the shape is the pairs {1, 2} and {3, 4}.
    std::uint32_t innerNo = 0, leafNo = count - 1;
    for (std::uint32_t node : m_bfsInner) number[node] = innerNo++;
    for (std::uint32_t node : m_bfsLeafNodes) number[node] = leafNo++;
    const unsigned b = static_cast<unsigned>(BitLength(2 * count - 2));
    for (std::uint32_t node : m_bfsInner) {
        out->WriteBits(number[m_nodes[node].second], b);
        out->WriteBits(number[m_nodes[node].first], b);
    }
}

void CHuffTree::WriteTree(CdfBitStream* out, bool compact) const {
    const int width = SymbolWidth();
    WriteHead(out, width);
    if (m_count == 0) return;
    WriteShape(out, compact);
    for (std::uint32_t s : m_bfsLeaves) out->WriteBits(s, static_cast<unsigned>(width));
}

// values is indexed by input symbol, not by leaf position, so it must reach up to the largest
// weighted symbol. A width of 32 passes the check, as 39 / 8 = 4; 33 gives 5 and raises.
void CHuffTree::WriteTreeOfValues(CdfBitStream* out, const std::uint32_t* values, int widthBits) const {
    if (widthBits < 0 || (widthBits + 7) / 8 > 4) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "atomSize > 4");
    WriteHead(out, widthBits);
    if (m_count == 0) return;
    WriteShape(out, true);
    for (std::uint32_t s : m_bfsLeaves) out->WriteBits(values[s], static_cast<unsigned>(widthBits));
}

void CHuffTree::WriteTreeWithVarValues(CdfBitStream* out) const {
    const std::uint32_t count = static_cast<std::uint32_t>(m_count);
    const int width = std::max(1, BitLength(count ? count - 1 : 0));
    WriteHead(out, width);
    if (count == 0) {
        out->WriteVar5(0);
        return;
    }
    WriteShape(out, false);
    // The positions are written in plain order because the leaves are already breadth first; the
    // symbol list below follows the same order and ties each position to its symbol.
    for (std::uint32_t k = 0; k < count; ++k) out->WriteBits(k, static_cast<unsigned>(width));
    out->WriteVar5(count);
    for (std::uint32_t s : m_bfsLeaves) out->WriteVar5(s);
}

}  // namespace kvodb_utils
