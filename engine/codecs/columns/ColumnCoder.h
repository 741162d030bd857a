// The column coder interface shared by the integer, line, fixed-point and
// word coders, and the value-to-symbol rule they share.
//
// Value-to-symbol rule, signed 32-bit v:
//   L = v & 1, m = v >> 1 (arithmetic), S = v < 0, m' = S ? ~m : m,
//   d = bit length of m' (0 for 0), symbol = 4d + 2S + L,
//   extra bits: the low d - 1 bits of m' (none for d <= 1), LSB first.
// A value is written as its symbol's Huffman code, then its extra bits.
//
// The column builder calls Check, then Prepare, then GetBitSize and
// WriteBits. Check answers false with the reason in Message().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/codecs/huffman/HuffmanCoder.h"
#include "engine/codecs/object/CodecObject.h"

namespace kvcodec {

struct SValueSymbol {
    std::int32_t symbol;
    unsigned extraBits;
    std::uint32_t extra;
};

inline SValueSymbol SymbolOf(std::int32_t v) {
    const std::uint32_t l = static_cast<std::uint32_t>(v) & 1u;
    const std::int32_t m = v >> 1;
    const bool s = v < 0;
    const std::uint32_t mp = static_cast<std::uint32_t>(s ? ~m : m);
    unsigned d = 0;
    for (std::uint32_t t = mp; t; t >>= 1) ++d;
    const unsigned extraBits = d > 1 ? d - 1 : 0;
    return {static_cast<std::int32_t>(4 * d + 2 * (s ? 1 : 0) + l), extraBits,
            extraBits ? mp & ((1u << extraBits) - 1) : 0u};
}

// Writes v by its symbol's code; answers the bits.
unsigned WriteValue(CBitWriter& out, const CHuffmanCoder& code, std::int32_t v);
// The bits WriteValue takes for a symbol.
std::uint64_t SymbolCost(const CHuffmanCoder& code, std::int32_t symbol);

// Value-info record: the widest value in decimal characters (a minus sign
// counts), a second field, and whether a null value occurred.
struct SValueInfo {
    std::uint32_t width = 0;
    std::uint32_t second = 0;
    bool nullSeen = false;
    virtual ~SValueInfo() = default;
    virtual void Reset() {
        width = 0;
        second = 0;
        nullSeen = false;
    }
};

// Decimal characters of v.
std::uint32_t DecimalWidth(std::int64_t v);

// Symbol histogram: symbol -> count, then pairs in ascending symbol order.
class CSymbolHistogram {
public:
    void Clear() { m_counts.clear(); }
    void Add(std::int32_t symbol, std::uint32_t n = 1) { m_counts[symbol] += n; }
    std::vector<std::pair<std::int32_t, std::uint32_t>> Pairs() const {
        return {m_counts.begin(), m_counts.end()};
    }
    const std::map<std::int32_t, std::uint32_t>& Counts() const { return m_counts; }
    // Σ cost × count.
    std::uint64_t Cost(const CHuffmanCoder& code) const;

private:
    std::map<std::int32_t, std::uint32_t> m_counts;
};

// The histogram's symbols: their number, then (below major 2) a 1 bit,
// then each symbol, all as width-5 codes (symbols sign-extended to 64 bits).
class CSymbolList : public CCodecObject {
public:
    using CCodecObject::CCodecObject;
    void Assign(const CSymbolHistogram& h) { m_pairs = h.Pairs(); }
    const GUID* GetId() const override { return &kNoCodecId; }
    std::int64_t GetBitSize() override;
    std::uint64_t Write(COutputStream&) override { NoRealization(); }
    std::uint64_t WriteBits(CBitWriter& out) override;
    std::uint64_t ReadBits(CBitReader&) override { return 0; }

private:
    std::vector<std::pair<std::int32_t, std::uint32_t>> m_pairs;
};

// The base of the column coders: message buffer and value-info record.
class CColumnCoder : public CCodecObject {
public:
    explicit CColumnCoder(std::uint32_t version) : CCodecObject(version) {}
    std::uint64_t Write(COutputStream&) override { NoRealization(); }
    std::uint64_t ReadBits(CBitReader&) override { NoRealization(); }

    const std::string& Message() const { return m_message; }
    virtual SValueInfo& Info() = 0;
    void ResetInfo() { Info().Reset(); }

protected:
    void SetMessage(std::string text) { m_message = std::move(text); }
    static std::int64_t RoundTo32(std::uint64_t bits) { return static_cast<std::int64_t>((bits + 31) / 32 * 32); }

private:
    std::string m_message;
};

// A width-5 code of a signed 32-bit parameter written as unsigned.
inline void WriteParam5(CBitWriter& out, std::int32_t v) { out.WriteGroupCode(static_cast<std::uint32_t>(v), 5); }
inline std::uint64_t Param5Bits(std::int32_t v) { return CBitWriter::GroupCodeBits(static_cast<std::uint32_t>(v), 5); }

}  // namespace kvcodec
