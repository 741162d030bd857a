#include "Compressor/pointCompr.h"

#include <cmath>

#include "core/Exceptions.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Compressor\\point";

std::uint64_t PayloadBits(const std::uint32_t* hist, int classes) {
    std::uint64_t bits = 0;
    for (int k = 8; k < classes; ++k) bits += std::uint64_t{hist[k]} * NumLenPayloadBits(static_cast<std::uint32_t>(k));
    return bits;
}

template <class Int>
void PutCoordinate(CdfBitStream* out, const std::uint32_t* codes, Int number, std::uint32_t cls) {
    const std::uint32_t code = codes[cls];
    const unsigned c = code >> 24;
    const unsigned nb = NumLenPayloadBits(cls);
    const auto payload = static_cast<std::uint64_t>(NumLenPayload(number));
    if (c + nb <= 32) {
        out->WriteBits((code & 0xFFFFFFu) | static_cast<std::uint32_t>(payload << c), c + nb);
    } else {
        out->WriteBits(code & 0xFFFFFFu, c);
        out->WriteBits64(payload, nb);
    }
}

template <class Int>
void WriteGrid(CdfBitStream* out, Int v) {
    const auto u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    if constexpr (sizeof(Int) == 8)
        out->WriteWordPair(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(u >> 32));
    else
        out->WriteWord(static_cast<std::uint32_t>(u));
}

template <class Int>
Int Sub(Int a, Int b) {
    using U = std::make_unsigned_t<Int>;
    return static_cast<Int>(static_cast<U>(a) - static_cast<U>(b));
}

}  // namespace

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
    __int128 sumX = 0, sumY = 0;
    std::int64_t count = 0;
    Int prevX = 0, prevY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const decore::shp_t* shp = m_rows[i];
        const BYTE* pt = shp && !shp->IsEmpty() ? shp->GetPoint(0) : nullptr;
        const double x = pt ? decore::LoadDouble(pt) : 0.0, y = pt ? decore::LoadDouble(pt + 8) : 0.0;
        if (!pt || x != x || y != y) {
            m_rows[i] = nullptr;
            m_flags[i] = 1;
            ++m_nullCount;
            continue;
        }
        const Int gx = QuantizeChecked<Int>(x, s, originX, kFile);
        const Int gy = QuantizeChecked<Int>(y, s, originY, kFile);
        m_x[i] = gx;
        m_y[i] = gy;
        if (count == 0) {
            m_baseX = prevX = gx;
            m_baseY = prevY = gy;
        }
        sumX += gx;
        sumY += gy;
        ++count;
        const std::uint32_t cx = NumLenClass(Sub(gx, prevX)), cy = NumLenClass(Sub(gy, prevY));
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
                if (!m_hasZ) sz = GridScale(gridSizeZ, "no gridSizeZ", kFile);
                m_hasZ = true;
                m_flags[i] |= 2;
                m_zNan.push_back(zv != zv);
                m_hasNanZ = m_hasNanZ || zv != zv;
                m_zs.push_back(zv != zv ? 0 : QuantizeChecked<std::int64_t>(zv, sz, originZ, kFile));
            }
        }
        if (shp->HasM()) {
            if (const BYTE* m = shp->GetM(0)) {
                m_hasM = true;
                m_flags[i] |= 4;
                m_ms.push_back(decore::LoadDouble(m));
            }
        }
        if (shp->HasID()) {
            if (const BYTE* id = shp->GetID(0)) {
                m_hasId = true;
                m_flags[i] |= 8;
                m_idValues.push_back(decore::LoadInt32(id));
            }
        }
    }
    m_allNull = count == 0;
    if (m_allNull) return;
    m_diffBits = m_diffTree.Build(hist, kClasses) + PayloadBits(hist, kClasses);
    m_meanX = static_cast<Int>(sumX / count);
    m_meanY = static_cast<Int>(sumY / count);
    std::uint32_t mhist[kClasses] = {};
    for (std::size_t i = 0; i < n; ++i) {
        if (!m_rows[i]) continue;
        const std::uint32_t cx = NumLenClass(Sub(m_x[i], m_meanX)), cy = NumLenClass(Sub(m_y[i], m_meanY));
        m_pairs[2 * i] |= cx;
        m_pairs[2 * i + 1] |= cy;
        ++mhist[cx];
        ++mhist[cy];
    }
    m_meanBits = m_meanTree.Build(mhist, kClasses) + PayloadBits(mhist, kClasses);
    if (!v9 && m_nullCount) {
        m_diffBits += n;
        m_meanBits += n;
    }
    m_diffBits += m_diffTree.EstimateSize(v9);
    m_meanBits += m_meanTree.EstimateSize(v9);
    m_meanMode = !(m_diffBits < m_meanBits);

    m_flagBits = 0;
    m_bitArrayBits = 0;
    if (!v9) return;
    if (m_hasZ) m_z.AnalyzeZ(m_zs.data(), m_hasNanZ ? m_zNan.data() : nullptr, static_cast<int>(m_zs.size()));
    m_mBits = m_hasM ? m_m.Analyze(m_ms.data(), nullptr, static_cast<int>(m_ms.size())) : 0;
    if (m_hasId) m_ids.AnalyzeArray(m_idValues.data(), static_cast<int>(m_idValues.size()));
    // Flag bits of the kinds that occur, in the order null, Z, M, id.
    std::uint8_t kinds[4];
    const std::uint8_t all[4] = {1, 2, 4, 8};
    const bool present[4] = {m_nullCount > 0, m_hasZ, m_hasM, m_hasId};
    for (int k = 0; k < 4; ++k)
        if (present[k]) kinds[m_flagBits++] = all[k];
    if (!m_flagBits) return;
    const std::uint64_t total = std::uint64_t(n) * static_cast<std::uint64_t>(m_flagBits);
    m_bitArray.assign(static_cast<std::size_t>((total + 7) / 8), 0);
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < m_flagBits; ++k, ++at)
            if (m_flags[i] & kinds[k]) m_bitArray[at >> 3] |= static_cast<std::uint8_t>(1u << (at & 7));
    m_bitArrayBits = m_bits.Analyze(m_bitArray.data(), static_cast<int>(total));
}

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
    // NumLen header: first flag 0, nullFlag 0, baseFlag 1 with base 0, multFlag 0.
    out->WriteBits(0x4, 3);
    out->WriteVar5(0);
    out->WriteBit(0);
    if (!v9) out->WriteBit(1);  // directFlag
    const CHuffTree& tree = m_meanMode ? m_meanTree : m_diffTree;
    tree.WriteTree(out, v9);
    if (v9) {
        if (m_hasZ) m_z.WriteZHeader(out);
        if (m_hasM) m_m.WriteDblHeader(out);
        if (m_hasId) {
            m_ids.SetStream(out);
            m_ids.WriteNumLenHeader(true);
        }
    }
    std::uint16_t headerSum = 0;
    if (v9) {
        headerSum = out->AlignAndSum();
        if (m_flagBits) m_bits.WriteBody(out);
    }
    const std::uint32_t* codes = tree.GetCodeTable();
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
            PutCoordinate(out, codes, Sub(m_x[i], m_meanX), px & 0xFFFFu);
            PutCoordinate(out, codes, Sub(m_y[i], m_meanY), py & 0xFFFFu);
        } else {
            PutCoordinate(out, codes, Sub(m_x[i], prevX), px >> 16);
            PutCoordinate(out, codes, Sub(m_y[i], prevY), py >> 16);
            prevX = m_x[i];
            prevY = m_y[i];
        }
    }
    if (v9) {
        if (m_hasZ) m_z.WriteZValues(out, m_zs.data(), m_hasNanZ ? m_zNan.data() : nullptr, static_cast<int>(m_zs.size()));
        if (m_hasM) m_m.WriteDblValues(out);
        if (m_hasId) {
            m_ids.ResetPrevious();
            for (std::size_t k = 0; k < m_idValues.size(); ++k) m_ids.WriteValue(m_idValues[k], static_cast<int>(k));
        }
        out->WriteHeader(headerSum, out->AlignAndSum());
    }
    out->Finish();
}

template <class Int>
void CdfPointCompressor<Int>::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    if (sizeof(Int) == 8 && !newFormat)
        decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Point64Compressor in V2 does not supported");
    m_out = out;
    CollectShapes(values, m_store, m_rows);
    Analyze(newFormat);
    if (m_allNull) {
        out->Reserve(20);
        out->AlignByte();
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
    const std::uint64_t bytes = bits / 8 + 20 + 64;
    out->Reserve(bytes > 0x3FFFFFFFu ? 0x40000000 : static_cast<int>(bytes));
    WriteColumn(newFormat);
}

template class CdfPointCompressor<intType>;
template class CdfPointCompressor<int64Type>;

}  // namespace kvodb_utils
