/*
 * Stores a column of doubles as 32-bit integers, scaled by a power of ten and taken either
 * relative to a base or as differences between neighbours. Code does this conversion for Check,
 * Prepare and ReadsBack alike. Prepare must precede GetBitSize and WriteBits, because it fills the
 * inner number coder and settles the base and null value that the header carries. ChooseParams
 * tries parameter sets on temporary columns and keeps the smallest one that decodes correctly.
 */
#include "engine/codecs/columns/FixColumn.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/Compressor/fixCompr.h"

namespace kvcodec {

const GUID& CFixColumn::KindId() { return kvodb_utils::CompressionKindOf(kvodb_utils::CdfKind::Fix).guid; }

CFixColumn::CFixColumn(std::uint32_t version) : CColumnCoder(version), m_inner(version) {
    m_params.version = version;
    m_info.Reset();
}

// Power of ten by repeated squaring: for 5 (binary 101) r takes 10 and then 10^4, giving 10^5.
// Negative decimals give the reciprocal; widening before the negation covers the smallest 32-bit
// value.
double CFixColumn::Scale(std::int32_t decimals) {
    double r = 1, f = 10;
    for (std::uint32_t e = static_cast<std::uint32_t>(decimals < 0 ? -static_cast<std::int64_t>(decimals) : decimals); e;
         e >>= 1) {
        if (e & 1) r *= f;
        f *= f;
    }
    return decimals < 0 ? 1 / r : r;
}

bool CFixColumn::Code(const double* values, std::size_t count, std::vector<std::int32_t>& out, double& b,
                      std::size_t& culprit) const {
    const double s = Scale(m_params.decimals);
    out.resize(count);
    b = 0;
    if (m_params.useBase) {
        // b is a whole number in scaled units. A nonzero mode derives it from the mean of the
        // values, mode 0 from the base in the parameters.
        if (m_params.mode != 0) {
            long double sum = 0;
            for (std::size_t i = 0; i < count; ++i) sum += values[i];
            b = count ? std::floor(static_cast<double>(sum / count) * s + 0.5) : 0;
        } else {
            b = std::floor(m_params.base * s + 0.5);
        }
    }
    double prev = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double scaled = values[i] * s;
        double coded;
        if (m_params.useBase) {
            coded = std::floor(scaled - b + 0.5);
        } else {
            // Differences are taken between rounded values, so rounding errors do not add up along
            // the column. At one decimal, 1.2, 1.5, 1.4 become 12, 3, -1; with base 14 they become
            // -2, 1, 0.
            const double q = std::floor(scaled + 0.5);
            coded = i == 0 ? q : q - prev;
            prev = q;
        }
        // Written as a negation so that NaN is refused along with values outside 32 bits.
        if (!(coded >= -2147483648.0 && coded <= 2147483647.0)) {
            culprit = i;
            return false;
        }
        out[i] = static_cast<std::int32_t>(coded);
    }
    return true;
}

bool CFixColumn::Check(const double* values, std::size_t count) {
    SetMessage({});
    std::vector<std::int32_t> coded;
    double b;
    std::size_t culprit = 0;
    // A trial run with the result dropped; Prepare throws on the same condition that is reported
    // here as a message.
    if (Code(values, count, coded, b, culprit)) return true;
    char text[128];
    if (culprit == 0)
        std::snprintf(text, sizeof text, "data can not be compressed, processed value is too large");
    else
        std::snprintf(text, sizeof text, "data can not be compressed, processed value is too large (object id = %d)",
                      static_cast<int>(culprit));
    SetMessage(text);
    return false;
}

int CFixColumn::Prepare(const double* values, std::size_t count) {
    const double s = Scale(m_params.decimals);
    // In these modes the null value is the largest 32-bit integer in units of the last decimal,
    // 21474836.47 at two decimals. It must be set before the loop compares values with it.
    if (m_params.mode != 0) m_params.nullValue = Scale(-m_params.decimals) * 2147483647.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = std::trunc(values[i]);
        // Values beyond the 64-bit range, and NaN, count as 20 characters instead of being cast.
        // In range, -12.34 at two decimals gives 3 + 2 = 5.
        std::uint32_t w = std::fabs(t) < 9.2e18 ? DecimalWidth(static_cast<std::int64_t>(t)) : 20;
        if (values[i] < 0 && t == 0) ++w;  // "-0.5": the sign counts
        if (m_params.decimals > 0) w += static_cast<std::uint32_t>(m_params.decimals);
        // The maximum carries over from earlier Prepare calls until the info record is reset.
        m_info.width = std::max(m_info.width, w);
        if (m_params.hasNullValue && values[i] == m_params.nullValue) m_info.nullSeen = true;
    }
    double b = 0;
    std::size_t culprit = 0;
    if (!Code(values, count, m_coded, b, culprit)) WKVO::ThrowKvo(u"data can not be compressed, processed value is too large");
    // Brings the base back from scaled units to those of the values: b = 14 at one decimal is
    // stored as 1.4.
    m_params.base = m_params.useBase ? b / s : 0;
    // The base and null value are kept in this object's header, so the inner coder gets base 0 and
    // no null value.
    SNumberParams& p = m_inner.Params();
    p.mode = 0;
    p.useBase = 1;
    p.base = 0;
    p.symbolsInLeaves = 1;
    p.hasNullValue = 0;
    p.useMultBy = 0;
    p.useRuns = 0;
    return m_inner.Prepare(m_coded.data(), m_coded.size());
}

bool CFixColumn::ReadsBack(const double* values, const std::uint8_t* nulls, std::size_t count, bool exact) const {
    std::vector<std::int32_t> coded;
    double b = 0;
    std::size_t culprit = 0;
    if (m_params.mode != 0 || !Code(values, count, coded, b, culprit)) return false;
    // As WriteBits stores the base and the reader adds it.
    kvodb_utils::FixReader reader(m_params.useBase != 0, m_params.useBase ? b / Scale(m_params.decimals) : 0, m_params.decimals);
    const double unit = reader.Unit();
    for (std::size_t i = 0; i < count; ++i) {
        const double v = reader.Next(coded[i]);
        const bool null = nulls && nulls[i];
        // A decoded value within one unit of the null value counts as null. The check therefore
        // fails both for a null row that misses it and for a present value that comes too close.
        if (null != (m_params.hasNullValue && std::fabs(v - m_params.nullValue) < unit)) return false;
        // Compares bit patterns, so 0.0 and -0.0 count as different; null rows are exempt.
        if (exact && !null && std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(values[i])) return false;
    }
    return true;
}

bool CFixColumn::ChooseParams(std::vector<double>& values, const std::vector<std::uint8_t>& nulls, std::int32_t decimals,
                              SFixParams& params, bool& exact) {
    // Rows beyond the end of nulls count as present.
    std::vector<std::uint8_t> flags(values.size(), 0);
    std::copy_n(nulls.begin(), std::min(nulls.size(), flags.size()), flags.begin());
    double least = 0, sum = 0;
    std::size_t present = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (flags[i]) continue;
        least = present ? std::min(least, values[i]) : values[i];
        sum += values[i];
        ++present;
    }
    const bool hasNulls = present < values.size();
    // Null rows hold the null value of the decimals k.
    const auto nullValueAt = [&](std::int32_t k) {
        // Two units below the least present value keeps nulls outside the one-unit tolerance of
        // ReadsBack: at a unit of 0.1 and a least value of 5, nulls become 4.8. The caller's null
        // rows are overwritten with it.
        const double v = present ? least - 2 * kvodb_utils::FixUnit(k) : 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (flags[i]) values[i] = v;
        return v;
    };
    // The smaller of the two forms at k that reads back (exactly).
    const auto best = [&](std::int32_t k, bool wantExact) {
        std::int64_t fewest = -1;
        for (std::uint8_t useBase : {1, 0}) {
            CFixColumn c(kCodecVersion);
            SFixParams& p = c.Params();
            p.mode = 0;
            p.decimals = k;
            p.hasNullValue = hasNulls ? 1 : 0;
            p.nullValue = nullValueAt(k);
            p.useBase = useBase;
            p.base = useBase && present ? std::floor(sum / static_cast<double>(present)) : 0;
            // The negated test also drops a base that is NaN.
            if (!(std::fabs(p.base) < 0x1p52) || !c.ReadsBack(values.data(), flags.data(), values.size(), wantExact)) continue;
            c.Prepare(values.data(), values.size());
            const std::int64_t bits = c.GetBitSize();
            // Strictly less, so on equal size the form with a base, tried first, stays. The copied
            // p already holds the base as Prepare rounded it.
            if (fewest < 0 || bits < fewest) {
                fewest = bits;
                params = p;
            }
        }
        if (fewest >= 0) nullValueAt(params.decimals);
        return fewest >= 0;
    };
    // Every value back exactly at the fewest decimals up to the column's
    // (a block states its own), else the nulls at the column's decimals.
    exact = true;
    // For 2 decimals the tries are 0, 1 and then 2; for negative decimals the loop is empty and
    // only the column's own count is tried.
    const std::int32_t lowest = std::min(decimals, 0);
    for (std::int32_t k = lowest; k < decimals && k - lowest < 24; ++k)
        if (best(k, true)) return true;
    if (best(decimals, true)) return true;
    exact = false;
    // Without nulls, inexact values are accepted with default parameters and exact = false. With
    // nulls, a form must still tell them apart from present rows, or the result is false.
    if (!hasNulls) {
        params = SFixParams{};
        params.version = kCodecVersion;
        params.decimals = decimals;
        return true;
    }
    return best(decimals, false);
}

// Must match what WriteBits puts before the inner data; the 2 stands for the two flag bits.
// Decimals 2 with null value and base take 6 + 2 + 128 = 136 bits, while negative decimals need 42
// bits for the first code because of the unsigned cast.
std::uint64_t CFixColumn::HeaderBits() const {
    return CBitWriter::GroupCodeBits(static_cast<std::uint32_t>(m_params.decimals), 5) + 2 +
           (m_params.hasNullValue ? 64 : 0) + (m_params.useBase ? 64 : 0);
}

// Rounded up to whole words: 136 header bits and 50 inner bits give 192. WriteBits adds no such
// padding itself and returns the bits it wrote.
std::int64_t CFixColumn::GetBitSize() { return RoundTo32(HeaderBits() + static_cast<std::uint64_t>(m_inner.GetBitSize())); }

std::uint64_t CFixColumn::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    out.WriteGroupCode(static_cast<std::uint32_t>(m_params.decimals), 5);
    auto writeDouble = [&](double v) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        // The low half of the double goes first.
        out.WriteWord(static_cast<std::uint32_t>(bits));
        out.WriteWord(static_cast<std::uint32_t>(bits >> 32));
    };
    out.WriteBit(m_params.hasNullValue != 0);
    if (m_params.hasNullValue) writeDouble(m_params.nullValue);
    out.WriteBit(m_params.useBase != 0);
    if (m_params.useBase) writeDouble(m_params.base);
    m_inner.WriteBits(out);
    return out.Position() - start;
}

}  // namespace kvcodec
