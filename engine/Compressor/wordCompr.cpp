/*
 * Writes a column as Huffman codes that index a table of its distinct entries. Begin sets the mode
 * flags, and the entries, runs and row totals must be in the inherited members before WriteColumn
 * reads them. WriteColumn weighs one code per row against one code per run with a repeat count,
 * then writes the head, tree, table and values of the cheaper way. WriteAllNull writes the fixed
 * head of a column without values. The RLE class changes only Begin and shares both writers, which
 * branch on m_rle.
 */
#include "engine/Compressor/wordCompr.h"

#include <algorithm>

#include "engine/Compressor/classCoder.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

// Plain word coding considers runs in V2 only, and there only when allowRuns is set; in V9 it
// writes one code per row.
void CdfGenWordCompressor::Begin(bool newFormat) {
    m_runs = !newFormat && allowRuns;
    m_rle = false;
}

// The format is ignored: runs are considered in both, though WriteColumn may still find one code
// per row cheaper.
void CdfGenRleWordCompressor::Begin(bool) {
    m_runs = true;
    m_rle = true;
}

void CdfGenWordCompressor::WriteAllNull(bool newFormat) {
    CdfBitStream* out = m_out;
    out->Reserve(40 + 4 * atomSize);
    if (m_rle) WriteAllNullRepeatHeader(out, newFormat, m_rows);
    if (newFormat) {
        out->WriteBit(1);
        out->WriteVar5(0);
        out->WriteVar5(static_cast<std::uint32_t>(atomSize));
        out->WriteVar5(0);
        out->WriteVar5(1);
        out->WriteVar5(1);
        out->WriteBit(0);
        const std::uint16_t first = out->AlignAndSum();
        // No values follow, but V9 still takes and stores the second sum.
        out->WriteHeader(first, out->AlignAndSum());
    } else {
        out->WriteBit(0);
        out->WriteVar5(static_cast<std::uint32_t>(atomSize));
        out->WriteVar5(1);
        out->WriteBit(1);
        out->WriteVar5(static_cast<std::uint32_t>(nullAtom));
        out->WriteVar5(1);
        out->WriteVar5(1);
        out->WriteBit(0);
        out->WriteVar5(1);
        out->WriteVar5(static_cast<std::uint32_t>(atomSize));
        out->WriteVar5(1);
        out->WriteBit(0);
        out->WriteVar5(1);
        // Only the first atomSize bytes of this 4-byte copy are written, so atomSize must not
        // exceed 4.
        const std::int32_t atom = nullAtom;
        out->WriteBytesOf(&atom, static_cast<unsigned>(atomSize));
    }
    out->Finish();
}

void CdfGenWordCompressor::WriteColumn(bool newFormat) {
    CdfBitStream* out = m_out;
    const bool v9Nulls = newFormat && m_nullValues > 0;
    // Table: in V9 with nulls the empty null entry comes first.
    const std::size_t offset = v9Nulls ? 1 : 0;
    const std::size_t count = m_entries.size() + offset;
    // A reader takes at most 0x7FFF leaves: a larger table could not be read back.
    if (count > 0x7FFF) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "too many distinct values for the Word coding");
    // Maps a run to its table index. With V9 nulls, entry 4 becomes index 5 and a null run index
    // 0; in V2 a null run uses its own entry like any other.
    auto tableIndex = [&](const Run& r) { return r.null && newFormat ? 0 : static_cast<std::uint32_t>(r.entry + offset); };
    m_weights.assign(count, 0);
    if (v9Nulls) m_weights[0] = m_nullValues;
    // The first tree is weighted by rows, the second below by runs: a word filling 6 rows in 2
    // runs weighs 6 here and 2 there.
    for (std::size_t k = 0; k < m_entries.size(); ++k) m_weights[k + offset] = m_entries[k].occurrences;
    std::uint64_t costA = m_occTree.Build(m_weights.data(), static_cast<int>(count));
    costA += m_occTree.EstimateSize(newFormat);
    bool useRuns = false;
    bool fixedRepeatHeader = true;
    if (m_runs) {
        m_weights.assign(count, 0);
        if (v9Nulls) m_weights[0] = m_nullRuns;
        for (std::size_t k = 0; k < m_entries.size(); ++k) m_weights[k + offset] = m_entries[k].runs;
        std::uint64_t costB = m_runTree.Build(m_weights.data(), static_cast<int>(count));
        costB += m_runTree.EstimateSize(newFormat) + CollectRepeatCounts(m_runList, m_rows, newFormat);
        // Runs must be strictly cheaper; on a tie each row gets its own code.
        useRuns = costB < costA;
        fixedRepeatHeader = !useRuns || m_counts.empty();
    }
    const CHuffTree& tree = useRuns ? m_runTree : m_occTree;
    const std::uint32_t* codes = tree.GetCodeTable();
    std::uint64_t tableBytes = 0;
    for (const Entry& e : m_entries) tableBytes += e.size;
    const std::uint64_t cost = useRuns ? 0 : costA;
    std::uint64_t bits = count * 17 + tableBytes * 8 + cost + 160 + 64 * 8;
    // costB is out of scope here, so the reservation for runs is put together anew from the tree,
    // rows, counts and runs.
    if (useRuns) bits += m_runTree.EstimateSize(newFormat) + m_rows * 2 + 32ull * m_counts.size() + 64ull * m_runList.size();
    out->Reserve(ReserveFor(bits + 32 * m_rows, 20));
    WriteRepeatHeader(newFormat, fixedRepeatHeader);
    if (newFormat) {
        out->WriteBit(v9Nulls ? 1 : 0);
        if (v9Nulls) {
            // The leaf position depends on the tree's shape, so it is looked up in the chosen
            // tree, not before the choice.
            const int leaf = tree.IndexOf(0);
            if (leaf < 0) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "nullVal not found");
            out->WriteVar5(static_cast<std::uint32_t>(leaf));
        }
        out->WriteVar5(static_cast<std::uint32_t>(atomSize));
        out->WriteVar5(static_cast<std::uint32_t>(m_totalAtoms));
    } else {
        // The run flag of the V2 head is set only for plain word coding, as the RLE kind announces
        // its runs in the repeat header.
        WriteV2Head(useRuns && !m_rle);
    }
    tree.WriteTree(out, newFormat);
    out->WriteVar5(static_cast<std::uint32_t>(count));
    out->WriteVar5(static_cast<std::uint32_t>(atomSize));
    // The empty null entry adds nothing to this total, although count includes it.
    out->WriteVar5(static_cast<std::uint32_t>(tableBytes / static_cast<std::uint32_t>(atomSize)));
    std::uint32_t prev = 0;
    auto writeEntry = [&](std::uint32_t atoms, const std::uint8_t* data, std::uint32_t size) {
        // Lengths are coded as a sign and a distance: 3, 5, 2 atoms give 0 and 3, 0 and 2, then 1
        // and 3.
        out->WriteBit(atoms < prev ? 1 : 0);
        out->WriteVar5(atoms < prev ? prev - atoms : atoms - prev);
        if (size) out->WriteBytes(data, size);
        prev = atoms;
    };
    // Must come first to match the offset used for the weights and codes. Its length 0 leaves prev
    // at 0 for the first real entry.
    if (v9Nulls) writeEntry(0, nullptr, 0);
    for (const Entry& e : m_entries) writeEntry(e.size / static_cast<std::uint32_t>(atomSize), e.data, e.size);
    std::uint16_t first = 0;
    if (newFormat) first = out->AlignAndSum();
    std::size_t c = 0;
    for (const Run& r : m_runList) {
        const std::uint32_t code = codes[tableIndex(r)];
        if (!useRuns) {
            // repeats counts the rows after the first, hence the <=: a run with repeats 2 writes
            // its code three times.
            for (std::uint32_t k = 0; k <= r.repeats; ++k) out->WriteBits(code & 0xFFFFFFu, code >> 24);
            continue;
        }
        out->WriteBits(code & 0xFFFFFFu, code >> 24);
        if (CountFollows(r)) WriteRepeatCount(r, c);
    }
    if (newFormat) out->WriteHeader(first, out->AlignAndSum());
    out->Finish();
}

}  // namespace kvodb_utils
