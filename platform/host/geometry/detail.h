// What the data objects need of geometries: the stored shape of a geometry
// object and GEOS conversions, for the search filter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/detail/geos_on_demand.h"
#include "platform/host/geometry/interfaces.h"

namespace host::detail {

// The calling thread's GEOS context.
GEOSContextHandle_t Geos();

using host::NewGeometry;
using host::ShapeData;
using host::ShapeOf;

// A new GEOS geometry of a shape (caller destroys), or null when empty.
GEOSGeometry* ToGeos(const ShapeData& shape);

// Whether a vertex of the shape's GEOS geometry lies in the closed box
// {xmin, ymin, xmax, ymax}: if so the geometry meets the box, with no
// geometry made.
bool HasVertexIn(const ShapeData& shape, const double box[4]);

}  // namespace host::detail
