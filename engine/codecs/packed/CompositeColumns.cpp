/*
 * Turns composite records into signed integers for inner integer columns, in two passes over the
 * same records: BeginScan, Scan, EndScan, then BeginWrite, Write, EndWrite. Both passes share one
 * conversion (Convert, Record or Differences), and each Begin resets the running values, so the
 * write pass produces the same integers as the scan pass. Attach or AttachTemplate must come
 * first, as it sets the parameters, the output and the inner columns.
 */
#include "engine/codecs/packed/CompositeColumns.h"

#include <cstring>

#include "platform/mfc/exceptions.h"

namespace packed {
namespace {

// The 64 bits are copied unchanged, so ReadDouble gets back exactly the same double.
void WriteDouble(CBitStream& s, double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    s.WriteBits(&bits, 64);
}

double ReadDouble(CBitStream& s) {
    std::uint64_t bits = 0;
    s.ReadBits(&bits, 64);
    double d = 0;
    std::memcpy(&d, &bits, 8);
    return d;
}

// {no repeat, base 0, dense} unless sparse.
CIntParams InnerParams(bool dense = true) {
    CIntParams p;
    p.HasBase = true;
    p.Base = 0;
    p.TreeOnly = dense;
    return p;
}

void Ints(const SBitValue& value, std::int32_t* out, int n) { std::memcpy(out, value.data, 4 * std::size_t(n)); }

}  // namespace

// ---- kind 4

void SFixedParams::Write(CBitStream& s) const {
    // Each optional double follows its own presence bit, and Read must take the fields in this
    // same order.
    WriteV5(s, decimals);
    s.WriteBit(hasFirst);
    if (hasFirst) WriteDouble(s, first);
    s.WriteBit(hasBase);
    if (hasBase) WriteDouble(s, base);
}
void SFixedParams::Read(CBitStream& s) {
    decimals = ReadV5(s);
    hasFirst = s.ReadBitValue();
    if (hasFirst) first = ReadDouble(s);
    hasBase = s.ReadBitValue();
    if (hasBase) base = ReadDouble(s);
}

void CPackedFixedColumn::Attach(const SFixedParams& params, CBitStream* out) {
    m_params = params;
    m_out = out;
    m_scale = 1.0;
    // The scale is 10 to the power of decimals: 2 decimals give 100.
    for (std::uint32_t i = 0; i < params.decimals; ++i) m_scale *= 10.0;
    m_inner.Attach(InnerParams(), out);
}

void CPackedFixedColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SFixedParams params;
    params.Read(source);
    Attach(params, out);
}

// Takes the difference from the base, or from the previous value when there is no base, then
// scales and rounds half away from zero. With 2 decimals and no base, 1.25 and then 1.50 give 125
// and 25. Without a base each call moves m_previous, so call it once per record and in order.
std::int32_t CPackedFixedColumn::Convert(double x) {
    double t;
    if (m_params.hasBase) {
        t = x - m_params.base;
    } else {
        t = x - m_previous;
        m_previous = x;
    }
    t *= m_scale;
    // Written as a negation so that NaN, which fails both comparisons, is refused too; the cast
    // below would be undefined for it.
    if (!(t > -2147483648.0 && t < 2147483647.0)) AfxThrowMemoryException();
    return static_cast<std::int32_t>(t >= 0 ? t + 0.5 : t - 0.5);
}

void CPackedFixedColumn::BeginScan() {
    m_previous = 0.0;
    m_inner.BeginScan();
}

int CPackedFixedColumn::Scan(const SBitValue& value) {
    double x = 0;
    std::memcpy(&x, value.data, 8);
    return m_inner.ScanInt(Convert(x));
}

void CPackedFixedColumn::BeginWrite() {
    m_previous = 0.0;
    m_params.Write(*m_out);
    m_inner.BeginWrite();
}

void CPackedFixedColumn::Write(const SBitValue& value) {
    double x = 0;
    std::memcpy(&x, value.data, 8);
    m_inner.WriteInt(Convert(x));
}

// ---- kind 21

void SRangeParams::Write(CBitStream& s) const {
    s.WriteBit(hasNull);
    if (hasNull) WriteV5(s, marker);
    s.WriteBit(run);
}
void SRangeParams::Read(CBitStream& s) {
    hasNull = s.ReadBitValue();
    if (hasNull) marker = ReadV5(s);
    run = s.ReadBitValue();
}

void CPackedRangePairColumn::Attach(const SRangeParams& params, CBitStream* out) {
    m_params = params;
    m_out = out;
    m_numbers.Attach(InnerParams(), out);
    m_nulls.Attach(InnerParams(false), out);
}

void CPackedRangePairColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SRangeParams params;
    params.Read(source);
    Attach(params, out);
}

void CPackedRangePairColumn::Number(std::int32_t v, bool writing) {
    if (writing) m_numbers.WriteInt(v);
    else m_numbers.ScanInt(v);
}

void CPackedRangePairColumn::Bit(int b, bool writing) {
    // The scan pass has no use for flag bits; it feeds only the numbers to the inner columns.
    if (writing) m_out->WriteBit(static_cast<std::uint32_t>(b));
}

// Emits a waiting run of all-null records as bits 0 and 1 and then its length: three in a row give
// 0, 1 and the number 3. It must run before any record that holds a value, and at the end of a
// pass, or the nulls would lose their place.
void CPackedRangePairColumn::FlushNulls(bool writing) {
    if (m_pending <= 0) return;
    Bit(0, writing);
    Bit(1, writing);
    if (writing) m_nulls.WriteInt(m_pending);
    else m_nulls.ScanInt(m_pending);
    m_pending = 0;
}

// The leading bits tell the cases apart: 1 for both ranges, 000 for the first only, 001 for the
// second only, 01 for neither. A range counts as null when its first number equals the marker.
void CPackedRangePairColumn::Record(const SBitValue& value, bool writing) {
    std::int32_t r[4];
    Ints(value, r, 4);
    const std::int32_t marker = static_cast<std::int32_t>(m_params.marker);
    const bool firstNull = m_params.hasNull && r[0] == marker;
    const bool secondNull = m_params.hasNull && r[2] == marker;
    if (!firstNull && !secondNull) {
        FlushNulls(writing);
        Bit(1, writing);
        // With a previous first end of 5, the record (10, 14, 10, 14) gives 4, 4, 0 and 1. A range
        // starting right after the previous end gives 0 here.
        Number(r[0] - m_previousFirst - 1, writing);
        Number(r[1] - r[0], writing);
        Number(r[2] - r[0], writing);
        Number((r[1] - r[0]) - (r[3] - r[2]) + 1, writing);
        m_previousFirst = r[1];
        m_previousSecond = r[3];
    } else if (!firstNull) {
        FlushNulls(writing);
        Bit(0, writing), Bit(0, writing), Bit(0, writing);
        Number(r[0] - m_previousFirst - 1, writing);
        Number(r[1] - r[0], writing);
        // Only the range that is present moves its previous end, so a null half does not disturb
        // the other chain.
        m_previousFirst = r[1];
    } else if (!secondNull) {
        FlushNulls(writing);
        Bit(0, writing), Bit(0, writing), Bit(1, writing);
        Number(r[2] - m_previousSecond - 1, writing);
        Number(r[3] - r[2], writing);
        m_previousSecond = r[3];
    } else if (m_params.run) {
        // Only counted for now; FlushNulls writes the run later.
        ++m_pending;
    } else {
        Bit(0, writing);
        Bit(1, writing);
    }
}

void CPackedRangePairColumn::BeginScan() {
    m_previousFirst = m_previousSecond = m_pending = 0;
    m_numbers.BeginScan();
    if (m_params.run) m_nulls.BeginScan();
}

int CPackedRangePairColumn::Scan(const SBitValue& value) {
    Record(value, false);
    return 0;
}

int CPackedRangePairColumn::EndScan() {
    bool ok = true;
    try {
        // The last records may be nulls still waiting. A failure here is turned into the answer
        // -1, and the inner columns are still ended.
        FlushNulls(false);
    } catch (CException* e) {
        e->Delete();
        ok = false;
    }
    const int a = m_numbers.EndScan();
    // Without runs the null column was never begun, so it counts as successful.
    const int b = m_params.run ? m_nulls.EndScan() : 1;
    return ok && a == 1 && b == 1 ? 1 : -1;
}

void CPackedRangePairColumn::BeginWrite() {
    m_previousFirst = m_previousSecond = m_pending = 0;
    m_params.Write(*m_out);
    // The null column's head goes before the numbers' head; a reader depends on this order.
    if (m_params.run) m_nulls.BeginWrite();
    m_numbers.BeginWrite();
}

void CPackedRangePairColumn::Write(const SBitValue& value) { Record(value, true); }

int CPackedRangePairColumn::EndWrite() {
    bool ok = true;
    try {
        // Without this flush, null records at the end of the column would be lost.
        FlushNulls(true);
    } catch (CException* e) {
        e->Delete();
        ok = false;
    }
    const int a = m_numbers.EndWrite();
    const int b = m_params.run ? m_nulls.EndWrite() : 1;
    return ok && a && b ? 1 : 0;
}

// ---- point column

void CPackedPointColumn::Attach(bool relativeToCentre, std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                                std::int32_t yMax, CBitStream* out) {
    m_relative = relativeToCentre;
    m_xMin = xMin;
    m_yMin = yMin;
    // Summed in 64 bits so that large coordinates cannot overflow. The division truncates toward
    // zero: -3 and 0 give -1.
    m_cx = static_cast<std::int32_t>((std::int64_t(xMin) + xMax) / 2);
    m_cy = static_cast<std::int32_t>((std::int64_t(yMin) + yMax) / 2);
    m_out = out;
    m_inner.Attach(InnerParams(), out);
}

void CPackedPointColumn::Differences(const SBitValue& value, std::int32_t* dx, std::int32_t* dy) {
    std::int32_t p[2];
    Ints(value, p, 2);
    // Relative points each stand alone; otherwise every point is taken from the one before, the
    // first from the box's minimum corner. From corner (0, 0), the points (3, 4) and (5, 4) give
    // (3, 4) and (2, 0).
    if (m_relative) {
        *dx = p[0] - m_cx;
        *dy = p[1] - m_cy;
    } else {
        *dx = p[0] - m_px;
        *dy = p[1] - m_py;
        m_px = p[0];
        m_py = p[1];
    }
}

void CPackedPointColumn::BeginScan() {
    m_px = m_xMin;
    m_py = m_yMin;
    m_inner.BeginScan();
}

int CPackedPointColumn::Scan(const SBitValue& value) {
    std::int32_t dx, dy;
    Differences(value, &dx, &dy);
    // Both coordinates share one inner column, x before y, and Write must keep that order.
    m_inner.ScanInt(dx);
    m_inner.ScanInt(dy);
    return 0;
}

void CPackedPointColumn::BeginWrite() {
    m_px = m_xMin;
    m_py = m_yMin;
    m_out->WriteBit(m_relative ? 1 : 0);
    const std::int32_t rx = m_relative ? m_cx : m_xMin, ry = m_relative ? m_cy : m_yMin;
    m_out->WriteBits(&rx, 32);
    m_out->WriteBits(&ry, 32);
    m_inner.BeginWrite();
}

void CPackedPointColumn::Write(const SBitValue& value) {
    std::int32_t dx, dy;
    Differences(value, &dx, &dy);
    m_inner.WriteInt(dx);
    m_inner.WriteInt(dy);
}

}  // namespace packed
