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
//   Reading (FixReader): the unit u = 10^-n by repeated multiplication
//   (FixUnit); in the mean mode mean + u r, in the differences the running
//   sum of u (q - p) from 0. That arithmetic does not give every decimal
//   back as its nearest double, so the compressor prefers a mode that gives
//   its column back bit for bit, and tells whether the one it picks does
//   (KeepsValues).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/hufftree.h"

namespace kvodb_utils {

// 10^-n by repeated steps: 1 times 0.1 n times for n >= 1, else times 1e8
// per whole 8 and times 10 for the rest of -n.
double FixUnit(std::int32_t decimals);

// The doubles of a column's coded integers, one after another, as the
// format's reader forms them.
class FixReader {
public:
    FixReader(bool meanMode, double mean, std::int32_t decimals) : m_meanMode(meanMode), m_mean(mean), m_unit(FixUnit(decimals)) {}
    double Next(std::int32_t k) {
        const double term = m_unit * static_cast<double>(k);
        if (m_meanMode) return m_mean + term;
        return m_sum += term;
    }
    double Unit() const { return m_unit; }

private:
    bool m_meanMode;
    double m_mean;
    double m_unit;
    double m_sum = 0;
};

// Kind of the generic value record that carries a double (its bits in i64).
constexpr CdfValueKind kCdfDoubleKind = CdfValueKind::Double;

class CdfFixCompressor : public CBaseCdfCompressor {
public:
    // "Exceeding values" when neither mode keeps its integers in 32 bits.
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;
    // Whether Compress would code the n values (nulls[i] set: null; may be
    // null) so that the reader gives every non-null one back bit for bit,
    // at the parameters' decimals; false where it would refuse them.
    bool KeepsValues(const double* values, const std::uint8_t* nulls, std::size_t n, bool newFormat);

private:
    void Take(const double* values, const std::uint8_t* nulls, std::size_t n);
    void Analyze(bool newFormat);
    // Whether the mode's integers read back as the values, bit for bit.
    bool ReadsBack(bool meanMode, bool newFormat) const;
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
    bool m_keeps = false;
    double m_mean = 0;
    std::uint64_t m_size = 0;
};

}  // namespace kvodb_utils
