/*
 * Collapses the column into runs, prices two ways of coding the run values and writes the cheaper
 * one with the repeat counts interleaved. Compress only gathers the integers; CompressNumbers does
 * the work and is also open to derived classes that already hold an array. The run arrays and
 * m_classes share one index, and WriteRuns walks them in the order they were analyzed. Columns
 * with no non-null run branch off to WriteAllNull before either tree is built.
 */
#include "engine/Compressor/rlenumlen.h"

#include <algorithm>
#include <limits>

#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

template <class Int>
void CdfRleNumLenCompressorT<Int>::Compress(ICdfDataAccessor* accessor, bool newFormat, CdfBitStream* out) {
    const Int* values = nullptr;
    const std::uint8_t* nulls = nullptr;
    const CdfValueKind kind = sizeof(Int) == 8 ? CdfValueKind::Int64 : CdfValueKind::Int32;
    const int n = CollectIntegers<Int>(accessor, kind, m_store, m_nullStore, &values, &nulls);
    CompressNumbers(values, nulls, n, newFormat, out);
}

// Describes the column as a single run, so the body is just the repeat count; no code is written
// for the value itself. The fixed bits mirror the header order of CompressNumbers: V9 announces
// null leaf 0 and the delta form, while V2 announces nullValue both as the null value and as the
// base.
template <class Int>
void CdfRleNumLenCompressorT<Int>::WriteAllNull(int rows, bool newFormat, CdfBitStream* out) {
    const std::int32_t repeat = rows - 1;
    m_runCoder.SetStream(out);
    m_runCoder.AnalyzeArray(&repeat, 1);
    const std::uint64_t extra = sizeof(Int) == 8 ? 40 : 24;
    out->Reserve(ReserveFor(m_runCoder.EstimatedBits(newFormat), extra));
    m_runCoder.ResetPrevious();
    if (newFormat)
        m_runCoder.WriteNumLenHeader(true);
    else
        m_runCoder.WriteDictionaryHeader();
    out->WriteBit(0);
    out->WriteBit(1);
    if (newFormat) {
        out->WriteVar5(0);
        out->WriteBit(0);
        out->WriteBit(0);
    } else {
        WriteVarOf(out, static_cast<Int>(nullValue));
        out->WriteBit(1);
        WriteVarOf(out, static_cast<Int>(nullValue));
        out->WriteBit(0);
        out->WriteBit(1);
    }
    // Takes the place of the value tree in the normal layout.
    out->WriteVar5(1);
    out->WriteVar5(1);
    out->WriteBits(0, 1);
    std::uint16_t headerSum = 0;
    if (newFormat) headerSum = out->AlignAndSum();
    m_runCoder.WriteValue(repeat, 0);
    if (newFormat) out->WriteHeader(headerSum, out->AlignAndSum());
    out->Finish();
}

// Rows 5 5 5 null null 7 become the runs 5, null, 7 with repeats 2, 1, 0. In V9 the deltas are 5,
// the null class and 2, since the null leaves prev at 5. In V2 with nullValue -1 they are 5, -6
// and 8.
template <class Int>
void CdfRleNumLenCompressorT<Int>::CompressNumbers(const Int* values, const std::uint8_t* nulls, int n, bool newFormat,
                                                   CdfBitStream* out) {
    m_out = out;
    const Int nv = static_cast<Int>(nullValue);
    // Runs.
    m_runValues.clear();
    m_runNull.clear();
    m_repeats.clear();
    for (int i = 0; i < n; ++i) {
        const bool isNull = nulls && nulls[i];
        const Int v = isNull ? Int{0} : values[i];
        if (!m_runValues.empty()) {
            const bool lastNull = m_runNull.back() != 0;
            // Null and non-null rows do not merge, even when a real value equals nullValue. In V2
            // such neighbours become two runs with a delta of 0 between them.
            if ((isNull && lastNull) || (!isNull && !lastNull && m_runValues.back() == v)) {
                ++m_repeats.back();
                continue;
            }
        }
        // V2 has no null class, so the run takes nullValue as its number and goes through the
        // delta, mean and base steps like any other value.
        m_runValues.push_back(isNull && !newFormat ? nv : v);
        m_runNull.push_back(isNull ? 1 : 0);
        m_repeats.push_back(0);
    }
    const int runs = static_cast<int>(m_runValues.size());
    int nullRuns = 0;
    for (std::uint8_t b : m_runNull) nullRuns += b;
    // A column without rows has 0 runs and 0 null runs, so it also goes this way.
    if (nullRuns == runs) {
        WriteAllNull(n, newFormat, out);
        return;
    }
    // Delta form.
    m_classes.assign(static_cast<std::size_t>(runs), 0);
    std::uint32_t hist[kClasses] = {};
    UInt prev = 0;
    CNumLenMean<Int> mean;
    for (int r = 0; r < runs; ++r) {
        if (newFormat && m_runNull[static_cast<std::size_t>(r)]) {
            m_classes[static_cast<std::size_t>(r)] = kNullClass << 16;
            ++hist[kNullClass];
            continue;
        }
        const Int v = m_runValues[static_cast<std::size_t>(r)];
        // The subtraction is done unsigned so that distant values wrap instead of overflowing;
        // WriteRuns must compute it the same way for the class to fit.
        const std::uint32_t cls = NumLenClass(static_cast<Int>(static_cast<UInt>(v) - prev));
        m_classes[static_cast<std::size_t>(r)] = cls << 16;
        ++hist[cls];
        prev = static_cast<UInt>(v);
        // The mean weighs a run once, however many rows it covers.
        mean.Add(v);
    }
    std::uint64_t deltaTotal = m_deltaTree.Build(hist, kClasses) + HistogramPayloadBits(hist, kClasses);
    // Stays at the maximum when the base form is not allowed, so the comparison below then picks
    // the delta form and the reservation uses its total.
    std::uint64_t baseTotal = std::numeric_limits<std::uint64_t>::max();
    const bool baseAllowed = sizeof(Int) == 8 || m_allowBase;
    if (baseAllowed) {
        m_base = mean.Get();
        std::uint32_t bhist[kClasses] = {};
        for (int r = 0; r < runs; ++r) {
            std::uint32_t cls;
            if (newFormat && m_runNull[static_cast<std::size_t>(r)])
                cls = kNullClass;
            else
                cls = NumLenClass(static_cast<Int>(static_cast<UInt>(m_runValues[static_cast<std::size_t>(r)]) - static_cast<UInt>(m_base)));
            // Fills the low half left at 0 by the delta pass, so one word per run holds both
            // classes until the form is chosen.
            m_classes[static_cast<std::size_t>(r)] |= cls;
            ++bhist[cls];
        }
        baseTotal = m_baseTree.Build(bhist, kClasses) + HistogramPayloadBits(bhist, kClasses);
        baseTotal += m_baseTree.EstimateSize(newFormat);
    }
    m_runCoder.SetStream(out);
    m_runCoder.AnalyzeArray(m_repeats.data(), runs);
    const std::uint64_t runEstimate = m_runCoder.EstimatedBits(newFormat);
    deltaTotal += m_deltaTree.EstimateSize(newFormat);
    m_baseForm = !(deltaTotal < baseTotal);
    const CHuffTree& tree = m_baseForm ? m_baseTree : m_deltaTree;
    const std::uint32_t* codes = tree.GetCodeTable();

    const std::uint64_t spare = sizeof(Int) == 8 ? 40 : 20;
    out->Reserve(ReserveFor(std::min(deltaTotal, baseTotal), runEstimate + spare));
    m_runCoder.ResetPrevious();
    if (newFormat)
        m_runCoder.WriteNumLenHeader(true);
    else
        m_runCoder.WriteDictionaryHeader();
    out->WriteBit(0);
    out->WriteBit(nullRuns ? 1 : 0);
    if (nullRuns) {
        if (newFormat) {
            // V9 identifies null by the position of its leaf in the chosen tree, so the lookup
            // must use the same tree that is written below.
            const int leaf = tree.IndexOf(kNullClass);
            if (leaf < 0) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "nullVal not found");
            out->WriteVar5(static_cast<std::uint32_t>(leaf));
        } else {
            WriteVarOf(out, nv);
        }
    }
    out->WriteBit(m_baseForm ? 1 : 0);
    if (m_baseForm) WriteVarOf(out, m_base);
    out->WriteBit(0);  // multFlag
    const bool dictionary = !newFormat && sizeof(Int) == 4 && m_dictionaryTree;
    if (!newFormat) out->WriteBit(dictionary ? 0 : 1);
    if (dictionary)
        tree.WriteTreeWithVarValues(out);
    else
        tree.WriteTree(out, newFormat);
    std::uint16_t headerSum = 0;
    if (newFormat) headerSum = out->AlignAndSum();
    // Both branches instantiate the same template body, so they produce the same sequence of
    // writes; the cast only gives WriteRuns the concrete stream type.
    if (auto* buffered = dynamic_cast<CdfBufferBitStream*>(out))
        WriteRuns(buffered, codes, newFormat);
    else
        WriteRuns(out, codes, newFormat);
    if (newFormat) out->WriteHeader(headerSum, out->AlignAndSum());
    out->Finish();
}

// Writes a run's value and then its repeat count before moving on, so the two kinds of code
// alternate in the body. The run coder receives the run index r, matching the order in which
// AnalyzeArray saw m_repeats.
template <class Int>
template <class Stream>
void CdfRleNumLenCompressorT<Int>::WriteRuns(Stream* out, const std::uint32_t* codes, bool newFormat) {
    const std::uint32_t nullCode = codes[kNullClass];
    UInt prev = 0;
    const UInt base = static_cast<UInt>(m_base);
    const int runs = static_cast<int>(m_runValues.size());
    for (int r = 0; r < runs; ++r) {
        const std::uint32_t st = m_classes[static_cast<std::size_t>(r)];
        if (newFormat && m_runNull[static_cast<std::size_t>(r)]) {
            // A code table entry holds the code in its low 24 bits and the length above them:
            // 0x03000005 would write the value 5 in 3 bits. prev is left alone, as in the delta
            // pass.
            out->WriteBits(nullCode & 0xFFFFFFu, nullCode >> 24);
        } else {
            const UInt v = static_cast<UInt>(m_runValues[static_cast<std::size_t>(r)]);
            if (m_baseForm) {
                PutCodedNumber(out, codes, static_cast<Int>(v - base), st & 0xFFFFu);
            } else {
                PutCodedNumber(out, codes, static_cast<Int>(v - prev), st >> 16);
                prev = v;
            }
        }
        m_runCoder.WriteValueTo(out, m_repeats[static_cast<std::size_t>(r)], r);
    }
}

// The header declares these two widths extern, so their member code has to be emitted here.
template class CdfRleNumLenCompressorT<std::int32_t>;
template class CdfRleNumLenCompressorT<std::int64_t>;

}  // namespace kvodb_utils
