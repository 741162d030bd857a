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
#include <string>
#include <vector>

#include "platform/host/mapservice/Wire.h"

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

struct DescribedField {
    std::u16string name;
    FieldType type = FieldType::kText;
};

struct DescribedLayer {
    std::uint32_t id = 0;
    std::u16string name;
    LayerKind kind = LayerKind::kFeature;
    wire::Rect extent;
    double firstScale = 0, secondScale = 0;
    std::u16string version, geometryColumn;
    std::vector<DescribedField> fields;
    std::uint32_t nativeWidth = 0, nativeHeight = 0;
};

struct Described {
    std::u16string mapName;
    std::uint32_t units = 0;
    wire::Rect extent;
    std::vector<DescribedLayer> layers;
};

// Reads a whole service description; false (out unchanged) for bytes that
// do not parse to their end, an unknown kind or field type.
inline bool ReadDescription(const std::uint8_t* bytes, std::size_t size, Described& out) {
    wire::Reader r(bytes, size);
    Described d;
    std::uint32_t count = 0;
    if (!(r.Text(d.mapName) && r.U32(d.units) && r.Rectangle(d.extent) && r.Count(count, kMinLayerBytes))) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        DescribedLayer l;
        std::uint8_t kind = 0;
        std::uint32_t fields = 0;
        if (!(r.U32(l.id) && r.Text(l.name) && r.U8(kind) && r.Rectangle(l.extent) && r.F64(l.firstScale) &&
              r.F64(l.secondScale) && r.Text(l.version) && r.Text(l.geometryColumn) && r.Count(fields, 2)))
            return false;
        if (kind > 2) return false;
        l.kind = static_cast<LayerKind>(kind);
        for (std::uint32_t k = 0; k < fields; ++k) {
            DescribedField f;
            std::uint8_t type = 0;
            if (!(r.Text(f.name) && r.U8(type))) return false;
            if (type != 1 && type != 3 && type != 4) return false;
            f.type = static_cast<FieldType>(type);
            l.fields.push_back(std::move(f));
        }
        if (!(r.U32(l.nativeWidth) && r.U32(l.nativeHeight))) return false;
        d.layers.push_back(std::move(l));
    }
    if (!r.AtEnd()) return false;
    out = std::move(d);
    return true;
}

}  // namespace mapservice
