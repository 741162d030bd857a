/*
 * Codes a column of 32-bit or 64-bit integers as Huffman-coded classes with raw payload bits,
 * relative either to one base value or to the previous value. Compress gathers the rows, Analyze
 * classifies them for both forms and keeps the cheaper one, and the header and row writers then
 * put out that form. The writers rely on state left by Analyze: the packed class pairs, the base,
 * the chosen form and its tree. A host that embeds the coder must therefore analyse before it
 * writes.
 */
#include "engine/Compressor/numlen.h"

#include <algorithm>
#include <limits>

#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {

template <class Int>
Int IntegerOf(const CdfValue& rec) {
    if constexpr (sizeof(Int) == 8)
        return rec.i64;
    else
        return rec.i32;
}

}  // namespace

// The returned pointers refer either to the accessor's own array or to the two caller vectors, so
// both must outlive their use. On the array path the vectors stay untouched. A null accessor or a
// negative count yields 0 rows.
template <class Int>
int CollectIntegers(ICdfDataAccessor* values, CdfValueKind kind, std::vector<Int>& valueStore,
                    std::vector<std::uint8_t>& nullStore, const Int** outValues, const std::uint8_t** outNulls) {
    *outValues = nullptr;
    *outNulls = nullptr;
    if (!values) return 0;
    const int n = std::max(0, values->GetCount());
    if (auto* typed = dynamic_cast<CTypeAccessor<Int>*>(values)) {
        if (Int* arr = typed->GetArray()) {
            *outValues = arr;
            // The null bytes lie directly behind the n values in the same block, one per row.
            // Without flags the null pointer stays unset, which tells callers that no row can be
            // null.
            if (typed->HasNullFlags()) *outNulls = reinterpret_cast<const std::uint8_t*>(arr + n);
            return n;
        }
    }
    valueStore.assign(static_cast<std::size_t>(n), 0);
    nullStore.assign(static_cast<std::size_t>(n), 0);
    values->Rewind();
    CdfValue rec;
    for (int i = 0; i < n; ++i) {
        // Reset for each row, so that a kind left over from the previous row cannot make an
        // unfilled record look valid.
        rec.kind = CdfValueKind::None;
        if (values->GetValue(&rec) && rec.kind == kind)
            valueStore[static_cast<std::size_t>(i)] = IntegerOf<Int>(rec);
        else
            nullStore[static_cast<std::size_t>(i)] = 1;
        values->Next();
    }
    *outValues = valueStore.data();
    *outNulls = nullStore.data();
    return n;
}

template int CollectIntegers<std::int32_t>(ICdfDataAccessor*, CdfValueKind, std::vector<std::int32_t>&,
                                           std::vector<std::uint8_t>&, const std::int32_t**, const std::uint8_t**);
template int CollectIntegers<std::int64_t>(ICdfDataAccessor*, CdfValueKind, std::vector<std::int64_t>&,
                                           std::vector<std::uint8_t>&, const std::int64_t**, const std::uint8_t**);

// Each row gets both classes packed into one word, delta in the upper half and base in the lower.
// For 10, 12, 11 the deltas 10, 2, -1 have classes 12, 4, 3; the mean 11 gives differences -1, 1,
// 0 with classes 3, 1, 0, so the first entry is 12 << 16 | 3.
template <class Int>
void CdfNumLenCompressorT<Int>::Analyze(const Int* values, const std::uint8_t* nulls, int n, bool newFormat) {
    m_rows = n;
    m_stats.assign(static_cast<std::size_t>(n), 0);
    std::uint32_t hist[kClasses] = {};
    m_nullCount = 0;
    UInt prev = 0;
    CNumLenMean<Int> mean;
    for (int i = 0; i < n; ++i) {
        const bool isNull = nulls && nulls[i];
        if (isNull) ++m_nullCount;
        // A V9 null takes no part in the mean and leaves prev alone, so the next delta spans the
        // gap: 5, null, 7 gives deltas 5 and 2.
        if (isNull && newFormat) {
            m_stats[static_cast<std::size_t>(i)] = kNullClass << 16;
            ++hist[kNullClass];
            continue;
        }
        // Unsigned arithmetic lets a difference wrap instead of overflowing; adding it back modulo
        // the word size restores the value.
        const UInt v = static_cast<UInt>(values[i]);
        const std::uint32_t cls = NumLenClass(static_cast<Int>(v - prev));
        m_stats[static_cast<std::size_t>(i)] = cls << 16;
        ++hist[cls];
        prev = v;
        mean.Add(values[i]);
    }
    // Also true for zero rows, since 0 == 0. Leaving here keeps the mean from dividing by a zero
    // count, and no tree is built.
    m_allNull = m_nullCount == n;
    if (m_allNull) {
        m_baseForm = true;
        m_total = 32;
        return;
    }
    m_deltaTotal = m_deltaTree.Build(hist, kClasses) + HistogramPayloadBits(hist, kClasses);
    m_deltaTotal += m_deltaTree.EstimateSize(newFormat);
    const bool is64 = sizeof(Int) == 8;
    // The allow switches act on 32-bit values only; 64-bit columns compare both forms regardless.
    if (!is64 && !allowBase) {
        m_baseForm = false;
        m_baseTotal = std::numeric_limits<std::uint64_t>::max();
        m_total = m_deltaTotal;
        return;
    }
    m_base = mean.Get();
    std::uint32_t bhist[kClasses] = {};
    for (int i = 0; i < n; ++i) {
        std::uint32_t& st = m_stats[static_cast<std::size_t>(i)];
        std::uint32_t cls;
        if (newFormat && nulls && nulls[i])
            cls = kNullClass;
        else
            cls = NumLenClass(static_cast<Int>(static_cast<UInt>(values[i]) - static_cast<UInt>(m_base)));
        st |= cls;
        ++bhist[cls];
    }
    m_baseTotal = m_baseTree.Build(bhist, kClasses) + HistogramPayloadBits(bhist, kClasses);
    m_baseTotal += m_baseTree.EstimateSize(newFormat);
    const bool deltaAllowed = is64 || allowDelta;
    // A tie goes to the base form, because delta must be strictly smaller.
    m_baseForm = !(deltaAllowed && m_deltaTotal < m_baseTotal);
    m_total = m_baseForm ? m_baseTotal : m_deltaTotal;
}

// Fetches the code table at once, so a host can write values even if it puts the header elsewhere
// or later.
template <class Int>
void CdfNumLenCompressorT<Int>::AnalyzeArray(const Int* values, int count) {
    Analyze(values, nullptr, std::max(0, count), true);
    m_codes = ChosenTree().GetCodeTable();
}

template <class Int>
std::uint64_t CdfNumLenCompressorT<Int>::EstimatedBits(bool newFormat) const {
    if (m_allNull) return 32;
    if (newFormat) return m_total;
    const CHuffTree& t = ChosenTree();
    // The V2 dictionary adds its leaf count and one class per leaf, each in 6-bit Var5 groups.
    std::uint64_t bits = m_total + 6 * Var5Groups(static_cast<std::uint64_t>(t.Count()));
    for (std::uint32_t s : t.LeafSymbols()) bits += 6 * Var5Groups(s);
    return bits;
}

// The caller supplies the class, which must be that of number, since the payload length is taken
// from it.
template <class Int>
void CdfNumLenCompressorT<Int>::PutNumber(Int number, std::uint32_t cls) {
    PutCodedNumber(m_out, m_codes, number, cls);
}

template <class Int>
void CdfNumLenCompressorT<Int>::WriteNumLenHeader(bool newFormat) {
    const CHuffTree& tree = ChosenTree();
    m_codes = tree.GetCodeTable();
    const bool hasNulls = m_nullCount > 0;
    m_out->WriteBit(0);
    m_out->WriteBit(hasNulls ? 1 : 0);
    if (hasNulls) {
        if (newFormat) {
            // V9 names the null class by its leaf position in the chosen tree, not by a value.
            const int leaf = tree.IndexOf(kNullClass);
            if (leaf < 0) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "nullVal not found");
            m_out->WriteVar5(static_cast<std::uint32_t>(leaf));
        } else {
            WriteVarOf(m_out, static_cast<Int>(nullValue));
        }
    }
    m_out->WriteBit(m_baseForm ? 1 : 0);
    if (m_baseForm) WriteVarOf(m_out, m_base);
    m_out->WriteBit(0);  // multFlag
    if (!newFormat) m_out->WriteBit(1);  // directFlag
    tree.WriteTree(m_out, newFormat);
}

template <class Int>
void CdfNumLenCompressorT<Int>::WriteDictionaryHeader() {
    const CHuffTree& tree = ChosenTree();
    m_codes = tree.GetCodeTable();
    m_out->WriteBit(0);
    m_out->WriteBit(0);
    m_out->WriteBit(m_baseForm ? 1 : 0);
    if (m_baseForm) WriteVarOf(m_out, m_base);
    m_out->WriteBit(0);  // multFlag
    m_out->WriteBit(0);  // directFlag: dictionary follows
    tree.WriteTreeWithVarValues(m_out);
}

// Writes fixed fields and a one-leaf tree by hand, as Analyze stops before building any tree for
// such a column.
template <class Int>
void CdfNumLenCompressorT<Int>::WriteAllNull(bool newFormat) {
    m_out->WriteBit(0);
    m_out->WriteBit(1);
    if (newFormat) {
        m_out->WriteVar5(0);
        m_out->WriteBit(0);
        m_out->WriteBit(0);
    } else {
        WriteVarOf(m_out, static_cast<Int>(nullValue));
        m_out->WriteBit(1);
        WriteVarOf(m_out, static_cast<Int>(nullValue));
        m_out->WriteBit(0);
        m_out->WriteBit(1);
    }
    m_out->WriteVar5(1);
    m_out->WriteVar5(1);
    m_out->WriteBits(0, 1);
}

// Needs m_codes from the header writer and the same values, nulls and format that Analyze saw;
// prev must advance exactly as it did there, or the stored classes would not fit the differences.
template <class Int>
template <class Stream>
void CdfNumLenCompressorT<Int>::WriteRows(Stream* out, const Int* values, const std::uint8_t* nulls, int n, bool newFormat) {
    const std::uint32_t nullCode = m_codes[kNullClass];
    UInt prev = 0;
    const UInt base = static_cast<UInt>(m_base);
    const std::uint32_t* stats = m_stats.data();
    const std::uint32_t* codes = m_codes;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t st = stats[i];
        if (newFormat && nulls && nulls[i]) {
            // A table entry holds the code in its low 24 bits and the code length in the top 8.
            out->WriteBits(nullCode & 0xFFFFFFu, nullCode >> 24);
            continue;
        }
        const UInt v = static_cast<UInt>(values[i]);
        if (m_baseForm) {
            PutCodedNumber(out, codes, static_cast<Int>(v - base), st & 0xFFFFu);
        } else {
            PutCodedNumber(out, codes, static_cast<Int>(v - prev), st >> 16);
            prev = v;
        }
    }
}

template <class Int>
void CdfNumLenCompressorT<Int>::Compress(ICdfDataAccessor* accessor, bool newFormat, CdfBitStream* out) {
    m_out = out;
    std::vector<Int> store;
    const Int* values = nullptr;
    const std::uint8_t* nulls = nullptr;
    const CdfValueKind kind = sizeof(Int) == 8 ? CdfValueKind::Int64 : CdfValueKind::Int32;
    const int n = CollectIntegers<Int>(accessor, kind, store, m_workNulls, &values, &nulls);
    // The substitution goes into a copy because values may point into the accessor's own array.
    // The null bytes are still passed on, so that Analyze can count nulls and detect an all-null
    // column.
    if (!newFormat && nulls) {
        // V2 codes a null row as the null value.
        m_work.assign(values, values + n);
        for (int i = 0; i < n; ++i)
            if (nulls[i]) m_work[static_cast<std::size_t>(i)] = static_cast<Int>(nullValue);
        values = m_work.data();
    }
    Analyze(values, nulls, n, newFormat);
    constexpr int spare = sizeof(Int) == 8 ? 40 : 20;
    if (m_allNull) {
        out->Reserve(NumLenTraits<Int>::kAllNullReserve);
        WriteAllNull(newFormat);
        if (newFormat) out->WriteHeader(out->AlignAndSum(), 0);
        out->Finish();
        return;
    }
    out->Reserve(ReserveFor(m_total, spare));
    WriteNumLenHeader(newFormat);
    std::uint16_t headerSum = 0;
    // Has to come before the first row: it closes the header on a byte boundary and takes its sum
    // apart from that of the values.
    if (newFormat) headerSum = out->AlignAndSum();
    // Resolving the stream type once per column spares the row loop a virtual call on each write.
    if (auto* buffered = dynamic_cast<CdfBufferBitStream*>(out))
        WriteRows(buffered, values, nulls, n, newFormat);
    else
        WriteRows(out, values, nulls, n, newFormat);
    if (newFormat) out->WriteHeader(headerSum, out->AlignAndSum());
    out->Finish();
}

template class CdfNumLenCompressorT<std::int32_t>;
template class CdfNumLenCompressorT<std::int64_t>;

}  // namespace kvodb_utils
