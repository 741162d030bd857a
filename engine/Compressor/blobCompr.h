// Blob coding (V9 tables only): byte blocks stored byte-aligned with their
// lengths, the bytes raw or coded with one Huffman tree of byte values; a
// table of byte offsets gives each value's place, nulls travel in a bit array.
//
//   | field           | bits               | value                                  |
//   |-----------------|--------------------|----------------------------------------|
//   | check sums      | 2 x 16             | header sum (table included), value sum |
//   | table           | (k + 1) x 32       | word 0: k = non-null values; word 1+j: |
//   |                 |                    | byte position of value j's length      |
//   | nulls           | 1                  | 1 when any value is null               |
//   | huffman         | 1                  | 1: bytes are Huffman-coded             |
//   | total bytes     | Var5               | of the non-null values                 |
//   | null array head | bit-array header   | when nulls                             |
//   | byte tree       | stored tree        | when huffman: compact shape, leaf      |
//   |                 |                    | values the bytes                       |
//   | (align)         |                    | first sum                              |
//   | null array data | bit-array body     | when nulls (bit i set: row i is null)  |
//   | per value j     | align to a byte,   | Var7 length; huffman: the byte codes;  |
//   |                 | then               | raw: ceil(length / 4) 32-bit words,    |
//   |                 |                    | the last padded with zero bytes        |
//   | (align)         |                    | second sum                             |
//
//   Every value null (or no value): the table {0} alone.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/bitCompr.h"
#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/valueBytes.h"

namespace kvodb_utils {

class CdfBlobCompressor : public CBaseCdfCompressor {
public:
    // V2 raises "Blob in V2-version does not supported".
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

private:
    CValueCollector m_collector;
    std::uint32_t m_histogram[256] = {};
    CHuffTree m_tree;
    BitCompressor m_nullCoder;
    std::vector<std::uint8_t> m_nullBits;
    std::vector<std::uint32_t> m_table;
};

}  // namespace kvodb_utils
