/*
 * Writes single values and symbol lists for the column coders and computes their sizes in bits
 * without writing. Each size method has to follow its writer exactly: SymbolCost pairs with
 * WriteValue, and GetBitSize with WriteBits.
 */
#include "engine/codecs/columns/ColumnCoder.h"

namespace kvcodec {

unsigned WriteValue(CBitWriter& out, const CHuffmanCoder& code, std::int32_t v) {
    const SValueSymbol s = SymbolOf(v);
    const SHuffmanCode c = code.Lookup(s.symbol);
    out.WriteBits(c.length, c.word);
    out.WriteBits(s.extraBits, s.extra);
    return c.length + s.extraBits;
}

std::uint64_t SymbolCost(const CHuffmanCoder& code, std::int32_t symbol) {
    // Dividing by 4 recovers the bit length d from the symbol: symbol 13 has d = 3 and so 2 extra
    // bits besides its code.
    const unsigned d = static_cast<unsigned>(symbol) / 4;
    return code.Lookup(symbol).length + (d > 1 ? d - 1 : 0);
}

std::uint32_t DecimalWidth(std::int64_t v) {
    std::uint32_t w = v < 0 ? 2 : 1;
    // Negated as unsigned, so the smallest 64-bit value does not overflow.
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    while (u >= 10) {
        u /= 10;
        ++w;
    }
    return w;
}

std::uint64_t CSymbolHistogram::Cost(const CHuffmanCoder& code) const {
    std::uint64_t bits = 0;
    for (const auto& [symbol, count] : m_counts) bits += SymbolCost(code, symbol) * count;
    return bits;
}

std::int64_t CSymbolList::GetBitSize() {
    std::uint64_t bits = CBitWriter::GroupCodeBits(m_pairs.size(), 5) + (Major() < 2 ? 1 : 0);
    for (const auto& p : m_pairs)
        bits += CBitWriter::GroupCodeBits(static_cast<std::uint64_t>(static_cast<std::int64_t>(p.first)), 5);
    return static_cast<std::int64_t>(bits);
}

std::uint64_t CSymbolList::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    out.WriteGroupCode(m_pairs.size(), 5);
    if (Major() < 2) out.WriteBit(true);
    for (const auto& p : m_pairs) out.WriteGroupCode(static_cast<std::uint64_t>(static_cast<std::int64_t>(p.first)), 5);
    return out.Position() - start;
}

}  // namespace kvcodec
