// Point coding (kinds Point: 32-bit grid, V2 and V9; Point64: 64-bit grid,
// V9 only). Each row's point is snapped to the grid; x and y are coded as
// differences from the previous non-null row (from the base point, the
// first row's point) or as offsets from the mean point, whichever is
// estimated smaller (ties: the mean mode). V9 rows may carry Z, M and an id.
//
// Column (bits LSB first; W = 32 for Point, 64 for Point64, low word first):
//
//   | field          | bits      | when / value                              |
//   |----------------|-----------|-------------------------------------------|
//   | check sums     | 2 x 16    | V9                                        |
//   | nullFlag       | 1         | 1 when rows are null                      |
//   | all-null bit   | 1         | nullFlag: 1 = every row null, column ends |
//   | zFlag          | 1         | V9                                        |
//   | zRleFlag       | 1         | V9, zFlag: 0                              |
//   | mFlag          | 1         | V9                                        |
//   | pointOidFlag   | 1         | V9                                        |
//   | mode           | 1         | 0 differences, 1 mean                     |
//   | x, y           | 2 x W     | base point (differences) or mean point    |
//   | bit array hdr  | bit coder | V9 with flag bits                         |
//   | NumLen header  |           | 0 0 1 Var5(0) 0 [V2: 1]                   |
//   | class tree     | tree      | V2 full, V9 compact shape                 |
//   | Z coder hdr    |           | V9, zFlag: NL64 reference header          |
//   | M coder hdr    |           | V9, mFlag: double coder header            |
//   | id coder hdr   |           | V9, pointOidFlag: NL32 reference header   |
//   | (align, sum 1) |           | V9                                        |
//   | bit array      |           | V9 with flag bits: per row {null, Z, M,   |
//   |                |           | id} for the kinds that occur              |
//   | rows           |           | V2 with nulls: null bit; non-null: x, y   |
//   |                |           | as NumLen values                          |
//   | Z, M, ids      |           | V9: the values of the rows that have them |
//   | (align, sum 2) |           | V9                                        |
//
// A row is null when it has no shape, its shape is empty (no points, x NaN)
// or its first point's y is NaN. Another kind of shape is coded by its
// first point (its Z, M and id).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/bitCompr.h"
#include "engine/Compressor/dblCompr.h"
#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/shapeParts.h"

namespace kvodb_utils {

using intType = std::int32_t;
using int64Type = std::int64_t;

template <class Int>
class CdfPointCompressor : public CBaseCdfCompressor {
public:
    // Point64 refuses V2 with "Point64Compressor in V2 does not supported".
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

private:
    static constexpr int kClasses = sizeof(Int) == 8 ? 256 : 128;

    void Analyze(bool v9);
    void WriteColumn(bool v9);

    CHuffTree m_diffTree;
    CHuffTree m_meanTree;
    BitCompressor m_bits;
    CZValueCoder m_z;
    CdfDblCompressor m_m;
    CdfNL32compressor m_ids;

    std::vector<decore::shp_t> m_store;
    std::vector<const decore::shp_t*> m_rows;
    std::vector<Int> m_x, m_y;            // grid point per row (null rows: 0)
    std::vector<std::uint32_t> m_pairs;    // per row: x and y classes (diff << 16 | mean)
    std::vector<std::uint8_t> m_flags;     // per row: 1 null, 2 Z, 4 M, 8 id
    std::vector<std::uint8_t> m_bitArray;
    std::vector<std::int64_t> m_zs;
    std::vector<std::uint8_t> m_zNan;
    std::vector<double> m_ms;
    std::vector<std::int32_t> m_idValues;
    Int m_baseX = 0, m_baseY = 0, m_meanX = 0, m_meanY = 0;
    std::uint64_t m_diffBits = 0, m_meanBits = 0, m_bitArrayBits = 0, m_mBits = 0;
    int m_nullCount = 0;
    int m_flagBits = 0;
    bool m_allNull = false;
    bool m_meanMode = false;
    bool m_hasZ = false, m_hasM = false, m_hasId = false, m_hasNanZ = false;
};

extern template class CdfPointCompressor<intType>;
extern template class CdfPointCompressor<int64Type>;

}  // namespace kvodb_utils
