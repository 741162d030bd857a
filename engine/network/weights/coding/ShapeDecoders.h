// Line columns of the routing tables: polylines on the table's integer grid.
//
// Header (kind Line; the first version, code 72, reads a CLineCoderParams
// for the two flags and has no null bits):
//   HasNullFlags bit, [AllNull bit], (AllNull: nothing more)
//   StartFlags bit, NoChain bit, SinglePart bit, origin x0, y0 (32 bits
//   each), V5 TotalPoints, V5 MaxPoints, [V5 TotalParts, V5 MaxParts unless
//   SinglePart]; then the heads of the coordinate column, the part-count
//   column (unless SinglePart) and the part-size column.
// Per record: [null bit], [part count], the part sizes, [start bit], then
// (dx, dy) per point from the running position (the origin at first; unless
// NoChain a line's last point carries to the next).
#pragma once

#include <cstdint>

#include "engine/network/model/coders/FieldCoders.h"
#include "engine/network/weights/coding/CoderParams.h"

namespace netcoders {

// One decoded line; the caller's arrays hold MaxParts part sizes and
// MaxPoints points (x, y pairs). Maxima are exclusive (one above the
// largest coordinate).
struct CLineValue {
    std::int32_t isNull = 0;
    std::int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    std::uint32_t parts = 0, points = 0;
    std::uint32_t* partSizes = nullptr;
    std::int32_t* xy = nullptr;
};

template <class IntCoder, bool FirstVersion>
class CLineFieldCoderT final : public CFieldCoder {
public:
    void SetStream(CBitStream* stream) override {
        m_coords.SetStream(stream);
        m_partCounts.SetStream(stream);
        m_partSizes.SetStream(stream);
        CFieldCoder::SetStream(stream);
    }
    void Begin() override;
    // value.dest is a CLineValue.
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;
    std::uint32_t GetMaxValueBytes() const override { return sizeof(CLineValue); }

    bool AllNull() const { return m_allNull; }
    bool SinglePart() const { return m_singlePart; }
    std::uint32_t TotalPoints() const { return m_totalPoints; }
    std::uint32_t MaxPoints() const { return m_maxPoints; }
    std::uint32_t TotalParts() const { return m_totalParts; }
    std::uint32_t MaxParts() const { return m_maxParts; }

private:
    std::int32_t NextInt(CFieldCoder& c);
    void Decode(CLineValue* out);

    IntCoder m_coords, m_partCounts, m_partSizes;
    bool m_begun = false;
    bool m_hasNulls = false, m_allNull = false, m_startFlags = false, m_noChain = false, m_singlePart = false;
    std::int32_t m_x0 = 0, m_y0 = 0, m_x = 0, m_y = 0;
    std::uint32_t m_totalPoints = 0, m_maxPoints = 0, m_totalParts = 0, m_maxParts = 1;
    std::vector<std::uint32_t> m_sizes;
};
using CLineFieldCoder = CLineFieldCoderT<CPackedFieldCoder, false>;
using CLineFieldCoderV1 = CLineFieldCoderT<CDeltaFieldCoder, true>;

}  // namespace netcoders
