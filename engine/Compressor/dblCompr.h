// Double coding (kind Dbl, V9 tables only): each value split into an integer
// mantissa and an exponent; the mantissas are NumLen 64-bit numbers (delta
// or base form, whichever is estimated smaller), the exponents the values of
// an embedded NL32 coder, interleaved with them.
//
// Split of a non-null value v (precision p, clamped to 1..15):
//   p = 15   exponent = IEEE bits 52..63 (sign, biased exponent),
//            mantissa = IEEE bits 0..51                       (exact)
//   p < 15   v = +-0: mantissa 0, exponent 0 (also when the upper 32 IEEE
//            bits are 0); +-inf: mantissa +-1, exponent 400 (decodes as
//            +-inf); else e = floor(log10 |v|) + 1 - p, mantissa =
//            trunc(|v| / 10^e) with v's sign, exponent e.
//
// Column (every field LSB first, Var5 = 6-bit groups):
//
//   | field            | bits       | value                                  |
//   |------------------|------------|----------------------------------------|
//   | check sums       | 2 x 16     | header sum, value sum                  |
//   | all-null bit     | 1          | 1: every value null, column ends here  |
//   | precision        | 4          | p                                      |
//   | asIsFlag         | 1          | 0                                      |
//   | nullFlag         | 1          | [Var5 leaf index of class 255]         |
//   | baseFlag         | 1          | [Var5_64 mean mantissa]                |
//   | multFlag         | 1          | 0                                      |
//   | class tree       | tree       | compact shape, 256 classes             |
//   | exponent header  | ref header | the NL32 exponent coder, V9 form       |
//   | (align, sum 1)   |            |                                        |
//   | values           | per value  | null: class 255 code; else mantissa    |
//   |                  |            | number (delta: from previous non-null  |
//   |                  |            | mantissa, from 0; base: from the mean),|
//   |                  |            | then the exponent (exponent coder)     |
//   | (align, sum 2)   |            |                                        |
//
// The line and point codings embed the coder for their M values: Analyze,
// WriteDblHeader (from the all-null bit to the exponent header) and
// WriteDblValues write inside the host's stream, without alignment or sums.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/numlen.h"

namespace kvodb_utils {

// Mantissa and exponent of a non-null value at precision p (1..15).
void SplitDouble(double v, int precision, std::int64_t& mantissa, std::int32_t& exponent);
// The value of a mantissa and exponent at precision p (1..15).
double JoinDouble(std::int64_t mantissa, std::int32_t exponent, int precision);
// The precision setting clamped to 1..15.
inline int ClampPrecision(int p) { return p < 1 ? 1 : p > 15 ? 15 : p; }

class CdfDblCompressor : public CBaseCdfCompressor {
public:
    // V2 raises "Double compessor not supported (V2 version)".
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

    // Statistics of n values; a value is null when nulls[i] (nulls may be
    // null) is set or when it is NaN. The values must stay alive until
    // WriteDblValues. Returns the estimated bits of header and values.
    std::uint64_t Analyze(const double* values, const std::uint8_t* nulls, int n);
    bool AllNull() const { return m_allNull; }
    // The all-null bit and, unless all values are null, the header fields.
    // "nullVal not found" when there are nulls but no null leaf.
    void WriteDblHeader(CdfBitStream* out);
    // Every analysed value in order.
    void WriteDblValues(CdfBitStream* out);

private:
    std::uint64_t m_chosenBits = 0;
    CHuffTree m_deltaTree;
    CHuffTree m_baseTree;
    CdfNL32compressor m_expCoder;
    std::vector<std::uint32_t> m_classes;  // delta class << 16 | base class
    std::vector<std::int64_t> m_mantissas;  // per value (0 for nulls)
    std::vector<std::int32_t> m_exponents;  // per non-null value
    std::vector<std::uint8_t> m_isNull;
    std::vector<double> m_workValues;  // a walked column
    std::vector<std::uint8_t> m_workNulls;
    std::int64_t m_mean = 0;
    int m_count = 0;
    int m_nullCount = 0;
    int m_precision = 15;
    bool m_allNull = false;
    bool m_baseForm = false;
};

}  // namespace kvodb_utils
