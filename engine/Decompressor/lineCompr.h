// Decoders of the line kinds: Line, Line64, SepLine, SepLine64, BBox,
// BBox64 (layout: Compressor/lineCompr.h).
//
// The shapes take the geometry kind of the field: a caller that knows it
// presets the output block's valueKind to 50 (polyline), 51 (polygon) or 53
// (multipoint) before SetSource; any other value gives polylines. Empty
// points (the null class) read back as the empty grid value (kEmptyGrid32 in
// a 32-bit slot, all ones in a 64-bit slot); curve endpoints stay raw
// doubles. Multipatch rows are multipatches whatever the field's kind.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/geometry/shp.h"

namespace kvodb_utils {

// A 32-bit slot of an empty coordinate: the low word -1, the high word (0 for
// every grid value) 0x7FFF0000, so a real grid value -1 stays apart.
constexpr std::uint64_t kEmptyGrid32 = 0x7FFF0000FFFFFFFFull;

// Decodes row `row` of a separated-line or box column alone, from its offset
// with the header's coders and base point, into an own shape of kind
// geometryKind (50, 51 or 53). Faults raise decore::Exception.
void DecodeSeparatedRow(CdfKind kind, bool v9, const BYTE* data, int size, std::int32_t row, std::uint32_t geometryKind,
                        decore::shp_t& out);

}  // namespace kvodb_utils
