/*
 * Turns a column of doubles into scaled 32-bit integers, as differences between neighbours or as
 * offsets from the mean, and writes them with class codes. Compress copies the column into
 * m_values and m_nulls, Analyze works out both modes and picks one, and Write emits the picked
 * mode. Analyze leaves its results in members, so the writers need it to have run on the same
 * values and format flag. KeepsValues runs the same analysis without a stream and overwrites the
 * same members. A column without a non-null value, the empty one included, goes through
 * WriteAllNull.
 */
#include "engine/Compressor/fixCompr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/Compressor/classCoder.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Compressor\\fixed";
constexpr std::uint32_t kNull = 127;
constexpr int kClasses = 128;
constexpr double kLimit = 2147483647.0;
// Size given to a mode that cannot be used, so that the size comparison falls to the other one.
// Nothing may be added to it, since the sum would wrap round to a small size.
constexpr std::uint64_t kImpossible = std::numeric_limits<std::uint64_t>::max();

// 10^n by repeated squaring over the bits of |n|; the reciprocal for n < 0.
double Scale(std::int32_t n) {
    // Negating in unsigned arithmetic keeps n = -2^31 defined. For n = 5 (binary 101) the loop
    // multiplies s by 10 and then by 10^4.
    std::uint32_t e = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    double s = 1, b = 10;
    for (; e; e >>= 1, b *= b)
        if (e & 1) s *= b;
    return n < 0 ? 1 / s : s;
}

void WriteDouble(CdfBitStream* out, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    out->WriteWordPair(static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32));
}
}  // namespace

double FixUnit(std::int32_t decimals) {
    // Repeated multiplication, stopped once the product has reached 0 or
    // infinity (where it stays): a count read from a file may be 2^31.
    double u = 1;
    if (decimals >= 1) {
        // The rounding error of each step is part of the result: three steps give
        // 0.0010000000000000002, not the double nearest 0.001. A power function in place of the
        // loop would change what FixReader returns.
        for (std::int32_t k = 0; k < decimals && u != 0; ++k) u *= 0.1;
    } else {
        const std::uint32_t e = 0u - static_cast<std::uint32_t>(decimals);
        for (std::uint32_t k = 0; k < e / 8 && !std::isinf(u); ++k) u *= 1e8;
        for (std::uint32_t k = 0; k < e % 8 && !std::isinf(u); ++k) u *= 10;
    }
    return u;
}

void CdfFixCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    m_out = out;
    const int n = values ? std::max(0, values->GetCount()) : 0;
    const double* arr = nullptr;
    const std::uint8_t* flags = nullptr;
    if (auto* typed = dynamic_cast<CTypeAccessor<double>*>(values)) {
        arr = typed->GetArray();
        if (arr && typed->HasNullFlags()) flags = reinterpret_cast<const std::uint8_t*>(arr + n);
    }
    if (arr) {
        Take(arr, flags, static_cast<std::size_t>(n));
    } else {
        m_values.assign(static_cast<std::size_t>(n), 0.0);
        m_nulls.assign(static_cast<std::size_t>(n), 0);
        if (n > 0) values->Rewind();
        CdfValue rec;
        for (int i = 0; i < n; ++i) {
            // Reset for each row, so that a kind left over from the previous row cannot pass for
            // this one's.
            rec.kind = CdfValueKind::None;
            const bool isNull = !(values->GetValue(&rec) && rec.kind == kCdfDoubleKind);
            const double v = isNull ? 0.0 : std::bit_cast<double>(rec.i64);
            values->Next();
            m_nulls[static_cast<std::size_t>(i)] = isNull || std::isnan(v) ? 1 : 0;
            m_values[static_cast<std::size_t>(i)] = m_nulls[static_cast<std::size_t>(i)] ? 0.0 : v;
        }
    }
    Analyze(newFormat);
    if (m_allNull) {
        out->Reserve(36);
        WriteAllNull(newFormat);
        out->Finish();
        return;
    }
    out->Reserve(ReserveFor(m_size, 36));
    Write(newFormat);
    out->Finish();
}

void CdfFixCompressor::Take(const double* values, const std::uint8_t* nulls, std::size_t n) {
    m_values.assign(n, 0.0);
    m_nulls.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // NaN is taken for null, so Analyze does not meet it as a value. Infinity is kept, fails
        // the limit test in both modes and makes Analyze throw.
        const bool isNull = (nulls && nulls[i]) || std::isnan(values[i]);
        m_nulls[i] = isNull ? 1 : 0;
        m_values[i] = isNull ? 0.0 : values[i];
    }
}

bool CdfFixCompressor::KeepsValues(const double* values, const std::uint8_t* nulls, std::size_t n, bool newFormat) {
    Take(values, nulls, n);
    try {
        Analyze(newFormat);
    } catch (const decore::Exception&) {
        return false;  // neither mode fits 32 bits
    }
    // With nothing but nulls Analyze returns before it judges a mode and m_keeps stays false, so
    // m_allNull has to be asked as well.
    return m_allNull || m_keeps;
}

bool CdfFixCompressor::ReadsBack(bool meanMode, bool newFormat) const {
    FixReader reader(meanMode, m_mean, precision);
    const bool replaced = !newFormat && m_nullCount > 0;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const bool skip = m_nulls[i] && newFormat;
        // A V9 null has no integer; with a finite unit, 0 leaves the running sum as it is. V2
        // nulls feed their own integer, because the sum passes through the replacement value
        // there.
        const double v = reader.Next(skip ? 0 : meanMode ? m_offsets[i] : m_diffs[i]);
        if (m_nulls[i]) continue;
        if (std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(m_values[i])) return false;
        // V2: the reader takes a value within a unit of the replacement for null.
        if (replaced && std::fabs(v - nullDouble) < reader.Unit()) return false;
    }
    return true;
}

// The offsets need a second pass, because the mean is known only once the sum is complete. With 2
// decimals, 1.23, 1.25 and 1.30 become 123, 125 and 130, so the differences are 123, 2 and 5; the
// mean is floor(3.78 / 3) = 1 and the offsets are 23, 25 and 30.
void CdfFixCompressor::Analyze(bool newFormat) {
    const std::size_t n = m_values.size();
    const double s = Scale(precision);
    m_classes.assign(n, 0);
    m_diffs.assign(n, 0);
    m_offsets.assign(n, 0);
    std::uint32_t hist[kClasses] = {};
    m_nullCount = 0;
    m_keeps = false;
    for (std::uint8_t f : m_nulls) m_nullCount += f;
    m_allNull = static_cast<std::size_t>(m_nullCount) == n;
    if (m_allNull) return;
    // The value a row codes: V2 nulls travel as the replacement.
    auto valueOf = [&](std::size_t i, bool& skip) {
        skip = m_nulls[i] && newFormat;
        return m_nulls[i] ? nullDouble : m_values[i];
    };
    bool diffPossible = true;
    double p = 0, sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool skip;
        const double v = valueOf(i, skip);
        if (skip) {
            // p is left alone, so the next value's difference reaches back over the null.
            m_classes[i] = kNull << 16;
            continue;
        }
        sum += v;
        // The mean still needs the sum of the remaining rows, so the loop goes on without
        // differences.
        if (!diffPossible) continue;
        const double q = std::floor(s * v + 0.5);
        const double d = q - p;
        // Written as a negated <= so that NaN fails too; a plain > would let it through to the
        // integer cast.
        if (!(std::fabs(d) <= kLimit)) {
            diffPossible = false;
            continue;
        }
        const auto di = static_cast<std::int32_t>(d);
        const std::uint32_t cls = NumLenClass(di);
        m_diffs[i] = di;
        // Assigns the whole word and leaves the low half 0, into which the second pass ORs the
        // mean class.
        m_classes[i] = cls << 16;
        ++hist[cls];
        p = q;
    }
    if (newFormat) hist[kNull] = static_cast<std::uint32_t>(m_nullCount);
    std::uint64_t diffSize = kImpossible;
    if (diffPossible) diffSize = m_diffTree.Build(hist, kClasses) + ClassPayloadBits(hist, kClasses);
    // Not 0, because a column of nulls alone has returned above. V2 nulls are counted, as their
    // replacement is in the sum.
    const std::size_t k = newFormat ? n - static_cast<std::size_t>(m_nullCount) : n;
    m_mean = std::floor(sum / static_cast<double>(k));
    std::uint32_t mhist[kClasses] = {};
    if (newFormat) mhist[kNull] = static_cast<std::uint32_t>(m_nullCount);
    bool meanPossible = true;
    for (std::size_t i = 0; i < n; ++i) {
        bool skip;
        const double v = valueOf(i, skip);
        if (skip) {
            m_classes[i] |= kNull;
            continue;
        }
        const double r = std::floor((v - m_mean) * s + 0.5);
        if (!(std::fabs(r) <= kLimit)) {
            // The column is refused when both modes fail. If the mean mode alone fails, its
            // offsets stay incomplete, but it can no longer be picked.
            if (!diffPossible) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Exceeding values");
            meanPossible = false;
            break;
        }
        const auto ri = static_cast<std::int32_t>(r);
        const std::uint32_t cls = NumLenClass(ri);
        m_offsets[i] = ri;
        m_classes[i] |= cls;
        ++mhist[cls];
    }
    std::uint64_t meanSize = kImpossible;
    if (meanPossible) meanSize = m_meanTree.Build(mhist, kClasses) + ClassPayloadBits(mhist, kClasses);
    if (diffPossible) diffSize += m_diffTree.EstimateSize(newFormat);
    if (meanPossible) meanSize += m_meanTree.EstimateSize(newFormat);
    // A mode that gives every value back goes before the smaller one.
    const bool diffExact = diffPossible && ReadsBack(false, newFormat);
    const bool meanExact = meanPossible && ReadsBack(true, newFormat);
    // If just one mode is exact it is taken whatever its size: exact differences of 900 bits go
    // before inexact offsets of 700. Otherwise the smaller one wins, and a tie goes to the mean.
    m_meanMode = diffExact != meanExact ? meanExact : !(diffSize < meanSize);
    m_keeps = m_meanMode ? meanExact : diffExact;
    m_size = m_meanMode ? meanSize : diffSize;
}

// Must keep the field order of Write, but puts out no code per row. V2 takes the mean mode with
// nullDouble as both replacement and mean; V9 names leaf 0 as the null leaf.
void CdfFixCompressor::WriteAllNull(bool newFormat) {
    CdfBitStream* out = m_out;
    out->WriteVar5(static_cast<std::uint32_t>(precision));
    if (newFormat) {
        out->WriteBit(0);  // mode
        out->WriteBit(0);
        out->WriteBit(1);
        out->WriteVar5(0);
        out->WriteBit(1);
        out->WriteVar5(0);
        out->WriteBit(0);
    } else {
        out->WriteBit(1);
        WriteDouble(out, nullDouble);
        out->WriteBit(1);
        WriteDouble(out, nullDouble);
        out->WriteBit(0);
        out->WriteBit(0);
        out->WriteBit(1);
        out->WriteVar5(0);
        out->WriteBit(0);
        out->WriteBit(1);
    }
    out->WriteVar5(1);
    out->WriteVar5(1);
    out->WriteBits(0, 1);
    if (newFormat) out->WriteHeader(out->AlignAndSum(), 0);
}

void CdfFixCompressor::Write(bool newFormat) {
    CdfBitStream* out = m_out;
    const CHuffTree& tree = m_meanMode ? m_meanTree : m_diffTree;
    const std::uint32_t* codes = tree.GetCodeTable();
    const bool hasNulls = m_nullCount > 0;
    out->WriteVar5(static_cast<std::uint32_t>(precision));
    if (!newFormat) {
        out->WriteBit(hasNulls ? 1 : 0);
        if (hasNulls) WriteDouble(out, nullDouble);
    }
    out->WriteBit(m_meanMode ? 1 : 0);
    if (m_meanMode) WriteDouble(out, m_mean);
    out->WriteBit(0);  // first flag
    if (newFormat && hasNulls) {
        const int leaf = tree.IndexOf(kNull);
        if (leaf < 0) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "nullVal not found");
        out->WriteBit(1);
        out->WriteVar5(static_cast<std::uint32_t>(leaf));
    } else {
        out->WriteBit(0);
    }
    out->WriteBit(1);  // baseFlag, base 0
    out->WriteVar5(0);
    out->WriteBit(0);  // multFlag
    if (!newFormat) out->WriteBit(1);  // directFlag
    tree.WriteTree(out, newFormat);
    std::uint16_t headerSum = 0;
    // Taken before the first value is written, since the values have a sum of their own.
    if (newFormat) headerSum = out->AlignAndSum();
    const std::uint32_t nullCode = codes[kNull];
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (newFormat && m_nulls[i]) {
            out->WriteBits(nullCode & 0xFFFFFFu, nullCode >> 24);
            continue;
        }
        const std::uint32_t st = m_classes[i];
        if (m_meanMode)
            PutClassNumber(out, codes[st & 0xFFFFu], st & 0xFFFFu, m_offsets[i]);
        else
            PutClassNumber(out, codes[st >> 16], st >> 16, m_diffs[i]);
    }
    if (newFormat) out->WriteHeader(headerSum, out->AlignAndSum());
}

}  // namespace kvodb_utils
