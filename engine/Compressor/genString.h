// The core of the string codings (Word, RleWord, Symbol, RleSymbol,
// SepSymbol): collects a column of texts into runs of equal values and a
// dictionary of its distinct values, then lets the coding write it.
//
// A value is a sequence of atoms of atomSize bytes (1, 2 or 4, little-
// endian); its byte length must be a multiple of atomSize. A run is a
// maximal sequence of equal consecutive values {value, repeats = values after
// the first}; a null equals a null. The dictionary holds each distinct
// non-null value once, its bytes in a paged arena, ordered by byte length
// and then bytewise content, with its occurrences and runs. In V2 columns a
// null is coded as the one-atom value {nullAtom}, so a real value equal to
// it reads back as null (a limit of the V2 format).
//
// Repeat counts, where a coding writes them, follow every run's value except
// when the run is the single last row: the reader reads a count after every
// row but the last.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/numlen.h"
#include "engine/Compressor/valueBytes.h"
#include "engine/core/runtime/MemManager.h"

namespace kvodb_utils {

class CdfGenStringCompressor : public CBaseCdfCompressor, public genMemManager {
public:
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

    // Sets the switches below for the table version.
    virtual void Begin(bool newFormat) = 0;
    // Codes a column with at least one non-null value.
    virtual void WriteColumn(bool newFormat) = 0;
    // Codes a column whose values are all null (or that has no values).
    virtual void WriteAllNull(bool newFormat) = 0;

protected:
    explicit CdfGenStringCompressor(genMemManager* pool);
    ~CdfGenStringCompressor() override;

    struct Entry {
        const std::uint8_t* data;
        std::uint32_t size;  // bytes
        std::uint32_t occurrences;
        std::uint32_t runs;
    };
    struct Run {
        std::int32_t entry;  // dictionary index; -1 null (V9)
        std::uint32_t repeats;
        std::uint32_t first;  // first row
        bool null;
    };

    // Atom k of a value.
    std::uint32_t AtomAt(const std::uint8_t* p, std::uint32_t k) const {
        if (atomSize == 2) return std::uint32_t{p[2 * k]} | std::uint32_t{p[2 * k + 1]} << 8;
        std::uint32_t a = 0;
        for (int b = 0; b < atomSize; ++b) a |= std::uint32_t{p[k * atomSize + b]} << (8 * b);
        return a;
    }
    std::uint32_t AtomMask() const { return atomSize >= 4 ? 0xFFFFFFFFu : (1u << (8 * atomSize)) - 1; }
    // True when the run's repeat count is written (see above).
    bool CountFollows(const Run& r) const { return r.first + 1 < m_rows || r.repeats > 0; }

    // The counts written after runs that cover rows rows (m_counts) and
    // their bits: rows unary bits, or the repeat coder's estimate.
    std::uint64_t CollectRepeatCounts(const std::vector<Run>& runs, std::uint32_t rows, bool newFormat);
    // The repeat coder's header (RleWord, RleSymbol, RleFreqWord; nothing for
    // the others); fixed: the header of a column without counts.
    void WriteRepeatHeader(bool newFormat, bool fixed);
    // The count after run r: unary, or the next of m_counts through the
    // repeat coder (index counts the ones written).
    void WriteRepeatCount(const Run& r, std::size_t& index);
    // V2 head of the text codings: unary repeats bit, atomSize, maximum
    // length, null flag [nullAtom].
    void WriteV2Head(bool unaryRepeats);

    // Switches (Begin).
    bool m_runs = false;
    bool m_rle = false;
    bool m_separated = false;
    bool m_symbols = false;  // values may not contain the atom 0
    const char* m_sourceFile = "Compressor\\genString";

    // Column statistics (Compress).
    std::vector<Entry> m_entries;  // sorted dictionary
    std::vector<Run> m_runList;
    std::uint32_t m_rows = 0;
    std::uint32_t m_nullValues = 0;
    std::uint32_t m_nullRuns = 0;
    std::int32_t m_nullEntry = -1;  // V2: the {nullAtom} entry
    std::uint64_t m_totalAtoms = 0;
    std::uint32_t m_maxLength = 0;  // atoms

    CdfNL32compressor m_repeatCoder;
    std::vector<std::int32_t> m_counts;  // repeat counts that are written

private:
    std::int32_t AddValue(const std::uint8_t* p, std::uint32_t size, std::uint32_t occurrences);
    void SortDictionary();

    genMemManager* m_pool;
    CPagedArena m_arena;
    CValueCollector m_collector;
    std::vector<std::size_t> m_hashes;  // per entry, the hash of its bytes
    std::vector<std::int32_t> m_slots;  // entry + 1 by hash, 0 empty
};

// Repeat-coder header of a column without repeats (every count reads as 0).
void WriteNoRepeatHeader(CdfBitStream* out, bool newFormat);
// Repeat-coder header of an all-null column of rows rows (one run).
void WriteAllNullRepeatHeader(CdfBitStream* out, bool newFormat, std::uint32_t rows);

}  // namespace kvodb_utils
