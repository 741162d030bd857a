// Symbol coding (kinds Symbol, RleSymbol, SepSymbol): every value is the
// Huffman codes of its atoms followed by the code of the terminator atom 0.
//
//   V2 column:
//   | field           | bits          | value                                    |
//   |-----------------|---------------|------------------------------------------|
//   | offset table    | (n + 1) x 32  | SepSymbol: byte-aligned; word 0 = n      |
//   |                 |               | values, word 1+i = byte position of i    |
//   | repeat header   | ref. header   | RleSymbol: as for RleWord (wordCompr.h)  |
//   | unary repeats   | 1             | 1: runs with unary repeat counts         |
//   | atomSize        | Var5          |                                          |
//   | maximum length  | Var5          | atoms                                    |
//   | null flag       | 1 [+Var5]     | 1 + nullAtom when nulls                  |
//   | tree            | stored tree   | full shape; leaf values table indexes    |
//   | symbol table    | Var5 size, Var5 atomSize, Var5 size, then per atom (ascending,|
//   |                 | the terminator 0 first) 7 bits {0, Var5 length: 1 for the    |
//   |                 | first, 0 after} and the atom in 8 x atomSize bits             |
//   | values          | per run: the value, then the repeat count (unary: ones and a |
//   |                 | closing 0; RleSymbol: a repeat coder value); without runs    |
//   |                 | the value once per row; SepSymbol: each value byte-aligned   |
//
//   V9 column: offset table (SepSymbol) | repeat header (RleSymbol) | nulls
//   bit | Var5 atomSize | Var5 total atoms of the coded values | null bit-
//   array head (when nulls) | compact tree with the atoms as leaf values
//   (8 x atomSize bits) | align, sum | null bit-array body | values of the
//   non-null rows | align, sum. SepSymbol refuses nulls in V9.
//
//   Repeat counts stand after every run but a single last coded row.
//   All-null V9: (SepSymbol: table {0}) (RleSymbol: 0 0 0 0 Var5(1) Var5(1)
//     0) 1 Var5(atomSize) Var5(0) bit-array head, Var5(0) (empty tree),
//     align, sum, bit-array body, align, sum.
//   All-null V2: every value is {nullAtom}: tree of the terminator (code 0)
//     and nullAtom (code 1), table {0, nullAtom}, each row the bits 1 0.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Compressor/bitCompr.h"
#include "engine/Compressor/genString.h"
#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/numlen.h"

namespace kvodb_utils {

class CdfGenSymbolCompressor : public CdfGenStringCompressor {
public:
    explicit CdfGenSymbolCompressor(genMemManager* pool) : CdfGenStringCompressor(pool) { m_symbols = true; }
    void Begin(bool newFormat) override;
    void WriteColumn(bool newFormat) override;
    void WriteAllNull(bool newFormat) override;

protected:
    // Symbol index of an atom: a table for atoms of up to 2 bytes, else a
    // binary search in the sorted atoms. BuildIndex after m_atoms changes.
    std::uint32_t IndexOf(std::uint32_t atom) const {
        if (m_denseIndex.empty()) return SearchIndex(atom);
        return atom < m_denseIndex.size() ? m_denseIndex[atom] : 0;
    }
    std::uint32_t SearchIndex(std::uint32_t atom) const;
    void BuildIndex();
    void CodeValue(const Entry& e, const std::uint32_t* codes);
    template <class Stream>
    void CodeAtoms(Stream* out, const Entry& e, const std::uint32_t* codes);
    // m_atoms: the distinct atoms of the values and the terminator 0,
    // ascending; m_countOf: their occurrences and runs.
    void CountAtoms();
    // The runs of the coded rows (m_coded; V9 null rows travel in the null
    // bit array, analysed here); returns the bit array's cost.
    std::uint64_t CollectCodedRuns(bool newFormat);
    // V9 head: nulls bit, atomSize, total atoms [null bit-array head].
    void WriteV9Head(bool nulls);
    // A V2 all-null column after the reserve: every value {nullAtom}. The
    // frequent-word form adds the separator-mode bit and writes the table's
    // length steps in its own form.
    void WriteV2AllNull(bool freqWord);
    // SepSymbol: room for the offset table (word 0 the row count), its
    // position returned.
    int BeginOffsetTable(std::uint32_t rows);
    // Writes the offset table at tablePos; returns the header sum first
    // corrected for it (the first sum was taken while the table was zero).
    std::uint16_t EndOffsetTable(int tablePos, std::uint16_t first);

    struct AtomCount {
        std::uint64_t occurrences = 0;
        std::uint64_t runs = 0;
    };
    std::vector<std::uint32_t> m_atoms;  // ascending, m_atoms[0] = 0
    std::vector<AtomCount> m_countOf;    // per atom of m_atoms
    std::vector<AtomCount> m_seenCounts;  // CountAtoms: per atom in the order first seen
    std::vector<std::uint32_t> m_occWeights;
    std::vector<std::uint32_t> m_runWeights;
    // atomSize <= 2, entries up to the largest atom seen: code entry by atom
    std::vector<std::uint32_t> m_atomCodes;
    std::vector<std::uint32_t> m_denseIndex;  // and symbol index by atom
    std::vector<std::uint32_t> m_codesFilled, m_denseFilled;  // the atoms set in each table
    CHuffTree m_occTree;
    CHuffTree m_runTree;
    BitCompressor m_nullCoder;
    std::vector<std::uint8_t> m_nullBits;
    std::vector<Run> m_coded;  // runs of the coded rows
    std::vector<std::uint32_t> m_offsets;
    std::uint32_t m_codedRows = 0;
    CdfBufferBitStream* m_buffered = nullptr;  // m_out when buffered, set by WriteColumn
};

class CdfGenRleSymbolCompressor : public CdfGenSymbolCompressor {
public:
    explicit CdfGenRleSymbolCompressor(genMemManager* pool) : CdfGenSymbolCompressor(pool) {}
    void Begin(bool newFormat) override;
};

class CdfGenSepSymbolCompressor : public CdfGenSymbolCompressor {
public:
    explicit CdfGenSepSymbolCompressor(genMemManager* pool) : CdfGenSymbolCompressor(pool) {}
    void Begin(bool newFormat) override;
};

}  // namespace kvodb_utils
