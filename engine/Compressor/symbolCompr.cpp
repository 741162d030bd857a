/*
 * Writes a column of values as Huffman codes of their atoms, each value closed by the code of atom
 * 0. Begin sets the mode flags that steer all later steps, so it has to run before WriteColumn or
 * WriteAllNull. WriteColumn selects the rows to code, counts their atoms, and weighs a tree built
 * for one value per row against a tree built for one value per run, then writes with the cheaper
 * one. The tables indexed by atom are members reused from column to column, so each fill first
 * clears what the last one set. For the separated form an offset table is reserved as zeros up
 * front and patched once the value positions are known.
 */
#include "engine/Compressor/symbolCompr.h"

#include <algorithm>

#include "engine/Compressor/classCoder.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kSepNulls = "Null values in \"CDF Separated Symbol\" compressor does not supported";

// Adds up the single bytes of the words, so 0x00000102 counts 3; EndOffsetTable uses it to correct
// a byte sum.
std::uint32_t TableByteSum(const std::vector<std::uint32_t>& words) {
    std::uint32_t sum = 0;
    for (std::uint32_t w : words) sum += (w & 0xFFu) + ((w >> 8) & 0xFFu) + ((w >> 16) & 0xFFu) + (w >> 24);
    return sum;
}
}  // namespace

void CdfGenSymbolCompressor::Begin(bool newFormat) {
    // Without RleSymbol, runs exist only in the old format, where their repeat counts are unary.
    m_runs = !newFormat && allowRuns;
    m_rle = false;
    m_separated = false;
}

void CdfGenRleSymbolCompressor::Begin(bool) {
    // Runs are only permitted here, in both formats; WriteColumn still drops them when coding each
    // row is no dearer.
    m_runs = true;
    m_rle = true;
    m_separated = false;
}

void CdfGenSepSymbolCompressor::Begin(bool) {
    // Each row needs a byte position of its own in the offset table, so rows cannot be folded into
    // runs.
    m_runs = false;
    m_rle = false;
    m_separated = true;
}

std::uint32_t CdfGenSymbolCompressor::SearchIndex(std::uint32_t atom) const {
    // The atom must be one of m_atoms; for any other the result is merely its insertion point.
    return static_cast<std::uint32_t>(std::lower_bound(m_atoms.begin(), m_atoms.end(), atom) - m_atoms.begin());
}

namespace {

// table[atoms[k]] = value(k) for the sorted atoms of a block, every other
// entry 0. The table holds entries up to the largest atom seen so far, not
// all 64K a 2-byte atom may take: it grows when a block needs more and is
// cleared only where the last fill (`filled`) set it.
template <class Value>
void FillDense(std::vector<std::uint32_t>& table, std::vector<std::uint32_t>& filled,
               const std::vector<std::uint32_t>& atoms, Value value) {
    // The clearing has to come before filled is overwritten, as the old list is the only record of
    // which entries are set.
    for (std::uint32_t a : filled) table[a] = 0;
    // The atoms are ascending, so the last one decides the size needed.
    if (!atoms.empty() && table.size() <= atoms.back()) table.resize(std::size_t{atoms.back()} + 1, 0);
    filled = atoms;
    for (std::size_t k = 0; k < atoms.size(); ++k) table[atoms[k]] = value(k);
}

}  // namespace

void CdfGenSymbolCompressor::BuildIndex() {
    if (atomSize > 2) {
        // An empty table is the signal that sends IndexOf to the binary search.
        m_denseIndex.clear();
        m_denseFilled.clear();
        return;
    }
    FillDense(m_denseIndex, m_denseFilled, m_atoms, [](std::size_t k) { return static_cast<std::uint32_t>(k); });
}

void CdfGenSymbolCompressor::CountAtoms() {
    // Every atom of every value, and the terminator 0. Atoms of at most 2
    // bytes are found through the symbol index table, which holds here each
    // atom's place in the order first seen and is all zero again after.
    const AtomCount terminator{m_codedRows, m_runs ? m_coded.size() : 0};
    m_atoms.clear();
    m_countOf.clear();
    if (atomSize <= 2) {
        std::vector<std::uint32_t>& place = m_denseIndex;
        // The last BuildIndex left symbol indexes here. They must go, because a nonzero entry
        // would be taken for an atom already seen.
        for (std::uint32_t a : m_denseFilled) place[a] = 0;
        m_denseFilled.clear();
        if (place.empty()) place.assign(256, 0);
        m_seenCounts.assign(1, terminator);
        m_atoms.push_back(0);
        // Places are stored plus one so that 0 can mean unseen. Atom 0 gets place 1, and if 65 is
        // the next new atom it gets place 2, with its counts in m_seenCounts[1].
        place[0] = 1;
        for (const Entry& e : m_entries) {
            const std::uint32_t atoms = e.size / static_cast<std::uint32_t>(atomSize);
            for (std::uint32_t k = 0; k < atoms; ++k) {
                const std::uint32_t a = AtomAt(e.data, k);
                // At least doubling keeps a series of rising atoms from resizing at each step. The
                // reference to the entry is taken only afterwards, since a resize may move the
                // table.
                if (a >= place.size()) place.resize(std::max<std::size_t>(std::size_t{a} + 1, 2 * place.size()), 0);
                std::uint32_t& at = place[a];
                if (at == 0) {
                    m_atoms.push_back(a);
                    m_seenCounts.emplace_back();
                    at = static_cast<std::uint32_t>(m_atoms.size());
                }
                AtomCount& w = m_seenCounts[at - 1];
                // Weights come from the entry's totals, so a value that repeats over many rows is
                // scanned once. An atom standing twice in a value is added twice.
                w.occurrences += e.occurrences;
                w.runs += e.runs;
            }
        }
        std::sort(m_atoms.begin(), m_atoms.end());
        // After the sort, place still leads from an atom to its counts in first-seen order.
        // Zeroing each entry as it is read restores the all-zero table that BuildIndex expects,
        // m_denseFilled being empty by now.
        for (std::uint32_t a : m_atoms) {
            m_countOf.push_back(m_seenCounts[place[a] - 1]);
            place[a] = 0;
        }
        return;
    }
    // Atoms wider than 2 bytes would make a direct table far too large, so they are counted
    // through a hash map.
    std::unordered_map<std::uint32_t, AtomCount> counts;
    counts[0] = terminator;
    for (const Entry& e : m_entries) {
        const std::uint32_t atoms = e.size / static_cast<std::uint32_t>(atomSize);
        for (std::uint32_t k = 0; k < atoms; ++k) {
            AtomCount& w = counts[AtomAt(e.data, k)];
            w.occurrences += e.occurrences;
            w.runs += e.runs;
        }
    }
    for (const auto& kv : counts) m_atoms.push_back(kv.first);
    std::sort(m_atoms.begin(), m_atoms.end());
    for (std::uint32_t a : m_atoms) m_countOf.push_back(counts[a]);
}

void CdfGenSymbolCompressor::CodeValue(const Entry& e, const std::uint32_t* codes) {
    // The buffered stream's bits are written without a call per atom.
    if (m_buffered) CodeAtoms(m_buffered, e, codes);
    else CodeAtoms(m_out, e, codes);
}

template <class Stream>
void CdfGenSymbolCompressor::CodeAtoms(Stream* out, const Entry& e, const std::uint32_t* codes) {
    const std::uint32_t atoms = e.size / static_cast<std::uint32_t>(atomSize);
    const bool dense = atomSize <= 2;
    for (std::uint32_t k = 0; k < atoms; ++k) {
        const std::uint32_t a = AtomAt(e.data, k);
        // The direct table already holds code entries by atom, which saves the index lookup. It
        // must have been filled from the same tree that codes belongs to; WriteColumn does this
        // before the first value.
        const std::uint32_t c = dense ? m_atomCodes[a] : codes[IndexOf(a)];
        out->WriteBits(c & 0xFFFFFFu, c >> 24);
    }
    // Atom 0 is the smallest, hence always index 0. An empty value consists of this code alone.
    out->WriteBits(codes[0] & 0xFFFFFFu, codes[0] >> 24);
}

void CdfGenSymbolCompressor::WriteColumn(bool newFormat) {
    CdfBitStream* out = m_out;
    m_buffered = dynamic_cast<CdfBufferBitStream*>(out);
    const bool v9Nulls = newFormat && m_nullValues > 0;
    if (m_separated && v9Nulls) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), kSepNulls);
    // The old format marks a null by an atom within the values, and atom 0 is already taken as the
    // terminator.
    if (!newFormat && m_nullValues && nullAtom == 0)
        decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "nullAtom 0 cannot mark nulls");
    // The order of the next three calls matters: the coded rows and runs feed the terminator's
    // counts, and counting borrows the index table that BuildIndex then refills.
    const std::uint64_t nullCost = CollectCodedRuns(newFormat);
    CountAtoms();
    BuildIndex();
    const std::size_t size = m_atoms.size();
    // A reader takes at most 0x7FFF leaves.
    if (size > 0x7FFF) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "too many distinct atoms for the Symbol coding");
    m_occWeights.assign(size, 0);
    m_runWeights.assign(size, 0);
    for (std::size_t k = 0; k < size; ++k) {
        const AtomCount& w = m_countOf[k];
        // The counts are summed in 64 bits but the trees take 32-bit weights, so larger ones are
        // refused rather than cut off.
        if (w.occurrences > 0xFFFFFFFFu || w.runs > 0xFFFFFFFFu)
            decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "symbol column too large");
        m_occWeights[k] = static_cast<std::uint32_t>(w.occurrences);
        m_runWeights[k] = static_cast<std::uint32_t>(w.runs);
    }
    // New-format leaves carry the atom itself, old-format leaves only an index into the symbol
    // table written after the tree.
    const int width = newFormat ? 8 * atomSize : 0;
    std::uint64_t costA = m_occTree.Build(m_occWeights.data(), static_cast<int>(size));
    costA += m_occTree.EstimateSize(newFormat, width);
    bool useRuns = false;
    std::uint64_t costB = 0;
    m_counts.clear();
    if (m_runs) {
        costB = m_runTree.Build(m_runWeights.data(), static_cast<int>(size));
        costB += m_runTree.EstimateSize(newFormat, width);
        costB += CollectRepeatCounts(m_coded, m_codedRows, newFormat);
        // Runs must be strictly cheaper, with their repeat counts included; on a tie each row is
        // coded.
        useRuns = costB < costA;
    }
    const CHuffTree& tree = useRuns ? m_runTree : m_occTree;
    const std::uint32_t* codes = tree.GetCodeTable();
    if (atomSize <= 2) {
        FillDense(m_atomCodes, m_codesFilled, m_atoms, [codes](std::size_t k) { return codes[k]; });
    }
    // The per-atom term covers the old format's symbol table, 7 bits plus the atom: 100 atoms of 1
    // byte take 1500 bits.
    std::uint64_t bits = (useRuns ? costB : costA) + nullCost + (8ull * atomSize + 7) * size + 160;
    out->Reserve(ReserveFor(bits, 20 + 1024 + (m_separated ? 8ull * m_rows + 8 : 0)));
    const int tablePos = BeginOffsetTable(m_rows);
    WriteRepeatHeader(newFormat, !useRuns || m_counts.empty());
    if (newFormat) {
        WriteV9Head(v9Nulls);
        tree.WriteTreeOfValues(out, m_atoms.data(), 8 * atomSize);
    } else {
        // The unary flag is for plain Symbol runs only; RleSymbol describes its counts in the
        // repeat header.
        WriteV2Head(useRuns && !m_rle);
        tree.WriteTree(out, false);
        out->WriteVar5(static_cast<std::uint32_t>(size));
        out->WriteVar5(static_cast<std::uint32_t>(atomSize));
        out->WriteVar5(static_cast<std::uint32_t>(size));
        for (std::size_t k = 0; k < size; ++k) {
            // Bits go out lowest first, so 2 is the flag bit 0 followed by length 1, and 0 is the
            // flag followed by length 0.
            out->WriteBits(k == 0 ? 2 : 0, 7);
            out->WriteBits(m_atoms[k], static_cast<unsigned>(8 * atomSize));
        }
    }
    std::uint16_t first = 0;
    // This first sum ends with the head, before the null bits and values. It was taken over an
    // offset table still full of zeros, which EndOffsetTable makes up for.
    if (newFormat) first = out->AlignAndSum();
    if (v9Nulls) m_nullCoder.WriteBody(out);
    std::size_t c = 0;
    for (const Run& r : m_coded) {
        const Entry& e = m_entries[static_cast<std::size_t>(r.entry)];
        if (!useRuns) {
            // repeats counts the rows after the first, so a run of three equal rows has repeats 2
            // and passes here three times.
            for (std::uint32_t k = 0; k <= r.repeats; ++k) {
                if (m_separated) {
                    out->AlignByte();
                    // Word 0 is the row count, so row i goes to word 1 + i: a run with first 4 and
                    // repeats 2 fills words 5 to 7. Coded rows equal column rows here, as the
                    // separated form refuses new-format nulls.
                    m_offsets[1 + r.first + k] = static_cast<std::uint32_t>(out->GetBytePosition());
                }
                CodeValue(e, codes);
            }
            continue;
        }
        CodeValue(e, codes);
        // A run that starts on the last coded row can only be a single row, so its count is left
        // out. Of 10 coded rows, a run starting at 9 has no count, while one covering 7 to 9 has.
        // c runs along the collected counts.
        if (r.first + 1 < m_codedRows) WriteRepeatCount(r, c);
    }
    // Has to come before WriteHeader, which stores the corrected sum.
    first = EndOffsetTable(tablePos, first);
    if (newFormat) out->WriteHeader(first, out->AlignAndSum());
    out->Finish();
}

std::uint64_t CdfGenSymbolCompressor::CollectCodedRuns(bool newFormat) {
    // V9 nulls travel in a bit array; only the other rows are coded.
    std::uint64_t nullCost = 0;
    if (newFormat && m_nullValues > 0) {
        m_nullBits.assign((m_rows + 7) / 8, 0);
        for (const Run& r : m_runList)
            if (r.null)
                for (std::uint32_t i = r.first; i <= r.first + r.repeats; ++i)
                    m_nullBits[i / 8] = static_cast<std::uint8_t>(m_nullBits[i / 8] | (1u << (i % 8)));
        nullCost = m_nullCoder.Analyze(m_nullBits.data(), static_cast<int>(m_rows));
    }
    m_coded.clear();
    std::uint32_t row = 0;
    for (const Run& r : m_runList) {
        if (r.null && newFormat) continue;
        Run c = r;
        // Rows are renumbered without the skipped nulls. For runs of 3 values, 2 nulls and 1
        // value, the last run moves from row 5 to row 3 in the new format and m_codedRows is 4;
        // the old format keeps 5 and 6.
        c.first = row;
        row += r.repeats + 1;
        m_coded.push_back(c);
    }
    m_codedRows = row;
    return nullCost;
}

void CdfGenSymbolCompressor::WriteV9Head(bool nulls) {
    m_out->WriteBit(nulls ? 1 : 0);
    m_out->WriteVar5(static_cast<std::uint32_t>(atomSize));
    m_out->WriteVar5(static_cast<std::uint32_t>(m_totalAtoms));
    if (nulls) m_nullCoder.WriteHeader(m_out);
}

int CdfGenSymbolCompressor::BeginOffsetTable(std::uint32_t rows) {
    if (!m_separated) return 0;
    m_out->AlignByte();
    const int tablePos = m_out->GetBytePosition();
    // Room for the count and one word per row, 16 bytes for 3 rows, filled in later by
    // EndOffsetTable.
    m_out->WriteZeroBytes(4 * (rows + 1));
    m_offsets.assign(rows + 1, 0);
    m_offsets[0] = rows;
    return tablePos;
}

std::uint16_t CdfGenSymbolCompressor::EndOffsetTable(int tablePos, std::uint16_t first) {
    if (!m_separated) return first;
    std::vector<std::uint8_t> bytes(m_offsets.size() * 4);
    for (std::size_t j = 0; j < m_offsets.size(); ++j)
        decore::StoreUInt32(bytes.data() + 4 * j, m_offsets[j]);
    m_out->WriteAt(tablePos, bytes.data(), static_cast<int>(bytes.size()));
    // The zeros added nothing to the first sum, so adding the table's bytes gives the sum over the
    // final content, kept to 16 bits.
    return static_cast<std::uint16_t>(first + TableByteSum(m_offsets));
}

void CdfGenSymbolCompressor::WriteAllNull(bool newFormat) {
    CdfBitStream* out = m_out;
    const std::uint32_t rows = m_rows;
    // A column without rows gets through, since it holds no null that would need refusing.
    if (m_separated && newFormat && rows) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), kSepNulls);
    if (!newFormat && rows && nullAtom == 0)
        decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "nullAtom 0 cannot mark nulls");
    out->Reserve(ReserveFor(0, 96 + 4ull * atomSize + 9ull * rows));
    const int tablePos = BeginOffsetTable(rows);
    std::uint16_t first = 0;
    if (newFormat) {
        if (m_rle) WriteNoRepeatHeader(out, true);
        // Each row is null. Spare bits in the last byte are set as well, but Analyze is given the
        // exact row count.
        m_nullBits.assign((rows + 7) / 8, 0xFF);
        m_nullCoder.Analyze(m_nullBits.data(), static_cast<int>(rows));
        out->WriteBit(1);
        out->WriteVar5(static_cast<std::uint32_t>(atomSize));
        out->WriteVar5(0);
        m_nullCoder.WriteHeader(out);
        out->WriteVar5(0);  // empty tree
        first = out->AlignAndSum();
        m_nullCoder.WriteBody(out);
    } else {
        WriteV2AllNull(false);
    }
    first = EndOffsetTable(tablePos, first);
    if (newFormat) out->WriteHeader(first, out->AlignAndSum());
    out->Finish();
}

// Spells out by hand the column that a two-leaf tree would give. The leading flags must agree with
// the way the rows are written at the end: unary for plain Symbol, byte-aligned single values for
// the separated form.
void CdfGenSymbolCompressor::WriteV2AllNull(bool freqWord) {
    CdfBitStream* out = m_out;
    const std::uint32_t rows = m_rows;
    const auto atomBits = static_cast<unsigned>(8 * atomSize);
    if (m_rle) {
        WriteAllNullRepeatHeader(out, false, rows);
        out->WriteBit(0);
    } else {
        out->WriteBit(m_separated ? 0 : 1);
    }
    out->WriteVar5(static_cast<std::uint32_t>(atomSize));
    out->WriteVar5(1);
    out->WriteBit(1);
    out->WriteVar5(static_cast<std::uint32_t>(nullAtom));
    if (freqWord) out->WriteBit(0);  // separator mode
    // Two leaves: the terminator (index 0, code 0) and nullAtom (index 1, code 1).
    out->WriteVar5(2);
    out->WriteVar5(1);
    out->WriteBits(1, 2);
    out->WriteBits(2, 2);
    out->WriteBits(0, 1);
    out->WriteBits(1, 1);
    out->WriteVar5(2);
    out->WriteVar5(static_cast<std::uint32_t>(atomSize));
    out->WriteVar5(2);
    if (freqWord) {
        out->WriteBits(1, 2);
        out->WriteBits(0, atomBits);
        out->WriteBit(0);
    } else {
        out->WriteBits(2, 7);
        out->WriteBits(0, atomBits);
        out->WriteBits(0, 7);
    }
    out->WriteBits(static_cast<std::uint32_t>(nullAtom), atomBits);
    if (m_separated) {
        for (std::uint32_t i = 0; i < rows; ++i) {
            out->AlignByte();
            m_offsets[1 + i] = static_cast<std::uint32_t>(out->GetBytePosition());
            // Lowest bit first this is 1, the code of nullAtom, then 0, the terminator.
            out->WriteBits(1, 2);
        }
    } else if (rows) {
        // One value stands for all rows, followed by its unary count: 5 rows give 1 0, then 1 1 1
        // 1 0. A single row has no count, the same rule as in WriteColumn, and RleSymbol passed
        // its row count to the repeat header above.
        out->WriteBits(1, 2);
        if (!m_rle && rows > 1) {
            out->WriteOnes(rows - 1);
            out->WriteBit(0);
        }
    }
}

}  // namespace kvodb_utils
