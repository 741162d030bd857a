// Fixed-point coding: doubles with `precision` decimals (n, may be negative)
// as 32-bit integers at the scale 10^n, coded with NumLen classes either as
// differences from the previous integer or as offsets from the column mean.
//
//   | field               | bits          | tables | value                            |
//   |---------------------|---------------|--------|----------------------------------|
//   | check sums          | 2 x 16        | V9     | header sum, value sum            |
//   | decimals            | Var5          | both   | n (two's complement)             |
//   | null-replacement    | 1 [+64]       | V2     | 1 + nullDouble when nulls        |
//   | mode bit            | 1 [+64]       | both   | 0 differences; 1 mean + the mean |
//   | first flag          | 1             | both   | 0                                |
//   | nullFlag            | 1 [+Var5]     | both   | V9: 1 + leaf of class 127; V2: 0 |
//   | baseFlag            | 1 + Var5      | both   | 1, base 0                        |
//   | multFlag            | 1             | both   | 0                                |
//   | directFlag          | 1             | V2     | 1                                |
//   | class tree          | stored tree   | both   | V2 full, V9 compact shape        |
//   | (align)             |               | V9     | first sum                        |
//   | values              | per value     | both   | V9 null: class 127 code; else    |
//   |                     |               |        | q - p (differences) or r (mean)  |
//   | (align)             |               | V9     | second sum                       |
//
//   64-bit fields are the double's bits as two 32-bit words, low word first.
//   q = floor(10^n v + 0.5), p the previous q (V9 nulls leave it), r =
//   floor((v - mean) 10^n + 0.5), mean = floor(sum / count). V2 nulls are
//   coded as nullDouble; the reader then takes every value within 10^-n of
//   nullDouble for null, real values included (a limit of the V2 format).
//
//   Reading (FixValue): q / 10^n, and in the mean mode (10^n mean + r) /
//   10^n, each one division by the exact power of ten, so that a value that
//   is the nearest double of a decimal of n places reads back as itself in
//   either mode.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/hufftree.h"

namespace kvodb_utils {

// The value of the scaled integer `scaled` (q, or r in the mean mode) of a
// column with `decimals` places: as drawn above where 10^|n| and 10^n mean
// are exact doubles (|n| <= 22, an integral mean, |10^n mean| + 2^31 below
// 2^53), else mean + scaled 10^-n in two steps (FixUnit beyond 22 places).
double FixValue(double mean, std::int64_t scaled, std::int32_t decimals);
// 10^-n by repeated steps (0.1, or 10 and 1e8): the reader's unit of the
// V2 null test and of columns beyond 22 places.
double FixUnit(std::int32_t decimals);

// Kind of the generic value record that carries a double (its bits in i64).
constexpr CdfValueKind kCdfDoubleKind = CdfValueKind::Double;

class CdfFixCompressor : public CBaseCdfCompressor {
public:
    // "Exceeding values" when neither mode keeps its integers in 32 bits.
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

private:
    void Analyze(bool newFormat);
    void WriteAllNull(bool newFormat);
    void Write(bool newFormat);

    CHuffTree m_diffTree;
    CHuffTree m_meanTree;
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_nulls;
    std::vector<std::uint32_t> m_classes;  // difference class << 16 | mean class
    std::vector<std::int32_t> m_diffs;
    std::vector<std::int32_t> m_offsets;
    int m_nullCount = 0;
    bool m_allNull = false;
    bool m_meanMode = true;
    double m_mean = 0;
    std::uint64_t m_size = 0;
};

}  // namespace kvodb_utils
