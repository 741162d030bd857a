// Helpers of the shape coding tests: building shapes and reading decoded ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/geometry/shp.h"
#include "engine/table/Formatters.h"

namespace shapetest {

// Turns plain point lists into shapes and reads back what a decoder left in an output block.
// MakeShape and MakePoint store coordinates as doubles, while GridX and GridY read the same point
// slots as integers, so the grid readers suit only decoded shapes that still hold grid numbers.
// Shapes and RowIsNull look into the block itself, for its shape store and its null bytes.
struct Pt {
    double x, y;
};

// A shape of kind 50..54 with the given parts (each a list of points) and optional Z, M and ids per point.
inline decore::shp_t MakeShape(std::uint32_t kind, const std::vector<std::vector<Pt>>& parts, const std::vector<double>* z = nullptr,
                               const std::vector<double>* m = nullptr, const std::vector<std::int32_t>* ids = nullptr) {
    int n = 0;
    // Create needs the total over all parts before any point can be written.
    for (const auto& p : parts) n += static_cast<int>(p.size());
    const std::uint32_t type = decore::shp_t::MakeGeneralType(kind, z != nullptr, m != nullptr, false, ids != nullptr);
    decore::shp_t s;
    // Kinds 52 and 53 get no part table; their lists are simply joined.
    const int np = kind == 52 || kind == 53 ? 0 : static_cast<int>(parts.size());
    s.Create(type, n, np, 0);
    BYTE* d = s.GetWritableData();
    (void)d;
    int k = 0;
    for (std::size_t pi = 0; pi < parts.size(); ++pi) {
        // Here k is still the index of the part's first point: parts of 3 and 2 points start at 0
        // and 3.
        if (np) decore::StoreInt32(s.GetPart(static_cast<int>(pi)), k);
        for (const Pt& p : parts[pi]) {
            decore::StoreDouble(s.GetPoint(k), p.x);
            decore::StoreDouble(s.GetPoint(k) + 8, p.y);
            ++k;
        }
    }
    // The attribute lists run across all parts without restarting, and each one given must hold at
    // least n entries, as no size is checked.
    for (int i = 0; i < n; ++i) {
        if (z) decore::StoreDouble(s.GetZ(i), (*z)[static_cast<std::size_t>(i)]);
        if (m) decore::StoreDouble(s.GetM(i), (*m)[static_cast<std::size_t>(i)]);
        if (ids) decore::StoreInt32(s.GetID(i), (*ids)[static_cast<std::size_t>(i)]);
    }
    s.CommitWrite();
    return s;
}

// A null pointer leaves the attribute out of the shape's type, which is not the same as passing
// NaN for it.
inline decore::shp_t MakePoint(double x, double y, const double* z = nullptr, const double* m = nullptr, const std::int32_t* id = nullptr) {
    std::vector<double> zs, ms;
    std::vector<std::int32_t> is;
    if (z) zs.push_back(*z);
    if (m) ms.push_back(*m);
    if (id) is.push_back(*id);
    return MakeShape(52, {{{x, y}}}, z ? &zs : nullptr, m ? &ms : nullptr, id ? &is : nullptr);
}

// Grid coordinate of a decoded point slot.
inline std::int64_t GridX(const decore::shp_t& s, int i, bool wide) {
    const BYTE* p = s.GetPoint(i);
    // A narrow coordinate is a signed 32-bit number in the first 4 bytes of the 8-byte slot; the
    // other 4 are ignored.
    return wide ? static_cast<std::int64_t>(decore::LoadUInt64(p)) : decore::LoadInt32(p);
}
inline std::int64_t GridY(const decore::shp_t& s, int i, bool wide) {
    const BYTE* p = s.GetPoint(i) + 8;
    return wide ? static_cast<std::int64_t>(decore::LoadUInt64(p)) : decore::LoadInt32(p);
}

// Gives an empty list when the block has no store or one of another type. Otherwise the reference
// points into the block's store and lasts only as long as that store.
inline const std::vector<decore::shp_t>& Shapes(const kvodb_utils::CDecodedBlock& out) {
    static const std::vector<decore::shp_t> none;
    auto* s = dynamic_cast<const kvodb_utils::CDecodedShapes*>(out.extraStore.get());
    return s ? s->shapes : none;
}

// The null bytes, one per row at the front of the values, are read only when the flag says they
// exist. The row must be within the block.
inline bool RowIsNull(const kvodb_utils::CDecodedBlock& out, int row) {
    return (out.flags & kvodb_utils::kBlockHasNulls) && out.values.GetData()[row] != 0;
}

}  // namespace shapetest
