// Range coding: rows of two integer ranges {from1, to1, from2, to2} (a
// 16-byte block of four little-endian int32), either range possibly empty.
//
//   | field           | bits        | when                                  |
//   |-----------------|-------------|---------------------------------------|
//   | check sums      | 2 x 16      | V9: header sum, body sum              |
//   | empty flag      | 1           | 1 when nullValue is negative          |
//   | empty value     | Var5        | V2 and empty flag: low word           |
//   | run-coder flag  | 1           | 1: empty runs through the run coder   |
//   | run-coder hdr   | ref. header | run-coder flag: V2 dictionary, V9 ref.|
//   | number header   | 0 0 1 Var5(0) 0 [1] | base form, base 0; V2 adds directFlag 1 |
//   | class tree      | stored tree | V9 compact, V2 full                   |
//   | (align)         |             | V9                                    |
//   | rows            | per row/run | see below                             |
//   | (align)         |             | V9                                    |
//
//   Rows (markers in stream order), numbers as NumLen values of the tree:
//     full          1      from1-prev1-1, to1-from1, from2-from1,
//                          (to1-from1)-(to2-from2)+1
//     first only    0 0 0  from1-prev1-1, to1-from1
//     second only   0 0 1  from2-prev2-1, to2-from2
//     empty run k   0 1    then k through the run coder; without run coder
//                          each empty row is its own 0 1
//   prev1 / prev2: to of the last first / second range written (start 0).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/numlen.h"

namespace kvodb_utils {

class CdfRangeCompressor : public CBaseCdfCompressor {
public:
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

private:
    enum RowKind : std::uint8_t { kFull, kEmpty, kFirst, kSecond };
    // What the pass over the rows gathers besides the row arrays.
    struct RowState {
        bool hasEmpty = false;
        std::int32_t emptyValue = 0;
        std::int32_t prev1 = 0, prev2 = 0;
        int emptyRows = 0;
        bool lastEmpty = false;
        std::uint32_t hist[128] = {};
    };
    // Row kinds, numbers and their classes of every row.
    void CollectRows(ICdfDataAccessor* values, int n, RowState& state);
    void TakeRow(RowState& state, int row, const decore::blob_t* blob);
    void WriteNumberHeader(bool newFormat);
    void WriteRunCoderHeader(bool newFormat);
    void WriteAllEmpty(int n, bool newFormat, std::int32_t emptyValue);
    void WriteRows(int n, bool useRunCoder);
    CHuffTree m_tree;
    std::vector<std::uint8_t> m_kinds;
    std::vector<std::int32_t> m_numbers;  // 4 per row
    std::vector<std::uint32_t> m_classWords;
    std::vector<std::int32_t> m_runLengths;
    CdfNL32compressor m_runCoder;
};

}  // namespace kvodb_utils
