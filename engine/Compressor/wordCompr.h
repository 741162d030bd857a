// Word coding (kinds Word, RleWord): every value is one Huffman code out of a
// table of the column's distinct values stored in the column head.
//
//   V2 column:
//   | field               | bits           | value                                  |
//   |---------------------|----------------|----------------------------------------|
//   | repeat header       | ref. header    | RleWord only: the repeat coder's V2    |
//   |                     |                | dictionary header; without runs the    |
//   |                     |                | bits 0 0 0 0 1 Var5(1) Var5(1) 0       |
//   | unary repeats       | 1              | 1: runs with unary repeat counts       |
//   | atomSize            | Var5           |                                        |
//   | maximum length      | Var5           | atoms                                  |
//   | null flag           | 1 [+Var5]      | 1 + nullAtom when nulls                |
//   | tree                | stored tree    | full shape; leaf values table indexes  |
//   | word table          | Var5 entries, Var5 atomSize, Var5 total atoms, then per entry |
//   |                     | a sign bit (1 shorter) and Var5 |length change| in atoms from the|
//   |                     | previous entry (the first from 0), then the entry's bytes      |
//   | values              | per run: the word's code, then the repeat count (unary: ones   |
//   |                     | and a closing 0; RleWord: a repeat coder value); without runs  |
//   |                     | the code once per value                                        |
//
//   V9 column: repeat header (RleWord: V9 reference form; without runs
//   0 0 0 0 Var5(1) Var5(1) 0) | nulls bit [Var5 breadth-first position of
//   the null entry] | Var5 atomSize | Var5 total atoms | compact tree | word
//   table (the empty null entry first when nulls) | align, sum | values
//   (a null run codes the null entry) | align, sum.
//
//   Repeat counts stand after every run but a single last row.
//   All-null V9: (RleWord: 0 0 1 Var5(rows-1) 0 Var5(1) Var5(1) 0) 1 Var5(0)
//     Var5(atomSize) Var5(0) Var5(1) Var5(1) 0, align, sums.
//   All-null V2: (RleWord: 0 0 1 Var5(rows-1) 0 1 Var5(1) Var5(1) 0) 0
//     Var5(atomSize) Var5(1) 1 Var5(nullAtom) Var5(1) Var5(1) 0, table
//     Var5(1) Var5(atomSize) Var5(1) 0 Var5(1) nullAtom bytes; no values.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/genString.h"
#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/numlen.h"

namespace kvodb_utils {

class CdfGenWordCompressor : public CdfGenStringCompressor {
public:
    explicit CdfGenWordCompressor(genMemManager* pool) : CdfGenStringCompressor(pool) {}
    void Begin(bool newFormat) override;
    void WriteColumn(bool newFormat) override;
    void WriteAllNull(bool newFormat) override;

protected:
    CHuffTree m_occTree;
    CHuffTree m_runTree;
    std::vector<std::uint32_t> m_weights;
};

class CdfGenRleWordCompressor : public CdfGenWordCompressor {
public:
    explicit CdfGenRleWordCompressor(genMemManager* pool) : CdfGenWordCompressor(pool) {}
    void Begin(bool newFormat) override;
};

}  // namespace kvodb_utils
