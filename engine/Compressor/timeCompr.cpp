/*
 * Packs a date-time column into a bit stream as whole seconds plus, on request, the milliseconds.
 * Compress splits the values into m_seconds, m_nulls and m_ms. Analyze then prices a delta form
 * against a distance-from-mean form and leaves the choice, trees, classes and mean in members.
 * Write only replays that state, so it must run after Analyze on the same column. m_seconds,
 * m_nulls and m_classes have one entry per row, while m_ms has one per non-null row.
 */
#include "engine/Compressor/timeCompr.h"

#include <cmath>

#include "engine/Compressor/classCoder.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Compressor\\timeDate";
constexpr std::uint32_t kNull = 255;
constexpr int kClasses = 256;

// C++ division truncates toward zero, so a negative remainder means the quotient is one too high.
// For v = -1 the quotient 0 becomes -1, which leaves 999 milliseconds.
inline std::int64_t FloorDiv1000(std::int64_t v) {
    std::int64_t q = v / 1000;
    if (v % 1000 < 0) --q;
    return q;
}
}  // namespace

void CdfTimeCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    if (!newFormat) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "TimeDate compressor not supported (V2 version)");
    m_out = out;
    const int n = values ? std::max(0, values->GetCount()) : 0;
    m_seconds.assign(static_cast<std::size_t>(n), 0);
    m_nulls.assign(static_cast<std::size_t>(n), 0);
    m_ms.clear();
    const decore::datetime_t* arr = nullptr;
    if (auto* typed = dynamic_cast<CTypeAccessor<decore::datetime_t>*>(values)) arr = typed->GetArray();
    if (n > 0 && !arr) values->Rewind();
    CdfValue rec;
    for (int i = 0; i < n; ++i) {
        std::int64_t v = 0;
        if (arr) {
            // The typed array carries no null marks here, so each of its elements counts as a
            // value.
            v = arr[i].ms;
        } else {
            // Reset for each row, so that a kind left by the row before cannot pass for this
            // row's.
            rec.kind = CdfValueKind::None;
            const bool ok = values->GetValue(&rec) && rec.kind == kCdfDateTimeKind;
            // Advance before the null test, because the continue below would otherwise leave the
            // accessor on the same row.
            values->Next();
            if (!ok) {
                m_nulls[static_cast<std::size_t>(i)] = 1;
                continue;
            }
            v = rec.i64;
        }
        const std::int64_t s = FloorDiv1000(v);
        m_seconds[static_cast<std::size_t>(i)] = s;
        // v - 1000 s, 0..999 (v % 1000 avoids the overflow of 1000 s at the range ends).
        if (keepMilliseconds) m_ms.push_back(static_cast<std::int32_t>((v % 1000 + 1000) % 1000));
    }
    Analyze();
    if (m_allNull) {
        out->Reserve(1);
        out->WriteBit(1);
        out->Finish();
        return;
    }
    out->Reserve(ReserveFor(m_size, 36));
    Write();
    out->Finish();
}

void CdfTimeCompressor::Analyze() {
    const std::size_t n = m_seconds.size();
    m_classes.assign(n, 0);
    std::uint32_t hist[kClasses] = {};
    m_nullCount = 0;
    std::uint64_t prev = 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (m_nulls[i]) {
            // The delta class sits in the upper half; the lower half must stay zero until the base
            // class is OR-ed in below.
            m_classes[i] = kNull << 16;
            ++hist[kNull];
            ++m_nullCount;
            continue;
        }
        const std::uint64_t s = static_cast<std::uint64_t>(m_seconds[i]);
        // A double total cannot wrap as a 64-bit one could. Its rounding does no harm, since the
        // offsets are taken from the same m_mean that is written to the stream.
        sum += static_cast<double>(m_seconds[i]);
        const std::uint32_t cls = NumLenClass(static_cast<std::int64_t>(s - prev));
        m_classes[i] = cls << 16;
        ++hist[cls];
        // Null rows skip this, so a delta spans them: seconds 100, null, 103 give the deltas 100
        // and 3.
        prev = s;
    }
    // An empty column also lands here, since 0 == 0. The return below keeps the mean from being
    // divided by a zero count.
    m_allNull = static_cast<std::size_t>(m_nullCount) == n;
    if (m_allNull) return;
    std::uint64_t deltaSize = m_deltaTree.Build(hist, kClasses) + ClassPayloadBits(hist, kClasses);
    std::uint64_t baseSize = 0;
    if (keepMilliseconds) {
        m_msCoder.AnalyzeArray(m_ms.data(), static_cast<int>(m_ms.size()));
        // The milliseconds cost the same in both forms and cannot sway the choice, but m_size
        // needs them for the reservation.
        const std::uint64_t ms = m_msCoder.EstimatedBits(true);
        deltaSize += ms;
        baseSize += ms;
    }
    // Truncation toward zero; a mean outside the 64-bit range saturates (the
    // offsets then wrap like the decoder's sums).
    const double q = sum / static_cast<double>(n - static_cast<std::size_t>(m_nullCount));
    m_mean = q >= 9.2233720368547758e18 ? INT64_MAX : q <= -9.2233720368547758e18 ? INT64_MIN : static_cast<std::int64_t>(q);
    std::uint32_t bhist[kClasses] = {};
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t cls = kNull;
        if (!m_nulls[i])
            cls = NumLenClass(static_cast<std::int64_t>(static_cast<std::uint64_t>(m_seconds[i]) - static_cast<std::uint64_t>(m_mean)));
        m_classes[i] |= cls;
        ++bhist[cls];
    }
    baseSize += m_baseTree.Build(bhist, kClasses) + ClassPayloadBits(bhist, kClasses);
    deltaSize += m_deltaTree.EstimateSize(true);
    baseSize += m_baseTree.EstimateSize(true);
    // On a tie the base form wins; delta must be strictly smaller.
    m_baseForm = !(deltaSize < baseSize);
    m_size = m_baseForm ? baseSize : deltaSize;
}

void CdfTimeCompressor::Write() {
    CdfBitStream* out = m_out;
    const CHuffTree& tree = m_baseForm ? m_baseTree : m_deltaTree;
    const std::uint32_t* codes = tree.GetCodeTable();
    out->WriteBit(0);  // all-null bit
    if (keepMilliseconds)
        out->WriteBits(3, 2);
    else
        out->WriteBit(0);
    WriteClassTreeFields(out, tree, m_nullCount != 0, kNull, m_baseForm, m_mean, kFile);
    if (keepMilliseconds) {
        // The embedded coder was analyzed in Analyze. Its header belongs before the alignment, so
        // that the first sum is taken after it.
        m_msCoder.SetStream(out);
        m_msCoder.WriteNumLenHeader(true);
        m_msCoder.ResetPrevious();
    }
    const std::uint16_t headerSum = out->AlignAndSum();
    const std::uint32_t nullCode = codes[kNull];
    std::uint64_t prev = 0;
    // Index into m_ms, which skips nulls: with a null in row 1, row 2 reads m_ms[1].
    int k = 0;
    for (std::size_t i = 0; i < m_seconds.size(); ++i) {
        const std::uint32_t st = m_classes[i];
        if (m_nulls[i]) {
            // A code table entry holds the code in its low 24 bits and the bit length in the top
            // 8: 0x03000005 writes the value 5 in 3 bits.
            out->WriteBits(nullCode & 0xFFFFFFu, nullCode >> 24);
            continue;
        }
        const std::uint64_t s = static_cast<std::uint64_t>(m_seconds[i]);
        if (m_baseForm) {
            PutClassNumber(out, codes[st & 0xFFFFu], st & 0xFFFFu, static_cast<std::int64_t>(s - static_cast<std::uint64_t>(m_mean)));
        } else {
            PutClassNumber(out, codes[st >> 16], st >> 16, static_cast<std::int64_t>(s - prev));
            prev = s;
        }
        if (keepMilliseconds) {
            m_msCoder.WriteValue(m_ms[static_cast<std::size_t>(k)], k);
            ++k;
        }
    }
    out->WriteHeader(headerSum, out->AlignAndSum());
}

}  // namespace kvodb_utils
