// NumLen coding: integers as a Huffman-coded class and raw payload bits.
//
// Class of a signed number d: neg = d < 0, h = neg ? ~d : d,
//   n = bit length of (h >> 1), class = 4n + 2 neg + (d & 1).
// Payload (class >= 8): the low n-1 bits of h >> 1 (below its leading one).
// 32-bit numbers use classes 0..123 (127 = null), 64-bit 0..251 (255 = null).
//
// Value layout: class code (tree code, LSB first), then the payload LSB first.
//
// Column (kinds NL32, NL64):
//
//   | field            | bits        | when                                    |
//   |------------------|-------------|-----------------------------------------|
//   | check sums       | 2 x 16      | V9: header sum, value sum (little-end.) |
//   | first flag       | 1           | always 0 (V2 repeat flag, V9 as-is flag)|
//   | nullFlag         | 1           |                                         |
//   | null value/leaf  | Var5        | nullFlag: V2 nullValue, V9 null leaf    |
//   | baseFlag         | 1           | 1 base form, 0 delta form               |
//   | base             | Var5        | baseFlag (NL64: 64-bit Var5)            |
//   | multFlag         | 1           | written 0                               |
//   | multiplier       | Var5        | multFlag (read only)                    |
//   | directFlag       | 1           | V2 only: 1 leaves are classes, 0 dict.  |
//   | class tree       | stored tree | V9 compact, V2 full shape               |
//   | (align)          |             | V9: to a byte                           |
//   | values           | per row     | base: v - base; delta: v - previous     |
//   | (align)          |             | V9: to a byte                           |
//
//   V9 null rows are the null class code alone; V2 null rows are nullValue.
//   All-null column (and 0 rows):
//     V9: 0 1 Var5(0) 0 0 Var5(1) Var5(1) 0:1, align, sums {header, 0}
//     V2: 0 1 Var5(nv) 1 Var5(nv) 0 1 Var5(1) Var5(1) 0:1
//
// Reference header (a NumLen coder embedded in another coding):
//   V9: the fields first flag .. multiplier and the compact tree.
//   V2 with dictionary: 0 0 baseFlag [base] 0 0, then the tree with
//     dictionary (full shape, leaf values 0..n-1, Var5 n, n Var5 classes).
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/hufftree.h"

namespace kvodb_utils {

template <class Int>
inline std::uint32_t NumLenClass(Int d) {
    using U = std::make_unsigned_t<Int>;
    const U u = static_cast<U>(d);
    const U neg = d < 0 ? 1 : 0;
    const U h = (neg ? static_cast<U>(~u) : u) >> 1;
    const auto n = static_cast<std::uint32_t>(std::bit_width(h));
    return 4 * n + 2 * static_cast<std::uint32_t>(neg) + static_cast<std::uint32_t>(u & 1);
}

// Payload bits of a class.
inline constexpr std::uint32_t NumLenPayloadBits(std::uint32_t cls) { return cls >= 8 ? cls / 4 - 1 : 0; }

template <class Int>
inline std::make_unsigned_t<Int> NumLenPayload(Int d) {
    using U = std::make_unsigned_t<Int>;
    const U u = static_cast<U>(d);
    const U h = (d < 0 ? static_cast<U>(~u) : u) >> 1;
    const int n = std::bit_width(h);
    return n >= 2 ? static_cast<U>(h & ((U{1} << (n - 1)) - 1)) : U{0};
}

// The number of a class and its payload (wraps like the coder's arithmetic).
inline std::uint64_t NumLenNumber(std::uint32_t cls, std::uint64_t payload) {
    // Branch-free: payload is 0 for n <= 1, and ~u = u ^ (0 - 1).
    const std::uint32_t n = cls >> 2;
    const std::uint64_t s = (cls >> 1) & 1;
    const std::uint64_t l = cls & 1;
    const std::uint64_t m = (std::uint64_t{n != 0} << ((n - 1) & 63)) + payload;
    const std::uint64_t u = 2 * m + (l ^ s);
    return u ^ (std::uint64_t{0} - s);
}

// Payload bits of the numbers of a class histogram, classes 8 .. end - 1.
inline std::uint64_t HistogramPayloadBits(const std::uint32_t* hist, int end) {
    std::uint64_t bits = 0;
    for (int k = 8; k < end; ++k) bits += std::uint64_t{hist[k]} * NumLenPayloadBits(static_cast<std::uint32_t>(k));
    return bits;
}

// Writes the code of cls (code table entry: code | length << 24) and the
// payload of number.
template <class Stream, class Int>
inline void PutClassNumber(Stream* out, std::uint32_t codeEntry, std::uint32_t cls, Int number) {
    const unsigned c = codeEntry >> 24;
    const unsigned nb = NumLenPayloadBits(cls);
    const std::uint64_t payload = static_cast<std::uint64_t>(NumLenPayload(number));
    if (c + nb <= 32) {
        out->WriteBits((codeEntry & 0xFFFFFFu) | static_cast<std::uint32_t>(payload << c), c + nb);
    } else {
        out->WriteBits(codeEntry & 0xFFFFFFu, c);
        out->WriteBits64(payload, nb);
    }
}
// The same with the entry of cls in a code table.
template <class Stream, class Int>
inline void PutCodedNumber(Stream* out, const std::uint32_t* codes, Int number, std::uint32_t cls) {
    PutClassNumber(out, codes[cls], cls, number);
}

// Var5 of a 32-bit, Var5_64 of a 64-bit number.
template <class Int>
inline void WriteVarOf(CdfBitStream* out, Int v) {
    if constexpr (sizeof(Int) == 8)
        out->WriteVar5_64(static_cast<std::uint64_t>(v));
    else
        out->WriteVar5(static_cast<std::uint32_t>(v));
}

// The base of the base form: the mean of the coded values rounded toward
// zero, summed in 64 bits (NL32) or in extended floating point (NL64) and
// clamped to the 64-bit range.
template <class Int>
class CNumLenMean {
public:
    void Add(Int v) {
        if constexpr (sizeof(Int) == 8)
            m_sum64 += static_cast<long double>(v);
        else
            m_sum32 += v;
        ++m_count;
    }
    // At least one value added.
    Int Get() const {
        if constexpr (sizeof(Int) == 8) {
            const long double q = m_sum64 / m_count;
            if (q >= 9223372036854775807.0L) return std::numeric_limits<std::int64_t>::max();
            if (q <= -9223372036854775808.0L) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(q);
        } else {
            return static_cast<Int>(m_sum32 / m_count);
        }
    }

private:
    std::int64_t m_sum32 = 0;
    long double m_sum64 = 0;
    int m_count = 0;
};

template <class Int>
struct NumLenTraits;
template <>
struct NumLenTraits<std::int32_t> {
    static constexpr int kClasses = 128;
    static constexpr std::uint32_t kNullClass = 127;
    static constexpr int kAllNullReserve = 20;
};
template <>
struct NumLenTraits<std::int64_t> {
    static constexpr int kClasses = 256;
    static constexpr std::uint32_t kNullClass = 255;
    static constexpr int kAllNullReserve = 40;
};

// The NumLen coder of 32-bit (Int = int32) or 64-bit values. Hosts that embed
// one point it at their stream (SetStream), analyse their numbers and write
// the header and the values where their layout puts them.
template <class Int>
class CdfNumLenCompressorT : public CBaseCdfCompressor {
public:
    using UInt = std::make_unsigned_t<Int>;
    static constexpr std::uint32_t kNullClass = NumLenTraits<Int>::kNullClass;
    static constexpr int kClasses = NumLenTraits<Int>::kClasses;

    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

    void SetStream(CdfBitStream* out) { m_out = out; }
    // Statistics of a plain array without nulls, in the V9 manner.
    void AnalyzeArray(const Int* values, int count);
    // 32 for an all-null column; V9: the chosen total; V2: the chosen total
    // plus the dictionary (Var5 n and the n classes).
    std::uint64_t EstimatedBits(bool newFormat) const;
    // Header fields for the chosen form and tree: V9 reference form, or the
    // V2 main form with directFlag 1. "nullVal not found" when rows are null
    // but the tree has no null leaf.
    void WriteNumLenHeader(bool newFormat);
    void WriteDictionaryHeader();
    void ResetPrevious() { m_previous = 0; }
    // v as row `index` of the analysed array.
    void WriteValue(Int v, int index) { WriteValueTo(m_out, v, index); }
    // The same into a given stream (a CdfBufferBitStream* writes without
    // virtual calls).
    template <class Stream>
    void WriteValueTo(Stream* out, Int v, int index) {
        using U = std::make_unsigned_t<Int>;
        const std::uint32_t st = m_stats[static_cast<std::size_t>(index)];
        if (m_baseForm) {
            PutCodedNumber(out, m_codes, static_cast<Int>(static_cast<U>(v) - static_cast<U>(m_base)), st & 0xFFFFu);
        } else {
            PutCodedNumber(out, m_codes, static_cast<Int>(static_cast<U>(v) - static_cast<U>(m_previous)), st >> 16);
            m_previous = v;
        }
    }
    // The code of cls and the payload of number.
    void PutNumber(Int number, std::uint32_t cls);
    void WriteAllNull(bool newFormat);

    bool IsBaseForm() const { return m_baseForm; }
    Int Base() const { return m_base; }
    const CHuffTree& ChosenTree() const { return m_baseForm ? m_baseTree : m_deltaTree; }

    bool allowBase = true;
    bool allowDelta = true;

protected:
    // Statistics over n rows; nulls (may be null) marks null rows. V2 rows
    // must already carry nullValue in place of nulls.
    void Analyze(const Int* values, const std::uint8_t* nulls, int n, bool newFormat);
    template <class Stream>
    void WriteRows(Stream* out, const Int* values, const std::uint8_t* nulls, int n, bool newFormat);

    const char* m_sourceFile = "Compressor\\numlen";
    CHuffTree m_baseTree;
    CHuffTree m_deltaTree;
    const std::uint32_t* m_codes = nullptr;
    std::vector<std::uint32_t> m_stats;  // delta class << 16 | base class
    Int m_base = 0;
    int m_nullCount = 0;
    int m_rows = 0;
    bool m_allNull = false;
    bool m_baseForm = true;
    std::uint64_t m_total = 0;
    std::uint64_t m_deltaTotal = 0;
    std::uint64_t m_baseTotal = 0;
    Int m_previous = 0;
    std::vector<Int> m_work;
    std::vector<std::uint8_t> m_workNulls;
};

extern template class CdfNumLenCompressorT<std::int32_t>;
extern template class CdfNumLenCompressorT<std::int64_t>;

class CdfNL32compressor : public CdfNumLenCompressorT<std::int32_t> {};
// The NL32 coder embedded in the line coders.
class CdfNL32Base0Compressor : public CdfNL32compressor {};
class CdfNL64compressor : public CdfNumLenCompressorT<std::int64_t> {};

// Collects the column of an accessor as values and null bytes: the array of
// a CTypeAccessor<Int> when it has one, else a walk in which records of
// another kind than `kind` are null. Returns the row count; *nulls is null
// when no row can be null.
template <class Int>
int CollectIntegers(ICdfDataAccessor* values, CdfValueKind kind, std::vector<Int>& valueStore,
                    std::vector<std::uint8_t>& nullStore, const Int** outValues, const std::uint8_t** outNulls);

}  // namespace kvodb_utils
