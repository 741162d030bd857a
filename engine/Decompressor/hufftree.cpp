/*
 * Reads stored Huffman trees from the bit stream and turns them into lookup tables that resolve a
 * code from peeked bits. ReadTreeHead must run before ReadTreeBody, which takes count and width
 * from the same CStoredTree; ReadTreeDictionary then replaces the leaves where the format has a
 * dictionary. Nodes 0 to count - 2 are inner nodes with 0 as the root, and the numbers from count
 * - 1 to 2 * count - 2 are leaves. Build first measures the depths, then lets Fill write a root
 * table and the subtables it links to. Malformed trees raise an exception.
 */
#include "engine/Decompressor/hufftree.h"

#include <algorithm>

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Decompressor\\Decompressor";
constexpr std::uint32_t kMaxLeaves = 0x7FFF;
constexpr unsigned kMaxCodeLength = 32;
// The root table has at most 2^10 entries and a subtable at most 2^7; longer codes pass through a
// chain of subtables.
constexpr unsigned kRootCap = 10;
constexpr unsigned kSubCap = 7;

[[noreturn]] void Raise(const char* file, int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(file, line), text); }

// The zero case is separate because __builtin_clz is undefined for 0. For 6 the result is 3.
unsigned BitLen(std::uint32_t v) { return v ? 32u - static_cast<unsigned>(__builtin_clz(v)) : 0u; }
}  // namespace

void ReadTreeHead(CBitReader& r, CStoredTree& t, const char* sourceFile, const char* longText) {
    t.count = r.ReadVar5();
    if (t.count > kMaxLeaves) Raise(sourceFile, __LINE__, longText);
    t.width = r.ReadVar5();
    if (t.width > 32) Raise(sourceFile, __LINE__, "bad huffman leaf width");
}

void ReadTreeBody(CBitReader& r, CStoredTree& t, bool compact) {
    const std::uint32_t count = t.count;
    t.children.clear();
    t.leaves.clear();
    if (count == 0) return;
    if (count >= 2) {
        const std::uint32_t inner = count - 1;
        const std::uint32_t lastNumber = 2 * count - 2;
        t.children.assign(2 * static_cast<std::size_t>(inner), 0);
        if (compact) {
            // The compact form stores no numbers: children are numbered in the order they appear,
            // inner nodes from 1 and leaves from count - 1. With 3 leaves, bits 01 at node 0 make
            // its first child leaf 2 and its second inner node 1; bits 11 at node 1 then give
            // leaves 3 and 4.
            std::uint32_t nextInner = 1, nextLeaf = count - 1;
            for (std::uint32_t i = 0; i < inner; ++i) {
                // A node that no parent named yet cannot be reached.
                if (i >= nextInner) Raise(kFile, __LINE__, "Huffman tree overflow");
                const std::uint32_t bits = r.ReadBits(2);
                for (unsigned c = 0; c < 2; ++c) {
                    std::uint32_t child;
                    if ((bits >> c) & 1u) {
                        if (nextLeaf > lastNumber) Raise(kFile, __LINE__, "Huffman tree overflow");
                        child = nextLeaf++;
                    } else {
                        if (nextInner >= inner) Raise(kFile, __LINE__, "Huffman tree overflow");
                        child = nextInner++;
                    }
                    t.children[2 * static_cast<std::size_t>(i) + c] = child;
                }
            }
        } else {
            // The other form stores each child number in just enough bits for the largest: 4
            // leaves give lastNumber 6 and 3 bits.
            const unsigned b = BitLen(lastNumber);
            std::vector<std::uint8_t> used(static_cast<std::size_t>(lastNumber) + 1, 0);
            // The root counts as used, so no child can point back to it. With the duplicate test
            // below no node gets two parents, and the walk in Build cannot run in a circle.
            used[0] = 1;
            for (std::uint32_t i = 0; i < inner; ++i) {
                for (unsigned c = 0; c < 2; ++c) {
                    const std::uint32_t child = r.ReadBits(b);
                    if (child > lastNumber) Raise(kFile, __LINE__, "Huffman tree overflow");
                    if (used[child]) Raise(kFile, __LINE__, "Duplicates in huffman tree");
                    used[child] = 1;
                    t.children[2 * static_cast<std::size_t>(i) + c] = child;
                }
            }
        }
    }
    // Checked before the leaves are allocated and read, so data that is too short fails here.
    if (std::uint64_t{count} * t.width > r.Remaining()) CBitReader::Fail(__LINE__);
    t.leaves.resize(count);
    for (std::uint32_t k = 0; k < count; ++k) t.leaves[k] = r.ReadBits(t.width);
}

void ReadTreeDictionary(CBitReader& r, CStoredTree& t, const char* sourceFile) {
    const std::uint32_t n = r.ReadVar5();
    // Every entry takes at least one 6-bit group.
    if (std::uint64_t{n} * 6 > r.Remaining()) CBitReader::Fail(__LINE__);
    std::vector<std::uint32_t> dict(n);
    for (std::uint32_t k = 0; k < n; ++k) dict[k] = r.ReadVar5();
    for (std::uint32_t& v : t.leaves) {
        // Until now each leaf held a dictionary index. It is replaced by the low 16 bits of the
        // entry it names.
        if (v >= n) Raise(sourceFile, __LINE__, "bad huffman dictionary index");
        v = dict[v] & 0xFFFFu;
    }
}

void CHuffmanTable::Build(const CStoredTree& t, const std::uint32_t* values, std::vector<std::uint8_t>* leafDepth) {
    Build(t, values, leafDepth, nullptr);
}

void CHuffmanTable::Build(const CStoredTree& t, const std::uint32_t* values, std::vector<std::uint8_t>* leafDepth, LeafForm form) {
    m_form = form;
    m_tree = &t;
    // Only the pointers are kept, and Fill reads through them, so the tree and the values must
    // stay alive during Build.
    m_values = values;
    m_leafDepth = leafDepth;
    const std::uint32_t count = t.count;
    // 0xFF remains for leaves that the root does not reach; real depths are at most 32.
    if (leafDepth) leafDepth->assign(count, 0xFF);
    m_table.clear();
    if (count == 0) Raise(kFile, __LINE__, "empty huffman tree");
    if (count == 1) {
        // With a mask of 0 each lookup lands on this one entry, whose length of 0 consumes no
        // bits.
        m_table.push_back(form ? form(values[0], 0) : values[0] << 8);
        m_rootMask = 0;
        m_rootBits = 0;
        m_maxDepth = 0;
        if (leafDepth) (*leafDepth)[0] = 0;
        return;
    }
    const std::uint32_t inner = count - 1;
    m_maxBelow.assign(inner, 0);
    // Depths from the root; the reachable part is a tree (no number is used twice).
    struct Scan {
        const CStoredTree& t;
        std::vector<std::uint8_t>& maxBelow;
        std::vector<std::uint8_t>* leafDepth;
        std::uint32_t inner;
        unsigned Run(std::uint32_t node, unsigned depth) {
            if (node >= inner) {
                if (depth > kMaxCodeLength) Raise(kFile, __LINE__, "Huffman tree too deep");
                if (leafDepth) (*leafDepth)[node - inner] = static_cast<std::uint8_t>(depth);
                return depth;
            }
            if (depth >= kMaxCodeLength) Raise(kFile, __LINE__, "Huffman tree too deep");
            const unsigned a = Run(t.children[2 * static_cast<std::size_t>(node)], depth + 1);
            const unsigned b = Run(t.children[2 * static_cast<std::size_t>(node) + 1], depth + 1);
            const unsigned deepest = std::max(a, b);
            // The levels from this node down to its deepest leaf; Fill sizes subtables by it.
            maxBelow[node] = static_cast<std::uint8_t>(deepest - depth);
            return deepest;
        }
    } scan{t, m_maxBelow, leafDepth, inner};
    m_maxDepth = scan.Run(0, 0);
    m_rootBits = std::min(m_maxDepth, kRootCap);
    m_rootMask = (1u << m_rootBits) - 1u;
    m_table.assign(std::size_t{1} << m_rootBits, 0);
    Fill(0, 0, 0, 0, m_rootBits, 0);
}

// depth counts the bits used within the current table and base those used by the tables before it.
// The first bit of a code is the lowest bit of the index.
void CHuffmanTable::Fill(std::uint32_t node, unsigned depth, std::uint32_t code, std::uint32_t offset, unsigned width,
                         unsigned base) {
    const std::uint32_t inner = m_tree->count - 1;
    if (node >= inner) {
        const std::uint32_t v = m_values[node - inner];
        const std::uint32_t entry = m_form ? m_form(v, base + depth) : (v << 8) | (base + depth);
        const std::uint32_t step = 1u << depth;
        // A code shorter than the index fills every slot whose low bits match it. With depth 2,
        // code 1 and width 4 these are slots 1, 5, 9 and 13.
        for (std::uint32_t k = code; k < (1u << width); k += step) m_table[offset + k] = entry;
        return;
    }
    if (depth == width) {
        // The subtable is only as wide as the levels below need, up to the cap.
        const unsigned sw = std::min<unsigned>(m_maxBelow[node], kSubCap);
        const std::uint32_t at = static_cast<std::uint32_t>(m_table.size());
        // Growing the table may move it, so tables are addressed by offset and never by pointer.
        m_table.resize(m_table.size() + (std::size_t{1} << sw), 0);
        // A link holds the start of the subtable above the low 5 bits and its width, at most 7,
        // within them.
        m_table[offset + code] = kSub | (at << 5) | sw;
        Fill(node, 0, 0, at, sw, base + width);
        return;
    }
    Fill(m_tree->children[2 * static_cast<std::size_t>(node)], depth + 1, code, offset, width, base);
    Fill(m_tree->children[2 * static_cast<std::size_t>(node) + 1], depth + 1, code | (1u << depth), offset, width, base);
}

}  // namespace kvodb_utils
