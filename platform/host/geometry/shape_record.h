// The shapefile record layout of geometries (record contents only, all
// little-endian; n points, p parts):
//
//   null        int32 type 0
//   point       int32 type, double x, y           [Z: double z, m] [M: double m]
//   multipoint  int32 type, double box[4], int32 n, n x {double x, y}
//               [Z: double zmin, zmax, n x z] [Z or M: double mmin, mmax, n x m]
//   polyline,   int32 type, double box[4], int32 p, int32 n, p x int32 start,
//   polygon       n x {double x, y}, then Z and M as for multipoints
//
// Types: 1 point, 3 polyline, 5 polygon, 8 multipoint; +10 with Z (and M),
// +20 with M only. box is xmin, ymin, xmax, ymax. The M block of a Z record
// is optional on reading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/geometry/detail.h"

namespace host::detail {

// Bytes of the record of a shape (4 for an empty one).
std::size_t RecordSize(const ShapeData& shape);
// The shapefile type of the record.
std::int32_t RecordType(const ShapeData& shape);
// Writes the record into out (RecordSize bytes).
void WriteRecord(const ShapeData& shape, std::uint8_t* out);
using host::ReadRecord;
// The host type of a record's shapefile type; 0 for null or unknown types.
LONG HostTypeOfRecord(std::int32_t shapeType);

}  // namespace host::detail
