// What the data objects need of geometries: the stored shape of a geometry
// object and GEOS conversions, for the search filter.
#pragma once

#include <geos_c.h>

#include <cstdint>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"

namespace host::detail {

// The calling thread's GEOS context.
GEOSContextHandle_t Geos();

// Parts and points in shapefile record order. Z and M are empty or hold
// one value per point.
struct ShapeData {
    LONG type = kNoGeometry;  // host geometry type
    std::vector<std::int32_t> parts;
    std::vector<double> xy;
    std::vector<double> z, m;
    double box[4] = {0, 0, -1, -1};  // envelopes only; xmin > xmax when empty

    std::size_t PointCount() const { return xy.size() / 2; }
    bool Empty() const { return type == kEnvelope ? box[0] > box[2] : xy.empty(); }
};

// The stored shape of a geometry of this runtime; null for a foreign one.
const ShapeData* ShapeOf(IUnknown* geometry);
// A new GEOS geometry of a shape (caller destroys), or null when empty.
GEOSGeometry* ToGeos(const ShapeData& shape);
// A new geometry object of a shape (with the given reference, or unknown).
_com_ptr_t<IHostGeometry> NewGeometry(ShapeData shape, IHostSpatialReference* reference);

}  // namespace host::detail
