// Field formatters, shape family: grid integers to coordinates.
#include <utility>
#include <vector>

#include "engine/Decompressor/lineCompr.h"
#include "engine/table/CdfFormatter.h"

namespace kvodb_utils {
namespace formatters {

std::uint32_t GeometryKindOf(std::uint32_t shapeType) {
    if (shapeType == 0) return 0;
    if (!decore::IsBasicType(shapeType)) return shapeType & 0xFF;
    switch (shapeType) {
        case 1: case 9: case 11: case 21: return decore::kGeometryPoint;
        case 8: case 18: case 20: case 28: return decore::kGeometryMultipoint;
        case 3: case 10: case 13: case 23: return decore::kGeometryPolyline;
        case 5: case 15: case 19: case 25: return decore::kGeometryPolygon;
        case 31: case 32: return decore::kGeometryMultipatch;
        default: return 0;
    }
}

bool ShapeTypeHasZ(std::uint32_t t) {
    if (decore::IsBasicType(t)) return t == 9 || t == 10 || t == 11 || t == 13 || t == 15 || t == 18 || t == 19 || t == 20 || t == 32;
    return (t & decore::shp_t::kZ) != 0;
}
bool ShapeTypeHasM(std::uint32_t t) {
    if (decore::IsBasicType(t)) return t == 11 || t == 13 || t == 15 || t == 18 || t == 21 || t == 23 || t == 25 || t == 28 || t == 31 || t == 32;
    return (t & decore::shp_t::kM) != 0;
}

template <bool Wide>
void CdfFormatter::GridToCoordinates(BYTE* pts, int from, int to, double g) const {
    const double xShift = m_shape.xShift, yShift = m_shape.yShift;
    for (BYTE* p = pts + static_cast<std::size_t>(from) * 16; from < to; ++from, p += 16) {
        // Empty points: a 32-bit slot holds kEmptyGrid32, which no grid
        // value can equal; a 64-bit slot holds -1, which a real grid
        // value of -1 shares (a limitation of the 64-bit kinds).
        std::int64_t gx, gy;
        bool empty;
        if constexpr (Wide) {
            gx = static_cast<std::int64_t>(decore::LoadUInt64(p));
            gy = static_cast<std::int64_t>(decore::LoadUInt64(p + 8));
            empty = gx == -1 || gy == -1;
        } else {
            const std::uint64_t sx = decore::LoadUInt64(p), sy = decore::LoadUInt64(p + 8);
            empty = sx == kEmptyGrid32 || sy == kEmptyGrid32;
            gx = static_cast<std::int32_t>(static_cast<std::uint32_t>(sx));
            gy = static_cast<std::int32_t>(static_cast<std::uint32_t>(sy));
        }
        if (empty) [[unlikely]] {
            decore::StoreDouble(p, decore::EmptyValue);
            decore::StoreDouble(p + 8, decore::EmptyValue);
            continue;
        }
        decore::StoreDouble(p, static_cast<double>(gx) * g + xShift);
        decore::StoreDouble(p + 8, static_cast<double>(gy) * g + yShift);
    }
}

bool CdfFormatter::FormatShapes(CDecodedBlock* in, CDecodedBlock* out) {
    auto* store = dynamic_cast<CDecodedShapes*>(in->extraStore.get());
    if (in->rowCount > 0 && (!store || store->shapes.size() < static_cast<std::size_t>(in->rowCount))) return false;
    const bool nulls = (in->flags & kBlockHasNulls) != 0;
    const BYTE* nullBytes = in->values.GetData();
    if (nulls && in->values.GetSize() < static_cast<std::uint32_t>(in->rowCount)) return false;
    // Grid to coordinates: one multiplication by the cell size and one
    // addition per value.
    const double g = m_shape.gridSize, gz = m_shape.gridSizeZ;
    // The decoder's layouts where it gave them, else each shape's own.
    const bool laidOut = store && store->sections.size() == store->shapes.size();
    for (int r = 0; r < in->rowCount; ++r) {
        if (nulls && nullBytes[r]) continue;
        decore::shp_t& shape = store->shapes[static_cast<std::size_t>(r)];
        const decore::ShapeSections sec = laidOut ? store->sections[static_cast<std::size_t>(r)] : shape.GetSections();
        const int n = static_cast<int>(sec.n);
        if (n <= 0 || sec.type == 0 || !sec.points || decore::IsNaN(decore::LoadDouble(shape.GetData() + sec.points))) continue;
        // Curve endpoints travel as raw doubles: their points are left alone.
        m_curveStarts.clear();
        const int curves = sec.curves ? static_cast<int>(sec.curveCount) : 0;
        for (int k = 0; k < curves; ++k)
            if (const BYTE* c = std::as_const(shape).GetCurve(k)) m_curveStarts.push_back(decore::LoadInt32(c));
        BYTE* const data = shape.GetWritableData();
        BYTE* const pts = data + sec.points;
        if (m_curveStarts.empty()) {
            if (m_shape.is64) GridToCoordinates<true>(pts, 0, n, g);
            else GridToCoordinates<false>(pts, 0, n, g);
        } else {
            int from = 0;
            for (int start : m_curveStarts) {
                // Matched in order only: past the first start that lies
                // behind the points reached, none is matched.
                if (start < from || start >= n) break;
                if (m_shape.is64) GridToCoordinates<true>(pts, from, start, g);
                else GridToCoordinates<false>(pts, from, start, g);
                from = start + 2;  // the start and the point after it
            }
            if (from < n) {
                if (m_shape.is64) GridToCoordinates<true>(pts, from, n, g);
                else GridToCoordinates<false>(pts, from, n, g);
            }
        }
        if (sec.z && sec.zs) {
            BYTE* z = data + sec.zs;
            for (int i = 0; i < n; ++i) {
                const double v = decore::LoadDouble(z + 8 * i);
                if (v != v) continue;
                decore::StoreDouble(z + 8 * i, v * gz + m_shape.zShift);
            }
        }
        shape.CommitWrite();
    }
    out->extraStore = std::move(in->extraStore);
    out->values = in->values;
    out->stride = 0;
    in->values = decore::block_t();
    return true;
}

}  // namespace formatters
}  // namespace kvodb_utils
