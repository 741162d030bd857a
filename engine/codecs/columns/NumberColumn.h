// Integer column coder (compression kind NL32): signed 32-bit values of a
// block, optionally divided by a common factor, less a base or as
// differences, coded by the shared value-to-symbol rule.
//
// Layout:
//   UseRuns 1 | HasNullValue 1 [NullValue v5] | UseBase 1 [Base v5]
//   | UseMultBy 1 [MultBy v5] | SymbolsInLeaves 1
//   | Huffman table | [symbol list, when !SymbolsInLeaves]
//   | [0 bit, when UseRuns] | value 0 | each further value
//     (with runs: 1 for a repeat, else 0 and the value)
// v5: width-5 code of the 32 bits as unsigned. With a base the values are
// v - Base, else v - previous. The whole is padded to 32 bits by size.
#pragma once

#include <cstdint>

#include "engine/codecs/columns/ColumnCoder.h"

namespace kvcodec {

struct SNumberParams {
    std::uint32_t version = 0;
    std::uint8_t mode = 1;  // 0: the caller's parameters; other: automatic
    std::int32_t nullValue = 0x7FFFFFFF;
    std::uint8_t hasNullValue = 0;
    std::int32_t base = 0;
    std::int32_t multBy = 1;
    std::uint8_t useRuns = 0;
    std::uint8_t useBase = 0;
    std::uint8_t useMultBy = 0;
    std::uint8_t symbolsInLeaves = 0;
};

class CNumberColumn : public CColumnCoder {
public:
    explicit CNumberColumn(std::uint32_t version);
    static const GUID& KindId();
    const GUID* GetId() const override { return &KindId(); }

    SNumberParams& Params() { return m_params; }
    SValueInfo& Info() override { return m_info; }

    bool Check(const std::int32_t* values, std::size_t count);
    // Transforms the values in place (they must outlive WriteBits).
    int Prepare(std::int32_t* values, std::size_t count);
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;
    void SetNull(std::int32_t* values, std::size_t index) const { values[index] = m_params.nullValue; }

    // Whether coding repeats as runs pays for these transformed values.
    static bool RunsPay(const std::int32_t* values, std::size_t count);
    const CHuffmanCoder& Code() const { return m_code; }

private:
    bool Repeats(std::size_t i) const;
    std::uint64_t ParamBits() const;

    SNumberParams m_params;
    SValueInfo m_info;
    std::int32_t* m_values = nullptr;
    std::size_t m_count = 0;
    CSymbolHistogram m_histogram;
    CSymbolList m_symbols;
    CHuffmanCoder m_code;
};

}  // namespace kvcodec
