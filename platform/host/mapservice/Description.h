// The service's own message bodies, written by the map service and read by
// the mobile-core library (coding: Wire.h).
//
// Service description (the whole answer to request 0):
//   text      map name
//   word      map unit code (UnitConverter.h)
//   rectangle full extent
//   varuint   cached layer count, then per layer:
//     word      layer id
//     text      name
//     byte      kind: 0 feature, 1 raster, 2 annotation (LayerKind)
//     rectangle extent
//     double    first scale, double second scale (0: none)
//     text      version name
//     text      geometry column name (empty for rasters)
//     varuint   field count, then per field: text name, byte FieldType
//     word      native width, word native height in pixels (0 for features)
//
// Feature payload (the answer to request 1 after its status word):
//   word      feature count, then per feature:
//     word      feature id
//     per field of the layer, in order: byte 0 (null) or 1, then when 1 the
//               value: int for kInteger, double for kDouble, text for kText
//     word      geometry size, then that many bytes of ISO WKB (little-endian)
//
// Raster tile (the answer to request 2): PNG bytes of the tile.
#pragma once

#include <cstdint>

namespace mapservice {

// Frozen: written into descriptions.
enum class LayerKind : std::uint8_t { kFeature = 0, kRaster = 1, kAnnotation = 2 };
enum class FieldType : std::uint8_t { kInteger = 1, kDouble = 3, kText = 4 };

// Request operation codes (the first byte of a request); frozen.
enum class Operation : std::uint8_t { kDescription = 0, kFeatures = 1, kTile = 2, kEdits = 6, kFeatureCount = 7 };

// Minimum bytes of one feature record and of one described layer, used to
// bound counts read from a message before anything is allocated.
inline constexpr std::size_t kMinFeatureBytes = 8;
inline constexpr std::size_t kMinLayerBytes = 4 + 1 + 1 + 32 + 16 + 1 + 1 + 1 + 8;

}  // namespace mapservice
