// Frequent-word coding (kinds FreqWord, RleFreqWord): one Huffman alphabet of
// the column's atoms and of frequent words (whole values that repeat, and the
// separator-cut pieces of values that occur once), each word one code.
//
//   | field           | bits          | value                                     |
//   |-----------------|---------------|-------------------------------------------|
//   | repeat header   | ref. header   | RleFreqWord: as for RleWord (wordCompr.h) |
//   | V2 head         | 1, Var5, Var5,| unary repeats bit, atomSize, maximum      |
//   |                 | 1 [Var5], 1   | length, null flag [nullAtom], separator   |
//   |                 |               | mode 0                                    |
//   | V9 head         | 1, Var5, Var5 | nulls bit, atomSize, total atoms, [null   |
//   |                 | [bit array]   | bit-array head]                           |
//   | tree            | stored tree   | V2 full, V9 compact; leaf values alphabet |
//   |                 |               | indexes (V2 with a single leaf: the count |
//   |                 |               | 1 alone, and no table: all values empty)  |
//   | alphabet        | Var5 size, Var5 atomSize, Var5 atoms of the table, then the  |
//   |                 | atoms (ascending, the terminator 0 first) each after a length|
//   |                 | step (first 1 0, then 0) in 8 x atomSize bits, then the words |
//   |                 | (byte length, then content) each after its length step in    |
//   |                 | unary (s ones, a 0) and spelled with the codes of its atoms   |
//   | (V9)            | align, sum, null bit-array body                              |
//   | values          | per run or value as the symbol coding: a kept word's code, or |
//   |                 | the value cut at separators (pieces that are kept words as    |
//   |                 | their codes, others atom by atom, the separator's code between)|
//   |                 | then the terminator's code; repeat counts as symbolCompr.h     |
//   | (V9)            | align, sum                                                   |
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Compressor/symbolCompr.h"

namespace kvodb_utils {

class CdfGenFreqWordCompressor : public CdfGenSymbolCompressor {
public:
    explicit CdfGenFreqWordCompressor(genMemManager* pool) : CdfGenSymbolCompressor(pool) {}
    void Begin(bool newFormat) override;
    void WriteColumn(bool newFormat) override;
    void WriteAllNull(bool newFormat) override;

protected:
    struct Word {
        std::string bytes;
        std::uint64_t occurrences = 0;
        std::uint64_t runs = 0;
    };
    struct Selection {
        CHuffTree tree;
        std::vector<std::uint32_t> kept;  // word indexes, dictionary order
        std::uint64_t cost = 0;
        std::uint64_t tableCost = 0;
    };
    // Chooses the kept words for occurrence (runs false) or run weights.
    void Select(bool runs, Selection& sel);
    // The atoms (sorted, with their weights) and the candidate words.
    void CountAtomsAndWords();
    // The estimated weights may leave a used symbol without a code: then
    // the tree is rebuilt over the true uses.
    void EnsureCodes(Selection& sel, bool useRuns);
    // Code tree, atom table and the kept words.
    void WriteDictionary(const Selection& sel, bool newFormat, std::uint64_t tableAtoms);
    void WriteValues(const std::uint32_t* codes, bool useRuns);
    // Symbols (alphabet indexes) of a value with the kept words of sel.
    void Tokenize(const std::uint8_t* p, std::uint32_t atoms, std::vector<std::uint32_t>& out) const;

    std::vector<Word> m_words;  // dictionary order
    std::vector<std::uint64_t> m_atomOcc, m_atomRuns;  // by atom index
    std::unordered_map<std::string_view, std::uint32_t> m_keptIndex;  // word bytes -> alphabet index
    std::uint32_t m_sepIndex = 0xFFFFFFFFu;
};

class CdfGenRleFreqWordCompressor : public CdfGenFreqWordCompressor {
public:
    explicit CdfGenRleFreqWordCompressor(genMemManager* pool) : CdfGenFreqWordCompressor(pool) {}
    void Begin(bool newFormat) override;
};

}  // namespace kvodb_utils
