/*
 * Turns a column of texts into runs of equal values and a sorted dictionary of distinct values,
 * then hands both to the derived coding. Compress drives it: Begin sets the switches, each
 * non-null run goes through AddValue, SortDictionary orders the entries and renumbers the runs,
 * and WriteColumn or WriteAllNull produces the bits. CollectRepeatCounts has to run before
 * WriteRepeatHeader and WriteRepeatCount, which use the counts and the coder state it leaves.
 * Entry bytes live in the arena, which is reset once the column is written.
 */
#include "engine/Compressor/genString.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

void WriteNoRepeatHeader(CdfBitStream* out, bool newFormat) {
    out->WriteBits(0, 4);
    if (!newFormat) out->WriteBit(1);
    out->WriteVar5(1);
    out->WriteVar5(1);
    out->WriteBit(0);
}

// The whole column is one run, so its count is rows - 1: 5 null rows give 4. A column without rows
// gives 0 instead of wrapping.
void WriteAllNullRepeatHeader(CdfBitStream* out, bool newFormat, std::uint32_t rows) {
    out->WriteBits(0, 2);
    out->WriteBit(1);
    out->WriteVar5(rows ? rows - 1 : 0);
    out->WriteBit(0);
    if (!newFormat) out->WriteBit(1);
    out->WriteVar5(1);
    out->WriteVar5(1);
    out->WriteBit(0);
}

// The genMemManager base is constructed before the members, so without a pool the object itself
// can serve the arena.
CdfGenStringCompressor::CdfGenStringCompressor(genMemManager* pool)
    : genMemManager(4096), m_pool(pool ? pool : this), m_arena(m_pool) {}

CdfGenStringCompressor::~CdfGenStringCompressor() { m_arena.Reset(); }

// Finds or adds the value and returns its entry index, which holds only until SortDictionary. The
// run count rises by one per call, so a run is passed once, with its number of rows as
// occurrences.
std::int32_t CdfGenStringCompressor::AddValue(const std::uint8_t* p, std::uint32_t size, std::uint32_t occurrences) {
    // Open addressing over the entries, at most half full; slot = entry + 1,
    // 0 empty.
    if (2 * (m_entries.size() + 1) > m_slots.size()) {
        // The size starts at 64 and doubles, so it stays a power of two and hash & mask works as
        // the modulo. With 32 entries in 64 slots the next call grows the table to 128, as 2 * 33
        // > 64.
        m_slots.assign(std::max<std::size_t>(64, 2 * m_slots.size()), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t k = 0; k < m_entries.size(); ++k) {
            // The stored hashes place the entries again without reading their bytes; entries are
            // distinct, so nothing is compared.
            std::size_t at = m_hashes[k] & mask;
            while (m_slots[at]) at = (at + 1) & mask;
            m_slots[at] = static_cast<std::int32_t>(k + 1);
        }
    }
    const std::size_t hash = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(p), size));
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    std::int32_t index = -1;
    // Stops at a match or at an empty slot, which then takes the new entry. Half the slots being
    // free guarantees that the probe ends.
    for (; m_slots[at]; at = (at + 1) & mask) {
        const auto k = static_cast<std::size_t>(m_slots[at] - 1);
        const Entry& e = m_entries[k];
        if (m_hashes[k] == hash && e.size == size && (size == 0 || std::memcmp(e.data, p, size) == 0)) {
            index = static_cast<std::int32_t>(k);
            break;
        }
    }
    if (index < 0) {
        auto* copy = static_cast<std::uint8_t*>(m_arena.Alloc(size ? size : 1));
        if (!copy) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "out of memory");
        if (size) std::memcpy(copy, p, size);
        index = static_cast<std::int32_t>(m_entries.size());
        m_entries.push_back(Entry{copy, size, 0, 0});
        m_hashes.push_back(hash);
        m_slots[at] = index + 1;
    }
    Entry& e = m_entries[static_cast<std::size_t>(index)];
    e.occurrences += occurrences;
    if (m_runs) ++e.runs;
    return index;
}

// The hash table is not renumbered, so AddValue must not be called again until Compress has
// emptied it. Example: entries b, aa, a become a, b, aa; rank is {1, 2, 0}, and a run of b moves
// from entry 0 to entry 1.
void CdfGenStringCompressor::SortDictionary() {
    std::vector<std::int32_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const Entry& x = m_entries[static_cast<std::size_t>(a)];
        const Entry& y = m_entries[static_cast<std::size_t>(b)];
        if (x.size != y.size) return x.size < y.size;
        return x.size && std::memcmp(x.data, y.data, x.size) < 0;
    });
    std::vector<std::int32_t> rank(m_entries.size());
    std::vector<Entry> sorted(m_entries.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        rank[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
        sorted[k] = m_entries[static_cast<std::size_t>(order[k])];
    }
    m_entries.swap(sorted);
    for (Run& r : m_runList)
        if (r.entry >= 0) r.entry = rank[static_cast<std::size_t>(r.entry)];
    if (m_nullEntry >= 0) m_nullEntry = rank[static_cast<std::size_t>(m_nullEntry)];
}

std::uint64_t CdfGenStringCompressor::CollectRepeatCounts(const std::vector<Run>& runs, std::uint32_t rows, bool newFormat) {
    m_counts.clear();
    for (const Run& r : runs)
        if (r.first + 1 < rows) m_counts.push_back(static_cast<std::int32_t>(r.repeats));
    // In unary a run costs repeats ones and a zero, which is its number of rows, so the runs add
    // up to rows: runs of 3 and 1 rows take 110 and 0, 4 bits.
    if (!m_rle) return rows;
    if (m_counts.empty()) return 0;
    m_repeatCoder.AnalyzeArray(m_counts.data(), static_cast<int>(m_counts.size()));
    return m_repeatCoder.EstimatedBits(newFormat);
}

void CdfGenStringCompressor::WriteRepeatHeader(bool newFormat, bool fixed) {
    if (!m_rle) return;
    if (fixed) {
        WriteNoRepeatHeader(m_out, newFormat);
        return;
    }
    m_repeatCoder.SetStream(m_out);
    if (newFormat)
        m_repeatCoder.WriteNumLenHeader(true);
    else
        m_repeatCoder.WriteDictionaryHeader();
    m_repeatCoder.ResetPrevious();
}

// The caller asks CountFollows first and goes through the runs in the order CollectRepeatCounts
// saw them; otherwise index would pair a run with another run's count.
void CdfGenStringCompressor::WriteRepeatCount(const Run& r, std::size_t& index) {
    if (m_rle) {
        m_repeatCoder.WriteValue(m_counts[index], static_cast<int>(index));
        ++index;
    } else {
        m_out->WriteOnes(r.repeats);
        m_out->WriteBit(0);
    }
}

void CdfGenStringCompressor::WriteV2Head(bool unaryRepeats) {
    m_out->WriteBit(unaryRepeats ? 1 : 0);
    m_out->WriteVar5(static_cast<std::uint32_t>(atomSize));
    m_out->WriteVar5(m_maxLength);
    m_out->WriteBit(m_nullValues ? 1 : 0);
    if (m_nullValues) m_out->WriteVar5(static_cast<std::uint32_t>(nullAtom));
}

void CdfGenStringCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    if (atomSize != 1 && atomSize != 2 && atomSize != 4)
        decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "atomSize must be 1, 2 or 4");
    // Cuts nullAtom to the bits an atom can hold: with atomSize 1, -1 becomes 255.
    if (atomSize < 4) nullAtom &= static_cast<std::int32_t>(AtomMask());
    m_out = out;
    // Begin comes before the collecting because AddValue and the atom check below depend on m_runs
    // and m_symbols.
    Begin(newFormat);
    m_entries.clear();
    m_hashes.clear();
    std::fill(m_slots.begin(), m_slots.end(), 0);
    m_runList.clear();
    m_arena.Reset();
    m_nullValues = m_nullRuns = 0;
    m_nullEntry = -1;
    m_totalAtoms = 0;
    m_maxLength = 0;
    m_rows = 0;
    const bool collected = m_collector.Collect(values, true);
    const std::vector<CValueBytes>& vals = m_collector.Values();
    m_rows = collected ? static_cast<std::uint32_t>(vals.size()) : 0;
    // Runs of equal values.
    for (std::uint32_t i = 0; i < m_rows;) {
        const CValueBytes& v = vals[i];
        std::uint32_t j = i + 1;
        while (j < m_rows) {
            const CValueBytes& w = vals[j];
            if (w.null != v.null) break;
            if (!v.null && (w.size != v.size || (v.size && std::memcmp(w.data, v.data, v.size) != 0))) break;
            ++j;
        }
        // Rows a, a, b give the runs {a, repeats 1, first 0} and {b, repeats 0, first 2}.
        Run r{-1, j - i - 1, i, v.null};
        if (v.null) {
            m_nullValues += j - i;
            ++m_nullRuns;
        } else {
            if (v.size % static_cast<std::uint32_t>(atomSize) != 0)
                decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "text length is not a multiple of atomSize");
            const std::uint32_t atoms = v.size / static_cast<std::uint32_t>(atomSize);
            const std::size_t known = m_entries.size();
            r.entry = AddValue(v.data, v.size, j - i);
            // A value is checked when it first comes.
            if (m_symbols && m_entries.size() != known)
                for (std::uint32_t k = 0; k < atoms; ++k)
                    if (AtomAt(v.data, k) == 0)
                        decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "text holds the atom 0");
            m_totalAtoms += std::uint64_t{atoms} * (j - i);
            m_maxLength = std::max(m_maxLength, atoms);
        }
        m_runList.push_back(r);
        i = j;
    }
    // Also true for a column without rows or one that could not be collected, as both counts are
    // then 0.
    if (m_nullValues == m_rows) {
        WriteAllNull(newFormat);
        m_arena.Reset();
        return;
    }
    if (m_nullValues && !newFormat) {
        std::uint8_t bytes[4];
        decore::StoreUInt32(bytes, static_cast<std::uint32_t>(nullAtom));
        // The null word takes the counts of the null values and runs.
        const bool runs = m_runs;
        // AddValue would count a single run, while the nulls may form several: nulls in rows 0, 1
        // and 5 are 3 occurrences in 2 runs. If a real value has the same bytes, both share one
        // entry and their counts add up.
        m_runs = false;
        m_nullEntry = AddValue(bytes, static_cast<std::uint32_t>(atomSize), m_nullValues);
        m_runs = runs;
        if (m_runs) m_entries[static_cast<std::size_t>(m_nullEntry)].runs += m_nullRuns;
        for (Run& r : m_runList)
            if (r.null) r.entry = m_nullEntry;
        // Each null is written as one atom, so it adds one to the total and makes the maximum
        // length at least 1.
        m_totalAtoms += m_nullValues;
        m_maxLength = std::max<std::uint32_t>(m_maxLength, 1);
    }
    SortDictionary();
    WriteColumn(newFormat);
    // The entries point into the arena, so it can be emptied only after WriteColumn; m_entries
    // must not be read from here on.
    m_arena.Reset();
}

}  // namespace kvodb_utils
