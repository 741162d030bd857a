// Fixed-point column coder (compression kind Fix): doubles as integers at
// the scale s = 10^decimals, as differences of the rounded scaled values or
// as offsets from a base.
//
// Layout:
//   decimals v5 (32-bit two's complement) | HasNullValue 1 [NullValue 64]
//   | use base 1 [Base 64] | inner integer block (NumberColumn.h layout,
//   always in base form with base 0, so that the table reader adds nothing
//   twice) | Huffman table | values
// 64-bit fields are the double's bits, low word first. Coded values:
//   differences: q[i] - q[i-1], q = floor(v s + 0.5);
//   base:        floor(v s - b + 0.5), b = floor(mean s + 0.5), Base = b / s.
// Check refuses a block whose coded integers leave the signed 32-bit range,
// tested against the base Prepare will use.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/codecs/columns/NumberColumn.h"

namespace kvcodec {

struct SFixParams {
    std::uint32_t version = 0;
    std::uint8_t mode = 1;  // 0: the caller's parameters; other: automatic
    double nullValue = 0;
    std::uint8_t hasNullValue = 0;
    double base = 0;
    std::int32_t decimals = 0;
    std::uint8_t useBase = 0;
};

class CFixColumn : public CColumnCoder {
public:
    explicit CFixColumn(std::uint32_t version);
    static const GUID& KindId();
    const GUID* GetId() const override { return &KindId(); }

    SFixParams& Params() { return m_params; }
    SValueInfo& Info() override { return m_info; }

    bool Check(const double* values, std::size_t count);
    int Prepare(const double* values, std::size_t count);
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;
    void SetNull(double* values, std::size_t index) const { values[index] = m_params.nullValue; }

    // Whether the table reader, from what Prepare codes under the current
    // parameters (mode 0), gives every row whose null flag is set as null
    // (within a unit of NullValue) and no other; with `exact` also every
    // other row's value back bit for bit. Null rows hold NullValue.
    bool ReadsBack(const double* values, const std::uint8_t* nulls, std::size_t count, bool exact) const;
    // Parameters for a block with nulls (nulls[i] set), or whose values may
    // read back bit for bit: at the fewest decimals up to `decimals` (a block
    // states its own) where the base form (mode 0, base the whole part of
    // the non-null values' mean) or the differences read back (ReadsBack)
    // exactly, the one coded smaller; else at `decimals` one that keeps the
    // nulls. Nulls are NullValue, two units below the least value, written
    // into `values`. A block without nulls that reads back exactly at no
    // decimals keeps the automatic parameters at `decimals`. False when no
    // form keeps the nulls; `exact` tells whether the values read back.
    static bool ChooseParams(std::vector<double>& values, const std::vector<std::uint8_t>& nulls, std::int32_t decimals,
                             SFixParams& params, bool& exact);

    static double Scale(std::int32_t decimals);

private:
    // The integers Prepare codes, with the base it uses; false (culprit set)
    // when one leaves the signed 32-bit range.
    bool Code(const double* values, std::size_t count, std::vector<std::int32_t>& out, double& b,
              std::size_t& culprit) const;
    std::uint64_t HeaderBits() const;

    SFixParams m_params;
    SValueInfo m_info;
    std::vector<std::int32_t> m_coded;
    CNumberColumn m_inner;
};

}  // namespace kvcodec
