/*
 * Works in two phases: Analyze fills per-row arrays, histograms and bit estimates without touching
 * m_out, and WriteColumn replays those arrays into the stream. Compress runs them in that order,
 * because the room it reserves comes from the estimates and the codes come from the trees Analyze
 * built. Analyze also sets the m_rows pointer of a null row to nullptr, and from then on that
 * pointer is the null test. Z, M and id values sit in dense arrays that hold entries just for the
 * rows that have them, so m_flags is what ties them back to rows.
 */
#include "engine/Compressor/pointCompr.h"

#include <cmath>

#include "engine/Compressor/ShapeRowFlags.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Compressor\\point";

// Widening through int64 sign-extends a negative 32-bit value, and the cast to uint32 then keeps
// its low word, so -2 goes out as 0xFFFFFFFE.
template <class Int>
void WriteGrid(CdfBitStream* out, Int v) {
    const auto u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    if constexpr (sizeof(Int) == 8)
        out->WriteWordPair(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(u >> 32));
    else
        out->WriteWord(static_cast<std::uint32_t>(u));
}

}  // namespace

// Takes two passes because offsets from the mean can be classed only after the first pass has
// summed the points. The two predictions have separate histograms, but x and y share one, so a
// single tree serves both coordinates. Grid x values 10, 12, 15 give differences 0, 2, 3, a mean
// of 37 / 3 = 12 and offsets -2, 0, 3.
template <class Int>
void CdfPointCompressor<Int>::Analyze(bool v9) {
    const std::size_t n = m_rows.size();
    m_x.assign(n, 0);
    m_y.assign(n, 0);
    m_pairs.assign(2 * n, 0);
    m_flags.assign(n, 0);
    m_zs.clear();
    m_zNan.clear();
    m_ms.clear();
    m_idValues.clear();
    m_nullCount = 0;
    m_hasZ = m_hasM = m_hasId = m_hasNanZ = false;
    const double s = GridScale(gridSize, "no gridSize", kFile);
    double sz = 0;
    std::uint32_t hist[kClasses] = {};
    // 128 bits keep the total of many 64-bit grid values from overflowing before the division.
    __int128 sumX = 0, sumY = 0;
    std::int64_t count = 0;
    Int prevX = 0, prevY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const decore::shp_t* shp = m_rows[i];
        const BYTE* pt = shp && !shp->IsEmpty() ? shp->GetPoint(0) : nullptr;
        const double x = pt ? decore::LoadDouble(pt) : 0.0, y = pt ? decore::LoadDouble(pt + 8) : 0.0;
        // NaN compares unequal to itself, so it is caught here before quantizing. A null row keeps
        // zeros in m_x, m_y and m_pairs and does not move prevX or prevY, so the next point is
        // differenced against the last real one.
        if (!pt || x != x || y != y) {
            m_rows[i] = nullptr;
            m_flags[i] = kRowNull;
            ++m_nullCount;
            continue;
        }
        const Int gx = QuantizeChecked<Int>(x, s, originX, kFile);
        const Int gy = QuantizeChecked<Int>(y, s, originY, kFile);
        m_x[i] = gx;
        m_y[i] = gy;
        // The first real point is its own predecessor: its differences are 0, and WriteColumn
        // reproduces them by starting from the same base.
        if (count == 0) {
            m_baseX = prevX = gx;
            m_baseY = prevY = gy;
        }
        sumX += gx;
        sumY += gy;
        ++count;
        const std::uint32_t cx = NumLenClass(GridSub(gx, prevX)), cy = NumLenClass(GridSub(gy, prevY));
        m_pairs[2 * i] = cx << 16;
        m_pairs[2 * i + 1] = cy << 16;
        ++hist[cx];
        ++hist[cy];
        prevX = gx;
        prevY = gy;
        if (!v9) continue;
        if (shp->HasZ()) {
            if (const BYTE* z = shp->GetZ(0)) {
                const double zv = decore::LoadDouble(z);
                // The Z scale is computed when the first Z turns up, so gridSizeZ is not consulted
                // for a column without Z.
                if (!m_hasZ) sz = GridScale(gridSizeZ, "no gridSizeZ", kFile);
                m_hasZ = true;
                m_flags[i] |= kRowHasZ;
                m_zNan.push_back(zv != zv);
                m_hasNanZ = m_hasNanZ || zv != zv;
                // NaN has no grid value. A 0 holds its place, which keeps m_zs and m_zNan aligned
                // index for index.
                m_zs.push_back(zv != zv ? 0 : QuantizeChecked<std::int64_t>(zv, sz, originZ, kFile));
            }
        }
        if (shp->HasM()) {
            if (const BYTE* m = shp->GetM(0)) {
                m_hasM = true;
                m_flags[i] |= kRowHasM;
                m_ms.push_back(decore::LoadDouble(m));
            }
        }
        if (shp->HasID()) {
            if (const BYTE* id = shp->GetID(0)) {
                m_hasId = true;
                m_flags[i] |= kRowHasIds;
                m_idValues.push_back(decore::LoadInt32(id));
            }
        }
    }
    // A column without rows ends here too, so the divisions by count below cannot divide by zero.
    m_allNull = count == 0;
    if (m_allNull) return;
    m_diffBits = m_diffTree.Build(hist, kClasses) + HistogramPayloadBits(hist, kClasses);
    // The division truncates toward zero, so a sum of -7 over 2 points gives -3. The rounding
    // loses nothing, because the offsets are taken from this same stored value.
    m_meanX = static_cast<Int>(sumX / count);
    m_meanY = static_cast<Int>(sumY / count);
    std::uint32_t mhist[kClasses] = {};
    for (std::size_t i = 0; i < n; ++i) {
        if (!m_rows[i]) continue;
        const std::uint32_t cx = NumLenClass(GridSub(m_x[i], m_meanX)), cy = NumLenClass(GridSub(m_y[i], m_meanY));
        m_pairs[2 * i] |= cx;
        m_pairs[2 * i + 1] |= cy;
        ++mhist[cx];
        ++mhist[cy];
    }
    m_meanBits = m_meanTree.Build(mhist, kClasses) + HistogramPayloadBits(mhist, kClasses);
    // V2 spends one null bit per row in either mode, so this leaves the choice between them
    // unchanged and only enlarges the reservation.
    if (!v9 && m_nullCount) {
        m_diffBits += n;
        m_meanBits += n;
    }
    m_diffBits += m_diffTree.EstimateSize(v9);
    m_meanBits += m_meanTree.EstimateSize(v9);
    // A single point costs the same both ways, with differences 0, 0 and offsets 0, 0, and that
    // tie selects the mean mode.
    m_meanMode = !(m_diffBits < m_meanBits);

    m_flagBits = 0;
    m_bitArrayBits = 0;
    if (!v9) return;
    if (m_hasZ) m_z.AnalyzeZ(m_zs.data(), m_hasNanZ ? m_zNan.data() : nullptr, static_cast<int>(m_zs.size()));
    m_mBits = m_hasM ? m_m.Analyze(m_ms.data(), nullptr, static_cast<int>(m_ms.size())) : 0;
    if (m_hasId) m_ids.AnalyzeArray(m_idValues.data(), static_cast<int>(m_idValues.size()));
    // Flag bits of the kinds that occur, in the order null, Z, M, id.
    const bool present[4] = {m_nullCount > 0, m_hasZ, m_hasM, m_hasId};
    m_bitArrayBits = AnalyzeFlagBits(m_flags, present, 4, m_bitArray, m_bits, m_flagBits);
}

// Must form the same differences in the same row order as Analyze, because the class kept in
// m_pairs was derived from exactly that number and both go to PutCodedNumber.
template <class Int>
void CdfPointCompressor<Int>::WriteColumn(bool v9) {
    CdfBitStream* out = m_out;
    out->WriteBit(m_nullCount ? 1 : 0);
    if (m_nullCount) out->WriteBit(0);
    if (v9) {
        out->WriteBit(m_hasZ);
        if (m_hasZ) out->WriteBit(0);  // zRleFlag
        out->WriteBit(m_hasM);
        out->WriteBit(m_hasId);
    }
    out->WriteBit(m_meanMode ? 1 : 0);
    WriteGrid(out, m_meanMode ? m_meanX : m_baseX);
    WriteGrid(out, m_meanMode ? m_meanY : m_baseY);
    if (v9 && m_flagBits) m_bits.WriteHeader(out);
    WriteCoordHeader(out, v9, -1);
    const CHuffTree& tree = m_meanMode ? m_meanTree : m_diffTree;
    tree.WriteTree(out, v9);
    const CShapeSections sections{m_z, m_zs, m_hasNanZ ? m_zNan.data() : nullptr, m_m, m_ids, m_idValues, m_hasZ, m_hasM, m_hasId};
    if (v9) sections.WriteHeaders(out, nullptr);
    std::uint16_t headerSum = 0;
    if (v9) {
        // Closes the header part, so it has to run before the first bit of the body. The later
        // call, after the sections, yields the sum for the body.
        headerSum = out->AlignAndSum();
        if (m_flagBits) m_bits.WriteBody(out);
    }
    const std::uint32_t* codes = tree.GetCodeTable();
    // V9 already carries the nulls in the bit array, so only V2 puts a null bit in front of the
    // rows.
    const bool nullBits = !v9 && m_nullCount;
    Int prevX = m_baseX, prevY = m_baseY;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i]) {
            if (nullBits) out->WriteBit(1);
            continue;
        }
        if (nullBits) out->WriteBit(0);
        const std::uint32_t px = m_pairs[2 * i], py = m_pairs[2 * i + 1];
        if (m_meanMode) {
            PutCodedNumber(out, codes, GridSub(m_x[i], m_meanX), px & 0xFFFFu);
            PutCodedNumber(out, codes, GridSub(m_y[i], m_meanY), py & 0xFFFFu);
        } else {
            PutCodedNumber(out, codes, GridSub(m_x[i], prevX), px >> 16);
            PutCodedNumber(out, codes, GridSub(m_y[i], prevY), py >> 16);
            prevX = m_x[i];
            prevY = m_y[i];
        }
    }
    if (v9) {
        sections.Write(out);
        out->WriteHeader(headerSum, out->AlignAndSum());
    }
    out->Finish();
}

template <class Int>
void CdfPointCompressor<Int>::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    if (sizeof(Int) == 8 && !newFormat)
        decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Point64Compressor in V2 does not supported");
    m_out = out;
    const CollectedShapes collected(m_store, m_rows);
    CollectShapes(values, m_store, m_rows);
    Analyze(newFormat);
    if (m_allNull) {
        out->Reserve(20);
        out->AlignByte();
        // The value 3 in two bits sets nullFlag and the all-null bit together.
        out->WriteBits(3, 2);
        if (newFormat) {
            const std::uint16_t a = out->AlignAndSum();
            out->WriteHeader(a, out->AlignAndSum());
        }
        out->Finish();
        return;
    }
    std::uint64_t bits = m_meanMode ? m_meanBits : m_diffBits;
    bits += m_bitArrayBits;
    if (m_hasZ) bits += m_z.ZBits();
    bits += m_mBits;
    if (m_hasId) bits += m_ids.EstimatedBits(true) + 96;
    // Beyond the estimate: flags, the two grid values and the NumLen header.
    out->Reserve(ReserveFor(bits, 20 + 64));
    WriteColumn(newFormat);
}

// The header declares both instantiations extern while the member bodies live here, so these lines
// supply the code that other translation units link against.
template class CdfPointCompressor<intType>;
template class CdfPointCompressor<int64Type>;

}  // namespace kvodb_utils
