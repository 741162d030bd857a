/*
 * Codes a column of doubles as integer mantissas and exponents. Analyze splits the values, prices
 * two ways of writing the mantissas, as differences from the previous one or from the mean, and
 * keeps the cheaper; the header and value writers then replay its stored results. Compress wraps
 * these steps for a whole column and adds the check sums, while a host coding can call the three
 * steps itself. The order Analyze, header, values is fixed, and the object holds the state of one
 * column at a time.
 */
#include "engine/Compressor/dblCompr.h"

#include <bit>
#include <cmath>

#include "engine/Compressor/classCoder.h"
#include "engine/Compressor/fixCompr.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Compressor\\double";
// Shares the 256-entry histograms with the number classes, so nulls get a code from the same tree
// as the mantissas.
constexpr std::uint32_t kNullClass = 255;
// Exponent of an infinity in the decimal split: 10^400 overflows to inf.
constexpr std::int32_t kInfExponent = 400;

// The double of a value record (its bits in i64, as the fixed-point coding
// reads them); false for records of another kind.
bool RecordDouble(const CdfValue& rec, double& v) {
    if (rec.kind != kCdfDoubleKind) return false;
    // Reinterprets the bits; a numeric conversion of i64 would give a different value.
    v = std::bit_cast<double>(rec.i64);
    return true;
}

// 10^k for k >= 0 by repeated squaring (the decoder's form).
double Pow10(std::uint32_t k) {
    // For k = 5 (binary 101) the result takes 10, skips 100, and takes 10^4, giving 10^5.
    double result = 1.0, sq = 10.0;
    while (k) {
        if (k & 1) result *= sq;
        sq *= sq;
        k >>= 1;
    }
    return result;
}

// The column of an accessor: the array of a CTypeAccessor<double> (with its
// null flags), else a walk in which records of another kind are null.
int CollectDoubles(ICdfDataAccessor* values, std::vector<double>& store, std::vector<std::uint8_t>& nullStore,
                   const double** outValues, const std::uint8_t** outNulls) {
    *outValues = nullptr;
    *outNulls = nullptr;
    if (!values) return 0;
    const int n = values->GetCount() > 0 ? values->GetCount() : 0;
    if (auto* typed = dynamic_cast<CTypeAccessor<double>*>(values)) {
        if (double* arr = typed->GetArray()) {
            *outValues = arr;
            // The null flags lie directly behind the n doubles, one byte per value. This path
            // copies nothing, so the returned pointers refer to the accessor's memory.
            if (typed->HasNullFlags()) *outNulls = reinterpret_cast<const std::uint8_t*>(arr + n);
            return n;
        }
    }
    store.assign(static_cast<std::size_t>(n), 0.0);
    // Every value starts as null and is cleared only after a double was read, so a failed read or
    // a record of another kind stays null.
    nullStore.assign(static_cast<std::size_t>(n), 1);
    values->Rewind();
    CdfValue rec;
    for (int i = 0; i < n; ++i) {
        // Reset for each row, so that the kind of the previous record can't be taken for this one.
        rec.kind = CdfValueKind::None;
        if (values->GetValue(&rec) && RecordDouble(rec, store[static_cast<std::size_t>(i)])) nullStore[static_cast<std::size_t>(i)] = 0;
        values->Next();
    }
    *outValues = store.data();
    *outNulls = nullStore.data();
    return n;
}

}  // namespace

void SplitDouble(double v, int precision, std::int64_t& mantissa, std::int32_t& exponent) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    // Splits the bit pattern without loss, sign included: 1.0 gives exponent 1023 and mantissa 0,
    // -1.0 gives 3071 and 0.
    if (precision >= 15) {
        exponent = static_cast<std::int32_t>(bits >> 52);
        mantissa = static_cast<std::int64_t>(bits & 0x000FFFFFFFFFFFFFull);
        return;
    }
    // Both zeros (log10 has no value there) and the smallest positive values.
    if ((bits >> 32) == 0 || v == 0.0) {
        mantissa = 0;
        exponent = 0;
        return;
    }
    const bool neg = std::signbit(v);
    if (std::isinf(v)) {
        mantissa = neg ? -1 : 1;
        exponent = kInfExponent;
        return;
    }
    const double a = std::fabs(v);
    // Picks e so that the scaled value has about p digits before the point. For 1234.5 at
    // precision 3, floor(log10) is 3, e is 1, the scaled value 123.45 and the mantissa 123, which
    // JoinDouble turns into 1230.
    const int e = static_cast<int>(std::floor(std::log10(a))) + 1 - precision;
    long double scaled;
    // Powers with a positive exponent are used in both directions, because 10^-k has no exact
    // double form while small 10^k do. For 0.5 at precision 3, e is -3 and 0.5 * 1000 gives
    // mantissa 500.
    if (e > 0)
        scaled = a / Pow10(static_cast<std::uint32_t>(e));
    else if (-e <= 300)
        scaled = a * Pow10(static_cast<std::uint32_t>(-e));
    else  // subnormal range: 10^-e is beyond double
        scaled = static_cast<long double>(a) * std::pow(10.0L, static_cast<long double>(-e));
    const auto m = static_cast<std::int64_t>(scaled);
    mantissa = neg ? -m : m;
    exponent = e;
}

double JoinDouble(std::int64_t mantissa, std::int32_t exponent, int precision) {
    if (precision >= 15)
        return std::bit_cast<double>((static_cast<std::uint64_t>(exponent) & 0xFFFu) << 52 |
                                     (static_cast<std::uint64_t>(mantissa) & 0x000FFFFFFFFFFFFFull));
    // The negation is done unsigned, so even the smallest int32 has a defined magnitude.
    const std::uint32_t mag = exponent < 0 ? 0u - static_cast<std::uint32_t>(exponent) : static_cast<std::uint32_t>(exponent);
    const double p = Pow10(mag);
    const double m = static_cast<double>(mantissa);
    // Mirrors the scaling in SplitDouble: 500 with exponent -3 is 500 / 1000 = 0.5. Exponent 400
    // makes the power infinite, and mantissa 1 or -1 supplies the sign.
    return exponent < 0 ? m / p : m * p;
}

std::uint64_t CdfDblCompressor::Analyze(const double* values, const std::uint8_t* nulls, int n) {
    m_precision = ClampPrecision(precision);
    m_count = n > 0 ? n : 0;
    const auto count = static_cast<std::size_t>(m_count);
    m_classes.resize(count);
    m_mantissas.resize(count);
    m_isNull.resize(count);
    m_exponents.clear();
    m_nullCount = 0;
    std::uint32_t hist[256] = {};
    std::uint64_t prev = 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        // v != v holds only for NaN, which is therefore stored as null. Nulls leave prev alone, so
        // the next difference spans the gap.
        if ((nulls && nulls[i]) || v != v) {
            m_isNull[i] = 1;
            m_mantissas[i] = 0;
            m_classes[i] = kNullClass << 16;
            ++hist[kNullClass];
            ++m_nullCount;
            continue;
        }
        m_isNull[i] = 0;
        std::int64_t m;
        std::int32_t e;
        SplitDouble(v, m_precision, m, e);
        m_mantissas[i] = m;
        // Exponents are kept for non-null values only, so this array can be shorter than the
        // mantissas and needs an index of its own.
        m_exponents.push_back(e);
        sum += static_cast<double>(m);
        // The subtraction is unsigned to keep wraparound defined. WriteDblValues must form the
        // same difference, or the class stored here won't fit the number.
        const std::uint32_t cls = NumLenClass(static_cast<std::int64_t>(static_cast<std::uint64_t>(m) - prev));
        m_classes[i] = cls << 16;
        ++hist[cls];
        prev = static_cast<std::uint64_t>(m);
    }
    // Also true for zero values, which keeps the division for the mean below from ever seeing an
    // empty exponent list.
    m_allNull = m_nullCount == m_count;
    if (m_allNull) {
        m_chosenBits = 1;
        return 1;
    }
    std::uint64_t deltaBits = m_deltaTree.Build(hist, 256) + HistogramPayloadBits(hist, kNullClass);
    m_expCoder.AnalyzeArray(m_exponents.data(), static_cast<int>(m_exponents.size()));
    const std::uint64_t expBits = m_expCoder.EstimatedBits(true);
    // Mantissas are below 2^53 in magnitude: the mean fits.
    m_mean = static_cast<std::int64_t>(sum / static_cast<double>(m_exponents.size()));
    std::uint32_t bhist[256] = {};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t cls = kNullClass;
        if (!m_isNull[i])
            cls = NumLenClass(static_cast<std::int64_t>(static_cast<std::uint64_t>(m_mantissas[i]) - static_cast<std::uint64_t>(m_mean)));
        // Fills the low half next to the delta class, so the writer can use either form without
        // classifying again.
        m_classes[i] |= cls;
        ++bhist[cls];
    }
    std::uint64_t baseBits = m_baseTree.Build(bhist, 256) + HistogramPayloadBits(bhist, kNullClass);
    deltaBits += expBits + m_deltaTree.EstimateSize(true);
    baseBits += expBits + m_baseTree.EstimateSize(true);
    // A tie goes to the base form. The exponent cost is in both sums and doesn't sway the choice,
    // but the total needs it.
    m_baseForm = !(deltaBits < baseBits);
    m_chosenBits = m_baseForm ? baseBits : deltaBits;
    // Header fields beyond the trees: flags, precision, Var5 leaf and base.
    return m_chosenBits + 128;
}

void CdfDblCompressor::WriteDblHeader(CdfBitStream* out) {
    if (m_allNull) {
        out->WriteBit(1);
        return;
    }
    const CHuffTree& tree = m_baseForm ? m_baseTree : m_deltaTree;
    out->WriteBit(0);
    // Precision was clamped to 1..15, so it fits in 4 bits.
    out->WriteBits(static_cast<std::uint32_t>(m_precision), 4);
    WriteClassTreeFields(out, tree, m_nullCount != 0, kNullClass, m_baseForm, m_mean, kFile);
    m_expCoder.SetStream(out);
    m_expCoder.WriteNumLenHeader(true);
}

void CdfDblCompressor::WriteDblValues(CdfBitStream* out) {
    if (m_allNull) return;
    const std::uint32_t* codes = (m_baseForm ? m_baseTree : m_deltaTree).GetCodeTable();
    const std::uint32_t nullCode = codes[kNullClass];
    m_expCoder.SetStream(out);
    // Starts the exponent coder afresh, so its first value doesn't depend on an earlier use.
    m_expCoder.ResetPrevious();
    std::uint64_t prev = 0;
    int k = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(m_count); ++i) {
        if (m_isNull[i]) {
            // A null is its class code alone, with no payload and no exponent; a reader must not
            // take an exponent for it.
            out->WriteBits(nullCode & 0xFFFFFFu, nullCode >> 24);
            continue;
        }
        const auto m = static_cast<std::uint64_t>(m_mantissas[i]);
        const std::uint32_t st = m_classes[i];
        if (m_baseForm)
            PutCodedNumber(out, codes, static_cast<std::int64_t>(m - static_cast<std::uint64_t>(m_mean)), st & 0xFFFFu);
        else
            PutCodedNumber(out, codes, static_cast<std::int64_t>(m - prev), st >> 16);
        prev = m;
        // k counts non-null values, not rows: for 5.0, null, 7.0 the exponents are written with k
        // = 0 and 1.
        m_expCoder.WriteValue(m_exponents[static_cast<std::size_t>(k)], k);
        ++k;
    }
}

void CdfDblCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    if (!newFormat) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Double compessor not supported (V2 version)");
    m_out = out;
    const double* vals = nullptr;
    const std::uint8_t* nulls = nullptr;
    const int n = CollectDoubles(values, m_workValues, m_workNulls, &vals, &nulls);
    Analyze(vals, nulls, n);
    // The all-null column is a single 1 bit; this branch writes no check sums.
    if (m_allNull) {
        out->Reserve(1);
        out->WriteBit(1);
        out->Finish();
        return;
    }
    out->Reserve(ReserveFor(m_chosenBits, 36));
    WriteDblHeader(out);
    // Aligning here separates the two sums: the first covers the header fields, the second the
    // values that follow.
    const std::uint16_t headerSum = out->AlignAndSum();
    WriteDblValues(out);
    out->WriteHeader(headerSum, out->AlignAndSum());
    out->Finish();
}

}  // namespace kvodb_utils
