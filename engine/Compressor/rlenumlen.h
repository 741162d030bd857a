// RLE NumLen coding: each maximal run of equal rows is one NumLen value and
// its repeat count (rows in the run - 1) through an embedded run coder.
//
//   | field            | bits        | when                                     |
//   |------------------|-------------|------------------------------------------|
//   | check sums       | 2 x 16      | V9: header sum, body sum                 |
//   | run-coder header | ref. header | V9 reference form, V2 dictionary form    |
//   | first flag       | 1           | 0                                        |
//   | nullFlag         | 1           | 1 when there are null runs               |
//   | null value/leaf  | Var5        | nullFlag: V2 nullValue, V9 null leaf     |
//   | baseFlag [base]  | 1 [Var5]    | 1 + base: base form; 0: delta form       |
//   | multFlag         | 1           | 0                                        |
//   | directFlag       | 1           | V2: 1 direct tree, 0 dictionary tree     |
//   | value tree       | stored tree | V9 compact; V2 full or with dictionary   |
//   | (align)          |             | V9                                       |
//   | runs             | per run     | value (class code + payload), repeat     |
//   |                  |             | count (run coder's code + payload)       |
//   | (align)          |             | V9                                       |
//
//   Numbers: delta form run value - previous run value (V9 null runs leave
//   the previous value), base form run value - base. V9 null runs are the
//   null class code; V2 null runs are the value nullValue.
//   All-null column: run-coder header for {rows - 1}, then
//     V9: 0 1 Var5(0) 0 0 Var5(1) Var5(1) 0:1, align, sum, the repeat count
//     V2: 0 1 Var5(nv) 1 Var5(nv) 0 1 Var5(1) Var5(1) 0:1, the repeat count
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/numlen.h"

namespace kvodb_utils {

template <class Int>
class CdfRleNumLenCompressorT : public CBaseCdfCompressor {
public:
    using UInt = std::make_unsigned_t<Int>;
    static constexpr std::uint32_t kNullClass = NumLenTraits<Int>::kNullClass;
    static constexpr int kClasses = NumLenTraits<Int>::kClasses;

    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

    bool IsBaseForm() const { return m_baseForm; }

protected:
    // Codes n rows; nulls (may be null) marks null rows.
    void CompressNumbers(const Int* values, const std::uint8_t* nulls, int n, bool newFormat, CdfBitStream* out);

    // 32-bit only: false restricts the coder to the delta form.
    bool m_allowBase = true;
    // 32-bit only, V2: store the value tree with a dictionary (directFlag 0).
    bool m_dictionaryTree = false;
    const char* m_sourceFile = "Compressor\\rlenumlen";

private:
    void WriteAllNull(int rows, bool newFormat, CdfBitStream* out);
    template <class Stream>
    void WriteRuns(Stream* out, const std::uint32_t* codes, bool newFormat);

    CHuffTree m_baseTree;
    CHuffTree m_deltaTree;
    std::vector<std::uint32_t> m_classes;  // per run: delta << 16 | base
    std::vector<std::int32_t> m_repeats;
    std::vector<Int> m_runValues;
    std::vector<std::uint8_t> m_runNull;
    CdfNL32compressor m_runCoder;
    Int m_base = 0;
    bool m_baseForm = true;
    std::vector<Int> m_store;
    std::vector<std::uint8_t> m_nullStore;
};

extern template class CdfRleNumLenCompressorT<std::int32_t>;
extern template class CdfRleNumLenCompressorT<std::int64_t>;

class CdfRleNL32compressor : public CdfRleNumLenCompressorT<std::int32_t> {};
class CdfRleNL64compressor : public CdfRleNumLenCompressorT<std::int64_t> {};

}  // namespace kvodb_utils
