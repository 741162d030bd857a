// Internals of the geometry objects shared by their sources.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/host/geometry/detail.h"

namespace host::detail {

// Shoelace area of a ring of n points: positive when counter-clockwise.
double SignedArea(const double* xy, std::size_t n);
// For each part of a polygon shape, the number of its rings it lies
// inside: outer rings have even depths, holes odd ones.
std::vector<int> RingDepths(const ShapeData& shape);
// The parts of g of one dimension as a multipoint (1), polyline (2) or
// polygon (4) shape; polygon rings clockwise, holes counter-clockwise.
ShapeData FromGeos(const GEOSGeometry* g, LONG dimension);

}  // namespace host::detail
