// Huffman symbol coding of the packed columns.
//
// A column's alphabet is a CSymbolArray of bit strings (bits low first in
// each byte). Counts per symbol index build a CCodeTree with exact tie rules;
// its breadth-first walk assigns the codes of a CCodeBook, which a
// CSymbolCoder writes.
//
// Class code of a signed difference d: a = d >> 1, b = ~d >> 1 (logical);
// the shorter of the two (a when la < lb: d >= 0) is the magnitude m of l
// bits; symbol = (d & 1) | sign << 1 | l << 2, followed by the l - 1 bits of
// m below its implied top bit.
//
// Stored forms (V5: CVarUIntCoder of width 5):
//   symbol array: V5 count, bit fixed; fixed: V5 per value; variable: V5
//     total bytes, then per entry a sign bit and V5 step of its bit length
//     from the previous entry's, and its bits.
//   code tree: 32 bits n, 32 bits w = bit length of n, then per internal
//     node 0 .. n-2 its two child indices in k bits (k = bit length of
//     2n - 2, at least 1), then the n leaf values in w bits.
//
// Failures: a tree of more than 65536 symbols or a damaged stored tree raise
// the archive exception, cause 5.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/codecs/object/WidthArray.h"
#include "engine/network/model/BitStream.h"

namespace packed {

struct SClassCode {
    std::uint32_t symbol = 0;
    std::uint32_t raw = 0;      // the bits below the implied top bit
    std::uint32_t rawBits = 0;  // l - 1, or 0
};
// The class code of d (above).
inline SClassCode ClassOf(std::int32_t d) noexcept {
    const std::uint32_t u = static_cast<std::uint32_t>(d);
    const std::uint32_t a = u >> 1, b = ~u >> 1;
    const auto la = static_cast<std::uint32_t>(std::bit_width(a)), lb = static_cast<std::uint32_t>(std::bit_width(b));
    const bool negative = !(la < lb);
    const std::uint32_t m = negative ? b : a;
    const std::uint32_t l = negative ? lb : la;
    SClassCode c;
    c.symbol = (u & 1u) | (negative ? 2u : 0u) | (l << 2);
    c.rawBits = l > 0 ? l - 1 : 0;
    c.raw = c.rawBits ? m & ((1u << c.rawBits) - 1) : 0;
    return c;
}
// Class symbols lie below this: two sign bits and a length of at most 32.
constexpr std::uint32_t kClassSymbols = (32u << 2) + 4u;
// The difference back from a class code and its raw bits.
std::int32_t DifferenceOf(std::uint32_t symbol, std::uint32_t raw) noexcept;

// Bit strings indexed from 0: fixed (one 32-bit value each) or variable.
class CSymbolArray {
public:
    enum Mode { kFixed, kVariable };
    explicit CSymbolArray(Mode mode = kFixed) : m_mode(mode) {}

    void Init(Mode mode);
    Mode GetMode() const { return m_mode; }
    std::size_t GetCount() const { return m_bits.size(); }
    std::uint32_t GetBits(std::size_t i) const { return m_bits[i]; }
    const BYTE* GetData(std::size_t i) const;
    std::uint32_t GetValue(std::size_t i) const { return m_values[i]; }
    std::uint32_t GetMaxBits() const { return m_maxBits; }

    void Append(const void* bytes, std::uint32_t bits) { Insert(GetCount(), bytes, bits); }
    void AppendValue(std::uint32_t value) { Append(&value, 32); }
    void Insert(std::size_t i, const void* bytes, std::uint32_t bits);
    void Clear() { Init(m_mode); }

    void Write(CBitStream& stream) const;
    void Read(CBitStream& stream);

private:
    Mode m_mode;
    std::vector<std::uint32_t> m_bits;
    std::vector<std::uint32_t> m_values;   // fixed
    std::vector<std::uint32_t> m_offsets;  // variable: start of each run in m_data
    std::vector<BYTE> m_data;
    std::uint32_t m_maxBits = 0;
};

// Value order: bytes as unsigned from the first, a partial last byte on its
// valid low bits; on an equal common part the shorter first. Length order:
// the shorter first, equal lengths in value order.
int CompareValueOrder(const void* a, std::uint32_t aBits, const void* b, std::uint32_t bBits) noexcept;
int CompareLengthOrder(const void* a, std::uint32_t aBits, const void* b, std::uint32_t bBits) noexcept;

class CSortedSymbolArray : public CSymbolArray {
public:
    explicit CSortedSymbolArray(Mode mode = kFixed, bool lengthOrder = false)
        : CSymbolArray(mode), m_lengthOrder(lengthOrder) {}
    // True and the index when present, else false and the insertion point.
    bool Find(const void* bytes, std::uint32_t bits, std::size_t* index) const;
    // The index of the (new or existing) entry; *added when it was new.
    std::size_t InsertSorted(const void* bytes, std::uint32_t bits, bool* added = nullptr);

private:
    int Compare(std::size_t i, const void* bytes, std::uint32_t bits) const;
    bool m_lengthOrder;
};
using CDictionaryArray = CSortedSymbolArray;

class CCodeTree {
public:
    // From the counts of n symbols (n = counts.GetCount()).
    static CCodeTree Build(const kvcodec::CWidthArray& counts);

    std::uint32_t GetSymbolCount() const { return m_n; }
    std::uint32_t GetIndexWidth() const { return m_k; }
    std::uint32_t GetLeafWidth() const { return m_w; }
    // Node j < n - 1: its children; node n - 1 + i is leaf i.
    std::uint32_t FirstChild(std::uint32_t j) const { return m_children[2 * j]; }
    std::uint32_t SecondChild(std::uint32_t j) const { return m_children[2 * j + 1]; }
    std::uint32_t Leaf(std::uint32_t i) const { return m_leaves[i]; }

    void Write(CBitStream& stream) const;
    void Read(CBitStream& stream);
    std::uint32_t Decode(CBitStream& stream) const;

private:
    void Shape(std::uint32_t n, std::uint32_t w);
    void Check() const;

    std::uint32_t m_n = 0, m_w = 0, m_k = 0;
    std::vector<std::uint32_t> m_children;
    std::vector<std::uint32_t> m_leaves;
};

// The merges of CCodeTree::Build over buffers the caller holds: weight has
// 2n - 1 entries, the counts of the n leaves from n - 1 on; the inner
// nodes' weights and the 2n - 2 child indices are filled in; list is room
// for n node indices. The code tree of those counts has these children.
void MergeCodeTree(std::uint32_t n, std::uint32_t* weight, std::uint32_t* children, std::uint32_t* list);

// Keys (the alphabet in value order) and their codes, in step.
class CCodeBook {
public:
    // From the alphabet and the counts of its entries.
    void Build(const CSymbolArray& alphabet, const kvcodec::CWidthArray& counts);
    // Builds from a tree already made from the same counts.
    void Build(const CSymbolArray& alphabet, const CCodeTree& tree);
    std::size_t GetCount() const { return m_keys.GetCount(); }
    std::uint32_t GetMaxCodeBits() const { return m_codes.GetMaxBits(); }
    const CSortedSymbolArray& Keys() const { return m_keys; }
    const CSymbolArray& Codes() const { return m_codes; }

private:
    CSortedSymbolArray m_keys{CSymbolArray::kVariable};
    CSymbolArray m_codes{CSymbolArray::kVariable};
};

class CSymbolCoder {
public:
    void Bind(const CCodeBook* book) { m_book = book; }
    void WriteIndex(std::size_t index, CBitStream& stream) const;
    // False (nothing written) when the bit string is not a key.
    bool WriteKey(const void* bytes, std::uint32_t bits, CBitStream& stream) const;

private:
    const CCodeBook* m_book = nullptr;
};

std::uint32_t BitLengthOf(std::uint32_t v) noexcept;  // 0 for 0
constexpr std::uint32_t BytesOf(std::uint32_t bits) noexcept { return (bits + 7) / 8; }
// V5 numbers of the heads; a number over 32 bits is damage (archive, 5).
void WriteV5(CBitStream& stream, std::uint32_t v);
std::uint32_t ReadV5(CBitStream& stream);

}  // namespace packed
